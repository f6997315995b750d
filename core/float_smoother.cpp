// The float smoother and the stage weight shared by the smoothers.
#include "core/float_smoother.h"

#include <cmath>

#include "core/log.h"

double smootherStageWeight(float delay, double stamp, double predecessorStamp) {
  const double gap = predecessorStamp - stamp;
  // Also catches equal stamps, which with a delay of 0 would make 0/0.
  if (!(gap > 0.0)) return 0.0;
  constexpr double kLog2e = 1.4426950408889634;
  const double w = 1.0 - std::exp2(-gap * kLog2e / double(delay));
  // A negative or NaN delay lands here too: such a stage stays where it is.
  if (!(w > 0.0)) return 0.0;
  return w < 1.0 ? w : 1.0;
}

FloatSmoother::~FloatSmoother() {
  if (m_stages.data()) logError("Release float smooth before destructor");
}

int32_t FloatSmoother::resize(int32_t count, float firstDelay, float step) {
  m_stages.resize(count);
  float delay = firstDelay;
  for (FloatSmootherStage& s : m_stages) {
    s.delay = delay;
    delay += step;
  }
  return m_stages.count();
}

void FloatSmoother::setTarget(float value, const TimeFrame& time) {
  if (m_stages.empty()) {
    m_output = value;
    return;
  }
  m_stages[0].value = value;
  m_stages[0].time = time.game().total;
}

void FloatSmoother::update(const TimeFrame& time) {
  const int32_t n = m_stages.count();
  for (int32_t i = 1; i < n; ++i) {
    FloatSmootherStage& s = m_stages[i];
    const FloatSmootherStage& prev = m_stages[i - 1];
    const double w = smootherStageWeight(s.delay, s.time, prev.time);
    if (w <= 0.0) continue;
    s.time = smootherStageStamp(s.time, prev.time, w);
    s.value = float(double(s.value) * (1.0 - w) + double(prev.value) * w);
  }
  if (n > 0) m_output = m_stages[n - 1].value;
}

void FloatSmoother::reset(float value, const TimeFrame& time) {
  m_output = value;
  for (FloatSmootherStage& s : m_stages) {
    s.value = value;
    s.time = time.game().total;
  }
  update(time);
}
