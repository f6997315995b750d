// Particle effect data (`ZelkParticleData`): the effect's kind, names and
// layers, each layer a complete emitter description (`ParticleLayerData`)
// read from the ".effect" stream, with its curves and the texture frames
// resolved from the interface module "particles" at header time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/vector3.h"
#include "render/render_resource_kinds.h"
#include "render/texture_slot.h"

class DataStream;

enum ParticleEffectKind : uint32_t {
  ParticleEffectKind_SingleSprite = 0,
  ParticleEffectKind_System = 1,
};

enum ParticleEmitterShape : uint32_t {
  ParticleEmitterShape_Box = 0,
  ParticleEmitterShape_Sphere = 1,
};

// How far a particle slows down per step; the formulas are the layer's.
enum ParticleDragKind : uint32_t {
  ParticleDragKind_Speed = 0,
  ParticleDragKind_Count = 9,  // 0..8 are known; other values leave the velocity
};

enum ParticleFrameMode : uint32_t {
  ParticleFrameMode_Age = 0,   // the frame follows the normalised age
  ParticleFrameMode_Rate = 1,  // the frame advances at the frame rate
};

enum ParticleOrientationPlane : uint32_t {
  ParticleOrientationPlane_XZ = 5,  // any other value: the x-y plane
};

enum ParticleReplaceMethod : int32_t {
  ParticleReplaceMethod_None = 0,
  ParticleReplaceMethod_ByAge = 1,
  ParticleReplaceMethod_Random = 2,
};

// Where a curve is read: samples i and j blended by the fraction. Layers
// keep one per cycle phase and one per particle age.
struct ParticleCurveSample {
  int32_t i = 0;
  int32_t j = 1;
  double fraction = 0.0;
};

// 100 samples of a value over t in [0, 1]; sample i belongs to t = i / 99.
struct ParticleCurve {
  static constexpr int32_t kSamples = 100;
  static constexpr int32_t kBytes = kSamples * 8;

  double samples[kSamples] = {};

  // t is held to [0, 1] (a NaN counts as 0), so the sample indexes always
  // lie inside the curve; t = 1 gives sample 99 with fraction 1.
  static ParticleCurveSample locate(double t);
  double at(const ParticleCurveSample& s) const {
    return (1.0 - s.fraction) * samples[s.i] + s.fraction * samples[s.j];
  }
  double sample(double t) const { return at(locate(t)); }
};

// A random value between two bound curves at the same place: the smaller
// sampled value is the low end, low + u·(high − low) with the program's
// random unit u.
double drawBetween(const ParticleCurve& lower, const ParticleCurve& upper,
                   const ParticleCurveSample& s);
// The same with a given u (tests and callers with their own draw).
double blendBetween(const ParticleCurve& lower, const ParticleCurve& upper,
                    const ParticleCurveSample& s, double u);

// The most any number of a layer may be either way once read: a stored
// value that is not a number counts as 0, a larger one as the limit, so
// that a damaged effect cannot put its particles out of the device's
// reach.
constexpr float kParticleValueLimit = 1e6f;

// Block A of a layer: the emitter (14,616 stored bytes).
struct ParticleEmitterBlock {
  static constexpr int32_t kBytes = 14616;
  static constexpr int32_t kNameBytes = 128;

