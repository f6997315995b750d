/*
 * Advances a set of linked clocks and copies three of them into time frames that can be cut into
 * smaller steps. tick() passes the speed scale on, and Time::update() asks the virtual elapsed()
 * for a delta and adds it to total and phase. The game clock takes its delta from real1 or fixed,
 * so those two must be updated before it. The start-up and window flags are shared by the clocks.
 * Saved clocks are read into temporaries and checked before they replace the live ones.
 */
#include "core/game_time.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/blender_header.h"
#include "core/data_stream.h"
#include "core/field_io.h"
#include "core/log.h"
#include "platform/clock.h"

GameTime* g_gameTime = nullptr;

namespace {
bool g_startupMode = true;
bool g_windowActive = true;
}

void setClockStartupMode(bool on) { g_startupMode = on; }
bool clockStartupMode() { return g_startupMode; }

// The phase grows like the total but wraps at 300 s: 299.99 plus 0.04 ends at 0.03.
void Time::update(double scale) {
  double d = elapsed(scale);
  delta = d;
  total += d;
  phase += d;
  while (phase > 300.0) phase -= 300.0;
}

void setClockWindowActive(bool active) { g_windowActive = active; }
bool clockWindowActive() { return g_windowActive; }

void Time::resetWhenInactive() {
  if (!g_windowActive) delta = 0.0;
}

void Time::restart() {
  if (g_startupMode) return;
  // A frequency of 0 marks a clock without a first reading: the next WorldTime::elapsed() only
  // notes the counter and returns 0.
  counterFrequency = 0;
  delta = 0.0;
}

double WorldTime::elapsed(double scale) {
  int64_t now = 0;
  platform::QueryPerformanceCounter(&now);
  if (counterFrequency == 0) {
    int64_t f = 0;
    platform::QueryPerformanceFrequency(&f);
    counterFrequency = uint64_t(f);
    lastCounter = uint64_t(now);
    return 0.0;
  }
  double t;
  if (forcedTicks > 0) {
    // 30 waiting ticks count as 25, which is 1.0 s, and the other 5 are dropped. Outside start-up
    // mode the cap below still cuts this to 1/15 s.
    t = std::min(forcedTicks, kMaxForcedTicksPerUpdate) * 0.04;
    forcedTicks = 0;
  } else {
    int64_t diff = int64_t(uint64_t(now) - lastCounter);
    // Handles a counter that wraps at 32 bits: from 4,294,967,000 to 200 the difference is
    // -4,294,966,800, which becomes 496.
    if (diff < 0) diff += int64_t(1) << 32;
    t = double(diff) / double(counterFrequency);
    lastCounter = uint64_t(now);
  }
  // The cap comes before the scale, so a 0.5-s stall at scale 2 yields 2/15 s.
  if (!g_startupMode && t > 1.0 / 15.0) t = 1.0 / 15.0;
  return t * scale;
}

double WorldTime::peek(double scale) {
  if (counterFrequency == 0) return 0.0;
  int64_t now = 0;
  platform::QueryPerformanceCounter(&now);
  return total + double(int64_t(uint64_t(now) - lastCounter)) / double(counterFrequency) * scale;
}

double FixedTime::elapsed(double scale) { return perKind ? scale / perKind : 0.0; }

double GameTime::elapsed(double scale) {
  // Tested before the pause flag, so forced ticks move even a paused clock: 5 ticks at scale 2
  // give 0.4 s.
  if (forcedTicks > 0) {
    double t = std::min(forcedTicks, kMaxForcedTicksPerUpdate) * scale * 0.04;
    forcedTicks = 0;
    return t;
  }
  if (pause) return 0.0;
  // The source clock's own update has already applied the scale, so it is not applied again here.
  if (perKind == 0) return real1.delta;
  if (perKind == 1) return fixed.delta;
  return 0.0;
}

void GameTime::update(double scale) {
  Time::update(scale);
  if (total < 0.0) total = 0.0;
  while (phase < 0.0) phase += 300.0;
}

double GameTime::peek(double scale) {
  if (pause || forcedTicks > 0) return 0.0;
  if (perKind == 0) return real1.peek(scale);
  if (perKind == 1) return fixed.peek(scale);
  return 0.0;
}

double GameTime::scale() const {
  // -5 stands for a full stop, not for 1/32. Other exponents are powers of two: 2 gives 4 and -1
  // gives 0.5.
  if (speedExponent == -5) return 0.0;
  return std::ldexp(1.0, speedExponent);
}

void GameTime::tick() {
  double s = scale();
  real1.update(s);
  fixed.update(s);
  update(s);
  real2.update(s);
  real3.update(1.0);
}

