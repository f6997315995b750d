// The frame passes' log: each pass's time on the fake clock, written as it
// ends, nested ones first; on and off at the configuration pass's word, and
// an observer of another kept in its place.
#include <gtest/gtest.h>

#include "platform/clock.h"
#include "render/frame_pass_log.h"
#include "tests/support/frame_pass_trace.h"
#include "tests/support/test_support.h"

namespace frame_pass_log {

class FramePassLogTest : public ::testing::Test {
 protected:
  void SetUp() override { platform::test::installFakeClock(10.0); }
  void TearDown() override {
    logFramePasses(false);
    platform::test::removeFakeClock();
  }

  // A scene of 3 ms holding a sky of 1.25 ms.
  static void frame() {
    FramePassScope scene(FramePass::kScene);
    platform::test::advanceFakeClock(0.00175);
    {
      FramePassScope sky(FramePass::kSky);
      platform::test::advanceFakeClock(0.00125);
    }
  }
};

TEST_F(FramePassLogTest, EachPassIsLoggedWithItsTimeAsItEnds) {
  LogCapture log;
  logFramePasses(true);
  frame();
  EXPECT_EQ(log.texts(),
            (std::vector<std::string>{"Frame pass [sky]: 1.250 ms", "Frame pass [scene]: 3.000 ms"}));
  log.clear();
  logFramePasses(false);
  frame();
  EXPECT_TRUE(log.texts().empty());
}

TEST_F(FramePassLogTest, AnotherObserverKeepsItsPlace) {
  LogCapture log;
  FramePassTrace trace;
  logFramePasses(true);
  frame();
  logFramePasses(false);
  frame();
  EXPECT_TRUE(log.texts().empty());
  EXPECT_EQ(trace.lines.size(), 8u);
}

// Turned on in the middle of a pass, the log times the passes that begin
// afterwards and says nothing of the one already running.
TEST_F(FramePassLogTest, APassThatBeganBeforeTheLogIsNotLogged) {
  LogCapture log;
  {
    FramePassScope scene(FramePass::kScene);
    logFramePasses(true);
    FramePassScope sky(FramePass::kSky);
    platform::test::advanceFakeClock(0.002);
  }
  EXPECT_EQ(log.texts(), (std::vector<std::string>{"Frame pass [sky]: 2.000 ms"}));
}

}  // namespace frame_pass_log
