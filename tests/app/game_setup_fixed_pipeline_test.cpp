// The options on a device without shaders: the fixed-function pipeline
// forces details, water, water reflection and shadows to their lowest for
// the run, but the options file keeps what the player chose, so that the
// next run on a device with shaders takes the player's options again. An
// option the player sets during the forced run is written as set.
#include <gtest/gtest.h>

#include <string>

#include "app/application.h"
#include "app/game_setup.h"
#include "app/main_loop.h"
#include "render/video_system.h"
#include "tests/app/game_setup_fixture.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

namespace {

// What one lifetime of the application saw of the options.
struct Lifetime {
  bool started = false;
  bool fixedFunction = false;
  VideoSettings profile;  // the video system's current profile, as the run used it
  std::string scriptError;
};

const char* const kChosen =
    "[video]\r\ndetails = high\r\nwater = normal\r\nwaterReflection = yes\r\nshadows = soft\r\n"
    "pp_bloom = yes\r\n";

// Starts the application over the options file in `home` (the per-user
// folder of `surroundings`), on a device with or without shaders, runs
// `lua` (the sample's "init" then "apply" by default) and ends.
Lifetime live(bool shaders, const std::string& lua = "setup:init()\nsetup:apply()\n") {
  Lifetime seen;
  SetupPlatform platformState;
  if (!shaders) {
    platform::test::d3d9Script().adapters[0].vertexShaderVersion = platform::D3DVS_VERSION(1, 1);
    platform::test::d3d9Script().adapters[0].pixelShaderVersion = platform::D3DPS_VERSION(1, 1);
  }
  MemoryScripts scripts;
  scripts.add("main", "function game_start() end\n");
  Application app;
  app.scriptEngine->setResourceReader(&scripts);
  seen.started = app.mainLoop->initSystem() && app.mainLoop->initEngine();
  if (seen.started) {
    lua_State* L = app.scriptEngine->state();
    if (luaL_loadstring(L, lua.c_str()) != 0 || lua_pcall(L, 0, 0, 0) != 0) {
      seen.scriptError = lua_tostring(L, -1) ? lua_tostring(L, -1) : "?";
      lua_pop(L, 1);
    }
    seen.fixedFunction = app.video->device.fixedFunction;
    seen.profile = app.video->profile();
  }
  app.release();
  return seen;
}

class GameSetupFixedPipelineTest : public ::testing::Test {
 protected:
  void writeSetupIni(const std::string& text) {
    surroundings.home.writeFile("data/fenwold/harbour lights/setup.ini", text);
  }
  std::string setting(const std::string& key) const {
    return GameSetupFixture::settingOf(
        surroundings.home.readFile("data/fenwold/harbour lights/setup.ini"), "video", key);
  }

  RunSurroundings surroundings{10.0};
};

}  // namespace

TEST_F(GameSetupFixedPipelineTest, TheForcedValuesHoldForTheRunAndTheFileKeepsThePlayersChoice) {
  writeSetupIni(kChosen);
  const Lifetime fixed = live(false);
  ASSERT_TRUE(fixed.started);
  EXPECT_EQ("", fixed.scriptError);
  EXPECT_TRUE(fixed.fixedFunction);
  EXPECT_EQ(0, fixed.profile.details);
  EXPECT_EQ(0, fixed.profile.water);
  EXPECT_EQ(0, fixed.profile.waterReflection);
  EXPECT_EQ(0, fixed.profile.shadows);
  const struct {
    const char* key;
    const char* value;
  } file[] = {{"details", "high"}, {"water", "normal"}, {"waterReflection", "yes"},
              {"shadows", "soft"}, {"pp_bloom", "yes"}};
  for (const auto& f : file) EXPECT_EQ(f.value, setting(f.key)) << f.key;

  // The next run, on a device with shaders, takes them.
  const Lifetime shaded = live(true, "");
  ASSERT_TRUE(shaded.started);
  EXPECT_FALSE(shaded.fixedFunction);
  EXPECT_EQ(2, shaded.profile.details);
  EXPECT_EQ(1, shaded.profile.water);
  EXPECT_EQ(1, shaded.profile.waterReflection);
  EXPECT_EQ(2, shaded.profile.shadows);
}

TEST_F(GameSetupFixedPipelineTest, ARunThatAppliesTwiceStillKeepsTheChoice) {
  writeSetupIni(kChosen);
  // Every apply reruns the configuration pass over the file it wrote; the
  // second apply starts from what the first one left.
  const Lifetime fixed = live(false, "setup:init()\nsetup:apply()\nsetup:init()\nsetup:apply()\n");
  ASSERT_TRUE(fixed.started);
  EXPECT_EQ(0, fixed.profile.details);
  EXPECT_EQ("high", setting("details"));
  EXPECT_EQ("soft", setting("shadows"));
  // A second forced run over that file keeps it too.
  ASSERT_TRUE(live(false).started);
  EXPECT_EQ("high", setting("details"));
  EXPECT_EQ("normal", setting("water"));
}

TEST_F(GameSetupFixedPipelineTest, WhatThePlayerSetsDuringTheForcedRunIsWrittenAsSet) {
  writeSetupIni(kChosen);
  // Water set to high, the reflection and the shadows turned off; details
  // and everything else untouched.
  const Lifetime fixed = live(false,
                              "setup:init()\n"
                              "assert(setup:setGWater(3))\n"
                              "assert(setup:setGReflection(false))\n"
                              "assert(setup:setGShadows(GameSetup.ShadowDisable))\n"
                              "setup:apply()\n");
  ASSERT_TRUE(fixed.started);
  EXPECT_EQ("", fixed.scriptError);
  EXPECT_EQ("high", setting("details"));
  EXPECT_EQ("high", setting("water"));
  EXPECT_EQ("no", setting("waterReflection"));
  EXPECT_EQ("no", setting("shadows"));
}

TEST_F(GameSetupFixedPipelineTest, ADeviceWithShadersWritesWhatItRuns) {
  writeSetupIni(kChosen);
  ASSERT_TRUE(live(true, "setup:init()\nassert(setup:setGDetails(2))\nsetup:apply()\n").started);
  EXPECT_EQ("normal", setting("details"));
  EXPECT_EQ("soft", setting("shadows"));
}
