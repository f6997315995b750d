// The virtual pointer (limits, placement, following the system cursor,
// reset) and the camera-motion accumulator.
#include "input/input_virtual_pointer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/game_time.h"
#include "input/input_setup.h"
#include "platform/system_parameters.h"
#include "platform/window.h"
#include "tests/input/test_input_window.h"
#include "tests/support/test_support.h"

namespace {

// Limit items that record what they were asked and move the pointer by a
// fixed rule, so the order of the two placements shows.
class RecordingLimitItems : public PointerLimitItems {
 public:
  bool placeByLimitItem(InputVirtualPointer& p, float x, float y) override {
    calls.push_back("limit " + std::to_string(int(x)) + " " + std::to_string(int(y)));
    p.x = x + 1.0f;
    p.y = y + 1.0f;
    return true;
  }
  bool placeByRotationLimitItem(InputVirtualPointer& p, float x, float y) override {
    calls.push_back("rotation " + std::to_string(int(x)) + " " + std::to_string(int(y)));
    p.x *= 2.0f;
    return true;
  }
  void unmarkRotationLimitItem(const std::string& name) override {
    calls.push_back("unmark " + name);
  }
  std::vector<std::string> calls;
};

class PointerTest : public ::testing::Test {
 protected:
  PointerTest() : m_previousTime(g_gameTime) { g_gameTime = &time; }
  ~PointerTest() override {
    g_gameTime = m_previousTime;
    platform::SetCursorPos(0, 0);
  }

  LogCapture log;
  GameTime time;
  InputSetup setup;
  InputVirtualPointer pointer{&setup};
  CameraMotionAccumulator camera{&setup};

