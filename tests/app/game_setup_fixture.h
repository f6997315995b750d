// The options object inside a started application: the system and engine
// start-up run (device, input, configuration pass, script engine with a
// start script in memory) on the software Direct3D with a 1024 x 768
// desktop, the platform's mouse and keyboard and a Windows mouse speed of 7,
// and without a system mixer unless the test asks for one. Scripts reach
// the options as the global "setup".
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "app/application.h"
#include "app/config_pass.h"
#include "app/game_setup.h"
#include "app/main_loop.h"
#include "app/main_window.h"
#include "core/config_store.h"
#include "core/path_table.h"
#include "platform/d3d9/d3d9_test.h"
#include "platform/dinput.h"
#include "platform/display.h"
#include "platform/files.h"
#include "platform/mixer/mixer.h"
#include "platform/system_parameters.h"
#include "platform/window.h"
#include "render/video_system.h"
#include "script/script_engine.h"
#include "sound/sound_system.h"
#include "tests/script/script_host.h"
#include "tests/support/test_support.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

// The platform as a run finds it, put back afterwards. The mixer's presence
// is set before the sound system looks for it; without it the options keep
// their own master volume.
struct SetupPlatform {
  explicit SetupPlatform(bool mixer = false) {
    platform::test::resetMixer();
    platform::test::setMixerDevicesPresent(mixer);
    platform::test::resetD3D9();
    platform::test::resetDisplay();
    platform::test::resetDirectInput();
    platform::test::resetSystemParameters();
    platform::test::setMouseSpeed(7);
    platform::test::setScreenSize(1024, 768);
  }
  ~SetupPlatform() {
    platform::test::resetD3D9();
    platform::test::resetDisplay();
    platform::test::resetDirectInput();
    platform::test::resetSystemParameters();
    platform::test::setScreenSize(1920, 1080);
    platform::test::resetMixer();
  }
};

class GameSetupFixture : public ::testing::Test {
 protected:
  explicit GameSetupFixture(bool mixer = false) : platformState(mixer) {}

  // Writes the options file before the start-up reads it.
  void writeSetupIni(const std::string& text) {
    surroundings.home.writeFile("data/fenwold/harbour lights/setup.ini", text);
  }
  std::string setupIni() const {
    return surroundings.home.readFile("data/fenwold/harbour lights/setup.ini");
  }

  // The value of a key of a section in an options file's text; "<missing>"
  // when the file lacks it.
 public:
  static std::string settingOf(const std::string& file, const std::string& section,
                               const std::string& key) {
    std::string current;
    size_t at = 0;
    for (size_t end; (end = file.find("\r\n", at)) != std::string::npos; at = end + 2) {
      const std::string line = file.substr(at, end - at);
      if (!line.empty() && line[0] == '[') {
        current = line.substr(1, line.find(']') - 1);
        continue;
      }
      const size_t eq = line.find(" = ");
      if (current != section || eq == std::string::npos) continue;
      if (line.substr(0, key.size()) == key &&
          line.find_first_not_of(' ', key.size()) == eq + 1) {
        return line.substr(eq + 3);
      }
    }
    return "<missing>";
  }

 protected:

  // The system and engine start-up of a run.
  bool start() {
    scripts.add("main", "function game_start() end\n");
    app.scriptEngine->setResourceReader(&scripts);
    return app.mainLoop->initSystem() && app.mainLoop->initEngine();
  }

  void TearDown() override {
    app.release();
    setSettingsReaderTrace(nullptr);
  }

  // Runs Lua text; the error text, or "" on success.
  std::string lua(const std::string& text) {
    lua_State* L = app.scriptEngine->state();
    if (luaL_loadstring(L, text.c_str()) != 0 || lua_pcall(L, 0, 0, 0) != 0) {
      std::string error = lua_tostring(L, -1) ? lua_tostring(L, -1) : "?";
      lua_pop(L, 1);
      return error;
    }
    return std::string();
  }

  // The value of a Lua expression as text ("nil", "true", "false", numbers
  // as Lua prints them).
  std::string eval(const std::string& expression) {
    const std::string error = lua("__value = tostring(" + expression + ")");
    if (!error.empty()) return "error: " + error;
    lua_State* L = app.scriptEngine->state();
    lua_getglobal(L, "__value");
    std::string value = lua_tostring(L, -1) ? lua_tostring(L, -1) : "?";
    lua_pop(L, 1);
    return value;
  }

  double number(const std::string& expression) { return std::stod(eval(expression)); }

  GameSetup& setup() { return *app.gameSetup; }

  SetupPlatform platformState;
  RunSurroundings surroundings{10.0};
  MemoryScripts scripts;
  Application app;
};