  std::string name;  // at most 127 characters; used in messages
  Vector3 boxMin;
  Vector3 boxMax;
  float innerRadius = 0.0f;
  float outerRadius = 0.0f;
  uint32_t shape = ParticleEmitterShape_Box;  // a `ParticleEmitterShape`, or no shape
  Vector3 offset;                             // added to every new particle's position
  ParticleCurve velocity[3];                  // start velocity x, y, z over the cycle
  Vector3 velocityJitter;                     // ± per axis
  ParticleCurve speedLow;                     // random-direction speed bounds
  ParticleCurve speedHigh;
  ParticleCurve speedReserved;
  ParticleCurve lifetimeLow;  // seconds
  ParticleCurve lifetimeHigh;
  ParticleCurve lifetimeReserved;
  ParticleCurve emissionA;  // cumulative emission, blended by the cycle's u
  ParticleCurve emissionB;
  ParticleCurve emissionReserved;
  float period = 0.0f;  // cycle period in seconds
  float periodJitter = 0.0f;
  uint8_t loop = 0;  // non-zero: the cycle restarts when it ends
  ParticleCurve sizeScaleLow;
  ParticleCurve sizeScaleHigh;
  ParticleCurve sizeScaleReserved;
  ParticleCurve spinScaleLow;
  ParticleCurve spinScaleHigh;
  ParticleCurve spinScaleReserved;
};

// Indexes of the life curves in block B.
enum ParticleLifeCurve : int32_t {
  ParticleLifeCurve_Size = 0,
  ParticleLifeCurve_Rotation = 3,  // radians
  ParticleLifeCurve_Red = 6,
  ParticleLifeCurve_Green = 7,
  ParticleLifeCurve_Blue = 8,
  ParticleLifeCurve_Alpha = 9,
  ParticleLifeCurve_Stretch = 12,
  ParticleLifeCurve_Count = 15,
};

// Block B of a layer: the particles (12,184 stored bytes).
struct ParticleParticlesBlock {
  static constexpr int32_t kBytes = 12184;

  std::string reservedText;  // at most 127 characters, kept only
  float gravity = 0.0f;      // along the particle's gravity direction, units/s²
  float dragCoefficient = 0.0f;
  uint32_t dragKind = 0;  // a `ParticleDragKind` value 0..8
  float frameRateLow = 0.0f;
  float frameRateHigh = 0.0f;
  uint8_t randomStartFrame = 0;      // frame mode 1
  uint8_t randomFrameDirection = 0;  // frame mode 1
  uint32_t frameMode = ParticleFrameMode_Age;
  float angleLow = 0.0f;  // start angle, radians
  float angleHigh = 0.0f;
  uint8_t randomSpinDirection = 0;
  uint8_t randomFlipHorizontal = 0;
  uint8_t randomFlipVertical = 0;
  ParticleCurve lifeCurves[ParticleLifeCurve_Count];  // over the normalised age
  uint8_t stretchByVelocity = 0;

  const ParticleCurve& life(ParticleLifeCurve which) const { return lifeCurves[which]; }
};

// The five words that close an interface module item's first image block:
// a flags word and the four words of the image's texture rectangle. The
// particle code only carries them (and ORs flip bits into the flags).
struct ParticleFrame {
  uint32_t flags = 0;
  uint32_t rect[4] = {};
};

// The texture frames of a layer: rows of frames; a particle picks a row at
// birth and animates through it. Rows may differ in length.
struct ParticleFrameTable {
  std::vector<std::vector<ParticleFrame>> rows;
  TextureSlot texture;       // set to the texture of the first frame found
  std::string textureGroup;  // the group of the module "particles"

  int32_t rowCount() const { return int32_t(rows.size()); }
  // 0 for a row that does not exist.
  int32_t frameCount(int32_t row) const {
    return row >= 0 && row < rowCount() ? int32_t(rows[size_t(row)].size()) : 0;
  }
  // Null outside the table.
  const ParticleFrame* frame(int32_t row, int32_t column) const;
  // Rows emptied, the texture slot released and disabled.
  void clear();
};

// One layer: the stored blocks, the fields that follow them, and the frame
// table.
class ParticleLayerData {
 public:
  static constexpr int32_t kNameBytes = 128;
  // Block A, block B, two empty texts and the fixed fields after them: a
  // stored layer never takes fewer bytes.
  static constexpr int32_t kMinStoredBytes =
      ParticleEmitterBlock::kBytes + ParticleParticlesBlock::kBytes + 2 + 16 + 2 + 16 + 12 + 80;
  static constexpr int32_t kTailBytes = 80;

