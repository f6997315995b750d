// The launch configuration: the base paths of the run and the launch mode,
// which is always LAUNCH_MODE_PLAY_GAME (the command line is not parsed).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The launch modes. Only LAUNCH_MODE_PLAY_GAME is ever selected; the others
// exist as branches of the dispatcher and of the game loop state. Each _ALT
// mode behaves as the mode of the same name without the suffix.
enum LaunchMode : int {
  LAUNCH_MODE_VIEW_MODEL = 0,
  LAUNCH_MODE_VIEW_MODEL_ALT = 1,
  LAUNCH_MODE_VIEW_ANIMATION = 2,
  LAUNCH_MODE_VIEW_ANIMATION_ALT = 3,
  LAUNCH_MODE_VIEW_SCENE = 4,
  LAUNCH_MODE_VIEW_SCENE_ALT = 5,
  LAUNCH_MODE_UNUSED_6 = 6,  // not implemented
  LAUNCH_MODE_FLASH = 7,     // start function "flash_start"
  LAUNCH_MODE_UNUSED_8 = 8,  // not implemented
  LAUNCH_MODE_QUEST = 9,     // start function "quest_start"
  LAUNCH_MODE_QUEST_ALT = 10,
  LAUNCH_MODE_PLAY_GAME = 11,  // start function "game_start"
  LAUNCH_MODE_PLAY_GAME_ALT = 12,
  // The package builds run a chain of build states; LAUNCH_MODE_PACKAGE_BUILD
  // runs all of it, the _FROM_n modes start at its n-th state.
  LAUNCH_MODE_PACKAGE_BUILD = 13,
  LAUNCH_MODE_MODULE = 14,  // interface module, start function "module_start"
  LAUNCH_MODE_MODULE_ALT = 15,
  LAUNCH_MODE_SAVED_GAME = 16,  // start function "savegame_start"
  LAUNCH_MODE_STILLFRAME = 17,  // start function "sf_start"
  LAUNCH_MODE_SAVED_GAME_ALT = 18,
  LAUNCH_MODE_PACKAGE_BUILD_SCENE = 19,  // one build state, then the release
  LAUNCH_MODE_UNUSED_20 = 20,            // not implemented
  LAUNCH_MODE_INVALID = 21,  // what a failed command line yields; not implemented
  LAUNCH_MODE_PACKAGE_BUILD_FROM_2 = 22,
  LAUNCH_MODE_PACKAGE_BUILD_FROM_3 = 23,
  LAUNCH_MODE_PACKAGE_BUILD_FROM_4 = 24,
};

class LaunchConfig {
 public:
  // Fills the base path slots; the launch mode, or LAUNCH_MODE_INVALID on
  // failure.
  int parseCommandLine(void* instance, void* previous, const char* commandLine, int show);
  // The package-building modes (LAUNCH_MODE_PACKAGE_BUILD, _FROM_4 and
  // LAUNCH_MODE_PACKAGE_BUILD_SCENE) open no render device and no Lua state.
  bool isPackageBuild() const;
  // LAUNCH_MODE_PACKAGE_BUILD and _FROM_4 also skip the scripts'
  // "system_application_finished".
  bool skipsReleaseScript() const;
  int launchMode() const { return m_launchMode; }
  void setLaunchMode(int mode) { m_launchMode = mode; }

 private:
  std::vector<int32_t> m_items;  // stays empty
  uint32_t m_flags = 0;
  int m_launchMode = 0;
};

extern LaunchConfig* g_launchConfig;
