#include "script/timer_core.h"

#include <algorithm>

#include "core/data_stream.h"
#include "core/field_io.h"
#include "core/log.h"
#include "script/script_errors.h"

TimerCoreAPI* g_timers = nullptr;

namespace {

SceneTimersLookup g_sceneTimersLookup = nullptr;

}  // namespace

TimerItem* TimerCore::find(const char* name, int* index) {
  if (!name) {
    logScriptError("Can't find timer with NULL name.");
    return nullptr;
  }
  for (size_t i = 0; i < m_timers.size(); ++i) {
    if (m_timers[i]->name() == name) {
      if (index) *index = int(i);
      return m_timers[i].get();
    }
  }
  return nullptr;
}

TimerItem* TimerCore::add(const char* name, float period, bool system) {
  if (find(name)) {
    logScriptError("Cannot create timer [%s]. This identifier already in use", name);
    return nullptr;
  }
  m_timers.push_back(std::make_shared<TimerItem>(name, period, system));
  return m_timers.back().get();
}

TimerItem* TimerCore::create(const char* name, float period) { return add(name, period, false); }

TimerItem* TimerCore::createSystem(const char* name, float period) {
  return add(name, period, true);
}

TimerItem* TimerCore::get(const char* name) {
  TimerItem* timer = find(name);
  if (!timer && name) {
    logScriptCallStack("", true);
    logScriptError(" Cannot find timer [%s]", name);
  }
  return timer;
}

bool TimerCore::remove(const char* name) {
  TimerItem* timer = find(name);
  if (!timer) {
    if (!name) return false;
    logScriptCallStack("", true);
    return logScriptError(" Cannot delete timer [%s]. Timer with requested name not found", name);
  }
  if (timer->inHandler) {
    logScriptCallStack("", true);
    return logScriptError(
        "Timer Core remove_element(): Timer '%s' CAN'T delete inside self event handler [%s]",
        name, timer->events().get(ON_ACTION).c_str());
  }
  timer->stop();
  return true;
}

void TimerCore::removeAt(size_t index, const TimerItem* expected) {
  // The timer's onRelease handler may have changed the array.
  if (index >= m_timers.size() || m_timers[index].get() != expected) {
    auto it = std::find_if(m_timers.begin(), m_timers.end(),
                           [expected](const std::shared_ptr<TimerItem>& t) { return t.get() == expected; });
    if (it == m_timers.end()) return;
    index = size_t(it - m_timers.begin());
  }
  m_timers[index] = std::move(m_timers.back());
  m_timers.pop_back();
}

void TimerCore::update(const TimeFrame& frame) {
  // Handlers may append timers (updated in this pass) or stop others.
  for (size_t i = 0; i < m_timers.size(); ++i) {
    std::shared_ptr<TimerItem> timer = m_timers[i];
    timer->update(frame);
  }
  for (size_t i = 0; i < m_timers.size();) {
    std::shared_ptr<TimerItem> timer = m_timers[i];
    if (!timer->finished()) {
      ++i;
      continue;
    }
    if (timer->inHandler) {
      // Its handler is still running further up the stack: the timer stays
      // until a later update finds it idle.
      logScriptError(
          "Timer Core remove(): Timer '%s' CAN'T delete inside self event handler: "
          "\r\n\r\nSCRIPT RECURSION????",
          timer->name().c_str());
      ++i;
      continue;
    }
    timer->stop();
    timer->events().clear();
    removeAt(i, timer.get());
  }
}

void TimerCore::deleteAll() {
  if (debug) logScript("Timer Core: All timers DELETED");
  std::vector<std::shared_ptr<TimerItem>> gone;
  gone.swap(m_timers);
}

void TimerCore::reportLeaks() {
  if (m_timers.empty()) return;
  logError("Found unreleased timers:");
  for (size_t i = 0; i < m_timers.size(); ++i) {
    logError("\t%i: [%s]", int(i), m_timers[i]->name().c_str());
  }
  m_timers.clear();
}

int32_t TimerCore::write(DataStream& stream) const {
  FieldWriter w(stream);
  w.u32(uint32_t(m_timers.size()));
  for (const auto& timer : m_timers) {
    if (!w) break;
    w.add(timer->write(stream));
  }
  return w.result();
}

int32_t TimerCore::read(DataStream& stream) {
  if (!m_timers.empty()) {
    logError("Can't read timers: the timer core still holds %i timers", count());
    return -1;
  }
  FieldReader r(stream);
  uint32_t n = 0;
  r.u32(n);
  // Timers are added as they are read: a count with nothing behind it
  // reserves nothing.
  for (uint32_t i = 0; r && i < n; ++i) {
    std::shared_ptr<TimerItem> timer;
    r.add(TimerItem::read(stream, timer));
    if (!r) break;
    m_timers.push_back(std::move(timer));
  }
  return r.result();
}

TimerCoreAPI::TimerCoreAPI() : m_core(std::make_unique<TimerCore>()) {}

TimerCoreAPI::~TimerCoreAPI() {
  if (m_core) m_core->reportLeaks();
}

void TimerCoreAPI::update(const TimeFrame& frame) {
  if (m_core) m_core->update(frame);
}

void TimerCoreAPI::deleteAll() {
  if (m_core) m_core->deleteAll();
}

int TimerCoreAPI::count() const { return m_core ? m_core->count() : 0; }

int32_t TimerCoreAPI::write(DataStream& stream) const { return m_core ? m_core->write(stream) : -1; }

int32_t TimerCoreAPI::read(DataStream& stream) { return m_core ? m_core->read(stream) : -1; }

void setSceneTimersLookup(SceneTimersLookup lookup) { g_sceneTimersLookup = lookup; }
SceneTimersLookup sceneTimersLookup() { return g_sceneTimersLookup; }

TimerCore* sceneTimerCore() {
  TimerCoreAPI* api = g_sceneTimersLookup ? g_sceneTimersLookup() : nullptr;
  if (!api || !api->core()) {
    logScriptError("Can't use scene timers: Create scene first");
    return nullptr;
  }
  return api->core();
}
