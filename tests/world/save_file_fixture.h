// A game core with its paths and configuration for the save-file tests: the
// save folder lies in a temporary per-user folder, and the body of a save
// comes from a small stand-in that writes known bytes and checks them on
// loading (or from the application's own body, when asked).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/application.h"
#include "core/config_store.h"
#include "core/memory_stream.h"
#include "core/path_table.h"
#include "platform/files.h"
#include "render/screenshot_settings.h"
#include "tests/support/test_support.h"
#include "world/game_ini_keys.h"
#include "world/save_game.h"
#include "world/save_game_services.h"

namespace save_file_test {

// A body of known bytes. Loading checks them, and can be made to fail after
// starting the progress as the application's loader does.
class KnownBody : public SaveGameBodyService {
 public:
  int32_t saveState(DataStream& stream) override {
    if (failSave) return -1;
    return stream.write(bytes.data(), int32_t(bytes.size()));
  }
  int32_t loadState(DataStream& stream) override {
    ++loads;
    if (failLoad) {
      if (g_saveGame) g_saveGame->startProgress();
      return -1;
    }
    std::string read(size_t(stream.remaining()), '\0');
    if (!read.empty()) stream.read(&read[0], int32_t(read.size()));
    loaded = read;
    return read == bytes ? int32_t(read.size()) : -1;
  }

  // Bytes that do not compress much, so that a save is longer than the
  // shortest file the trailer check takes.
  static std::string noise(size_t n) {
    std::string out;
    uint32_t x = 12345;
    for (size_t i = 0; i < n; ++i) {
      x = x * 1103515245u + 12345u;
      out.push_back(char(x >> 24));
    }
    return out;
  }
  std::string bytes = noise(160);
  std::string loaded;
  bool failSave = false;
  bool failLoad = false;
  int loads = 0;
};

class SaveFileFixture : public ::testing::Test {
 protected:
  SaveFileFixture() : m_previous(saveGameBodyService()) {
    app.paths->set(PATH_APP_DATA, dir.engine());
    app.paths->set(PATH_USER_FOLDER_NAME, "user");
    readSaveGameIniKeys();
    core().setQueuedCallRunning(true);
    saveGameBodyService() = &body;
  }
  ~SaveFileFixture() override {
    saveGameBodyService() = m_previous;
    platform::test::failWritesAfter(-1);
    platform::test::clearReadOnlyFolders();
    setScreenshots(false);
  }

  SaveGame& core() { return *app.saveGame; }
  // Saves and loads go through the application's own body from here on.
  void useApplicationBody() { saveGameBodyService() = m_previous; }

  // use_screenshot in the configuration, as the settings pass reads it.
  void setScreenshots(bool on) {
    if (!g_config) return;
    g_config->parseText({"[game]", on ? "use_screenshot = yes" : "use_screenshot = no"}, true,
                        true);
    readSaveGameIniKeys();
  }

  // The save folder in engine form and a file of it in host form.
  std::string saveFolder() const { return app.paths->get(PATH_SAVE_FOLDER); }
  std::string hostFile(const std::string& name) const {
    return platform::toHostPath(saveFolder() + "\\" + name);
  }
  std::string fileBytes(const std::string& name) const { return readHostFile(hostFile(name)); }

  RunSurroundings surroundings;
  TempDir dir;
  Application app;
  KnownBody body;

 private:
  SaveGameBodyService* m_previous;
};

}  // namespace save_file_test
