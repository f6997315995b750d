// Reading a particle effect: the stream header, then each layer's two fixed
// blocks, its label, orientation block, texture group (resolved into frames
// at once), colour multiplier, draw words and the 80-byte tail.
#include "objects/zelk_particle_data.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/field_io.h"
#include "core/log.h"
#include "core/random.h"
#include "core/text_fields.h"
#include "core/value_limits.h"

namespace {

// One byte of the 128 is kept for the closing zero, which leaves 127 characters.
constexpr size_t kNameMax = size_t(ZelkParticleData::kNameBytes) - 1;

// Stored names are copied into a zeroed 128-byte field: what follows a zero
// byte is lost, and no more than 127 characters are kept.
void keepName(std::string& out, const char* bytes, size_t length) {
  const size_t limit = std::min(length, kNameMax);
  // The search stops at the limit because a full field need not contain a zero: 128 bytes without
  // one give 127 characters, while "fire", a zero and leftovers give "fire".
  const char* end = static_cast<const char*>(std::memchr(bytes, 0, limit));
  out.assign(bytes, end ? size_t(end - bytes) : limit);
}

FieldReader& readNameField(FieldReader& r, std::string& out) {
  char field[ZelkParticleData::kNameBytes];
  r.bytes(field, int32_t(sizeof field));
  // The buffer is not initialised, so it is used only after a successful read; on failure `out`
  // keeps its old value.
  if (r) keepName(out, field, sizeof field);
  return r;
}

// Reads and drops the bytes in pieces of at most 16, so 40 would go as 16, 16 and 8. The loop ends
// early once the reader has failed.
FieldReader& skip(FieldReader& r, int32_t n) {
  uint8_t scratch[16];
  while (n > 0 && r) {
    const int32_t step = std::min<int32_t>(n, int32_t(sizeof scratch));
    r.bytes(scratch, step);
    n -= step;
  }
  return r;
}

FieldReader& readVector(FieldReader& r, Vector3& v) { return r.f32(v.x).f32(v.y).f32(v.z); }

FieldReader& readCurve(FieldReader& r, ParticleCurve& curve) {
  for (double& sample : curve.samples) r.f64(sample);
  return r;
}

// The order of the reads is the stored layout, and the skipped bytes are part of it. 18 curves of
// 800 bytes and 216 bytes of other fields make the 14,616 of `kBytes`; a field added, dropped or
// moved shifts everything after it.
void readEmitter(FieldReader& r, ParticleEmitterBlock& a) {
  readNameField(r, a.name);
  readVector(r, a.boxMin);
  readVector(r, a.boxMax);
  r.f32(a.innerRadius).f32(a.outerRadius).u32(a.shape);
  skip(r, 4);
  readVector(r, a.offset);
  skip(r, 4);
  for (ParticleCurve& curve : a.velocity) readCurve(r, curve);
  readVector(r, a.velocityJitter);
  skip(r, 4);
  readCurve(r, a.speedLow);
  readCurve(r, a.speedHigh);
  readCurve(r, a.speedReserved);
  readCurve(r, a.lifetimeLow);
  readCurve(r, a.lifetimeHigh);
  readCurve(r, a.lifetimeReserved);
  readCurve(r, a.emissionA);
  readCurve(r, a.emissionB);
  readCurve(r, a.emissionReserved);
  r.f32(a.period).f32(a.periodJitter).u8(a.loop);
  skip(r, 7);
  readCurve(r, a.sizeScaleLow);
  readCurve(r, a.sizeScaleHigh);
  readCurve(r, a.sizeScaleReserved);
  readCurve(r, a.spinScaleLow);
  readCurve(r, a.spinScaleHigh);
  readCurve(r, a.spinScaleReserved);
}

// Adds up to `kBytes` like the emitter: 176 bytes before the curves, 15 curves of 800 and 8 bytes
// at the end make 12,184.
void readParticles(FieldReader& r, ParticleParticlesBlock& b) {
  readNameField(r, b.reservedText);
  r.f32(b.gravity).f32(b.dragCoefficient);
  skip(r, 8);
  r.u32(b.dragKind).f32(b.frameRateLow).f32(b.frameRateHigh);
  r.u8(b.randomStartFrame).u8(b.randomFrameDirection);
  skip(r, 2);
  r.u32(b.frameMode).f32(b.angleLow).f32(b.angleHigh);
  r.u8(b.randomSpinDirection).u8(b.randomFlipHorizontal).u8(b.randomFlipVertical);
  skip(r, 1);
  for (ParticleCurve& curve : b.lifeCurves) readCurve(r, curve);
  r.u8(b.stretchByVelocity);
  skip(r, 7);
}

// Fields and gaps must total the 80 bytes of `kTailBytes`, since the next layer starts right
// behind them.
void readTail(FieldReader& r, ParticleLayerData& layer) {
  r.f32(layer.timeScale);
  skip(r, 4);
  r.i32(layer.renderOrder).i32(layer.minimumDetails).f32(layer.scale);
  skip(r, 8);
  r.i32(layer.maximumParticles).i32(layer.replaceMethod).i32(layer.killBoxMode);
  skip(r, 4);
  readVector(r, layer.killBoxMin);
  readVector(r, layer.killBoxMax);
  skip(r, 8);
  r.u8(layer.worldSpace);
  skip(r, 3);
}

float bounded(float v) { return boundedValue(v, kParticleValueLimit); }

void keepBounded(Vector3& v) {
  v.x = bounded(v.x);
  v.y = bounded(v.y);
  v.z = bounded(v.z);
}

void keepBounded(ParticleCurve& curve) {
  for (double& sample : curve.samples) sample = boundedValue(sample, double(kParticleValueLimit));
}

// Every number the simulation and the draw take from a layer, held finite
// and within the limit.
void keepBounded(ParticleLayerData& layer) {
  ParticleEmitterBlock& a = layer.emitter;
  for (Vector3* v : {&a.boxMin, &a.boxMax, &a.offset, &a.velocityJitter}) keepBounded(*v);
  for (float* f : {&a.innerRadius, &a.outerRadius, &a.period, &a.periodJitter}) *f = bounded(*f);
  for (ParticleCurve& c : a.velocity) keepBounded(c);
  for (ParticleCurve* c :
       {&a.speedLow, &a.speedHigh, &a.speedReserved, &a.lifetimeLow, &a.lifetimeHigh,
        &a.lifetimeReserved, &a.emissionA, &a.emissionB, &a.emissionReserved, &a.sizeScaleLow,
        &a.sizeScaleHigh, &a.sizeScaleReserved, &a.spinScaleLow, &a.spinScaleHigh,
        &a.spinScaleReserved}) {
    keepBounded(*c);
  }
  ParticleParticlesBlock& b = layer.particles;
  for (float* f : {&b.gravity, &b.dragCoefficient, &b.frameRateLow, &b.frameRateHigh,
                   &b.angleLow, &b.angleHigh}) {
    *f = bounded(*f);
  }
  for (ParticleCurve& c : b.lifeCurves) keepBounded(c);
  for (float& factor : layer.colourMultiplier) factor = bounded(factor);
  for (float* f : {&layer.cameraOffset, &layer.timeScale, &layer.scale}) *f = bounded(*f);
  keepBounded(layer.killBoxMin);
  keepBounded(layer.killBoxMax);
}

int32_t readLayer(DataStream& stream, ParticleLayerData& layer) {
  FieldReader r(stream);
  readEmitter(r, layer.emitter);
  readParticles(r, layer.particles);
  readCutText(r, 2, layer.label);
  r.u32(layer.orientationPlane).u8(layer.orientationByte);
  skip(r, 3);
  r.f32(layer.cameraOffset).u8(layer.cameraByte);
  skip(r, 3);
  readCutText(r, 2, layer.frames.textureGroup);
  // Checked before the frames are resolved, as a failed read may have left the group name
  // incomplete.
  if (!r) return r.result();
  // Returning here leaves the rest of the layer unread in the stream, so the caller cannot go on
  // to the next layer.
  if (!layer.resolveFrames()) return -1;
  for (float& factor : layer.colourMultiplier) r.f32(factor);
  r.u32(layer.drawWordA).u32(layer.drawWordB).u32(layer.reservedWord);
  readTail(r, layer);
  // Has to come after the tail, which fills the time scale, the scale and the kill box that are
  // bounded too.
  keepBounded(layer);
  return r.result();
}

}  // namespace

