// The procedural texture table's slots and their release.
#include "render/proc_texture_table.h"

#include <string>

#include "platform/text.h"

namespace {

// Sets up the fixed array of procedural texture slots from a constant table, one row to a slot,
// and then serves lookups by name and a release of all slots. The constructor must run set on a
// slot before find can match its name.
struct SlotSetup {
  int index;
  int32_t kind;
  const char* name;
  int32_t addressU;
  int32_t addressV;
};

// Each row carries its own index, so the place of a row in the list does not matter. The indexes
// must agree with the Index enum: kHdr1 is 15, as in the ProcHDR1 row.
const SlotSetup kSetups[] = {
    {0, 0, "startuploading", 3, 3},
    {1, 0, "loading", 3, 3},
    {2, 0, "proc2DLightMask", 3, 3},
    {3, 0, "procLightAttenuation", 3, 3},
    {5, 1, "procNormalizerCubeMap", 3, 3},
    {6, 0, "procSpecularmap", 3, 3},
    {7, 0, "procGhostmap", 3, 3},
    {8, 0, "procWhiteMap", 1, 1},
    {9, 0, "procClearNormalMap", 1, 1},
    {10, 0, "procClearCompressedNormalMap", 1, 1},
    {11, 0, "debug_bricks", 1, 1},
    {12, 0, "water20_wave", 1, 1},
    {13, 0, "water20_normal", 1, 1},
    {14, 0, "ProcMirror", 0, 0},
    {15, 0, "ProcHDR1", 0, 0},
    {16, 0, "ProcHDR2", 0, 0},
    {17, 0, "ProcHDR3", 0, 0},
    {18, 0, "ProcHDR4", 0, 0},
    {19, 0, "ProcHDR5", 0, 0},
    {20, 0, "ProcSHADOW1", 1, 1},
    {21, 0, "ProcSHADOW2", 1, 1},
    {22, 0, "ProcDepth", 0, 0},
    {23, 0, "ProcPoissonDOF", 0, 0},
    {24, 0, "procsavescreenshot", 1, 1},
    {25, 0, "water_ls_x", 1, 1},
};

}  // namespace

ProcTextureTable::ProcTextureTable() {
  for (const SlotSetup& setup : kSetups) {
    m_slots[setup.index].set(setup.kind, setup.name, setup.addressU, setup.addressV, 0);
  }
}

void ProcTextureTable::releaseAll() {
  for (TextureSlot& slot : m_slots) slot.release(1);
}

TextureSlot* ProcTextureTable::find(const char* name) {
  if (!name) return nullptr;
  const std::string lower = platform::lowerAnsi(name);
  for (TextureSlot& slot : m_slots) {
    // Only the name sought is lowered here, so the slot's stored name must already be lower case
    // to match.
    if (slot.enabled && lower == slot.name) return &slot;
  }
  return nullptr;
}