  ParticleLayerData() = default;
  ParticleLayerData(const ParticleLayerData&) = delete;
  ParticleLayerData& operator=(const ParticleLayerData&) = delete;

  // Names empty, colour multiplier 0, frame table emptied, orientation
  // block plane 0, byte 1, offset 0, byte 0; the rest zero.
  void clear();

  // Fills the frame table from the group of the module "particles" named
  // by the texture group; false (logged) when the module, its data or the
  // group is missing. A group without "0_0" gives an empty table.
  bool resolveFrames();

  // Allocates the texture slot at the profile's quality (flags 0x300);
  // refused when it already holds its main handler.
  bool allocateTexture();
  void releaseTexture();

  // The layer's name for messages.
  const std::string& name() const { return emitter.name; }

  ParticleEmitterBlock emitter;     // block A
  ParticleParticlesBlock particles; // block B
  std::string label;                // names the layer in the texture messages
  uint32_t orientationPlane = 0;    // a `ParticleOrientationPlane`
  uint8_t orientationByte = 1;      // reserved, kept
  float cameraOffset = 0.0f;        // single sprites: moved along camera -> effect
  uint8_t cameraByte = 0;           // reserved, kept
  float colourMultiplier[4] = {};   // red, green, blue, alpha
  uint32_t drawWordA = 0;           // copied into the 2D draw record
  uint32_t drawWordB = 0;
  uint32_t reservedWord = 0;
  float timeScale = 0.0f;      // the time the layer's emission and motion see
  int32_t renderOrder = 0;     // added to the particle's distance key
  int32_t minimumDetails = 0;  // hidden below this video-profile details value
  float scale = 0.0f;          // times the particle's scale
  int32_t maximumParticles = 0;
  int32_t replaceMethod = ParticleReplaceMethod_None;  // a `ParticleReplaceMethod`
  int32_t killBoxMode = 0;                              // 1: the kill box removes particles
  Vector3 killBoxMin;                                   // scaled by the layer scale per axis
  Vector3 killBoxMax;
  uint8_t worldSpace = 0;  // non-zero: particles keep their birth transform

  ParticleFrameTable frames;
};

// The particle kind's resource object.
class ZelkParticleData : public ParticleDataResource {
 public:
  static constexpr int32_t kNameBytes = 128;

  ZelkParticleData() = default;
  ~ZelkParticleData() override;
  ZelkParticleData(const ZelkParticleData&) = delete;
  ZelkParticleData& operator=(const ZelkParticleData&) = delete;

  // Reads the effect in stream order, resolving every layer's frames: the
  // bytes read, or the first negative result (a failed resolution is -1).
  int32_t read(DataStream& stream);

  // Every layer's texture; false when any failed (the others are still
  // allocated).
  bool allocateTextures();
  void releaseTextures();
  // Frame tables cleared and the layers freed.
  void releaseLayers();

  int32_t layerCount() const { return int32_t(layers.size()); }
  ParticleLayerData& layer(int32_t index) { return *layers[size_t(index)]; }
  const ParticleLayerData& layer(int32_t index) const { return *layers[size_t(index)]; }

  uint32_t reservedWord = 0;
  uint32_t kind = ParticleEffectKind_System;  // a `ParticleEffectKind`
  std::string name;                           // at most 127 characters
  std::string soundName;                      // empty: no sound
  std::vector<std::unique_ptr<ParticleLayerData>> layers;
};

// The particle kind's header hook: creates the data as the holder's
// resource and reads it; on a negative result the data is deleted and the
// holder's resource is null again.
int32_t loadParticleData(DataStream& stream, ResourceHolder<ParticleDataResource>& holder);
// Installs `loadParticleData` as the particle kind's header reader (and
// removes it with `false`).
void installParticleDataReader(bool install = true);
