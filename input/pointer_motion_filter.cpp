// The observer camera's motion filter: move keys, the per-update
// integration with its position, rotation and distance weights, and the
// restarts from a start pose or a snapshot.
#include "input/pointer_motion_filter.h"

#include <algorithm>
#include <cmath>

#include "core/camera_modes.h"
#include "input/input_services.h"

namespace {

// The rotation by `angle` radians about the axis (x, y, z), as
// Matrix33::fromAxisAngle but in double precision throughout.
Matrix33d rotation(double angle, double x, double y, double z) {
  const double c = std::cos(angle);
  const double s = std::sin(angle);
  const double k = 1.0 - c;
  Matrix33d r;
  r.m[0][0] = c + k * x * x;
  r.m[0][1] = k * x * y + s * z;
  r.m[0][2] = k * x * z - s * y;
  r.m[1][0] = k * x * y - s * z;
  r.m[1][1] = c + k * y * y;
  r.m[1][2] = k * y * z + s * x;
  r.m[2][0] = k * x * z + s * y;
  r.m[2][1] = k * y * z - s * x;
  r.m[2][2] = c + k * z * z;
  return r;
}

// a·b: a first, then b.
Matrix33d multiply(const Matrix33d& a, const Matrix33d& b) {
  Matrix33d out;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      out.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j];
    }
  }
  return out;
}

Matrix33 toFloat(const Matrix33d& a) {
  Matrix33 out;
  for (int i = 0; i < 3; ++i) {
    out.row[i] = Vector3(float(a.m[i][0]), float(a.m[i][1]), float(a.m[i][2]));
  }
  return out;
}

// a·(1 − w) + b·w, element by element.
Matrix33 blend(const Matrix33& a, const Matrix33& b, double w) {
  Matrix33 out;
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) out.at(r, c) = float(a.at(r, c) * (1.0 - w) + b.at(r, c) * w);
  }
  return out;
}

// The orthonormal rows around the view direction z with a level X row:
// Z = z/|z|, X = (0, 1, 0) × Z normalised, Y = Z × X normalised. False (out
// untouched) when z has no heading to level around.
bool levelAround(double zx, double zy, double zz, Matrix33& out) {
  const double zLength = std::sqrt(zx * zx + zy * zy + zz * zz);
  if (!(zLength > 0.0) || !std::isfinite(zLength)) return false;
  zx /= zLength;
  zy /= zLength;
  zz /= zLength;
  const double flat = std::sqrt(zx * zx + zz * zz);
  if (!(flat > 1e-9)) return false;
  const double xx = zz / flat;
  const double xz = -zx / flat;
  // Z × X with X = (xx, 0, xz)
  double yx = zy * xz;
  double yy = zz * xx - zx * xz;
  double yz = -zy * xx;
  const double yLength = std::sqrt(yx * yx + yy * yy + yz * yz);
  yx /= yLength;
  yy /= yLength;
  yz /= yLength;
  out.row[0] = Vector3(float(xx), 0.0f, float(xz));
  out.row[1] = Vector3(float(yx), float(yy), float(yz));
  out.row[2] = Vector3(float(zx), float(zy), float(zz));
  return true;
}

Matrix33d toDouble(const Matrix33& a) {
  Matrix33d out;
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) out.m[r][c] = a.at(r, c);
  }
  return out;
}

// A direction with its y dropped, renormalised in the x–z plane; unchanged
// when nothing of it is left there.
Vector3 flattened(const Vector3& v) {
  const double flat = std::sqrt(double(v.x) * v.x + double(v.z) * v.z);
  if (!(flat > 0.0)) return v;
  return Vector3(float(v.x / flat), 0.0f, float(v.z / flat));
}

}  // namespace

PointerMotionFilter::PointerMotionFilter()
    : m_previous(0.0f), m_target(0.0f), m_output(0.0f), m_start(0.0f), m_snapshot(0.0f) {}

void PointerMotionFilter::clearMotion() {
  m_lastUpdateTime = 0.0;
  m_lastInputTime = 0.0;
  m_pendingYaw = 0.0f;
  m_pendingPitchMotion = 0.0f;
  m_pendingZoom = 0.0f;
}

