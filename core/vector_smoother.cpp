// The vector smoother: stage updates and the saved form.
#include "core/vector_smoother.h"

#include <cmath>

#include "core/field_io.h"
#include "core/log.h"

namespace {

// Weight 0 gives a, weight 1 gives b.
float blend(float a, float b, double w) { return float(double(a) * (1.0 - w) + double(b) * w); }

}  // namespace

VectorSmoother::~VectorSmoother() {
  if (m_stages.data()) logError("Release vector smoother before destructor call");
}

int32_t VectorSmoother::resize(int32_t count, float firstDelay, float step) {
  m_stages.resize(count);
  // With firstDelay 0.1 and step 0.05 the stages get delays of about 0.1, 0.15 and 0.2. Existing
  // stages are given new delays too.
  float delay = firstDelay;
  for (VectorSmootherStage& s : m_stages) {
    s.delay = delay;
    delay += step;
  }
  return m_stages.count();
}

bool VectorSmoother::setStage(int32_t stage, const Vector3& value, const TimeFrame& time) {
  if (stage < 0 || stage >= m_stages.count()) return false;
  // Changes this stage alone; the other stages and the output follow at the next update.
  m_stages[stage].value = value;
  m_stages[stage].time = time.game().total;
  return true;
}

void VectorSmoother::update(const TimeFrame& time) {
  const double now = time.game().total;
  const int32_t n = m_stages.count();
  // Ascending order matters: each stage blends towards a predecessor that has already moved in
  // this call, so a new target in stage 0 can reach the output in one update.
  for (int32_t i = 1; i < n; ++i) {
    VectorSmootherStage& s = m_stages[i];
    const VectorSmootherStage& prev = m_stages[i - 1];
    // Unstamped stages (cleared after a load) count as stamped now; the
    // predecessor is only read, never restamped here.
    if (s.time == 0.0) s.time = now;
    const double p = prev.time == 0.0 ? now : prev.time;
    const double w = smootherStageWeight(s.delay, s.time, p);
    // Without a positive weight the stage keeps both its value and its stamp.
    if (w <= 0.0) continue;
    s.time = smootherStageStamp(s.time, p, w);
    s.value = Vector3(blend(s.value.x, prev.value.x, w), blend(s.value.y, prev.value.y, w),
                      blend(s.value.z, prev.value.z, w));
  }
  // A chain of one stage passes its value straight to the output; an empty chain leaves the output
  // as it was.
  if (n > 0) m_output = m_stages[n - 1].value;
}

void VectorSmoother::reset(const Vector3& value, const TimeFrame& time) {
  // Set directly because update does not touch the output of an empty chain.
  m_output = value;
  for (VectorSmootherStage& s : m_stages) {
    s.value = value;
    s.time = time.game().total;
  }
  update(time);
}

void VectorSmoother::clearTimes() {
  for (VectorSmootherStage& s : m_stages) s.time = 0.0;
}

int32_t VectorSmoother::write(DataStream& stream) const {
  FieldWriter w(stream);
  // The field order must match read. The head takes 24 bytes and each stage 24 more, so three
  // stages make 96.
  w.f64(m_spare).f32(m_output.x).f32(m_output.y).f32(m_output.z);
  w.u32(uint32_t(m_stages.count()));
  for (const VectorSmootherStage& s : m_stages) {
    w.f32(s.delay).f32(s.value.x).f32(s.value.y).f32(s.value.z).f64(s.time);
  }
  return w.result();
}

int32_t VectorSmoother::read(DataStream& stream) {
  constexpr int32_t kStageBytes = 24;
  // Released before anything is read, so each failure below leaves an empty chain. The head goes
  // into locals for the same reason: m_spare and m_output change only once all checks have passed.
  m_stages.release();
  FieldReader r(stream);
  double spare = 0.0;
  Vector3 output;
  uint32_t count = 0;
  r.f64(spare).f32(output.x).f32(output.y).f32(output.z).u32(count);
  if (!r) {
    logError("Vector smoother is truncated in saved data");
    return r.result();
  }
  // The count comes from a file: check it before it sizes anything.
  if (count > kMaxStoredStages) {
    logError("Vector smoother stage count [%u] is above the limit of %u in saved data", count,
             kMaxStoredStages);
    return -1;
  }
  // Checked in 64 bits against the bytes left: 64 stages need 1536.
  if (int64_t(count) * kStageBytes > int64_t(r.remaining())) {
    logError("Vector smoother stage count [%u] is more than the saved data holds", count);
    return -1;
  }
  if (!m_stages.resize(int32_t(count))) {
    logError("Vector smoother stages [%u] cannot be allocated", count);
    return -1;
  }
  bool finite = isFinite(output);
  for (VectorSmootherStage& s : m_stages) {
    r.f32(s.delay).f32(s.value.x).f32(s.value.y).f32(s.value.z).f64(s.time);
    // The stored stamp is not tested, since clearTimes overwrites it below.
    finite = finite && std::isfinite(s.delay) && isFinite(s.value);
  }
  // Tested before finite, so that a short stream is reported as truncated whatever values the
  // stages hold.
  if (!r) {
    m_stages.release();
    logError("Vector smoother is truncated in saved data");
    return r.result();
  }
  // A value that is not a number would spread through every later update.
  if (!finite) {
    m_stages.release();
    logError("Vector smoother holds a value that is not a finite number in saved data");
    return -1;
  }
  m_spare = spare;
  m_output = output;
  // The saved stamps are dropped, so the first update after loading stamps the stages with its own
  // time.
  clearTimes();
  return r.result();
}
