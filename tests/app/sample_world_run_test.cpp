// The sample's world in a whole run on its built run-time root: the scene's
// waypoint objects are there when game.onInitialize runs (at the load and at
// the restore), the scene timer the start script makes fires and comes back
// with the saved game, and the rain finds its packed textures.
#include <gtest/gtest.h>

#include <string>

#include "app/application.h"
#include "tests/app/sample_runtime_copy.h"
#include "tests/script/script_host.h"
#include "tests/support/test_support.h"

namespace {

TEST(SampleWorldRun, WaypointsAtInitialiseASceneTimerThatSurvivesTheRestoreAndTheRain) {
  RunSurroundings surroundings;
  ASSERT_TRUE(copySampleRuntime(surroundings.program))
      << "the sample run-time root is made by the target sample_runtime";
  LogCapture log;
  Application app;
  const SampleRun run = runSampleOnFakeClock(app, nullptr);
  EXPECT_EQ(0, run.result);
  const std::string texts = ::testing::PrintToString(log.texts());
  // Once as the scene loads and once as the saved game comes back.
  EXPECT_EQ(2, log.count("log():waypoint objects at initialize: crate_2 true, visitor_1 true"))
      << texts;
  EXPECT_EQ(1, log.count("log():scene timers: true")) << texts;
  EXPECT_EQ(1, log.count("log():scene timer [sample_scene_tick] fired")) << texts;
  EXPECT_EQ(1, log.count("log():scene timer after the restore: true, loop true")) << texts;
  EXPECT_FALSE(log.contains("Can't use scene timers")) << texts;
  EXPECT_TRUE(log.contains("log():rain shown: true")) << texts;
  EXPECT_FALSE(log.contains("Can't allocate rain map")) << texts;
}

}  // namespace
