// The two fixed records of a particle layer: one living particle
// (`ParticlePoint`, 256 bytes) and the emitter's cycle state
// (`ParticleEmitterState`, 72 bytes). Both go into saved games, so their
// layouts are checked here and their stream forms are written field by field.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/matrix34.h"
#include "core/vector3.h"

class DataStream;

// Flip bits of a point.
constexpr uint32_t kParticleFlipHorizontal = 1;
constexpr uint32_t kParticleFlipVertical = 2;

struct ParticlePoint {
  static constexpr int32_t kBytes = 256;

  uint8_t inView;  // this frame's per-point view test
  uint8_t reserved1[3];
  float colour[4];  // red, green, blue, alpha
  Vector3 worldPosition;
  Vector3 up;  // the quad's up vector, unit length
  float halfWidth;
  float halfHeight;
  uint8_t frameRow;
  uint8_t frame;  // current frame in the row
  uint8_t reserved54[2];
  uint32_t flip;  // kParticleFlipHorizontal | kParticleFlipVertical
  uint8_t reserved60[12];
  float inverseLifetime;  // 1 / seconds
  float age;              // normalised: 0 at birth, dies past 1
  Vector3 position;       // emitter space
  Vector3 gravityDirection;
  Vector3 velocity;  // emitter space, units per second
  uint32_t reserved116;
  float startFrame;
  float frameDirection;  // 1 or -1
  float frameRate;       // frames per second
  float startAngle;      // radians
  float spinDirection;   // 1 or -1
  uint32_t reserved140;
  int32_t lifeI;  // the life curves' sample at the age
  int32_t lifeJ;
  double lifeFraction;
  Matrix34 birthTransform;  // the emitter transform at birth
  Vector3 worldCopy;        // what the bounds and the view test read
  Vector3 worldVelocity;    // stretching layers only
  double ageSeconds;        // advanced by full updates only
  float meanLayerScale;     // (x + y + z) · 0.3333 at birth
  float sizeScale;
  float spinScale;
  uint32_t reserved252;
};

// Plain data, so that a zero-filled record is a valid, empty particle.
static_assert(sizeof(Vector3) == 12 && sizeof(Matrix34) == 48, "maths types are packed floats");
static_assert(sizeof(ParticlePoint) == ParticlePoint::kBytes, "a particle is 256 bytes");
static_assert(offsetof(ParticlePoint, colour) == 4, "point layout");
static_assert(offsetof(ParticlePoint, worldPosition) == 20, "point layout");
static_assert(offsetof(ParticlePoint, up) == 32, "point layout");
static_assert(offsetof(ParticlePoint, halfWidth) == 44, "point layout");
static_assert(offsetof(ParticlePoint, frameRow) == 52, "point layout");
static_assert(offsetof(ParticlePoint, flip) == 56, "point layout");
static_assert(offsetof(ParticlePoint, inverseLifetime) == 72, "point layout");
static_assert(offsetof(ParticlePoint, position) == 80, "point layout");
static_assert(offsetof(ParticlePoint, gravityDirection) == 92, "point layout");
static_assert(offsetof(ParticlePoint, velocity) == 104, "point layout");
static_assert(offsetof(ParticlePoint, startFrame) == 120, "point layout");
static_assert(offsetof(ParticlePoint, spinDirection) == 136, "point layout");
static_assert(offsetof(ParticlePoint, lifeI) == 144, "point layout");
static_assert(offsetof(ParticlePoint, lifeFraction) == 152, "point layout");
static_assert(offsetof(ParticlePoint, birthTransform) == 160, "point layout");
static_assert(offsetof(ParticlePoint, worldCopy) == 208, "point layout");
static_assert(offsetof(ParticlePoint, worldVelocity) == 220, "point layout");
static_assert(offsetof(ParticlePoint, ageSeconds) == 232, "point layout");
static_assert(offsetof(ParticlePoint, meanLayerScale) == 240, "point layout");
static_assert(offsetof(ParticlePoint, spinScale) == 248, "point layout");

struct ParticleEmitterState {
  static constexpr int32_t kBytes = 72;

  uint8_t emitting;  // cleared when a non-looping cycle ends
  uint8_t reserved1[7];
  double phase;          // 0..1 through the cycle
  double inversePeriod;  // 0: no cycle runs, the next step begins one
  double accumulator;    // fractional and held-back particles
  double lastValue;      // the blended emission value of the last step
  float blend;           // the cycle's random blend u
  uint32_t reserved44;
  double period;  // seconds; -1 after a reset
  int32_t sampleI;
  int32_t sampleJ;
  double sampleFraction;
};

static_assert(sizeof(ParticleEmitterState) == ParticleEmitterState::kBytes, "72-byte state");
static_assert(offsetof(ParticleEmitterState, phase) == 8, "state layout");
static_assert(offsetof(ParticleEmitterState, accumulator) == 24, "state layout");
static_assert(offsetof(ParticleEmitterState, blend) == 40, "state layout");
static_assert(offsetof(ParticleEmitterState, period) == 48, "state layout");
static_assert(offsetof(ParticleEmitterState, sampleI) == 56, "state layout");
static_assert(offsetof(ParticleEmitterState, sampleFraction) == 64, "state layout");

// The stream forms: bytes moved, or the first negative stream result.
int32_t writeParticlePoint(DataStream& stream, const ParticlePoint& point);
int32_t readParticlePoint(DataStream& stream, ParticlePoint& point);
int32_t writeEmitterState(DataStream& stream, const ParticleEmitterState& state);
int32_t readEmitterState(DataStream& stream, ParticleEmitterState& state);
