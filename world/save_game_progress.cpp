// The loading progress of the game core: stage weights, the progress value,
// the script events around it and the rate-limited 2D-only loading frame
// that keeps the screen alive while the main loop waits for a load.
#include "core/game_time.h"
#include "core/log.h"
#include "core/stage_guard.h"
#include "platform/clock.h"
#include "render/render_core.h"
#include "render/render_settings.h"
#include "script/script_engine.h"
#include "world/game_core_services.h"
#include "world/save_game.h"
#include "world/save_game_steps.h"

namespace {

// Who reports each stage: 0 the start and the texture release, 1 the scene's
// content, 2 the model data release, 8 the model data allocation, 10 the
// animation data, 14 the textures; the rest weigh nothing.
constexpr float kStageWeights[SaveGame::kProgressWeightedStages] = {
    0.0f, 0.4f, 0.04f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.005f, 0.005f, 0.05f, 0.0f, 0.0f, 0.0f, 0.5f};

// The smallest growth of the value that counts as progress.
constexpr float kMinimumGrowth = 0.001f;

// Calls the global script function named by `function`; an empty name is a
// script error with the event's own message.
bool fireEvent(const std::string& function, const char* missingMessage) {
  if (function.empty()) return logScriptError("%s", missingMessage);
  return g_scriptEngine && g_scriptEngine->runFunction(function.c_str());
}

// The unscaled real-time clock, read without advancing it.
double realTimeNow() { return g_gameTime ? g_gameTime->real3.peek(1.0) : 0.0; }

void enterSection(platform::CriticalSection& section) {
  while (!section.tryEnter()) platform::Sleep(5);
}

}  // namespace

float SaveGame::progressWeight(int32_t stage) {
  return stage >= 0 && stage < kProgressWeightedStages ? kStageWeights[stage] : 0.0f;
}

bool SaveGame::progressValue(int32_t stage, float fraction, float& value) {
  if (stage == kProgressZeroStage) {
    value = 0.0f;
    return true;
  }
  // Stage 16 (and the managers' stage-less reports) only pump a frame; a
  // stage below 0 has no weight to read.
  if (stage < 0 || stage >= kProgressWeightedStages) return false;
  float sum = 0.0f;
  for (int32_t i = 0; i < stage; ++i) sum += kStageWeights[i];
  value = sum + kStageWeights[stage] * fraction;
  return true;
}

bool SaveGame::startProgress() {
  flags |= kFlagProgress;
  progress = -1.0f;
  setScriptsDisabled(false);
  fireEvent(onStartProgress, "Event [game.onStartProgress] not initialized");
  setScriptsDisabled(true);
  lastProgressFrameTime = realTimeNow();
  // Stores 0 as the value; the time was just taken, so no frame is due.
  progressStep(0, 0.0f);
  return true;
}

void SaveGame::progressStep(int stage, float fraction) {
  if (!progressActive()) return;
  progressTimer();
  // The user break of a load (ALT+Q) is not offered: the window's query
  // would always answer no.
  bool grew = false;
  float value = 0.0f;
  if (progressValue(stage, fraction, value) && value - progress >= kMinimumGrowth) {
    progress = value;
    grew = true;
  }
  enterSection(criticalSection);
  setScriptsDisabled(false);
  if (grew && progressFrameDue) fireEvent(onProgress, "Event [game.onProgress] NOT initialized");
  updateProgressFrame();
  setScriptsDisabled(true);
  criticalSection.leave();
}

bool SaveGame::finishProgress() {
  progress = -1.0f;
  sceneLoading = false;
  // The current scene's waypoint links are brought up to date here once the
  // scene's update phases exist.
  setScriptsDisabled(false);
  const bool result = fireEvent(onFinishProgress, "Event [game.onFinishProgress] not initialized");
  flags &= ~kFlagProgress;
  return result;
}

void SaveGame::progressTimer() {
  progressFrameDue = false;
  const double now = realTimeNow();
  const double interval = 1.0 / double(renderSettings().progressMaxFps);
  if (now - lastProgressFrameTime > interval) {
    lastProgressFrameTime = now;
    progressFrameDue = true;
  }
}

void SaveGame::updateProgressFrame() {
  enterSection(criticalSection);
  if (g_gameTime) g_gameTime->real3.update(1.0);
  // Most steps of a load draw nothing; only a due frame runs the guarded
  // frame work.
  if (!g_gameTime || !progressFrameDue) {
    criticalSection.leave();
    return;
  }
  runGuardedVoid("update progress bar", [] {
    g_gameTime->real1.update(1.0);
    g_gameTime->real2.update(1.0);
    TimeFrame frame;
    frame.capture(*g_gameTime);
    if (GameCoreFrameService* service = gameCoreServices().frame) {
      service->updateSound(frame);
      service->updateInterface(frame);
    }
    if (g_renderCore) g_renderCore->drawStillFrameOnly();
  });
  criticalSection.leave();
}

void SaveGame::startReload() {
  progress = 0.0f;
  fireEvent(onStartReload, "Event [game.onStartReload] NOT initialized");
}

bool SaveGame::finishReload() {
  return fireEvent(onFinishReload, "Event [game.onFinishReload] NOT initialized");
}
