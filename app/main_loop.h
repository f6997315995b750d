// The main loop: the message pump, the frame tick with its fixed-step
// simulation, and the drain of pending work. Also the guarded wrappers
// through which every stage of the program runs.
#pragma once

#include <functional>
#include <string>

#include "app/frame_tally.h"

struct TimeFrame;

class MainLoop {
 public:
  MainLoop();
  virtual ~MainLoop() = default;

  virtual bool ready() { return true; }
  virtual void tick() = 0;
  virtual void scriptTick() = 0;
  virtual void releaseDevice() = 0;

  // Guarded stages.
  void release();
  bool runState(int state);
  bool initSystem();
  bool initEngine();
  void pumpMessages();
  bool loadGame(const char* name);
  bool loadScene(const char* name);

  // Asks the quest runtime, the interface modules and the script host for
  // pending work until none reports more; whether any work was done.
  bool drain();

  // The fixed step in seconds: 1 / min_simulation_fps (at least 1 per second).
  double fixedStep() const { return 1.0 / m_minSimulationFps; }
  void readSettings();
  float minSimulationFps() const { return m_minSimulationFps; }

  // Ends the pump after this many frames (0: no limit).
  void setFrameLimit(int frames) { m_frameLimit = frames; }
  int framesRun() const { return m_framesRun; }

  // Test hook: every named step of the frame tick is reported in order.
  void setStepTrace(std::function<void(const char*)> trace) { m_trace = std::move(trace); }

  unsigned long long threadId() const { return m_threadId; }

 protected:
  void trace(const char* step) {
    if (m_trace) m_trace(step);
  }

  // The frames drawn under each scene, logged as each scene's end.
  FrameTally m_frameTally;
  unsigned long long m_threadId = 0;
  bool m_allowRuntimeRefresh = false;
  float m_minSimulationFps = 20.0f;
  float m_maxSimulationFps = 0.0f;
  int m_frameLimit = 0;
  int m_framesRun = 0;
  std::function<void(const char*)> m_trace;
};

class ThisMainLoop : public MainLoop {
 public:
  void tick() override;
  void scriptTick() override;
  void releaseDevice() override;
};

// The main-loop settings of section game, read at every configuration pass.
void readMainLoopSettings();

extern ThisMainLoop* g_mainLoop;
