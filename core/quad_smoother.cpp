// The quaternion smoother: chain updates, the steered target and the saved
// form.
#include "core/quad_smoother.h"

#include <algorithm>
#include <cmath>

#include "core/field_io.h"
#include "core/log.h"

namespace {

// Normalises unless the quaternion is zero (stages fresh from a resize),
// which would otherwise turn into NaN.
void normalizeIfPossible(Quaternion& q) {
  const double len2 = double(q.x) * q.x + double(q.y) * q.y + double(q.z) * q.z + double(q.w) * q.w;
  if (len2 > 0.0 && std::isfinite(len2)) q.normalize();
}

bool isFinite(const Matrix33& m) {
  for (const Vector3& r : m.row) {
    if (!std::isfinite(r.x) || !std::isfinite(r.y) || !std::isfinite(r.z)) return false;
  }
  return true;
}

// Rebuilds m orthonormal around its Z row with a level X row. A Z row that
// is zero or points straight up or down has no heading to build on: m is
// then left as it is.
void levelAroundZ(Matrix33& m) {
  const Vector3 z = m.row[2];
  const double zLength = std::sqrt(double(z.x) * z.x + double(z.y) * z.y + double(z.z) * z.z);
  const double flat = std::sqrt(double(z.x) * z.x + double(z.z) * z.z);
  if (!(zLength > 0.0) || !(flat > 0.0) || !std::isfinite(zLength)) return;
  const Vector3 zn(float(z.x / zLength), float(z.y / zLength), float(z.z / zLength));
  // (0, 1, 0) × Z
  const double xLength = std::sqrt(double(zn.x) * zn.x + double(zn.z) * zn.z);
  const Vector3 xn(float(zn.z / xLength), 0.0f, float(-zn.x / xLength));
  Vector3 y = cross(zn, xn);
  y.scaleVector3(float(1.0 / y.length()));
  m.row[0] = xn;
  m.row[1] = y;
  m.row[2] = zn;
}

}  // namespace

QuadSmoother::QuadSmoother() : m_target(0.0f), m_output(0.0f, 0.0f, 0.0f, 0.0f) {}

QuadSmoother::QuadSmoother(int32_t count, const float* delays)
    : m_target(1.0f), m_output(identityQuaternion()) {
  m_stages.resize(count);
  if (delays) {
    for (int32_t i = 0; i < m_stages.count(); ++i) m_stages[i].delay = delays[i];
  }
}

QuadSmoother::~QuadSmoother() {
  if (m_stages.data()) logError("Release quad smooth before destructor call");
}

int32_t QuadSmoother::resize(int32_t count, float firstDelay, float step) {
  m_stages.resize(count);
  float delay = firstDelay;
  for (QuadSmootherStage& s : m_stages) {
    s.delay = delay;
    delay += step;
  }
  return m_stages.count();
}

void QuadSmoother::setTarget(const Quaternion& q, const TimeFrame& time) {
  if (!m_stages.empty()) {
    m_stages[0].value = q;
    m_stages[0].time = time.game().total;
  }
  m_output = q;
  m_target = quaternionToMatrix3(q);
}

void QuadSmoother::turn(float yaw, float pitch, const TimeFrame& time) {
  Matrix33 m = m_target.multiply(Matrix33::fromAxisAngle(yaw * -0.01f, 0.0f, 1.0f, 0.0f));
  const float clamped = std::clamp(pitch, -25.0f, 25.0f);
  const Vector3 x = m.row[0];
  const Matrix33 pitched = m.multiply(Matrix33::fromAxisAngle(clamped * 0.01f, x.x, x.y, x.z));
  // Near the vertical the level rebuild below would flip the heading.
  if (std::fabs(double(pitched.row[2].y)) < 0.98) m = pitched;
  levelAroundZ(m);
  const Quaternion q = Quaternion::fromMatrix(m);
  m_target = quaternionToMatrix3(q);
  // Owners may have released the stages (input stopped); the target still
  // turns so the view picks up where it was once the chain is sized again.
  if (m_stages.empty()) return;
  m_stages[0].value = q;
  m_stages[0].time = time.game().total;
}