 private:
  GameTime* m_previousTime;
};

TEST_F(PointerTest, StartsAt100WithTheWholeVirtualScreen) {
  EXPECT_EQ(0, pointer.enabled);
  EXPECT_EQ(100.0f, pointer.x);
  EXPECT_EQ(100.0f, pointer.y);
  EXPECT_EQ(0.0f, pointer.minX);
  EXPECT_EQ(1024.0f, pointer.maxX);
  EXPECT_EQ(768.0f, pointer.maxY);
  EXPECT_TRUE(pointer.limitItem.empty());
}

TEST_F(PointerTest, TheDoubleClickIntervalIsTheSystemsInSeconds) {
  platform::test::resetSystemParameters();
  EXPECT_FLOAT_EQ(0.5f, pointer.doubleClickInterval());
  platform::test::setDoubleClickTime(300);
  EXPECT_FLOAT_EQ(0.3f, pointer.doubleClickInterval());
  platform::test::resetSystemParameters();
  EXPECT_FLOAT_EQ(0.5f, pointer.doubleClickInterval());
}

TEST_F(PointerTest, SetLimits) {
  struct Case {
    float limits[4];
    float x, y;          // the position after
    float stored[4];     // the limits after
  };
  const Case cases[] = {
      {{-1, -1, -1, -1}, 100, 100, {100, 100, 100, 100}},  // pinned where it is
      {{500, 0, 400, 768}, 400, 100, {500, 0, 400, 768}},  // a maximum below the minimum wins
      {{0, 0, 50, 60}, 50, 60, {0, 0, 50, 60}},
      {{150, 120, 1024, 768}, 150, 120, {150, 120, 1024, 768}},
      {{-1, 0, 1024, -1}, 100, 100, {100, 0, 1024, 100}},
  };
  for (const Case& c : cases) {
    pointer.x = 100;
    pointer.y = 100;
    pointer.setLimits(c.limits[0], c.limits[1], c.limits[2], c.limits[3]);
    EXPECT_EQ(c.x, pointer.x) << c.limits[0];
    EXPECT_EQ(c.y, pointer.y) << c.limits[0];
    EXPECT_EQ(c.stored[0], pointer.minX);
    EXPECT_EQ(c.stored[1], pointer.minY);
    EXPECT_EQ(c.stored[2], pointer.maxX);
    EXPECT_EQ(c.stored[3], pointer.maxY);
  }
  // With a limit item the values are its extent: stored, nothing else.
  pointer.limitItem = "frame";
  pointer.setLimits(-5, -5, 5, 5);
  EXPECT_EQ(-5.0f, pointer.minX);
  EXPECT_EQ(100.0f, pointer.x);
}

TEST_F(PointerTest, SetHandsRequestsToTheItems) {
  pointer.set(2000, -3);
  EXPECT_EQ(1024.0f, pointer.x);
  EXPECT_EQ(0.0f, pointer.y);
  RecordingLimitItems items;
  pointer.limitItem = "box";
  pointer.set(10, 20);  // no interface connected: the pointer stays
  EXPECT_EQ(1024.0f, pointer.x);
  pointer.setServices(nullptr, &items);
  pointer.set(10, 20);
  EXPECT_EQ(11.0f, pointer.x);
  pointer.rotationLimitItem = "dial";
  pointer.set(30, 40);
  EXPECT_EQ(62.0f, pointer.x);
  EXPECT_EQ((std::vector<std::string>{"limit 10 20", "limit 30 40", "rotation 30 40"}), items.calls);
  pointer.limitItem.clear();
  items.calls.clear();
  pointer.set(5, 6);
  EXPECT_EQ((std::vector<std::string>{"rotation 5 6"}), items.calls);
}

TEST_F(PointerTest, MotionOnlyWhileEnabled) {
  pointer.addMotion(10, 20);
  EXPECT_EQ(0.0f, pointer.dx);
  pointer.enabled = 1;
  setup.cursorSensitivityY = 0.5f;
  pointer.addMotion(10, 20);
  EXPECT_FLOAT_EQ(8.0f, pointer.dx);
  EXPECT_FLOAT_EQ(10.0f, pointer.dy);
  // Without a window the pending motion moves the pointer.
  pointer.followSystemCursor();
  EXPECT_FLOAT_EQ(108.0f, pointer.x);
  EXPECT_FLOAT_EQ(110.0f, pointer.y);
  EXPECT_EQ(0.0f, pointer.dx);
}

TEST_F(PointerTest, FollowsTheSystemCursorInsideTheWindow) {
  TestInputWindow window;
  pointer.setServices(&window, nullptr);
  pointer.enabled = 1;
  pointer.addMotion(50, 50);  // the cursor decides while a window exists
  platform::SetCursorPos(100 + 320, 50 + 120);
  time.real3.total = 2.0;
  pointer.followSystemCursor();
  EXPECT_FLOAT_EQ(512.0f, pointer.x);
  EXPECT_FLOAT_EQ(192.0f, pointer.y);
  EXPECT_FLOAT_EQ(512.0f, pointer.cursorX);
  EXPECT_EQ(1, window.presentFlag);
  EXPECT_FALSE(window.cursorShown);
  EXPECT_EQ(1, window.cursorRequests);
  // From (140, 140), where the pending motion put it, to (512, 192) in 2 s.
  const float firstSpeed = std::sqrt(372.0f * 372.0f + 52.0f * 52.0f) / 2.0f;
  EXPECT_NEAR(firstSpeed, pointer.averageSpeed, 0.01f);
  EXPECT_EQ(2.0, pointer.lastSampleTime);
  // The same moment again: no new sample.
  pointer.followSystemCursor();
  EXPECT_NEAR(firstSpeed, pointer.averageSpeed, 0.01f);
  // A slower sample halves the way to it.
  platform::SetCursorPos(100 + 320 + 64, 50 + 120);
  time.real3.total = 3.0;
  pointer.followSystemCursor();
  EXPECT_NEAR((102.4f + firstSpeed) * 0.5f, pointer.averageSpeed, 0.01f);
  // The limits still hold.
  pointer.setLimits(0, 0, 300, 300);
  pointer.followSystemCursor();
  EXPECT_FLOAT_EQ(300.0f, pointer.x);
}

TEST_F(PointerTest, OutsideTheWindowThePointerLeavesTheScreen) {
  TestInputWindow window;
  pointer.setServices(&window, nullptr);
  platform::SetCursorPos(20, 300);
  pointer.followSystemCursor();
  EXPECT_EQ(-10000.0f, pointer.x);
  EXPECT_EQ(-10000.0f, pointer.y);
  EXPECT_TRUE(window.cursorShown);
  // Back inside, a closing window still shows the cursor; in full screen not.
  platform::SetCursorPos(200, 200);
  window.closing = true;
  pointer.followSystemCursor();
  EXPECT_TRUE(window.cursorShown);
  window.fullscreen = true;
  pointer.followSystemCursor();
  EXPECT_FALSE(window.cursorShown);
  window.managesCursor = false;
  const int requests = window.cursorRequests;
  pointer.followSystemCursor();
  EXPECT_EQ(requests, window.cursorRequests);
  // Without a window handle only the pending motion counts.
  window.present = false;
  pointer.x = 10;
  pointer.y = 10;
  pointer.enabled = 1;
  pointer.addMotion(10, 0);
  pointer.followSystemCursor();
  EXPECT_EQ(0, window.presentFlag);
  EXPECT_FLOAT_EQ(18.0f, pointer.x);
}

TEST_F(PointerTest, ResetGivesTheWholeScreenBack) {
  TestInputWindow window;
  window.width = 800;
  window.height = 600;
  RecordingLimitItems items;
  pointer.setServices(&window, &items);
  pointer.limitItem = "box";
  pointer.rotationLimitItem = "dial";
  pointer.dx = 4;
  pointer.x = 900;
  pointer.reset();
  EXPECT_EQ((std::vector<std::string>{"unmark dial"}), items.calls);
  EXPECT_TRUE(pointer.limitItem.empty());
  EXPECT_TRUE(pointer.rotationLimitItem.empty());
  EXPECT_EQ(800.0f, pointer.maxX);
  EXPECT_EQ(600.0f, pointer.maxY);
  EXPECT_EQ(900.0f, pointer.x);  // the names still held while the limits were set
  EXPECT_EQ(0.0f, pointer.dx);
  pointer.reset();
  EXPECT_EQ(800.0f, pointer.x);
  EXPECT_EQ(1u, items.calls.size());
}

TEST_F(PointerTest, TheAccumulatorScalesInvertsAndKeeps) {
  camera.add(10, 10);
  camera.addWheel(120);
  EXPECT_EQ(0.0f, camera.dx);  // disabled
  camera.enabled = 1;
  camera.add(10, 10);
  camera.addWheel(120);
  EXPECT_FLOAT_EQ(2.5f, camera.dx);
  EXPECT_FLOAT_EQ(2.5f, camera.dy);
  EXPECT_FLOAT_EQ(30.0f, camera.dz);
  setup.invertCamera = 1;
  camera.add(0, 10);
  EXPECT_FLOAT_EQ(0.0f, camera.dy);
  camera.enabled = 0;
  camera.add(100, 100);
  EXPECT_FLOAT_EQ(2.5f, camera.dx);  // a disabled accumulator keeps its values
  camera.enabled = 1;
  camera.clear();
  EXPECT_EQ(1, camera.enabled);
  EXPECT_EQ(0.0f, camera.dx);
  EXPECT_EQ(0.0f, camera.dz);
}

}  // namespace
