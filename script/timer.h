// A script timer (script class "Timer"): a named period that calls the
// timer's onAction handler when it runs out, once or repeatedly, and its
// onRelease handler when it is stopped. Timers live in a `TimerCore`.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "script/script_events.h"

class DataStream;
struct TimeFrame;

class TimerItem : public std::enable_shared_from_this<TimerItem> {
 public:
  static constexpr size_t kNameMax = 127;
  // A shorter period would make a repeating timer fire without end.
  static constexpr float kMinPeriod = 0.0001f;

  // A null name is refused with a message and replaced by "ERROR TIMER!!!".
  TimerItem(const char* name, float period, bool system);

  // Restarts the timer with a new period (script "set"). A period below
  // 0.0001 is refused: the timer becomes a one-shot due at its next update.
  void setPeriod(float period);
  // Advances the timer by the frame and fires onAction when it is due.
  void update(const TimeFrame& frame);
  // Fires onRelease and marks the timer stopped (script "stop").
  bool stop();
  bool fireEvent(int event);

  // Due for removal: its period has run out, or it was stopped.
  bool finished() const { return period <= elapsed; }
  const std::string& name() const { return m_name; }
  EventOwner owner() const { return EventOwner{"TimerItem", m_name.c_str()}; }
  ScriptEventTable& events() { return m_events; }
  const ScriptEventTable& events() const { return m_events; }

  // The stream form: u16 name length and bytes, f64 elapsed, f64 period, one
  // byte each for loop, in handler and system, and the event table.
  int32_t write(DataStream& stream) const;
  static int32_t read(DataStream& stream, std::shared_ptr<TimerItem>& out);

  double elapsed = 0.0;
  double period = 0.0;  // below 0: stopped
  bool loop = false;
  bool inHandler = false;  // set while one of the timer's handlers runs
  bool system = false;     // advanced by the unscaled real-time clock

 private:
  bool fireGuarded(int event);
  void refusePeriod(double value);

  std::string m_name;
  ScriptEventTable m_events;
};

// Pushes a timer as an instance of the script class "Timer".
void pushTimerItem(lua_State* state, void* timer);
