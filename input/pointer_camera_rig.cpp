// The character and fixed camera rigs: eye-height blend, evaluation of the
// eye pose and the saved forms of the input's saved-game section.
#include "input/pointer_camera_rig.h"

#include <cfloat>
#include <cmath>
#include <initializer_list>

#include "core/field_io.h"
#include "core/log.h"
#include "input/input_services.h"

namespace {

bool allFinite(std::initializer_list<float> values) {
  for (float v : values) {
    if (!std::isfinite(v)) return false;
  }
  return true;
}

// out's position += out's Z row × distance
void moveAlongZ(Matrix34& out, float distance) {
  Vector3 z = out.axes.row[2];
  out.t.addVector3(z.scaleVector3(distance));
}

}  // namespace

PointerCameraRig::PointerCameraRig() {
  m_orientation.resize(kStages, kFirstDelay, kDelayStep);
}

void PointerCameraRig::resizeStages() {
  m_orientation.resize(kStages, kFirstDelay, kDelayStep);
  m_orientation.reset();
}

void PointerCameraRig::setEyeHeightNow(float height) {
  m_eyeHeight = height;
  m_eyeHeightStart = height;
  m_eyeHeightTarget = height;
  m_blendStart = 0.0f;
}

void PointerCameraRig::setEyeHeightTarget(float height, const TimeFrame& frame) {
  if (height == m_eyeHeightTarget) return;
  m_eyeHeightStart = m_eyeHeight;
  m_eyeHeightTarget = height;
  // A stamp of 0 means "no blend"; a change seen at game time 0 must still
  // blend, so it is stamped just after.
  const float now = float(frame.game().total);
  m_blendStart = now != 0.0f ? now : FLT_MIN;
}

void PointerCameraRig::advance(const TimeFrame& frame) {
  if (m_blendStart != 0.0f) {
    // Measured in double: the f32 stamp loses the frame's fraction late in
    // a long game, the difference need not.
    double x = (frame.game().total - double(m_blendStart)) / double(m_blendDuration);
    // A blend stamped ahead of the clock holds its start; a duration that
    // is not positive (damaged saved data) ends the blend at once.
    if (x < 0.0) x = 0.0;
    if (x < 1.0 && m_blendDuration > 0.0f) {
      m_eyeHeight = float(double(m_eyeHeightStart) * (1.0 - x) + double(m_eyeHeightTarget) * x);
    } else {
      m_eyeHeight = m_eyeHeightTarget;
      m_blendStart = 0.0f;
    }
  }
  m_orientation.follow(frame);
}

void PointerCameraRig::update(const TimeFrame& /*frame*/) {
  m_orientation.reset();
  if (!inputHasScene()) return;
  InputModelController* controller = inputMainController();
  setEyeHeightNow(controller ? controller->getEyeHeight(false) : 0.0f);
}

void PointerCameraRig::alignTo(const Matrix34& pose, const TimeFrame& frame) {
  update(frame);
  m_orientation.setFromMatrix(pose.axes, frame);
  advance(frame);
}

void PointerCameraRig::evaluate(Matrix34& out, const TimeFrame& frame) {
  advance(frame);
  out.axes = quaternionToMatrix3(m_orientation.output());
  out.t = Vector3(m_offset.x, m_offset.y + m_eyeHeight, m_offset.z);
  if (InputModelController* controller = inputMainController()) {
    // A new eye height shows through the blend from the next frame on.
    setEyeHeightTarget(controller->getEyeHeight(false), frame);
    controller->getCameraPose(out);
  }
  if (m_distance != 0.0f) moveAlongZ(out, m_distance);
}

int32_t PointerCameraRig::write(DataStream& stream) const {
  FieldWriter w(stream);
  w.add(m_orientation.write(stream));
  w.f32(m_offset.x).f32(m_offset.y).f32(m_offset.z);
  w.f32(m_distance);
  w.f32(m_eyeHeight).f32(m_eyeHeightStart).f32(m_eyeHeightTarget);
  w.f32(m_blendStart).f32(m_blendDuration);
  return w.result();
}

int32_t PointerCameraRig::read(DataStream& stream) {
  FieldReader r(stream);
  r.add(m_orientation.read(stream));
  if (!r) {
    resizeStages();
    return r.result();
  }
  Vector3 offset;
  float distance = 0.0f;
  float eye = 0.0f;
  float start = 0.0f;
  float target = 0.0f;
  float blendStart = 0.0f;
  float duration = 0.0f;
  r.f32(offset.x).f32(offset.y).f32(offset.z).f32(distance);
  r.f32(eye).f32(start).f32(target).f32(blendStart).f32(duration);
  if (!r) {
    logError("Pointer camera rig is truncated in saved data");
    resizeStages();
    return r.result();
  }
  if (!allFinite({offset.x, offset.y, offset.z, distance, eye, start, target, blendStart,
                  duration})) {
    logError("Pointer camera rig holds a value that is not a finite number in saved data");
    resizeStages();
    return -1;
  }
  m_offset = offset;
  m_distance = distance;
  m_eyeHeight = eye;
  m_eyeHeightStart = start;
  m_eyeHeightTarget = target;
  m_blendStart = blendStart;
  m_blendDuration = duration;
  return r.result();
}

FixedCameraRig::FixedCameraRig() { m_orientation.resize(kStages, kFirstDelay, kDelayStep); }

void FixedCameraRig::resizeStages() {
  m_orientation.resize(kStages, kFirstDelay, kDelayStep);
  m_orientation.reset();
}

void FixedCameraRig::setPose(const Matrix34& pose, const TimeFrame& frame) {
  m_pivot = pose.t;
  Matrix33 axes = pose.axes;
  axes.row[2].scaleVector3(-1.0f);
  m_orientation.setFromMatrix(axes, frame);
  m_orientation.follow(frame);
}

void FixedCameraRig::evaluate(Matrix34& out, const TimeFrame& frame) {
  m_orientation.follow(frame);
  out.axes = quaternionToMatrix3(m_orientation.output());
  out.t = m_pivot;
  moveAlongZ(out, m_distance);
}

int32_t FixedCameraRig::write(DataStream& stream) const {
  FieldWriter w(stream);
  w.add(m_orientation.write(stream));
  w.f32(m_distance);
  w.f32(m_pivot.x).f32(m_pivot.y).f32(m_pivot.z);
  return w.result();
}

int32_t FixedCameraRig::read(DataStream& stream) {
  FieldReader r(stream);
  r.add(m_orientation.read(stream));
  if (!r) {
    resizeStages();
    return r.result();
  }
  float distance = 0.0f;
  Vector3 pivot;
  r.f32(distance).f32(pivot.x).f32(pivot.y).f32(pivot.z);
  if (!r) {
    logError("Fixed camera rig is truncated in saved data");
    resizeStages();
    return r.result();
  }
  if (!allFinite({distance, pivot.x, pivot.y, pivot.z})) {
    logError("Fixed camera rig holds a value that is not a finite number in saved data");
    resizeStages();
    return -1;
  }
  m_distance = distance;
  m_pivot = pivot;
  return r.result();
}
