// The sample's interface modules: the particle effects open the module
// "particles" (registered, so logged with sfmodule_log, which is on by
// default), the save keeps it as a game object, and the restore brings it
// back and registers it again.
#include <gtest/gtest.h>

#include <string>

#include "app/application.h"
#include "tests/app/sample_runtime_copy.h"
#include "tests/script/script_host.h"
#include "tests/support/test_support.h"

namespace {

TEST(SampleModules, TheParticleModuleIsPushedBeforeAndAfterTheRestore) {
  RunSurroundings surroundings;
  ASSERT_TRUE(copySampleRuntime(surroundings.program))
      << "the sample run-time root is made by the target sample_runtime";
  LogCapture log;
  Application app;
  const SampleRun run = runSampleOnFakeClock(app, nullptr, [] {});
  EXPECT_EQ(0, run.result);
  const std::vector<std::string> texts = log.texts();
  size_t load = texts.size();
  for (size_t i = 0; i < texts.size(); ++i) {
    if (texts[i].find("LOAD GAME [slot1]") != std::string::npos) {
      load = i;
      break;
    }
  }
  ASSERT_LT(load, texts.size()) << "the sample never restored its save";
  int before = 0, after = 0;
  for (size_t i = 0; i < texts.size(); ++i) {
    if (texts[i] == "PUSH sfmodule [particles]") ++(i < load ? before : after);
    EXPECT_EQ(std::string::npos, texts[i].find("Can't create sfmodule")) << texts[i];
  }
  EXPECT_EQ(1, before) << ::testing::PrintToString(texts);
  EXPECT_EQ(1, after) << ::testing::PrintToString(texts);
}

}  // namespace
