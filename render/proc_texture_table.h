// The procedural textures of the render core: 26 texture slots in a fixed
// order (index 4 unused) that the texture manager and the procedural
// targets fill.
#pragma once

#include <cstdint>

#include "render/texture_slot.h"

class ProcTextureTable {
 public:
  static constexpr int kSlots = 26;
  enum Index {
    kHdr1 = 15,
    kHdr2 = 16,
    kHdr3 = 17,
    kHdr4 = 18,
    kHdr5 = 19,
    kShadow1 = 20,
    kShadow2 = 21,
    kDepth = 22,
    kPoissonDof = 23,
  };

  ProcTextureTable();
  ProcTextureTable(const ProcTextureTable&) = delete;
  ProcTextureTable& operator=(const ProcTextureTable&) = delete;

  bool init() { return true; }
  // Every slot's release with argument 1.
  void releaseAll();

  TextureSlot& slot(int index) { return m_slots[index]; }
  // Case-insensitive; null when no slot has that name.
  TextureSlot* find(const char* name);

 private:
  TextureSlot m_slots[kSlots];
};
