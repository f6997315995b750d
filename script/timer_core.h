// The timer cores: named script timers updated once per frame. The
// application owns the global core through a `TimerCoreAPI` (g_timers); each
// scene owns one for its own timers, saved and loaded with the scene.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "script/timer.h"

class DataStream;
struct TimeFrame;
struct lua_State;

// Script class "TimerAPI".
class TimerCore {
 public:
  // The timer of that exact name (case-sensitive), or null.
  TimerItem* find(const char* name, int* index = nullptr);
  // Null with a message when the name is already in use.
  TimerItem* create(const char* name, float period);
  TimerItem* createSystem(const char* name, float period);
  // `find` for scripts: a missing timer is reported with the call stack.
  TimerItem* get(const char* name);
  bool test(const char* name) { return find(name) != nullptr; }
  // Stops the timer (it goes at the next update); refused from inside the
  // timer's own handler.
  bool remove(const char* name);
  int count() const { return int(m_timers.size()); }
  TimerItem* at(int index) const { return m_timers[size_t(index)].get(); }

  // Updates every timer, then removes the finished ones.
  void update(const TimeFrame& frame);
  // Deletes every timer without firing any handler.
  void deleteAll();
  // Logs and deletes the timers still held.
  void reportLeaks();

  // u32 timer count, then each timer's stream form.
  int32_t write(DataStream& stream) const;
  // Reads into an empty core.
  int32_t read(DataStream& stream);

  bool debug = false;

 private:
  TimerItem* add(const char* name, float period, bool system);
  void removeAt(size_t index, const TimerItem* expected);

  std::vector<std::shared_ptr<TimerItem>> m_timers;
};

// Script class "TimerCoreAPI": the owner of one core.
class TimerCoreAPI {
 public:
  TimerCoreAPI();
  // The scripts' "timersAPI" object, which owns no core.
  struct NoCore {};
  explicit TimerCoreAPI(NoCore) {}
  ~TimerCoreAPI();
  TimerCoreAPI(const TimerCoreAPI&) = delete;
  TimerCoreAPI& operator=(const TimerCoreAPI&) = delete;

  void update(const TimeFrame& frame);
  void deleteAll();
  int count() const;
  int32_t write(DataStream& stream) const;
  int32_t read(DataStream& stream);
  TimerCore* core() const { return m_core.get(); }

 private:
  std::unique_ptr<TimerCore> m_core;
};

// How the scripts find the current scene's timers; set by the world while a
// scene is current (null: no scene).
using SceneTimersLookup = TimerCoreAPI* (*)();
void setSceneTimersLookup(SceneTimersLookup lookup);
SceneTimersLookup sceneTimersLookup();
// The current scene's core; without a scene the script error "Can't use scene
// timers: Create scene first" and null.
TimerCore* sceneTimerCore();

extern TimerCoreAPI* g_timers;

// Registers the script class "Timer" (timer_script.cpp).
void registerTimerScriptClasses(lua_State* state);
