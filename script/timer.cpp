#include "script/timer.h"

#include "core/data_stream.h"
#include "core/field_io.h"
#include "core/record_refusal.h"
#include "core/game_time.h"
#include "core/log.h"

TimerItem::TimerItem(const char* name, float periodSeconds, bool systemClock) : system(systemClock) {
  if (!name) {
    logScriptError("Can't create timer with NULL name!!!");
    name = "ERROR TIMER!!!";
  }
  m_name = name;
  if (m_name.size() > kNameMax) m_name.resize(kNameMax);
  setPeriod(periodSeconds);
}

void TimerItem::refusePeriod(double value) {
  period = 1.0;
  loop = false;
  elapsed = 2.0;
  logScriptError("Try to launch infinite timer loop [%s] wrong period = %f", m_name.c_str(), value);
}

void TimerItem::setPeriod(float value) {
  elapsed = 0.0;
  period = value;
  if (value < kMinPeriod) refusePeriod(value);
}

bool TimerItem::fireEvent(int event) {
  return fireScriptEvent(m_events, event, nullptr, this, pushTimerItem, owner());
}

bool TimerItem::fireGuarded(int event) {
  // The handler may drop the last other reference to this timer.
  std::shared_ptr<TimerItem> self = weak_from_this().lock();
  const bool previous = inHandler;
  inHandler = true;
  const bool result = fireEvent(event);
  inHandler = previous;
  return result;
}

void TimerItem::update(const TimeFrame& frame) {
  if (period < 0.0) return;
  elapsed += system ? frame.system().delta : frame.game().delta;
  if (elapsed < period) return;
  // A repeating timer whose period was written below the minimum (through
  // the property) would catch up without end: it fires once, as "set" makes it.
  if (loop && period >= 0.0 && period < kMinPeriod) refusePeriod(period);
  if (!loop) {
    fireGuarded(ON_ACTION);
    return;
  }
  for (;;) {
    fireGuarded(ON_ACTION);
    if (period < 0.0) return;  // stopped by its handler
    if (period < kMinPeriod) {
      refusePeriod(period);
      return;
    }
    elapsed -= period;
    if (!(elapsed >= period)) return;
  }
}

bool TimerItem::stop() {
  const bool result = fireGuarded(ON_RELEASE);
  loop = false;
  period = -1.0;
  return result;
}

int32_t TimerItem::write(DataStream& stream) const {
  FieldWriter w(stream);
  w.text16(m_name).f64(elapsed).f64(period).flag8(loop).flag8(inHandler).flag8(system);
  if (!w) return w.result();
  w.add(m_events.write(stream));
  return w.result();
}

int32_t TimerItem::read(DataStream& stream, std::shared_ptr<TimerItem>& out) {
  FieldReader r(stream);
  std::string name;
  r.add(readStoredName16(stream, name, kNameMax, "timer name", "timers"));
  if (!r) return r.result();
  auto timer = std::make_shared<TimerItem>(name.c_str(), 1.0f, false);
  bool storedInHandler = false;
  r.field("elapsed").f64(timer->elapsed).field("period").f64(timer->period);
  r.field("loop").flag8(timer->loop).field("in handler").flag8(storedInHandler);
  r.field("system").flag8(timer->system);
  if (!r) {
    logError("Can't load saved game section [timers]: timer [%s]: %s", name.c_str(),
             readFault(r).c_str());
    return r.result();
  }
  // No handler of a timer that is being read can be running: a stored
  // in-handler flag would keep the timer from ever being removed.
  timer->inHandler = false;
  r.add(timer->m_events.read(stream, "timer events"));
  if (!r) return r.result();
  out = std::move(timer);
  return r.result();
}
