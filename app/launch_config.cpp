#include "app/launch_config.h"

#include "core/game_time.h"
#include "core/log.h"
#include "core/path_table.h"
#include "platform/files.h"
#include "platform/process.h"

LaunchConfig* g_launchConfig = nullptr;

int LaunchConfig::parseCommandLine(void*, void*, const char*, int) {
  char exe[2048];
  if (platform::GetModuleFileNameA(nullptr, exe, sizeof exe) == 0) {
    logError("Cant access to executable name");
    return kFailed;
  }
  std::string full = exe;
  size_t cut = full.find_last_of('\\');
  std::string name = cut == std::string::npos ? full : full.substr(cut + 1);
  std::string folder = cut == std::string::npos ? std::string() : full.substr(0, cut);
  if (cut == 0) folder = "\\";
  g_paths->set(0, name);
  for (int slot : {31, 1, 30, 29, 28, 2, 3}) g_paths->set(slot, folder);
  g_paths->set(4, "Games\\Game");
  g_paths->set(1, findRuntimeRoot(folder));
  g_paths->set(19, "main.qpr");
  g_paths->set(22, "en");
  char stamp[64];
  localTimeStamp(stamp, sizeof stamp);
  g_paths->set(41, stamp);
  g_paths->set(24, "quicksave");
  std::string appData;
  if (platform::SHGetFolderPathA(&appData, true)) g_paths->set(3, appData);
  logSystem("Enter to game mode");
  logSystem("Executable launched from [%s]", full.c_str());
  m_launchMode = kPlayGame;
  for (int slot : {6, 5, 11}) g_paths->set(slot, "game");
  return kPlayGame;
}

bool LaunchConfig::isPackageBuild() const {
  return m_launchMode == 13 || m_launchMode == 24 || m_launchMode == 19;
}

bool LaunchConfig::skipsReleaseScript() const { return m_launchMode == 13 || m_launchMode == 24; }
