// The settings of section game that the game core reads at the
// configuration pass: the first quest's name, the save files' extension and
// the body buffer reserved up front (the screenshot keys live with the
// screenshot target, render/screenshot_settings.h).
#pragma once

#include <string>

struct GameIniKeys {
  std::string startQuest;
  std::string saveFileExt = ".sav";
  // Megabytes reserved for the body of a save.
  float saveCacheSize = 8.0f;
};

GameIniKeys& gameIniKeys();
// Reads the keys of section game (start_quest, save_file_ext,
// save_cache_size and the screenshot keys) and hands the extension to the
// path table.
void readSaveGameIniKeys();
