// Reading, writing and checking the stored material of a mesh part.
#include "render/material_data.h"

#include "core/field_io.h"
#include "core/log.h"

// The order must follow SourceSlot, since validateTextures uses one index for both the slot and
// its name.
const char* const MaterialData::kSourceNames[kSourceCount] = {"Diffuse", "Lightmap", "Environment",
                                                              "Terrain"};

// The call order is the file layout: 29 words of 4 bytes make the 116 of kSize. Moving or adding a
// field shifts everything behind it.
int32_t MaterialHeader::read(DataStream& stream) {
  FieldReader r(stream);
  r.u32(type).u32(colourSet).u32(flags);
  for (float& c : colourA) r.f32(c);
  for (float& c : colourB) r.f32(c);
  r.f32(shaderValue).u32(stateCounterBase).u32(alphaTest).f32(opacity).u32(blendRule);
  r.u32(stateColumn).u32(filterIndex).u32(blendSelector).u32(reserved68).u32(vertexAnimation);
  r.f32(scaleB).f32(scaleA);
  for (uint32_t& w : reserved84) r.u32(w);
  r.u32(reserved96).f32(angle1).f32(angle2).f32(length1).f32(length2);
  return r.result();
}

// Must mirror read field by field. The reserved words are written back as they were read, so a
// load and save keeps them.
int32_t MaterialHeader::write(DataStream& stream) const {
  FieldWriter w(stream);
  w.u32(type).u32(colourSet).u32(flags);
  for (float c : colourA) w.f32(c);
  for (float c : colourB) w.f32(c);
  w.f32(shaderValue).u32(stateCounterBase).u32(alphaTest).f32(opacity).u32(blendRule);
  w.u32(stateColumn).u32(filterIndex).u32(blendSelector).u32(reserved68).u32(vertexAnimation);
  w.f32(scaleB).f32(scaleA);
  for (uint32_t word : reserved84) w.u32(word);
  w.u32(reserved96).f32(angle1).f32(angle2).f32(length1).f32(length2);
  return w.result();
}

bool MaterialData::validateTextures() {
  bool ok = true;
  for (int i = 0; i < kSourceCount; ++i) {
    // A disabled slot counts as valid. The loop goes on after a failure so that one call logs
    // every bad texture.
    if (!sources[i].enabled || sources[i].isValid()) continue;
    logError("Invalid texture [%s]", kSourceNames[i]);
    ok = false;
  }
  return ok;
}

void MaterialData::releaseTextures() {
  for (TextureSlot& slot : sources) slot.release(0);
}

// Stops at the first failure; the header and slots read before it keep their new values.
int32_t MaterialData::read(DataStream& stream) {
  int32_t total = 0;
  if (!addCount(total, header.read(stream))) return total;
  for (TextureSlot& slot : sources) {
    if (!addCount(total, slot.read(stream))) return total;
  }
  return total;
}

// Slots are written in the order read expects them.
int32_t MaterialData::write(DataStream& stream) const {
  int32_t total = 0;
  if (!addCount(total, header.write(stream))) return total;
  // Writing a slot changes nothing in it; its writer is not marked const.
  for (const TextureSlot& slot : sources) {
    if (!addCount(total, const_cast<TextureSlot&>(slot).write(stream))) return total;
  }
  return total;
}
