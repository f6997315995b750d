// The options object: the player's video, sound, sensitivity, game and key
// options, kept as an applied and a pending copy, moved between "setup.ini",
// the live systems (video, sound, input), the two copies and the defaults.
// The script class "GameSetup" (global "setup") edits the pending copy.
#pragma once

#include <cstdint>
#include <string>

#include "render/render_device.h"
#include "render/video_settings.h"
#include "sound/sound_volume_settings.h"

struct lua_State;

// Option groups, reset one by one or together.
enum SetupGroup : uint32_t {
  SETUP_GROUP_VIDEO = 1,
  SETUP_GROUP_SOUND = 2,
  SETUP_GROUP_GAME = 4,
  SETUP_GROUP_KEYS = 8,
  SETUP_GROUP_ALL = 15,
};

// Change flag bits of a state, set by the video check.
constexpr uint32_t kSetupDisplayChanged = 1;
constexpr uint32_t kSetupQualityChanged = 2;

// Profile index that stands for the video system's current profile.
constexpr int kCurrentVideoProfile = 4;

// Shadow kinds of the script class's constants.
constexpr int kShadowDisable = 0;
constexpr int kShadowEnable = 1;
constexpr int kShadowSoft = 2;

// The game options' defaults of section setup-defaults, as last read.
struct GameSetupDefaults {
  float mouseSense = 50.0f;
  float cameraSense = 50.0f;
  bool invertCamera = false;
  bool showSubtitles = true;
  int32_t crosshairIndex = 0;
  float crosshairAlpha = 1.0f;
  float crosshairSize = 0.5f;
  bool autorun = true;
};
const GameSetupDefaults& gameSetupDefaults();
// The settings reader of section setup-defaults (configuration pass).
void readSetupDefaults();

// One copy of the options.
struct GameSetupState {
  GameSetupState();

  // Copies the video settings (whole) or only the gamma into a profile of
  // the video system (kCurrentVideoProfile: the current one), rebuilds the
  // device's samplers, gamma ramp and post-processing switch, and hands the
  // volume record to the sound system.
  void applyToSystems(int profile, bool whole) const;
  // Resets the groups of `mask` (SetupGroup bits) to their defaults; the
  // keys group acts on the live bindings.
  void resetGroups(uint32_t mask);
  // The options' keys of the configuration, each read with the current
  // value as its default / written back.
  void readConfig();
  void writeConfig() const;

  uint32_t changeFlags = 0;
  VideoSettings video;
  SoundVolumeSettings sound;
  float mouseSensitivity = 50.0f;   // 0..100
  float cameraSensitivity = 50.0f;  // 0..100
  bool invertCamera = false;
  bool subtitles = true;
  int32_t crosshair = 0;
  float crosshairTransparency = 1.0f;
  float crosshairSize = 0.5f;
  bool autorun = true;
};

class GameSetup {
 public:
  GameSetup();

  // Defaults, "setup.ini", pending = applied, then into the live systems
  // (pushDirectly) or through `apply`.
  bool load(int pushDirectly);
  // Applies the pending copy, saves it and reruns the configuration pass;
  // true when everything applied and no new device is needed.
  bool apply();
  // The applied copy into the configuration, and "setup.ini" written now.
  bool save();
  void pullFromSystems();
  void pushToSystems();
  void previewVideo();
  bool applySound();
  bool applyInput();
  // Compares the applied and pending video settings and sets the pending
  // change flags; true when neither the display nor the quality changed.
  bool videoUnchanged();

  // What the script class offers (game_setup_options.cpp); refused values
  // are reported and change nothing.
  void init();
  void cancel();
  void defaultKeys();
  void defaultVideo();
  void defaultSound();
  void defaultGame();
  std::string get(const std::string& key, const std::string& def) const;
  bool set(const std::string& key, const std::string& text);
  int resolutionCount() const;
  std::string resolutionName(double index) const;
  int resolutionIndex();
  bool setResolutionIndex(double index);
  bool setAntiAliasing(double index);
  bool setAnisotropy(double index);
  float gammaPercent() const;
  bool setGammaPercent(double percent);
  bool setFrequency(double index);
  int maxDetails() const;
  bool setDetails(double index);
  bool setTextureQuality(double index);
  bool setNormalMapQuality(double index);
  bool setWaterQuality(double index);
  bool setShadows(double value);
  float volume(double channel) const;
  bool setVolume(double channel, double percent);
  bool setMouse(double percent);
  bool setCamera(double percent);
  // The ALT+ENTER switch: "init", the pending window mode inverted, apply.
  bool toggleFullscreen();
  // A video option the player set during the run: one that a device without
  // shaders had forced is written as set, not as it was before.
  void playerChose(int32_t FixedPipelineChoice::*option);

  // Binds the class "GameSetup", its constants and the global "setup".
  static void registerScript(lua_State* state);

  GameSetupState applied;
  GameSetupState pending;
};

extern GameSetup* g_gameSetup;
