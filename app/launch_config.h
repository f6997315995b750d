// The launch configuration: the base paths of the run and the launch mode,
// which is always 11, "Play game" (the command line is not parsed).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class LaunchConfig {
 public:
  static constexpr int kPlayGame = 11;
  static constexpr int kFailed = 21;

  // Fills the base path slots; the launch mode, or 21 on failure.
  int parseCommandLine(void* instance, void* previous, const char* commandLine, int show);
  // The package-building modes (13, 24 and 19) open no render device and no
  // Lua state.
  bool isPackageBuild() const;
  // Modes 13 and 24 also skip the scripts' "system_application_finished".
  bool skipsReleaseScript() const;
  int launchMode() const { return m_launchMode; }
  void setLaunchMode(int mode) { m_launchMode = mode; }

 private:
  std::vector<int32_t> m_items;  // stays empty
  uint32_t m_flags = 0;
  int m_launchMode = 0;
};

extern LaunchConfig* g_launchConfig;
