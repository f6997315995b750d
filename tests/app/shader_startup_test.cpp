// The shader package in the program's start-up: a shader device cannot
// start without it, a fixed-function device never looks for it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/application.h"
#include "platform/d3d9/d3d9_test.h"
#include "tests/files/package_fixture.h"
#include "tests/support/test_support.h"

namespace {

// Runs the whole application against a scripted Direct3D 9 adapter and judges start-up by its exit
// code and log. Each test first arranges the package and the adapter's shader versions, then calls
// run(), since both are consulted during start-up. The fixture resets the scripted device on both
// sides of a test, so changed adapter versions do not reach the next one.
class ShaderStartupTest : public ::testing::Test {
 protected:
  void SetUp() override { platform::test::resetD3D9(); }
  void TearDown() override { platform::test::resetD3D9(); }

  // A game package beside the program without the shader package.
  void removeShaderPackage() {
    // The game package written here holds only a readme, so a search for the shader package finds
    // nothing in it.
    surroundings.program.writeFile("bin/game.dat", makePackage({{".txt", {{"readme", "x"}}}}));
  }

  // True when `expected` appear in this order among the log's texts;
  // an expected text ending in "*" matches by its beginning.
  ::testing::AssertionResult inOrder(const std::vector<std::string>& expected) const {
    size_t at = 0;
    // One pass with a single cursor: unrelated lines may stand between the expected ones, and each
    // logged line can satisfy at most one of them.
    for (const std::string& text : log.texts()) {
      if (at == expected.size()) break;
      const std::string& e = expected[at];
      bool prefix = !e.empty() && e.back() == '*';
      // For a pattern ending in "*" both sides are compared without that last character, so "ab*"
      // accepts "abc" but not "a".
      if (prefix ? text.compare(0, e.size() - 1, e, 0, e.size() - 1) == 0 : text == e) ++at;
    }
    if (at == expected.size()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "missing or out of order: " << expected[at];
  }

  RunSurroundings surroundings{10.0};
  LogCapture log;
};

}  // namespace

TEST_F(ShaderStartupTest, AShaderDeviceStartsWithThePackage) {
  Application app;
  EXPECT_EQ(0, app.run(nullptr, nullptr, "", 1));
  EXPECT_FALSE(log.contains("Fail to load shaders data package"));
  EXPECT_TRUE(log.has("Engine initialization done"));
}

TEST_F(ShaderStartupTest, WithoutThePackageAShaderDeviceEndsTheStartUpWithCode1) {
  removeShaderPackage();
  Application app;
  EXPECT_EQ(1, app.run(nullptr, nullptr, "", 1));
  EXPECT_TRUE(inOrder({"Fail to load shaders data package at [*",
                       "render engine initialization failed", "Can't initialize system resources"}));
  const std::string tail = "shaders_0050.sbin]";
  bool pathEndsRight = false;
  for (const std::string& text : log.texts()) {
    if (text.find("Fail to load shaders data package at [") == 0) {
      // The size test comes first because the subtraction after it is unsigned and would wrap for
      // a text shorter than the tail.
      pathEndsRight = text.size() > tail.size() &&
                      text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
    }
  }
  EXPECT_TRUE(pathEndsRight);
  EXPECT_FALSE(log.has("Engine initialization done"));
}

TEST_F(ShaderStartupTest, AFixedFunctionDeviceNeverLooksForThePackage) {
  removeShaderPackage();
  // Shader versions 1.1 make start-up choose the fixed pipeline, so the run succeeds although the
  // package is gone.
  platform::test::d3d9Script().adapters[0].vertexShaderVersion = platform::D3DVS_VERSION(1, 1);
  platform::test::d3d9Script().adapters[0].pixelShaderVersion = platform::D3DPS_VERSION(1, 1);
  Application app;
  EXPECT_EQ(0, app.run(nullptr, nullptr, "", 1));
  EXPECT_TRUE(log.has("Try connect to fixed pipeline"));
  EXPECT_FALSE(log.contains("shaders"));
  EXPECT_TRUE(log.has("Engine initialization done"));
}
