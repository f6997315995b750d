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
  bool isBuildMode(int flag) const;
  int launchMode() const { return m_launchMode; }
  void setLaunchMode(int mode) { m_launchMode = mode; }

  // The first folder upwards from `folder` (itself included) that holds
  // "data.txt"; empty when none does.
  static std::string findRuntimeRoot(const std::string& folder);

 private:
  std::vector<int32_t> m_items;  // stays empty
  uint32_t m_flags = 0;
  int m_launchMode = 0;
};

extern LaunchConfig* g_launchConfig;
