// The sample's interface stage on the headless device and the fake clock:
// the button and the pane of glass each take their click whichever of the
// two is clicked first.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/application.h"
#include "app/main_window.h"
#include "platform/window.h"
#include "tests/app/sample_runtime_copy.h"
#include "tests/support/test_support.h"

namespace {

// Runs the sample once per click order and posts mouse messages to its main window from a
// per-frame callback. The callback waits for the log line saying that the interface takes the
// mouse, then gives each point three frames: move, press, release. The captured log both starts
// the clicks and, after the run, shows which items answered.
struct ClickPoint {
  const char* name;
  float x, y;  // in the 1024 x 768 interface
  const char* logged;
};

const ClickPoint kButton{"button", 512.0f, 384.0f, "log():sample button pressed: Image"};
const ClickPoint kGlass{"glass", 240.0f, 398.0f, "log():sample glass pressed: Image"};

struct ClickOrder {
  ClickPoint first, second;
};

class SampleClicks : public ::testing::TestWithParam<ClickOrder> {};

TEST_P(SampleClicks, BothItemsTakeTheirClick) {
  const ClickOrder& order = GetParam();
  RunSurroundings surroundings;
  ASSERT_TRUE(copySampleRuntime(surroundings.program))
      << "the sample run-time root is made by the target sample_runtime";
  LogCapture log;
  Application app;
  int clickFrame = -1;
  const SampleRun run = runSampleOnFakeClock(app, [&](int frame) {
    // Set only once, so the six steps count from this frame although the line stays in the log.
    if (clickFrame < 0 && log.contains("log():the interface takes the mouse")) clickFrame = frame;
    if (clickFrame < 0 || frame >= clickFrame + 6) return;
    platform::RECT client{};
    platform::GetClientRect(g_mainWindow->handle(), &client);
    const ClickPoint& point = (frame - clickFrame) < 3 ? order.first : order.second;
    // Scaled to the real client area, x in the low 16 bits and y in the high: on a client 2048
    // wide, x 512 becomes 1024.
    const uint32_t at = uint32_t(point.x * float(client.right - client.left) / 1024.0f) |
                        uint32_t(point.y * float(client.bottom - client.top) / 768.0f) << 16;
    // Four frames after the start, say, the second point is chosen and 4 % 3 = 1 presses the
    // button there.
    const int phase = (frame - clickFrame) % 3;
    const uint32_t message = phase == 0   ? platform::WM_MOUSEMOVE
                             : phase == 1 ? platform::WM_LBUTTONDOWN
                                          : platform::WM_LBUTTONUP;
    platform::PostMessageA(g_mainWindow->handle(), message, 0, at);
  });
  EXPECT_EQ(0, run.result);
  ASSERT_GE(clickFrame, 0) << "the interface never took the mouse";
  const std::string all = ::testing::PrintToString(log.texts());
  // Exactly one line each: none means a lost click, two a click taken twice.
  EXPECT_EQ(1, log.count(order.first.logged)) << all;
  EXPECT_EQ(1, log.count(order.second.logged)) << all;
}

INSTANTIATE_TEST_SUITE_P(EitherOrder, SampleClicks,
                         ::testing::Values(ClickOrder{kButton, kGlass}, ClickOrder{kGlass, kButton}),
                         [](const ::testing::TestParamInfo<ClickOrder>& info) {
                           return std::string(info.param.first.name) + "First";
                         });

}  // namespace
