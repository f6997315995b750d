/*
 * Pumps window messages and, whenever the queue is empty and the window is active, runs one frame:
 * first the script clock, then the tick that updates input, timers, sound and the scene, drains
 * pending work and draws. Stages run inside guards; an exception in a frame marks the application
 * as failed and ends the pump. The loop goes on while g_app->exitCode is negative, so any stage
 * ends the run by setting an exit code. The ticks use the global services without null checks, so
 * these must exist before pumpMessages() is called.
 */
#include "app/main_loop.h"

#include "app/application.h"
#include "app/main_window.h"
#include "core/config_store.h"
#include "core/game_time.h"
#include "core/log.h"
#include "core/stage_guard.h"
#include "input/input_system.h"
#include "logic/quest_logic.h"
#include "modules/sf_module_script_manager.h"
#include "platform/clock.h"
#include "platform/process.h"
#include "platform/window.h"
#include "render/render_core.h"
#include "render/video_system.h"
#include "script/script_engine.h"
#include "script/timer_core.h"
#include "sound/sound_system.h"
#include "world/save_game.h"
#include "world/scene.h"

ThisMainLoop* g_mainLoop = nullptr;

MainLoop::MainLoop() : m_threadId(platform::GetCurrentThreadId()) {}

// The lower limit keeps fixedStep() from dividing by zero: a setting of 0 or 0.5 becomes 1, a step
// of one second, and the default 20 gives 0.05 s. A negative maximum becomes 0.
void MainLoop::readSettings() {
  ConfigStore* c = g_config;
  m_allowRuntimeRefresh = c ? c->readBool("game", "allow_runtime_refresh", false) : false;
  m_allowRuntimeRefresh = false;
  float minFps = c ? c->readFloat("game", "min_simulation_fps", 20.0f) : 20.0f;
  m_minSimulationFps = minFps < 1.0f ? 1.0f : minFps;
  float maxFps = c ? c->readFloat("game", "max_simulation_fps", 0.0f) : 0.0f;
  m_maxSimulationFps = maxFps < 0.0f ? 0.0f : maxFps;
}

void readMainLoopSettings() {
  if (g_mainLoop) g_mainLoop->readSettings();
}

void MainLoop::release() {
  m_frameTally.flush();
  runGuardedVoid("Exception at game release", [] { g_app->release(); });
}

bool MainLoop::runState(int state) {
  return runGuarded("Exception at game state processing", [state] { return g_app->states.setState(state); });
}

bool MainLoop::initSystem() {
  return runGuarded("Exception at game system initialize", [] { return g_app->initSystem(); });
}

bool MainLoop::initEngine() {
  return runGuarded("Exception at game initialize", [] { return g_app->initEngine(); });
}

bool MainLoop::loadGame(const char*) {
  return runGuarded("Exception at load game", [] { return logError("Can't load game: no game core"); });
}

bool MainLoop::loadScene(const char*) {
  return runGuarded("Exception at load scene",
                    [] { return logError("Can't load scene: no game core"); });
}

void MainLoop::pumpMessages() {
  // Each pass takes at most one message and starts over, so a frame runs only once the queue is
  // empty.
  bool ok = runGuarded("Exception at game loop", [this] {
    g_mainWindow->setKeepSystemCursor(false);
    uint32_t idleWait = 0;
    while (g_app->exitCode < 0) {
      platform::Sleep(idleWait);
      // Cleared on every pass, so the wait set for an inactive window lasts one pass and messages
      // already queued behind the first are handled without a further delay.
      idleWait = 0;
      platform::MSG msg;
      if (platform::PeekMessageA(&msg, g_mainWindow->handle(), 0, 0, platform::PM_REMOVE)) {
        platform::TranslateMessage(&msg);
        platform::DispatchMessageA(&msg);
        continue;
      }
      // The clocks drop the time spent in a load while the window is inactive.
      setClockWindowActive(g_mainWindow->isActive());
      if (!g_mainWindow->isActive()) {
        idleWait = 250;
        g_input->followSystemCursor();
      }
      if (!g_mainWindow->isActive()) continue;
      bool frameOk = runGuarded("Exception at main loop", [this] {
        scriptTick();
        tick();
        return true;
      });
      if (!frameOk) {
        // A frame that threw cannot be trusted to run again.
        g_app->failed = true;
        g_app->exit(kExitFailure);
        break;
      }
      ++m_framesRun;
      if (m_frameLimit > 0 && m_framesRun >= m_frameLimit && g_app->exitCode < 0) g_app->exit(0);
    }
    return true;
  });
  if (!ok) g_app->failed = true;
}

// Work done by one source may queue work for another, so all three are asked again until a whole
// pass finds nothing. Work that keeps creating more work would hold the frame here.
bool MainLoop::drain() {
  bool any = false;
  for (;;) {
    bool work = false;
    if (g_questLogic && g_questLogic->run()) work = true;
    if (g_sfModules && g_sfModules->dispatchSignals(1)) work = true;
    if (g_scriptEngine && g_scriptEngine->runDueCalls()) work = true;
    if (!work) break;
    any = true;
  }
  return any;
}

// Runs before tick() advances the game clock, so the script host gets the times as the previous
// frame left them.
void ThisMainLoop::scriptTick() {
  TimeFrame frame;
  frame.capture(*g_gameTime, -1.0);
  g_scriptEngine->advanceTime(frame);
}

void ThisMainLoop::tick() {
  trace("config");
  g_config->commit();
  trace("clocks");
  g_gameTime->tick();
  TimeFrame frame;
  frame.capture(*g_gameTime, -1.0);
  trace("input");
  g_input->update(frame);
  trace("timers");
  g_timers->update(frame);
  trace("scene-timers");
  g_app->world.sceneUpdateTimers(frame);
  trace("sound");
  g_sound->update(frame, 1);
  trace("stillframe");
  g_renderCore->updateStillFrame(frame);
  trace("waypoint-links");
  g_app->world.sceneUpdateWaypointLinks(frame, 0, 0);
  trace("scene-finish");
  g_app->world.sceneUpdateFinish(frame);
  const int cameraMode = g_app->effectiveCameraMode();
  TimeFrame step;
  step.copy(frame);
  // Motion and animation run on a copy of the frame, divided by the fixed step, while the other
  // updates see the whole frame once. The loop tests at its end, so both run at least once per
  // frame.
  step.beginSteps(fixedStep(), 1.0);
  do {
    trace("motion");
    g_app->world.sceneUpdateMotion(step);
    trace("animation");
    g_app->world.sceneUpdateAnimation(step);
  } while (step.nextStep());
  trace("age-resources");
  g_renderCore->ageResources(frame);
  // Without a scene there is nothing to draw except in still-frame mode. The drain below runs
  // either way, and before drawing, so that its results show in the same frame.
  const bool skip = !g_app->world.hasScene() && cameraMode != CAMERA_MODE_STILLFRAME;
  trace("drain");
  drain();
  if (!skip) {
    int64_t start = 0, end = 0;
    platform::QueryPerformanceCounter(&start);
    trace("render");
    g_video->renderFrame();
    trace("present");
    g_video->presentFrame();
    platform::QueryPerformanceCounter(&end);
    const Scene* scene = currentScene();
    m_frameTally.frame(scene ? scene->serial() : 0, scene ? scene->name() : "", start,
                       end);
  }
  // The frame's log lines reach the file once per frame.
  if (g_log) g_log->flush(true);
}

void ThisMainLoop::releaseDevice() {
  if (g_video) g_video->releaseDevice();
}
