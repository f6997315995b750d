// The variable trees in the program's start-up: loaded from the built-in
// blocks by the system initialisation, and a corrupted block ends the start.
#include <gtest/gtest.h>

#include <cstdlib>

#include "app/application.h"
#include "platform/clock.h"
#include "script/script_defaults.h"
#include "script/script_variables.h"
#include "tests/support/test_support.h"

namespace {

class ScriptVariablesStartup : public ::testing::Test {
 protected:
  void TearDown() override {
    script_test::overrideDefaultsBlock(VAR_GLOBALS, nullptr);
    script_test::overrideDefaultsBlock(VAR_LOCALES, nullptr);
  }
  RunSurroundings surroundings{10.0};
  const TempDir& home = surroundings.home;
};

}  // namespace

TEST_F(ScriptVariablesStartup, TheSystemStartLoadsBothTrees) {
  Application app;
  ASSERT_TRUE(app.initSystem());
  ASSERT_EQ(app.scriptVariables, g_scriptVariables);
  EXPECT_NE(nullptr, g_scriptVariables->find(VAR_LOCALES, -1, "system.ApplicationName"));
  EXPECT_NE(nullptr, g_scriptVariables->find(VAR_GLOBALS, -1, "style.text"));
  app.release();
  EXPECT_EQ(nullptr, g_scriptVariables->root(VAR_GLOBALS));
}

TEST_F(ScriptVariablesStartup, ACorruptedBlockEndsTheStart) {
  for (int domain : {VAR_GLOBALS, VAR_LOCALES}) {
    std::string corrupt("\x01\x10\x00\x00\x00\xff\x00\x00\x00garbage garbage!", 25);
    script_test::overrideDefaultsBlock(domain, &corrupt);
    LogCapture log;
    {
      Application app;
      EXPECT_EQ(1, app.run(nullptr, nullptr, "", 1)) << domain;
    }
    EXPECT_TRUE(log.has("Can't initialize game variables")) << domain;
    EXPECT_TRUE(log.has("Can't initialize system resources")) << domain;
    script_test::overrideDefaultsBlock(domain, nullptr);
  }
}