void QuadSmoother::follow(const TimeFrame& time) {
  const double now = time.game().total;
  if (m_startTime < 0.0) {
    m_startTime = now;
    for (QuadSmootherStage& s : m_stages) s.time = now;
  }
  const int32_t n = m_stages.count();
  for (int32_t i = 1; i < n; ++i) {
    QuadSmootherStage& s = m_stages[i];
    const QuadSmootherStage& prev = m_stages[i - 1];
    const double w = smootherStageWeight(s.delay, s.time, prev.time);
    if (w <= 0.0) continue;
    s.time = smootherStageStamp(s.time, prev.time, w);
    Quaternion q;
    q.slerp(s.value, prev.value, float(w));
    normalizeIfPossible(q);
    s.value = q;
  }
  if (n > 0) m_output = m_stages[n - 1].value;
}

void QuadSmoother::reset() {
  for (QuadSmootherStage& s : m_stages) {
    s.value = m_output;
    s.time = -1.0;
  }
  m_startTime = -1.0;
}

void QuadSmoother::setAll(const Quaternion& q, const TimeFrame& time) {
  m_output = q;
  m_target = quaternionToMatrix3(q);
  for (QuadSmootherStage& s : m_stages) s.value = q;
  reset();
  follow(time);
}

void QuadSmoother::setFromMatrix(const Matrix33& m, const TimeFrame& time) {
  setAll(Quaternion::fromMatrix(m), time);
}

int32_t QuadSmoother::write(DataStream& stream) const {
  FieldWriter w(stream);
  w.f64(m_startTime);
  for (const Vector3& r : m_target.row) w.f32(r.x).f32(r.y).f32(r.z);
  w.f32(m_output.x).f32(m_output.y).f32(m_output.z).f32(m_output.w);
  w.u32(uint32_t(m_stages.count()));
  for (const QuadSmootherStage& s : m_stages) {
    w.f32(s.delay).f32(s.value.x).f32(s.value.y).f32(s.value.z).f32(s.value.w);
    w.u32(s.reserved).f64(s.time);
  }
  return w.result();
}

int32_t QuadSmoother::read(DataStream& stream) {
  constexpr int32_t kStageBytes = 32;
  m_stages.release();
  FieldReader r(stream);
  double startTime = 0.0;
  Matrix33 target;
  Quaternion output;
  uint32_t count = 0;
  r.f64(startTime);
  for (Vector3& row : target.row) r.f32(row.x).f32(row.y).f32(row.z);
  r.f32(output.x).f32(output.y).f32(output.z).f32(output.w).u32(count);
  if (!r) {
    logError("Quad smoother is truncated in saved data");
    return r.result();
  }
  // The count comes from a file: check it before it sizes anything.
  if (count > kMaxStoredStages) {
    logError("Quad smoother stage count [%u] is above the limit of %u in saved data", count,
             kMaxStoredStages);
    return -1;
  }
  if (int64_t(count) * kStageBytes > int64_t(r.remaining())) {
    logError("Quad smoother stage count [%u] is more than the saved data holds", count);
    return -1;
  }
  if (!m_stages.resize(int32_t(count))) {
    logError("Quad smoother stages [%u] cannot be allocated", count);
    return -1;
  }
  // The stored stage values and stamps are replaced by the reset below;
  // only what survives it has to be a number.
  bool finite = isFinite(target) && isFinite(output);
  for (QuadSmootherStage& s : m_stages) {
    r.f32(s.delay).f32(s.value.x).f32(s.value.y).f32(s.value.z).f32(s.value.w);
    r.u32(s.reserved).f64(s.time);
    finite = finite && std::isfinite(s.delay);
  }
  if (!r) {
    m_stages.release();
    logError("Quad smoother is truncated in saved data");
    return r.result();
  }
  if (!finite) {
    m_stages.release();
    logError("Quad smoother holds a value that is not a finite number in saved data");
    return -1;
  }
  m_startTime = startTime;
  m_target = target;
  m_output = output;
  reset();
  return r.result();
}
