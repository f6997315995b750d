// The stored material of a mesh part (`MaterialData`): the 116-byte header
// that the model files keep and the four source texture slots from which a
// `MaterialInstance` derives its textures.
#pragma once

#include <cstdint>

#include "render/texture_slot.h"

class DataStream;

// The header words in file order (offsets in the comments); defaults are
// those of a reset header.
struct MaterialHeader {
  static constexpr int32_t kSize = 116;

  uint32_t type = 3;                      // 0: row of the feature table
  uint32_t colourSet = 0;                 // 4: 1 also draws without fog
  uint32_t flags = 0;                     // 8: bit 1 second texture layer
  float colourA[3] = {0.5f, 0.5f, 0.5f};  // 12
  float colourB[3] = {0.5f, 0.5f, 0.5f};  // 24: specular
  float shaderValue = 1.0f;               // 36
  uint32_t stateCounterBase = 0;          // 40
  uint32_t alphaTest = 0;                 // 44
  float opacity = 1.0f;                   // 48
  uint32_t blendRule = 0;                 // 52
  uint32_t stateColumn = 1;               // 56: 0 to 2
  uint32_t filterIndex = 0;               // 60
  uint32_t blendSelector = 0;             // 64
  uint32_t reserved68 = 0;                // 68
  uint32_t vertexAnimation = 0;           // 72
  float scaleB = 0.0f;                    // 76
  float scaleA = 0.0f;                    // 80
  uint32_t reserved84[3] = {0, 0, 0};     // 84
  uint32_t reserved96 = 1;                // 96
  float angle1 = 0.0f;                    // 100: degrees
  float angle2 = 0.0f;                    // 104: degrees
  float length1 = 0.0f;                   // 108
  float length2 = 0.0f;                   // 112

  int32_t read(DataStream& stream);
  int32_t write(DataStream& stream) const;
};

class MaterialData {
 public:
  enum SourceSlot { kDiffuse = 0, kLightmap = 1, kEnvironment = 2, kTerrain = 3, kSourceCount = 4 };
  // The source slots' names in messages, by index.
  static const char* const kSourceNames[kSourceCount];

  MaterialData() = default;
  MaterialData(const MaterialData&) = delete;
  MaterialData& operator=(const MaterialData&) = delete;

  // Above 0: the mesh streams drawn with this material upload with flag 1.
  int32_t vertexAnimation() const { return int32_t(header.vertexAnimation); }

  // Each named source must be known to the texture manager; an unknown one
  // logs "Invalid texture [%s]" with the slot's name. False when any failed.
  bool validateTextures();
  // Releases the four source slots.
  void releaseTextures();

  // The header, then the four slots in their stream form; the first
  // negative count is returned.
  int32_t read(DataStream& stream);
  int32_t write(DataStream& stream) const;

  MaterialHeader header;
  TextureSlot sources[kSourceCount];
};
