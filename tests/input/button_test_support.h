// Surroundings for the tests of the virtual buttons and the device reads: a
// script engine whose queue shows what the buttons posted, recording button
// services, and a frame at a moment of the unscaled real-time clock.
#pragma once

#include <string>
#include <vector>

#include "core/camera_modes.h"
#include "core/game_time.h"
#include "input/input_button_services.h"
#include "script/script_call.h"
#include "script/script_engine.h"

// A frame whose unscaled real-time clock stands at `seconds`; the other two
// clocks stand far away, so code reading the wrong clock shows.
inline TimeFrame realTimeFrame(double seconds) {
  TimeFrame f;
  f.game().total = seconds + 500.0;
  f.real().total = seconds + 900.0;
  f.system().total = seconds;
  return f;
}

// The queued calls the buttons post, read in order.
class PostedCalls {
 public:
  PostedCalls() : m_previous(g_scriptEngine) { g_scriptEngine = &m_engine; }
  ~PostedCalls() { g_scriptEngine = m_previous; }
  PostedCalls(const PostedCalls&) = delete;
  PostedCalls& operator=(const PostedCalls&) = delete;

  // The names posted since the last call.
  std::vector<std::string> take() {
    std::vector<std::string> out;
    ScriptContext& c = m_engine.context();
    for (size_t i = m_seen; i < c.pendingCount(); ++i) out.push_back(c.pendingAt(i).name());
    m_seen = c.pendingCount();
    return out;
  }

 private:
  ScriptEngine m_engine;
  ScriptEngine* m_previous;
  size_t m_seen = 0;
};

// Button services whose answers the test sets and whose requests it reads
// as texts ("move 3 1", "run 0", "automove 1", "fliprun", "jump",
// "filterkey 256 1", "fast 1", "altf4").
class RecordingButtonServices : public InputButtonServices {
 public:
  int effectiveCameraMode() const override { return mode; }
  bool interfaceTakesKey(uint32_t id, bool down, const TimeFrame&) override {
    return interfaceTakes && interfaceTakes(id, down);
  }
  int mouseLockCounter() const override { return lockCounter; }
  void exitAltF4() override { calls.push_back("altf4"); }
  int sceneCameraControlKind() const override { return cameraControlKind; }
  void controllerSetMove(uint32_t direction, bool pressed) override {
    calls.push_back("move " + std::to_string(direction) + (pressed ? " 1" : " 0"));
  }
  void controllerSetRun(bool on) override { calls.push_back(on ? "run 1" : "run 0"); }
  void controllerFlipRun() override { calls.push_back("fliprun"); }
  void controllerAutomove(bool stop) override {
    calls.push_back(stop ? "automove 1" : "automove 0");
  }
  void controllerJump() override { calls.push_back("jump"); }
  void filterSetMoveKey(uint32_t keyBit, bool down) override {
    calls.push_back("filterkey " + std::to_string(keyBit) + (down ? " 1" : " 0"));
  }
  void filterSetFast(bool on) override { calls.push_back(on ? "fast 1" : "fast 0"); }

  std::vector<std::string> take() {
    std::vector<std::string> out;
    out.swap(calls);
    return out;
  }

  int mode = CAMERA_MODE_OBSERVER;
  int lockCounter = 0;
  int cameraControlKind = -1;
  bool (*interfaceTakes)(uint32_t id, bool down) = nullptr;
  std::vector<std::string> calls;
};
