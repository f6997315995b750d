#include "core/blender_header.h"

#include <cmath>

#include "core/field_io.h"
#include "core/game_time.h"
#include "core/log.h"

bool BlenderFade::set(double length, float coefficient, float fromLevel, float toLevel) {
  from = fromLevel;
  to = toLevel;
  rate = length == 0.0 ? -1.0 : 1.0 / length;
  shape = 1.0f / coefficient;
  // Written so that a coefficient that is not a number is refused as well.
  if (!(coefficient >= 0.0f && coefficient <= 20.0f)) {
    shape = 1.0f;
    return logError(
        "Try to set invalid BlenderFade function coefficient support only [0..0.2..1..20]. Down to 1.");
  }
  return true;
}

double BlenderFade::evaluate(double u) const {
  double g = rate >= 0.0 ? u * rate : 1.0;
  // 0 * an infinite rate (a length too small for a double) is not a number:
  // the curve has not begun.
  if (std::isnan(g) || g < 0.0) return from;
  if (g > 1.0) return to;
  if (shape != 1.0f) {
    const double x = 2.0 * g - 1.0;
    const double p = std::pow(std::fabs(x), double(shape));
    g = x > 0.0 ? (1.0 + p) / 2.0 : (1.0 - p) / 2.0;
  }
  return (1.0 - g) * from + g * to;
}

// Times and lengths come from scripts and saved data: a value that is not a
// number is refused like a negative one (the comparisons are written so).
bool BlenderHeader::setStart(double startTime, double length) {
  if (coefficient == 0.0f) coefficient = 1.0f;
  start = startTime;
  if (!(startTime >= 0.0)) return logError("BlenderHeader: start must be more than 0");
  if (!(length >= 0.0)) return logError("BlenderHeader: start blend must be positive or zero");
  const float level0 = running ? value : low;
  if (!fadeIn.set(length, coefficient, level0, high)) return false;
  fadeOut.from = 1.0f - high;
  fadeOut.to = 1.0f - level0;
  end = -1.0;
  return true;
}

bool BlenderHeader::setFinish(double endTime, double length) {
  if (coefficient == 0.0f) coefficient = 1.0f;
  end = running ? endTime + time : endTime;
  if (!(endTime >= 0.0)) return logError("BlenderHeader: end must be more than 0");
  if (!(length >= 0.0)) return logError("BlenderHeader: end blend must be positive or zero");
  const float level1 = running ? value : high;
  if (!fadeOut.set(length, coefficient, 1.0f - level1, 1.0f - low)) return false;
  fadeIn.from = low;
  fadeIn.to = level1;
  // Running, it holds the level it has until the end time.
  if (running) start = -1.0;
  return true;
}

bool BlenderHeader::setHigh(float level) {
  high = level;
  return true;
}

bool BlenderHeader::setLow(float level) {
  low = level;
  return true;
}

bool BlenderHeader::run() {
  if (isEnabled()) return false;
  time = 0.0;
  running = true;
  value = 0.0f;
  return true;
}

void BlenderHeader::restartFromCurrent() {
  time = 0.0;
  if (isEnabled()) low = value;
  running = true;
}

void BlenderHeader::stop() {
  value = 0.0f;
  running = false;
}

bool BlenderHeader::update(const TimeFrame& frame) {
  if (!running) return true;
  time += frame.game().delta;
  if (time < start) {
    value = 0.0f;
    return true;
  }
  if (end < 0.0) {
    value = float(fadeIn.evaluate(time - start));
  } else if (time >= end && value != 0.0f) {
    // With a rate of -1 this is at once. A curve that lands on its end
    // exactly stops there: left running at 0, the next update would take
    // the held level again for one step.
    if (time >= end + 1.0 / fadeOut.rate) running = false;
    value = float(1.0 - fadeOut.evaluate(time - end));
  } else if (start < 0.0) {
    value = fadeOutFrom();
  } else {
    value = float(fadeIn.evaluate(time - start));
  }
  return true;
}

namespace {

// The stream form is written and read by the thousand (every model's two
// animation layers hold one): it goes through the stream in one piece.
constexpr size_t kStreamBytes = 81;

template <typename Pack>
void writeFade(Pack& p, const BlenderFade& fade) {
  p.f64(fade.rate).f32(fade.shape).f32(fade.from).f32(fade.to);
}

template <typename Unpack>
void readFade(Unpack& u, BlenderFade& fade) {
  u.f64(fade.rate).f32(fade.shape).f32(fade.from).f32(fade.to);
}

}  // namespace

int32_t BlenderHeader::write(DataStream& stream) const {
  FieldPack<kStreamBytes> p;
  writeFade(p, fadeIn);
  writeFade(p, fadeOut);
  p.f32(value).flag8(running).f64(start).f64(end).f64(time).f32(low).f32(high).f32(coefficient);
  FieldWriter w(stream);
  w.put(p);
  return w.result();
}

int32_t BlenderHeader::read(DataStream& stream) {
  // Into a copy: a record cut short must not leave half an envelope.
  BlenderHeader loaded;
  FieldReader r(stream);
  FieldUnpack<kStreamBytes> u(r);
  readFade(u, loaded.fadeIn);
  readFade(u, loaded.fadeOut);
  u.f32(loaded.value).flag8(loaded.running).f64(loaded.start).f64(loaded.end).f64(loaded.time);
  u.f32(loaded.low).f32(loaded.high).f32(loaded.coefficient);
  if (!r) return r.result();
  *this = loaded;
  return r.result();
}
