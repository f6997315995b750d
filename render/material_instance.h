// The per-object material (`MaterialInstance`): the header and source slots
// copied from a part's `MaterialData`, the eleven textures derived from them
// at the profile's quality, and the render state, colours, animated-texture
// offset and waves that every draw of the part binds. The element passes
// read its modes, colours and slots.
#pragma once

#include <cstdint>

#include "core/argb_color.h"
#include "platform/d3d9/d3d9.h"
#include "render/material_data.h"
#include "render/texture_slot.h"

class ShaderProgram;

// One entry of a model object's colour sets: six tints (red, green, blue)
// in the order of the instance's tint colours.
struct ElementColourSet {
  float tints[6][3];
};

// The vertex waves of a material, read from the script variables.
struct MaterialWaves {
  int32_t count = 0;  // 0, 1 or 2
  float offset[3] = {0.0f, 0.0f, 0.0f};
  float direction[2][3] = {};
  // Per wave: scale, frequency, amplitude and a fourth value.
  float values[2][4] = {};
};

class MaterialInstance {
 public:
  enum Slot {
    kDiffuse = 0,
    kLightmap = 1,
    kEnvironment = 2,
    kTerrain = 3,
    kSpecular = 4,
    kNormalMap = 5,
    kHeightMap = 6,
    kTerrainSpecular = 7,
    kTerrainNormalMap = 8,
    kTerrainHeightMap = 9,
    kLightMask = 10,
    kSlotCount = 11
  };
  // The slots' names in messages.
  static const char* const kSlotNames[kSlotCount];
  // The sampler constant each slot binds to; -1 for none.
  static const int32_t kSamplerBindings[kSlotCount];

  // Feature flag bits.
  static constexpr uint32_t kSpecularOn = 0x1;
  static constexpr uint32_t kLightmapOn = 0x2;
  static constexpr uint32_t kEnvironmentOn = 0x04;
  static constexpr uint32_t kFlagEight = 0x8;
  static constexpr uint32_t kAlternativeStates = 0x10;
  static constexpr uint32_t kNormalMapsWanted = 0x20;
  static constexpr uint32_t kHeightMapsWanted = 0x040;
  static constexpr uint32_t kWater = 0x80;
  static constexpr uint32_t kBlendFlag = 0x100;
  static constexpr uint32_t kBlendFlag2 = 0x200;
  static constexpr uint32_t kLoadAtOnce = 0x0400;
  static constexpr uint32_t kSecondLayerTwo = 0x800;
  static constexpr uint32_t kReliefFlag = 0x1000;
  // The type of a plain material, and of every material that failed.
  static constexpr int32_t kPlainType = 62;

  MaterialInstance();
  ~MaterialInstance() = default;
  MaterialInstance(const MaterialInstance&) = delete;
  MaterialInstance& operator=(const MaterialInstance&) = delete;

  // Resets the instance and takes the data's header and sources; derives
  // the animated texture, constants, directions and render mode.
  void setup(const MaterialData& data);
  // Derives and allocates the eleven texture slots at the profile's quality
  // and the given mip level; false when a required slot failed (the part
  // still draws with what it has).
  bool allocate(int32_t mipLevel);
  // Releases the eleven slots.
  void release(int32_t mode);

  // The cull value of the state tables for pass row 0 or 1.
  void applyStateTable(int32_t row);
  // Every draw: the depth block (depth pass only), or the animated-texture
  // offset and waves into `vertex` and `pixel` (either may be null), the
  // textures to the sampler bindings of `samplers` (null: none), and the
  // material states and fog.
  void bind(ShaderProgram* vertex, ShaderProgram* pixel, ShaderProgram* samplers, bool depthPass);
  // The model object's tints; an index outside the sets keeps the tints.
  void applyElementColours(const ElementColourSet* sets, int32_t count);
  // Reads the waves of "materials.mat_<material>.wave"; false (waves
  // unchanged) when no entry matches or a value is missing.
  bool readWaveParameters(const char* texture, const char* model, const char* material);
  void uploadWaves(ShaderProgram* vertex, ShaderProgram* pixel) const;
  // Logs the failed modes and makes the instance a plain type-62 material.
  void failureReset();

  // Diffuse white; ambient half the ambient colour with the opacity as
  // alpha; specular, emissive and power 0.
  void fixedFunctionMaterial(platform::D3DMATERIAL9& out) const;

  int32_t type() const { return int32_t(header.type); }
  // Whether the height-map slot has a texture for its current frame.
  bool hasHeightMap() const { return slots[kHeightMap].currentHandler() != nullptr; }
  bool relief() const { return (flags & kReliefFlag) != 0; }
  // The sampler-state set of the diffuse texture (the fixed-function
  // passes bind with it).
  int32_t filterKind() const { return samplerStates[kDiffuse]; }

  bool allocated = false;
  MaterialHeader header;
  // Sampler-state set per slot: its own index, or 14 for "@" sources at
  // the special screen size.
  int32_t samplerStates[kSlotCount];
  TextureSlot slots[kSlotCount];
  TextureSlot sources[MaterialData::kSourceCount];

  // Render state read by the render lists and passes.
  float opacity = 1.0f;
  int32_t stateCounter = 0;
  // The render mode: the material state block's blend mode.
  int32_t blendMode = 0;
  // The second render value: the material state block's alpha test mode.
  int32_t alphaTestMode = 0;
  int32_t classValue = 6;
  int32_t blendActive = 1;
  uint32_t flags = 0x300;
  // The six tints (24 colour constants).
  ARGBColor ambientColor{1.0f, 1.0f, 1.0f, 1.0f};
  // The element tint; added to the ambient colour where programs take it.
  ARGBColor ambientOffset{1.0f, 1.0f, 1.0f, 1.0f};
  ARGBColor diffuseColor{1.0f, 1.0f, 1.0f, 1.0f};      // colour A
  ARGBColor environmentColor{1.0f, 1.0f, 1.0f, 1.0f};  // colour B (specular)
  ARGBColor mainColor{1.0f, 1.0f, 1.0f, 1.0f};
  ARGBColor globalColor{1.0f, 1.0f, 1.0f, 1.0f};
  // b / 4, 1 / b and 1 / a of the header's scales (0 for a scale of 0).
  float scaleConstants[3] = {0.0f, 0.0f, 0.0f};
  // The two directions the dynamic pass hands to the pixel program as its
  // light vectors.
  float directions[6] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
  uint8_t mipLevel = 0;
  int32_t ambientMode = 1;
  int32_t specularMode = 0;
  int32_t terrainMode = 0;
  int32_t normalMapMode = 0;
  int32_t environmentMode = 0;

  // Animated texture: frames along the texture, played at a rate.
  int32_t animationFrames = 0;
  float framesPerSecond = 0.0f;
  bool horizontal = true;

  float fogMultiplier = 1.0f;
  MaterialWaves waves;

  // Set by the model for parts drawn over others; the fixed-function passes
  // may skip them.
  bool overlay = false;
  // The first slot of the linked texture block (not owned); set-up points
  // it at the diffuse slot.
  TextureSlot* linkedSlot = nullptr;

 private:
  void resetState();
  void setupAnimation();
  void applyOpacity();
  // Allocates slot `index` from a source slot with a name suffix.
  bool allocateSlot(int32_t index, const TextureSlot& source, int32_t quality, const char* suffix,
                    bool report);
  void dropSlot(int32_t index);
};