ParticleCurveSample ParticleCurve::locate(double t) {
  // `!(t > 0)` also catches a NaN.
  const double held = !(t > 0.0) ? 0.0 : (t > 1.0 ? 1.0 : t);
  // 100 samples span 99 steps: t = 0.5 gives s = 49.5, hence samples 49 and 50 with fraction 0.5.
  const double s = held * (kSamples - 1);
  ParticleCurveSample out;
  out.i = int32_t(std::floor(s));
  out.j = out.i + 1;
  if (out.j < kSamples) {
    out.fraction = s - out.i;
  } else {
    // Reached at t = 1, where i = 99 would make j = 100, one past the array.
    out.i = out.j = kSamples - 1;
    out.fraction = 1.0;
  }
  return out;
}

double blendBetween(const ParticleCurve& lower, const ParticleCurve& upper,
                    const ParticleCurveSample& s, double u) {
  const double a = lower.at(s);
  const double b = upper.at(s);
  // Sorted after sampling, so the bound curves may cross or be stored the wrong way round: 5 and 2
  // with u = 0.25 give 2.75.
  const double low = std::min(a, b);
  const double high = std::max(a, b);
  return low + u * (high - low);
}

double drawBetween(const ParticleCurve& lower, const ParticleCurve& upper,
                   const ParticleCurveSample& s) {
  // Every call draws a new random unit; use `blendBetween` where several values must share one.
  return blendBetween(lower, upper, s, randomUnit());
}