void PointerMotionFilter::setMoveKey(uint32_t key, bool pressed, const TimeFrame& frame) {
  if (key != kMoveForward && key != kMoveBack && key != kMoveLeft && key != kMoveRight) return;
  const bool held = (m_flags & key) != 0;
  if (held == pressed) return;
  const bool forwardHeld = (m_flags & kMoveForward) != 0;
  const bool backHeld = (m_flags & kMoveBack) != 0;
  if (pressed && ((key == kMoveForward && backHeld) || (key == kMoveBack && forwardHeld))) {
    setFlag(kFine, true);
  }
  if (!forwardHeld && !backHeld) setFlag(kFine, false);
  if (key == kMoveForward && pressed && !backHeld) {
    setFlag(kForwardPriority, true);
  } else if (key == kMoveBack && !pressed && forwardHeld) {
    setFlag(kForwardPriority, true);
  } else if (key == kMoveForward && !pressed) {
    setFlag(kForwardPriority, false);
  }
  setFlag(key, pressed);
  m_lastInputTime = frame.system().total;
}

void PointerMotionFilter::setStartPose(const Matrix34& pose, bool snapshotFirst,
                                       const TimeFrame& frame) {
  if (snapshotFirst) takeSnapshot(frame);
  m_start = pose;
  m_flags = (m_flags & ~(kStarted | kFree)) | kFree;
}

void PointerMotionFilter::setTarget(const Matrix34& pose, const Vector3& pivot, bool free,
                                    bool snapshotFirst, const TimeFrame& frame) {
  if (snapshotFirst) takeSnapshot(frame);
  m_start = pose;
  if (!free) {
    m_start.t = pivot;
    Vector3 away = pose.t;
    away.subtract(pivot);
    const double distance = std::sqrt(double(away.x) * away.x + double(away.y) * away.y +
                                      double(away.z) * away.z);
    m_previousDistance = m_targetDistance = m_outputDistance = distance;
  }
  m_flags &= ~(kStarted | kFree);
  if (free) m_flags |= kFree;
}

bool PointerMotionFilter::resetToOrigin(const TimeFrame& frame) {
  setTarget(Matrix34(1.0f), Vector3(), true, false, frame);
  return false;
}

void PointerMotionFilter::placeAt(float distance, float height, const TimeFrame& frame) {
  resetToOrigin(frame);
  Matrix34 pose(1.0f);
  pose.axes.row[2] = Vector3(0.0f, 0.0f, -1.0f);
  pose.t = Vector3(0.0f, height, -distance);
  setTarget(pose, Vector3(), true, false, frame);
  m_output = pose;
}

void PointerMotionFilter::start() {
  // A level orientation with the start pose's heading; a start pose that
  // looks straight up or down has none and faces along +z.
  const Vector3 sz = m_start.axes.row[2];
  Matrix33 level(1.0f);
  levelAround(sz.x, 0.0, sz.z, level);
  m_base = toDouble(level);
  m_work = m_base;
  m_pitch = m_pendingPitch = std::asin(std::clamp(double(sz.y), -1.0, 1.0));
  m_previous.t = m_start.t;
  m_previous.axes = toFloat(multiply(rotation(-m_pitch, 1.0, 0.0, 0.0), m_base));
  m_target = m_previous;
  m_output = m_previous;
  m_flags |= kStarted;
}

