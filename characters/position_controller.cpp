// The position controller: the key-driven offset, its limits and smoothing,
// and its record.
#include "characters/position_controller.h"

#include <cmath>

#include "core/field_io.h"
#include "core/game_time.h"
#include "core/log.h"
#include "core/matrix_fields.h"
#include "core/vector3.h"
#include "objects/model.h"

namespace {

// Turns held move keys into a smoothed offset from a base pose and places the model there on each
// update. The keys only set flags; update integrates them into stage 0 of the smoother, and the
// smoother's output, not that target, reaches the model. A new base pose or new limits therefore
// show at the next update. save and load must keep the same field order.
float clampedTo(float value, float limit) {
  if (value < -limit) return -limit;
  if (value > limit) return limit;
  return value;
}

}  // namespace

PositionController::PositionController(Model& model) : ModelController(model) {
  model.copyWorldTransform(m_basePose);
  m_offset.resize(3, 0.3f, 0.1f);
  m_offset.reset(Vector3(0.0f, 0.0f, 0.0f), currentTimeFrame());
}

// The smoother's own destructor complains about stages still held.
PositionController::~PositionController() { m_offset.release(); }

bool PositionController::update(const TimeFrame& frame) {
  // Once stopNow has released the stages there is no stage 0 to read, so the keys are skipped.
  if (m_offset.stageCount() > 0) {
    const float step = kKeyRate * float(frame.game().delta);
    // Starting from the stored target makes movement add up over frames and stay put when the keys
    // are let go. At the default speed, 150 * 0.005 gives 0.75 units per second, so x goes from 0
    // to its limit of 3 in 4 seconds.
    Vector3 target = m_offset.stage(0).value;
    const float across = m_right ? 1.0f : (m_left ? -1.0f : 0.0f);
    const float upward = m_back ? -1.0f : (m_forward ? 1.0f : 0.0f);
    target.x += across * step * m_speeds[0];
    target.y += upward * step * m_speeds[1];
    target.x = clampedTo(target.x, m_limits.x);
    target.y = clampedTo(target.y, m_limits.y);
    // No key changes z; the default limit of 0 holds it at 0.
    target.z = clampedTo(target.z, m_limits.z);
    m_offset.setStage(0, target, frame);
  }
  m_offset.update(frame);
  // The offset moves the model along the base pose's own axes.
  Matrix34 pose(1.0f);
  pose.t = m_offset.output();
  m_basePose.transform(pose);
  m_model->setWorldTransform(pose);
  return true;
}

void PositionController::setTransform(const Matrix34& transform, const TimeFrame&) {
  m_basePose = transform;
}

void PositionController::getRotation(Matrix33& out) { out = m_basePose.axes; }

void PositionController::resetState() { m_forward = m_back = m_left = m_right = false; }

void PositionController::stopNow() { m_offset.release(); }

void PositionController::getCameraPose(Matrix34& camera) {
  camera = Matrix34(1.0f);
  camera.t = Vector3(0.0f, -1.0f, 6.0f);
}

int32_t PositionController::save(DataStream& stream) {
  FieldWriter w(stream);
  writeMatrix34(w, m_basePose);
  writeVector3(w, m_limits);
  if (w) w.add(m_offset.write(stream));
  for (float value : m_kept) w.f32(value);
  return w.result();
}

int32_t PositionController::load(DataStream& stream) {
  resetState();
  FieldReader r(stream);
  Matrix34 base(1.0f);
  Vector3 limits;
  readMatrix34(r, base);
  readVector3(r, limits);
  // A limit that is not a number would pass both comparisons in clampedTo and switch the clamp
  // off.
  bool numbers = r && isFinite(base.t) && isFinite(limits);
  for (const Vector3& row : base.axes.row) numbers = numbers && isFinite(row);
  if (r && !numbers) r.fail();
  if (r) r.add(m_offset.read(stream));
  float kept[kKeptValues] = {};
  for (float& value : kept) r.f32(value);
  if (!r) {
    logError("Position controller of [%s]: saved record is damaged", m_model->instanceName());
    return r.result();
  }
  // Base pose, limits and kept values are replaced only after the whole record has been read.
  m_basePose = base;
  m_limits = limits;
  for (int i = 0; i < kKeptValues; ++i) m_kept[i] = kept[i];
  return r.result();
}