namespace {

// One clock of the saved section; the game clock and the fixed clock also
// keep their per-kind value.
void writeClock(FieldWriter& w, const Time& t, bool withKind) {
  w.f64(t.total).f64(t.phase).f64(t.delta).u8(t.pause).i32(t.forcedTicks);
  if (withKind) w.i32(t.perKind);
}

// The stored fields of one clock, read before any clock is changed.
struct StoredClock {
  double total = 0.0;
  double phase = 0.0;
  double delta = 0.0;
  uint8_t pause = 0;
  int32_t forcedTicks = 0;
  int32_t perKind = 0;
};

void readClock(FieldReader& r, StoredClock& t, bool withKind) {
  r.f64(t.total).f64(t.phase).f64(t.delta).u8(t.pause).i32(t.forcedTicks);
  if (withKind) r.i32(t.perKind);
}

// A saved game is outside input: a value that is not a number would spread
// to every clock, and a huge phase would keep the 300-s wrap loop running.
bool isSound(const StoredClock& t) {
  return std::isfinite(t.total) && std::isfinite(t.phase) && std::isfinite(t.delta);
}

void apply(const StoredClock& from, Time& to, bool withKind) {
  to.total = from.total;
  // Brings a finite phase into range in one step, however large it is: 750 becomes 150, and -10
  // becomes 290 with the next line.
  to.phase = std::fmod(from.phase, 300.0);
  if (to.phase < 0.0) to.phase += 300.0;
  to.delta = from.delta;
  to.pause = from.pause;
  to.forcedTicks = std::clamp(from.forcedTicks, 0, kMaxForcedTicksPerUpdate);
  if (withKind) to.perKind = from.perKind;
}

}  // namespace

int32_t GameTime::write(DataStream& stream) const {
  FieldWriter w(stream);
  // read() takes the clocks and their fields in this same order, so both sides must change
  // together. real2, real3 and the speed exponent are not stored.
  writeClock(w, *this, true);
  writeClock(w, fixed, true);
  writeClock(w, real1, false);
  return w.result();
}

int32_t GameTime::read(DataStream& stream) {
  FieldReader r(stream);
  StoredClock game, fixedClock, real;
  readClock(r, game, true);
  readClock(r, fixedClock, true);
  readClock(r, real, false);
  if (!r) {
    logError("Clocks section is truncated in saved data");
    return r.result();
  }
  if (!isSound(game) || !isSound(fixedClock) || !isSound(real)) {
    logError("Invalid clock value in saved data");
    return -1;
  }
  // A divisor of 0 would stop the fixed clock, and a negative one would run it backwards.
  if (fixedClock.perKind <= 0) {
    logError("Invalid fixed clock divisor [%i] in saved data", int(fixedClock.perKind));
    return -1;
  }
  apply(game, *this, true);
  apply(fixedClock, fixed, true);
  apply(real, real1, false);
  // The counter readings are not stored, so outside start-up mode the clock begins with a new one.
  // This must follow apply(), which would otherwise put the saved delta back.
  real1.restart();
  real1.pause = 0;
  return r.result();
}

TimeFrame currentTimeFrame() {
  TimeFrame frame;
  if (g_gameTime) frame.capture(*g_gameTime);
  return frame;
}

void TimeFrame::capture(const GameTime& time, double delta) {
  const Time* src[3] = {&time, &time.real1, &time.real3};
  for (int i = 0; i < 3; ++i) {
    clocks[i].total = src[i]->total;
    clocks[i].delta = delta >= 0.0 ? delta : src[i]->delta;
    clocks[i].carry = 0.0;
  }
}

void TimeFrame::copy(const TimeFrame& source, double delta) {
  *this = source;
  if (delta >= 0.0) setDeltas(delta);
}

void TimeFrame::setDeltas(double delta) {
  for (auto& c : clocks) c.delta = delta;
}

void TimeFrame::limitToBlend(const TimeFrame& source, const BlenderHeader& envelope) {
  *this = source;
  // With start 10, time 10.01 and a game delta of 0.04, the run is 0.01 and becomes the delta. A
  // start of 0 or below means that the time itself is the run.
  const double run = envelope.start > 0.0 ? envelope.time - envelope.start : envelope.time;
  // Before its start the envelope has run no time at all; a delta never goes
  // below 0.
  game().delta = std::min(game().delta, std::max(run, 0.0));
}

bool TimeFrame::beginSteps(double step, double factor) {
  // With step 0.02, factor 1, delta 0.05 and total 10, the first step has delta 0.02, total 9.97
  // and carry 0.03. nextStep() then gives 0.02 and 0.01, which brings the total back to 10. The
  // limit must be above 0, as the carry is handed out in pieces of at most that size.
  const double limit = step * factor;
  for (auto& c : clocks) {
    c.delta *= factor;
    c.carry = 0.0;
    if (c.delta > limit) {
      c.carry = c.delta - limit;
      c.total -= c.carry;
      c.delta = limit;
    }
  }
  return true;
}

bool TimeFrame::nextStep() {
  bool any = false;
  for (auto& c : clocks) {
    if (c.carry > 0.0) {
      double s = c.delta < c.carry ? c.delta : c.carry;
      c.carry -= s;
      c.total += s;
      c.delta = s;
      any = true;
    }
  }
  return any;
}

void localTimeStamp(char* buffer, size_t size) {
  if (!buffer || size == 0) return;
  platform::SYSTEMTIME t;
  platform::GetLocalTime(&t);
  // The full text has 19 characters, so 20 bytes hold it; a smaller buffer gets a shortened, still
  // terminated text.
  std::snprintf(buffer, size, "%04i-%02i-%02i %02i-%02i-%02i", t.wYear, t.wMonth, t.wDay, t.wHour,
                t.wMinute, t.wSecond);
}