void PointerMotionFilter::integrate(double now) {
  double dt = now - m_lastUpdateTime;
  if (dt == 0.0) return;
  // A long frame (a load, a breakpoint) or a clock that went back counts as
  // one ordinary step.
  if (dt > 0.5 || dt < 0.0) dt = double(0.1f);

  if (m_snapshotPending && m_snapshotTime < now) {
    m_snapshotPending = false;
    m_start = m_snapshot;
    m_flags = (m_flags & ~(kStarted | kFree)) | kFree;
  }

  // Within a second of the last input the output eases towards the target;
  // after that, and for long frames, it jumps.
  double wP = 1.0;
  double wR = 1.0;
  double wD = 1.0;
  if (now - m_lastInputTime < 1.0) {
    if (dt < 0.2) wP = 1.0 - std::exp(-10.0 * dt);
    if (dt < 0.1) wR = 1.0 - std::exp(-33.333333333333336 * dt);
    if (dt < 1.0) wD = 1.0 - std::exp(-10.0 * dt);
  }

  m_work = multiply(m_work, rotation(-0.01 * double(m_pendingYaw), 0.0, 1.0, 0.0));
  m_pendingPitch = std::clamp(m_pitch - 0.01 * double(m_pendingPitchMotion), -kPitchLimit,
                              kPitchLimit);
  m_target.axes = toFloat(multiply(rotation(-m_pendingPitch, 1.0, 0.0, 0.0), m_work));

  const Vector3& p = m_previous.t;
  const Vector3& t = m_target.t;
  m_output.t = Vector3(float(p.x * (1.0 - wP) + t.x * wP), float(p.y * (1.0 - wP) + t.y * wP),
                       float(p.z * (1.0 - wP) + t.z * wP));

  const Matrix33 rows = blend(m_previous.axes, m_target.axes, wR);
  const Vector3 z = rows.row[2];
  // Opposite headings (half a turn within one frame) can blend to a Z with
  // no heading; the target's rows are orthonormal and stand in.
  if (!levelAround(z.x, z.y, z.z, m_output.axes)) m_output.axes = m_target.axes;

  Vector3 forward = m_output.axes.row[2];
  Vector3 side = m_output.axes.row[0];
  if (inputCameraMode() == CAMERA_MODE_EDITOR) {
    // The editor's camera walks: moving keeps the eye's height.
    forward = flattened(forward);
    side = flattened(side);
  }

  double alongForward = 0.0;
  if ((m_flags & kMoveForward) && (m_flags & kForwardPriority)) {
    alongForward = 1.0;
  } else if (m_flags & kMoveBack) {
    alongForward = -1.0;
  }
  double alongSide = 0.0;
  if (m_flags & kMoveLeft) alongSide -= 1.0;
  if (m_flags & kMoveRight) alongSide += 1.0;
  if (m_flags & kFine) {
    alongForward *= 0.2;
    alongSide *= 0.2;
  }

  const double v = speed();
  // The camera looks along −Z: forward is a step against the Z row.
  const double a = double(m_pendingZoom) * 0.01 - v * alongForward * dt;
  const double b = v * alongSide * dt;
  if (m_flags & kFree) {
    m_target.t = Vector3(float(t.x + forward.x * a + side.x * b),
                         float(t.y + forward.y * a + side.y * b),
                         float(t.z + forward.z * a + side.z * b));
  } else {
    m_targetDistance += a;
    m_outputDistance = m_previousDistance * (1.0 - wD) + m_targetDistance * wD;
  }

  m_pendingYaw = 0.0f;
  m_pendingPitchMotion = 0.0f;
  m_pendingZoom = 0.0f;
}

void PointerMotionFilter::update(const TimeFrame& frame) {
  const double now = frame.system().total;
  if (!(m_flags & kStarted)) {
    // The first step after a restart is not kept: the next update
    // integrates again from the rebuilt base.
    start();
    integrate(now);
    return;
  }
  integrate(now);
  m_pitch = m_pendingPitch;
  m_previousDistance = m_outputDistance;
  m_previous = m_output;
  m_base = m_work;
  m_lastUpdateTime = now;
}

void PointerMotionFilter::filteredPose(Matrix34& out, const TimeFrame& frame) {
  update(frame);
  out = m_output;
  if (!(m_flags & kFree)) {
    const Vector3& z = m_output.axes.row[2];
    const double d = m_outputDistance;
    out.t = Vector3(float(out.t.x + z.x * d), float(out.t.y + z.y * d), float(out.t.z + z.z * d));
  }
}

void PointerMotionFilter::takeSnapshot(const TimeFrame& frame) {
  m_snapshotPending = false;
  filteredPose(m_snapshot, frame);
  m_snapshotPending = true;
  m_snapshotTime = frame.system().total + 0.2;
}
