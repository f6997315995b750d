// Stream forms of a particle and of the emitter state, field by field at the
// offsets of their saved layouts (reserved bytes travel as they are). One
// field list serves the reader and the writer.
#include "objects/particle_point.h"

#include "core/matrix_fields.h"

namespace {

// Point deduces as const for the writer and mutable for the reader, so one list fixes the order
// for both. It covers offsets 0 to 159 and stops where birthTransform begins, because the matrix
// goes through a different helper in each direction. Reordering or dropping a field here makes
// existing saves unreadable.
template <typename Stream, typename Point>
Stream& pointFields(Stream& s, Point& p) {
  s.u8(p.inView).bytes(p.reserved1, 3);
  for (auto& c : p.colour) s.f32(c);
  s.f32(p.worldPosition.x).f32(p.worldPosition.y).f32(p.worldPosition.z);
  s.f32(p.up.x).f32(p.up.y).f32(p.up.z);
  s.f32(p.halfWidth).f32(p.halfHeight);
  s.u8(p.frameRow).u8(p.frame).bytes(p.reserved54, 2).u32(p.flip).bytes(p.reserved60, 12);
  s.f32(p.inverseLifetime).f32(p.age);
  s.f32(p.position.x).f32(p.position.y).f32(p.position.z);
  s.f32(p.gravityDirection.x).f32(p.gravityDirection.y).f32(p.gravityDirection.z);
  s.f32(p.velocity.x).f32(p.velocity.y).f32(p.velocity.z);
  // Keeps startFrame at offset 120 in the stream, since velocity ends at 116.
  s.u32(p.reserved116);
  s.f32(p.startFrame).f32(p.frameDirection).f32(p.frameRate).f32(p.startAngle);
  s.f32(p.spinDirection).u32(p.reserved140);
  s.i32(p.lifeI).i32(p.lifeJ).f64(p.lifeFraction);
  return s;
}

// Resumes at offset 208, after the 48 matrix bytes at 160, and ends at 256.
template <typename Stream, typename Point>
Stream& pointTail(Stream& s, Point& p) {
  s.f32(p.worldCopy.x).f32(p.worldCopy.y).f32(p.worldCopy.z);
  s.f32(p.worldVelocity.x).f32(p.worldVelocity.y).f32(p.worldVelocity.z);
  s.f64(p.ageSeconds).f32(p.meanLayerScale).f32(p.sizeScale).f32(p.spinScale).u32(p.reserved252);
  return s;
}

// Runs through all 72 bytes: sampleI lands at 56 and sampleFraction fills 64 to 71.
template <typename Stream, typename State>
Stream& stateFields(Stream& s, State& e) {
  s.u8(e.emitting).bytes(e.reserved1, 7);
  s.f64(e.phase).f64(e.inversePeriod).f64(e.accumulator).f64(e.lastValue);
  s.f32(e.blend).u32(e.reserved44).f64(e.period);
  s.i32(e.sampleI).i32(e.sampleJ).f64(e.sampleFraction);
  return s;
}

}  // namespace

// The three calls must keep the same order as in readParticlePoint.
int32_t writeParticlePoint(DataStream& stream, const ParticlePoint& point) {
  FieldWriter w(stream);
  pointFields(w, point);
  writeMatrix34(w, point.birthTransform);
  pointTail(w, point);
  return w.result();
}

// Fields are read straight into the caller's record, so use it only when the result is not
// negative.
int32_t readParticlePoint(DataStream& stream, ParticlePoint& point) {
  FieldReader r(stream);
  pointFields(r, point);
  readMatrix34(r, point.birthTransform);
  pointTail(r, point);
  return r.result();
}

int32_t writeEmitterState(DataStream& stream, const ParticleEmitterState& state) {
  FieldWriter w(stream);
  stateFields(w, state);
  return w.result();
}

// As with points, a negative result means the state must not be used.
int32_t readEmitterState(DataStream& stream, ParticleEmitterState& state) {
  FieldReader r(stream);
  stateFields(r, state);
  return r.result();
}
