// The ".effect" writer: every field in stream order, reserved ones zero.
#include "tools/contentgen/effect_writer.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "core/field_io.h"
#include "objects/zelk_particle_data.h"

namespace {

// Turns particle effect data into one flat byte stream: the effect's header, then for each layer
// the emitter block, the particle block and the remaining layer fields. The order of the calls is
// itself the format, so a field moved or a gap dropped shifts what follows it. Small helpers write
// the gaps, fixed-size names, vectors and curves. They share one FieldWriter, whose state tells
// the loops to stop early after a failed write and whose result is what the caller gets.
FieldWriter& zeros(FieldWriter& w, int32_t n) {
  static const uint8_t kZero[16] = {};
  while (n > 0 && w) {
    const int32_t step = std::min<int32_t>(n, int32_t(sizeof kZero));
    w.bytes(kZero, step);
    n -= step;
  }
  return w;
}

// A zero-padded 128-byte field holding at most 127 characters.
FieldWriter& nameField(FieldWriter& w, const std::string& text) {
  // The buffer starts zeroed and the copy stops one byte short, so the field ends in at least one
  // zero: a 200-character name keeps its first 127 characters, an empty one gives all zeros.
  char field[ZelkParticleData::kNameBytes] = {};
  const size_t length = std::min(text.size(), sizeof field - 1);
  if (length) std::memcpy(field, text.data(), length);
  return w.bytes(field, int32_t(sizeof field));
}

FieldWriter& vector3(FieldWriter& w, const Vector3& v) { return w.f32(v.x).f32(v.y).f32(v.z); }

FieldWriter& curve(FieldWriter& w, const ParticleCurve& c) {
  for (double sample : c.samples) w.f64(sample);
  return w;
}

// The fixed fields and gaps take 216 bytes and the 18 curves 14,400 (100 samples of 8 bytes each),
// which makes up the 14,616 bytes of block A.
void writeEmitter(FieldWriter& w, const ParticleEmitterBlock& a) {
  nameField(w, a.name);
  vector3(w, a.boxMin);
  vector3(w, a.boxMax);
  w.f32(a.innerRadius).f32(a.outerRadius).u32(a.shape);
  zeros(w, 4);
  vector3(w, a.offset);
  zeros(w, 4);
  for (const ParticleCurve& c : a.velocity) curve(w, c);
  vector3(w, a.velocityJitter);
  zeros(w, 4);
  for (const ParticleCurve* c :
       {&a.speedLow, &a.speedHigh, &a.speedReserved, &a.lifetimeLow, &a.lifetimeHigh,
        &a.lifetimeReserved, &a.emissionA, &a.emissionB, &a.emissionReserved}) {
    curve(w, *c);
  }
  w.f32(a.period).f32(a.periodJitter).u8(a.loop);
  zeros(w, 7);
  for (const ParticleCurve* c : {&a.sizeScaleLow, &a.sizeScaleHigh, &a.sizeScaleReserved,
                                 &a.spinScaleLow, &a.spinScaleHigh, &a.spinScaleReserved}) {
    curve(w, *c);
  }
}

void writeParticles(FieldWriter& w, const ParticleParticlesBlock& b) {
  nameField(w, b.reservedText);
  w.f32(b.gravity).f32(b.dragCoefficient);
  zeros(w, 8);
  w.u32(b.dragKind).f32(b.frameRateLow).f32(b.frameRateHigh);
  w.u8(b.randomStartFrame).u8(b.randomFrameDirection);
  zeros(w, 2);
  w.u32(b.frameMode).f32(b.angleLow).f32(b.angleHigh);
  w.u8(b.randomSpinDirection).u8(b.randomFlipHorizontal).u8(b.randomFlipVertical);
  zeros(w, 1);
  for (const ParticleCurve& c : b.lifeCurves) curve(w, c);
  w.u8(b.stretchByVelocity);
  zeros(w, 7);
}

void writeLayer(FieldWriter& w, const ParticleLayerData& layer) {
  writeEmitter(w, layer.emitter);
  writeParticles(w, layer.particles);
  w.text16(layer.label);
  w.u32(layer.orientationPlane).u8(layer.orientationByte);
  zeros(w, 3);
  w.f32(layer.cameraOffset).u8(layer.cameraByte);
  zeros(w, 3);
  w.text16(layer.frames.textureGroup);
  for (float factor : layer.colourMultiplier) w.f32(factor);
  w.u32(layer.drawWordA).u32(layer.drawWordB).u32(layer.reservedWord);
  // The 80-byte tail starts with this field: 53 bytes of values and 27 bytes of gaps, so a new
  // value has to come out of a gap.
  w.f32(layer.timeScale);
  zeros(w, 4);
  w.i32(layer.renderOrder).i32(layer.minimumDetails).f32(layer.scale);
  zeros(w, 8);
  w.i32(layer.maximumParticles).i32(layer.replaceMethod).i32(layer.killBoxMode);
  zeros(w, 4);
  vector3(w, layer.killBoxMin);
  vector3(w, layer.killBoxMax);
  zeros(w, 8);
  w.u8(layer.worldSpace);
  zeros(w, 3);
}

}  // namespace

int32_t writeParticleData(const ZelkParticleData& data, DataStream& stream) {
  FieldWriter w(stream);
  w.text16(data.name).text16(data.soundName).u32(data.reservedWord).u32(data.kind);
  w.u32(uint32_t(data.layers.size()));
  for (const auto& layer : data.layers) {
    if (!w) break;
    writeLayer(w, *layer);
  }
  return w.result();
}
