// The game core's keys of section game, read at the configuration pass.
#include "world/game_ini_keys.h"

#include <cmath>

#include "core/config_store.h"
#include "core/path_table.h"
#include "render/screenshot_settings.h"

namespace {

// The body buffer reserved up front is a hint: a value that is not a
// number or would not fit the buffer's size is taken as none.
constexpr float kMaxCacheMegabytes = 1024.0f;

// An extension that would lead out of the save folder is not one.
bool extensionUsable(const std::string& ext) {
  return ext.find_first_of("\\/:") == std::string::npos && ext.size() < 32;
}

}  // namespace

GameIniKeys& gameIniKeys() {
  static GameIniKeys keys;
  return keys;
}

void readSaveGameIniKeys() {
  GameIniKeys& keys = gameIniKeys();
  keys = GameIniKeys();
  if (g_config) {
    keys.startQuest = g_config->readString("game", "start_quest", "");
    const std::string ext = g_config->readString("game", "save_file_ext", ".sav");
    if (extensionUsable(ext)) keys.saveFileExt = ext;
    const float cache = g_config->readFloat("game", "save_cache_size", 8.0f);
    keys.saveCacheSize = std::isfinite(cache) && cache > 0.0f
                             ? std::fmin(cache, kMaxCacheMegabytes)
                             : 0.0f;
  }
  if (g_paths) g_paths->setSavedGameExtension(keys.saveFileExt);
  readGameIniKeys();
}
