// The sample's walk through the engine: the program runs the sample's own
// packages (those the build wrote into runtime/bin, its start script among
// them) on the fake clock. The visitor gets a character controller with
// its own animation-control rules, a delayed call sends it to the waypoint
// "door", the yard's path grid routes it, the walk's root motion carries
// it, and its arrival handler logs the line the test waits for.
#include <gtest/gtest.h>

#include <string>

#include "app/application.h"
#include "objects/model.h"
#include "tests/app/sample_runtime_copy.h"
#include "tests/script/script_host.h"
#include "tests/support/test_support.h"
#include "world/scene.h"

namespace {

TEST(SampleWalk, TheVisitorWalksToTheDoorAndItsHandlerLogsTheArrival) {
  RunSurroundings surroundings;
  ASSERT_TRUE(copySampleRuntime(surroundings.program))
      << "the sample run-time root is made by the target sample_runtime";
  LogCapture log;
  Application app;

  bool placed = false;
  Vector3 start;
  Vector3 last;
  const SampleRun run = runSampleOnFakeClock(app, nullptr, [&] {
    Scene* scene = currentScene();
    if (Model* visitor = scene ? scene->findModel("visitor") : nullptr) {
      if (!placed) start = visitor->worldTransform().t;
      placed = true;
      last = visitor->worldTransform().t;
    }
  });
  EXPECT_EQ(0, run.result);
  EXPECT_LT(run.frames, kSampleFrameCap) << "the start script's timer never ended the run";

  EXPECT_TRUE(log.contains("log():visitor control: true"))
      << ::testing::PrintToString(log.texts());
  EXPECT_TRUE(log.has("Set character [visitor] speed [0] to [2.000000]"));
  EXPECT_TRUE(log.contains("log():visitor speed set: true"));
  EXPECT_TRUE(log.contains("log():visitor goes to the door: true"));
  int arrivals = 0;
  for (const std::string& text : log.texts()) {
    if (text.find("log():visitor arrived") != std::string::npos) ++arrivals;
  }
  EXPECT_EQ(1, arrivals) << ::testing::PrintToString(log.texts());
  // The visitor's own rules were found: nothing asked for the model's.
  EXPECT_FALSE(log.contains("Required animation rules map"));
  EXPECT_TRUE(log.contains("log():timer [sample_quit] fired: quitting"));

  // From (2, 0, -5) to the door at (4, 0, -5), carried only by the walk's
  // root motion, and stopped within the close distance of the door.
  ASSERT_TRUE(placed);
  EXPECT_NEAR(2.0f, start.x, 0.01f);
  EXPECT_NEAR(4.0f, last.x, 0.2f);
  EXPECT_NEAR(-5.0f, last.z, 0.2f);
  EXPECT_NEAR(0.0f, last.y, 0.05f);
}

}  // namespace
