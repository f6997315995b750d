// The options object's movements between "setup.ini", its two copies and
// the live systems: load, apply, save, pull, push, the preview and the video
// check.
#include "app/game_setup.h"

#include "app/application.h"
#include "core/config_store.h"
#include "input/input_system.h"
#include "render/video_system.h"
#include "sound/sound_system.h"

namespace {

// The input setup's side of the sensitivities and the invert flag.
void sensitivitiesToInput(const GameSetupState& state) {
  if (!g_input) return;
  InputSetup& setup = g_input->setup();
  setup.setMouseSensitivity(state.mouseSensitivity);
  const float camera = state.cameraSensitivity * 0.004f + 0.05f;
  setup.cameraSensitivityX = camera;
  setup.cameraSensitivityY = camera;
  setup.invertCamera = state.invertCamera ? 1 : 0;
}

}  // namespace

GameSetup::GameSetup() = default;

bool GameSetup::load(int pushDirectly) {
  applied.resetGroups(SETUP_GROUP_ALL);
  if (g_config) {
    g_config->reloadRequest = 1;
    g_config->commit();
  }
  applied.readConfig();
  pending = applied;
  if (pushDirectly) {
    pushToSystems();
    return true;
  }
  return apply();
}

bool GameSetup::apply() {
  bool ok = true;
  if (!videoUnchanged()) {
    if (g_video) g_video->state = DEVICE_LOST;
    ok = false;
  }
  const bool sound = applySound();
  const bool input = applyInput();
  previewVideo();
  if (!sound || !input) ok = false;
  applied = pending;
  save();
  if (g_app) g_app->reloadConfiguration();
  return ok;
}

bool GameSetup::save() {
  if (!g_config) return false;
  // A device without shaders forced some options to their lowest for this
  // run only: the file keeps what the player chose.
  GameSetupState written = applied;
  if (g_video) written.video = g_video->device.playerChoice(applied.video);
  written.writeConfig();
  g_config->saveRequest = 1;
  g_config->commit();
  return true;
}

void GameSetup::pullFromSystems() {
  if (g_video) applied.video = g_video->profile();
  if (g_sound) applied.sound = g_sound->volumes;
  if (g_input) {
    const InputSetup& setup = g_input->setup();
    applied.mouseSensitivity = setup.mouseSensitivitySetting();
    applied.cameraSensitivity = (setup.cameraSensitivityX - 0.05f) * 250.0f;
    applied.invertCamera = setup.invertCamera != 0;
  }
}

void GameSetup::pushToSystems() {
  if (g_video) {
    // While the device falls back to the safe profile the player's options
    // go to the user profile: a safe profile that took them would fail the
    // same way.
    const int target = g_video->currentProfile == 0 ? 1 : g_video->currentProfile;
    g_video->profiles[target] = applied.video;
  }
  if (g_sound) g_sound->volumes = applied.sound;
  sensitivitiesToInput(applied);
}

void GameSetup::previewVideo() {
  applied.applyToSystems(0, false);
  pending.applyToSystems(1, false);
  if (g_video) g_video->device.setupSamplerStates();
}

bool GameSetup::applySound() {
  applied.applyToSystems(0, false);
  pending.applyToSystems(1, false);
  return !g_sound || g_sound->refreshAllVolumes();
}

bool GameSetup::applyInput() {
  applied.applyToSystems(0, false);
  pending.applyToSystems(1, false);
  sensitivitiesToInput(pending);
  return true;
}

bool GameSetup::videoUnchanged() {
  const VideoSettings& a = applied.video;
  const VideoSettings& p = pending.video;
  // Details 1 and 2 share a device; only the minimum (fixed function)
  // needs another one.
  const bool detailsNeedDevice = a.details != p.details && (a.details == 0 || p.details == 0);
  const bool display = a.resWidth != p.resWidth || a.resHeight != p.resHeight ||
                       a.adapter != p.adapter || a.windowMode != p.windowMode ||
                       a.bits != p.bits || a.aa != p.aa || a.vSync != p.vSync ||
                       detailsNeedDevice;
  const bool quality = display || a.nmap != p.nmap ||
                       a.quality != p.quality || a.water != p.water ||
                       a.waterReflection != p.waterReflection || a.shadows != p.shadows ||
                       a.ppDepth != p.ppDepth || a.ppBloom != p.ppBloom;
  if (display) {
    pending.changeFlags |= kSetupDisplayChanged;
  } else {
    pending.changeFlags &= ~kSetupDisplayChanged;
  }
  if (quality) {
    pending.changeFlags |= kSetupQualityChanged;
  } else {
    pending.changeFlags &= ~kSetupQualityChanged;
  }
  applied.applyToSystems(0, false);
  pending.applyToSystems(1, false);
  return (pending.changeFlags & (kSetupDisplayChanged | kSetupQualityChanged)) == 0;
}
