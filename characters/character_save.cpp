// The character's record: its movement state, the stepper's and the
// animator's records, the speed table and the handler names.
#include <cmath>

#include "characters/character.h"
#include "characters/character_animator.h"
#include "core/field_io.h"
#include "core/log.h"
#include "core/matrix_fields.h"
#include "objects/model.h"

// Writes and reads a character's record as one fixed sequence: movement flags and directions,
// orientation, eye height, the stepper's record, the animator's record, the speed table and the
// handler names. save and load have to walk that sequence in the same order. load gathers the
// character's own numbers in locals and assigns them to the members only after the last part has
// read, then ends with resetFlags.
int32_t Character::save(DataStream& stream) {
  FieldWriter w(stream);
  w.u32(m_keys.flags).u32(m_keys.directions);
  w.f32(m_orientation.x).f32(m_orientation.y).f32(m_orientation.z).f32(m_orientation.w);
  w.f32(m_eyeHeight);
  // A nested record writes to the stream itself, so it is started only while the writer is still
  // good; add takes its result into this one's.
  if (w) w.add(m_stepper->save(stream));
  if (w) w.add(m_animator->save(stream));
  for (int32_t i = 0; i < kSavedSpeeds; ++i) w.f32(speeds[i]);
  if (w) w.add(m_handlers.save(stream));
  return w.result();
}

int32_t Character::load(DataStream& stream) {
  FieldReader r(stream);
  uint32_t flags = 0;
  uint32_t directions = 0;
  Quaternion orientation;
  float eyeHeight = -1.0f;
  r.u32(flags).u32(directions);
  r.f32(orientation.x).f32(orientation.y).f32(orientation.z).f32(orientation.w);
  r.f32(eyeHeight);
  const bool numbers = std::isfinite(orientation.x) && std::isfinite(orientation.y) &&
                       std::isfinite(orientation.z) && std::isfinite(orientation.w) &&
                       std::isfinite(eyeHeight);
  // A NaN or an infinity reads without an error, so it is turned into a failure here, before the
  // nested records are read.
  if (r && !numbers) r.fail();
  // The stepper is read aside so that a damaged record leaves it as it was.
  FpsController stepper(*m_stepper);
  if (r) r.add(stepper.load(stream));
  if (r) r.add(m_animator->load(stream));
  // The speeds wait here until the handler names behind them have read too.
  float table[kSavedSpeeds] = {};
  for (float& speed : table) r.f32(speed);
  for (float speed : table) {
    if (r && !std::isfinite(speed)) r.fail();
  }
  if (r) r.add(m_handlers.load(stream));
  if (!r) {
    logError("Character [%s]: saved record is damaged", m_model->instanceName());
    return r.result();
  }
  m_keys.flags = flags;
  m_keys.directions = directions;
  m_orientation = orientation;
  m_eyeHeight = eyeHeight;
  *m_stepper = stepper;
  for (int32_t i = 0; i < kSavedSpeeds; ++i) speeds[i] = table[i];
  resetFlags();
  return r.result();
}
