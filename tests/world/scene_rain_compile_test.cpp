// The rain-map manager's compile: a default set-up written through the
// file database's stream save, which refuses; the target is never
// truncated nor left behind, and every failure is reported.
#include <gtest/gtest.h>

#include <string>

#include "core/folders.h"
#include "core/memory_stream.h"
#include "files/file_database.h"
#include "tests/support/test_support.h"
#include "world/rain_map_manager.h"

namespace {

// Runs the manager's compile against an empty file database and a temporary folder, then compares
// the log and the target with what a refused save should leave. SetUp puts the fixture's database
// in the global pointer and TearDown restores the earlier one, so the manager has to be called
// between the two. The log capture is made just before each compile, to hold that call's messages.
class RainCompileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved = g_fileDatabase;
    g_fileDatabase = &db;
  }
  void TearDown() override { g_fileDatabase = saved; }

  FileDatabase db;
  FileDatabase* saved = nullptr;
  TempDir root;
  WorldRainMapDataManager manager;
};

TEST_F(RainCompileTest, TheManagerDescribesItsKind) {
  EXPECT_STREQ(".xls", manager.sourceExtension());
  EXPECT_STREQ(".rain", manager.packageExtension());
  EXPECT_EQ(52, manager.kindNumber());
}

TEST_F(RainCompileTest, AnExistingSetupIsLeftAsItWas) {
  root.writeFile("game.rain", "OLD SETUP");
  const std::string target = root.enginePath("game.rain");
  LogCapture log;
  EXPECT_FALSE(manager.compile("game.xls", target.c_str(), "game"));
  // The whole log is compared, so the order counts: the database's refusal comes first, then the
  // manager's own report with the target's path.
  EXPECT_EQ((std::vector<std::string>{"Stream save not possible in release exe",
                                      "Fail to save imported rain data to file [" + target + "]"}),
            log.texts());
  EXPECT_EQ("OLD SETUP", root.readFile("game.rain"));
}

TEST_F(RainCompileTest, ANewTargetIsNotLeftBehind) {
  const std::string target = root.enginePath("bay.rain");
  LogCapture log;
  // A null source path makes no difference here; the call still gets as far as the save.
  EXPECT_FALSE(manager.compile(nullptr, target.c_str(), "bay"));
  EXPECT_FALSE(fileExists(target));
  EXPECT_TRUE(log.has("Fail to save imported rain data to file [" + target + "]"));
}

TEST_F(RainCompileTest, AnUnopenableTargetIsReported) {
  const std::string target = root.enginePath("missing/folder/bay.rain");
  LogCapture log;
  EXPECT_FALSE(manager.compile(nullptr, target.c_str(), "bay"));
  EXPECT_TRUE(log.has("Rain: Can't open file [" + target + "]"));
  // A target that can't be opened ends the compile before a save is tried.
  EXPECT_FALSE(log.has("Stream save not possible in release exe"));
}

TEST_F(RainCompileTest, TheOpenDestinationGetsNothing) {
  MemoryStream destination;
  LogCapture log;
  EXPECT_FALSE(manager.compileSource("bay.xls", destination, "bay"));
  EXPECT_EQ(0, destination.size());
  EXPECT_TRUE(log.has("Stream save not possible in release exe"));
  // With a stream there is no path to report, so the message carries the name given as the last
  // argument.
  EXPECT_TRUE(log.has("Fail to save imported rain data to file [bay]"));
}

}  // namespace