const ParticleFrame* ParticleFrameTable::frame(int32_t row, int32_t column) const {
  // `frameCount` is 0 for a row that does not exist, so this one test covers a bad row as well as
  // a bad column.
  if (column < 0 || column >= frameCount(row)) return nullptr;
  return &rows[size_t(row)][size_t(column)];
}

// `textureGroup` is kept; the layer's own `clear` empties it separately.
void ParticleFrameTable::clear() {
  rows.clear();
  texture.release(0);
  texture.enabled = false;
}

void ParticleLayerData::clear() {
  frames.clear();
  frames.textureGroup.clear();
  emitter = ParticleEmitterBlock();
  particles = ParticleParticlesBlock();
  label.clear();
  orientationPlane = 0;
  orientationByte = 1;
  cameraOffset = 0.0f;
  cameraByte = 0;
  std::fill(std::begin(colourMultiplier), std::end(colourMultiplier), 0.0f);
  drawWordA = drawWordB = reservedWord = 0;
  timeScale = 0.0f;
  renderOrder = minimumDetails = 0;
  scale = 0.0f;
  maximumParticles = 0;
  replaceMethod = ParticleReplaceMethod_None;
  killBoxMode = 0;
  killBoxMin = killBoxMax = Vector3();
  worldSpace = 0;
}

ZelkParticleData::~ZelkParticleData() { releaseLayers(); }

int32_t ZelkParticleData::read(DataStream& stream) {
  // Lets the same object be read again without old layers mixing with the new ones.
  releaseLayers();
  FieldReader r(stream);
  readCutText(r, 2, name);
  readCutText(r, 2, soundName);
  r.u32(reservedWord).u32(kind);
  uint32_t count = 0;
  // The count is held to what the bytes left can store before anything is
  // sized: a broken count cannot ask for gigabytes of layers.
  r.count(count, ParticleLayerData::kMinStoredBytes);
  // A layer takes at least 26,928 bytes, so 60,000 remaining bytes can hold two layers and a
  // stored count of three is refused.
  if (!r) {
    logError("Invalid particle layers count in effect [%s]: %i bytes left", name.c_str(),
             int(stream.remaining()));
    return r.result();
  }
  layers.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    // The layer joins the list before it is read, so that `releaseLayers` also reaches its frames
    // when the read fails halfway.
    layers.push_back(std::make_unique<ParticleLayerData>());
    ParticleLayerData& layer = *layers.back();
    layer.clear();
    // The layer is read through a reader of its own on the same stream; adding its result carries
    // its byte count or its error into the total returned here.
    r.add(readLayer(stream, layer));
    if (!r) {
      // No half-read layer stays behind for a caller that keeps the data.
      releaseLayers();
      return r.result();
    }
  }
  return r.result();
}

void ZelkParticleData::releaseLayers() {
  // The frame tables are cleared first, while the layers still exist, to release their texture
  // slots.
  for (auto& layer : layers) layer->frames.clear();
  layers.clear();
}

int32_t loadParticleData(DataStream& stream, ResourceHolder<ParticleDataResource>& holder) {
  auto* data = new ZelkParticleData();
  // The holder has the data already during the read, so a failure must both delete it and reset
  // the pointer, or the holder would keep a dangling one.
  holder.resource = data;
  const int32_t result = data->read(stream);
  if (result < 0) {
    delete data;
    holder.resource = nullptr;
  }
  return result;
}

void installParticleDataReader(bool install) {
  // The reader is one static slot for the whole resource kind, so installing replaces whatever was
  // there. The typed null gives both branches of the conditional a common type.
  ParticleDataResource::headerReader() =
      install ? [](const char*, DataStream& stream, ResourceHolder<ParticleDataResource>& holder) {
        return loadParticleData(stream, holder);
      }
              : ParticleDataResource::HeaderReader(nullptr);
}
