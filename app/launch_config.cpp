/*
 * Works out where the program was started from, fills the path table with the folders and names of
 * the run and selects the play-game mode. parseCommandLine() writes through g_paths, so that table
 * has to exist first; its arguments are not read. The two mode queries only compare the stored
 * mode.
 */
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
    return LAUNCH_MODE_INVALID;
  }
  std::string full = exe;
  size_t cut = full.find_last_of('\\');
  // "C:\Games\game.exe" splits into "game.exe" and "C:\Games"; without a backslash the folder
  // stays empty. For "\game.exe" the cut is 0 and the folder would be empty too, so the root's
  // backslash is put back.
  std::string name = cut == std::string::npos ? full : full.substr(cut + 1);
  std::string folder = cut == std::string::npos ? std::string() : full.substr(0, cut);
  if (cut == 0) folder = "\\";
  g_paths->set(PATH_EXE_NAME, name);
  // These slots start as the executable's folder; the run-time root and application data are
  // replaced below, so this loop has to come first.
  for (int slot : {PATH_RULES_ALT_ROOT, PATH_RUNTIME_ROOT, PATH_RULES_ROOT, PATH_EXTERNAL_ROOT,
                   PATH_RULES_MAIN_ROOT, PATH_EXE_FOLDER, PATH_APP_DATA}) {
    g_paths->set(slot, folder);
  }
  g_paths->set(PATH_USER_FOLDER_NAME, "Games\\Game");
  g_paths->set(PATH_RUNTIME_ROOT, findRuntimeRoot(folder));
  g_paths->set(PATH_PROJECT_FILE, "main.qpr");
  g_paths->set(PATH_LANGUAGE, "en");
  char stamp[64];
  localTimeStamp(stamp, sizeof stamp);
  g_paths->set(PATH_START_TIME, stamp);
  g_paths->set(PATH_SAVED_GAME_NAME, "quicksave");
  std::string appData;
  if (platform::SHGetFolderPathA(&appData, true)) g_paths->set(PATH_APP_DATA, appData);
  logSystem("Enter to game mode");
  logSystem("Executable launched from [%s]", full.c_str());
  m_launchMode = LAUNCH_MODE_PLAY_GAME;
  for (int slot : {PATH_EXPORT_NAME, PATH_QUEST_SCENE_NAME, PATH_SCENE_NAME}) {
    g_paths->set(slot, "game");
  }
  return LAUNCH_MODE_PLAY_GAME;
}

bool LaunchConfig::isPackageBuild() const {
  return m_launchMode == LAUNCH_MODE_PACKAGE_BUILD ||
         m_launchMode == LAUNCH_MODE_PACKAGE_BUILD_FROM_4 ||
         m_launchMode == LAUNCH_MODE_PACKAGE_BUILD_SCENE;
}

bool LaunchConfig::skipsReleaseScript() const {
  return m_launchMode == LAUNCH_MODE_PACKAGE_BUILD ||
         m_launchMode == LAUNCH_MODE_PACKAGE_BUILD_FROM_4;
}
