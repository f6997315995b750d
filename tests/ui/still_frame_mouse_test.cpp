// The interface's mouse input on the registry: the held-back mouse-over and
// its delay, the scan with its cursor-transparent chain and ties, clicks and
// double clicks, the double-click lock, holds, the mouse-event lock, the
// camera modes, "update_selection", and handlers that delete items while
// the update or the button dispatch runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/camera_modes.h"
#include "core/config_store.h"
#include "core/game_time.h"
#include "input/input_actions.h"
#include "input/input_system.h"
#include "platform/system_parameters.h"
#include "tests/support/test_support.h"
#include "tests/ui/item_event_host.h"
#include "ui/still_frame_data.h"
#include "ui/still_frame_item_events.h"
#include "ui/still_frame_script_data_item.h"
#include "ui/still_frame_settings.h"
#include "ui/still_frame_ui_services.h"

namespace {

using Notes = std::vector<std::string>;
using Item = StillFrameScriptDataItem;

// INPUT_MBTN0 itself is recorded in slot 0 of pressTime and pressPos, and the next id in slot 1,
// so the tests below index those arrays with 0 for left and 1 for right.
constexpr uint32_t kMouseTestLeft = INPUT_MBTN0;
constexpr uint32_t kMouseTestRight = INPUT_MBTN0 + 1;

// The application as far as the mouse asks it: the camera mode.
class MouseTestServices : public StillFrameUiServices {
 public:
  uint32_t findObject(const char*) override { return 0; }
  void resetCursor() override {}
  bool activityFlag() override { return true; }
  int32_t cameraMode() override { return mode; }

  // Starts in a mode that gives the interface the mouse, so items receive events unless a test
  // sets another one.
  int32_t mode = CAMERA_MODE_STILLFRAME;
};

// A registry with items whose handlers note their events, the built-in
// settings, an input whose pointer is the cursor, the camera mode of
// `services` and the mouse clock at `now`.
class StillFrameMouseTest : public ::testing::Test {
 protected:
  // The initialiser list saves the old globals before the body replaces them. The order in the
  // body matters too: g_config has to point at the defaults before readStillFrameSettings() runs,
  // or the settings would come from whatever configuration was installed before.
  StillFrameMouseTest()
      : savedConfig(g_config), savedInput(g_input), savedServices(stillFrameUiServices()) {
    config.loadDefaults();
    g_config = &config;
    readStillFrameSettings();
    g_input = &input;
    stillFrameUiServices() = &services;
    platform::test::resetSystemParameters();
    // The clock captures this fixture, so the destructor has to take it out again before the
    // fixture is gone.
    setStillFrameMouseClock([this] { return now; });
    cursor(0, 0);
    // Drops whatever set-up logged, because the lock test compares the complete list of logged
    // texts.
    log.clear();
  }
  // onNote goes first: the tests' callbacks capture their locals by reference, those locals are
  // gone by now, and deleting a marked item can still fire its onMouseOut. The settings are read
  // again last, once g_config is restored, so that nothing of this fixture's configuration stays
  // behind.
  ~StillFrameMouseTest() override {
    host.onNote = nullptr;
    data.clear();
    setStillFrameMouseClock(nullptr);
    stillFrameUiServices() = savedServices;
    g_input = savedInput;
    g_config = savedConfig;
    readStillFrameSettings();
  }

  // An item at (x, y) of size w x h, over the others by `order`; without
  // `delayed` its onMouseOver is never held back.
  Item* make(const char* name, float x, float y, float w, float h,
             std::initializer_list<int> events, int32_t order = 0, bool delayed = false) {
    Item* item = data.create(name);
    EXPECT_NE(nullptr, item) << name;
    if (!item) return nullptr;
    item->setItemRect(x, y, w, h);
    item->link.order = order;
    if (!delayed) item->flags2 |= Item::kDisableDelayedOver;
    ItemEventHost::handle(*item, events);
    return item;
  }
  // Moves the pointer without telling the registry. Over and out events follow with the next
  // frame, while a press looks at the position as it is at that moment.
  void cursor(float x, float y) {
    input.pointer().x = x;
    input.pointer().y = y;
  }
  // One frame of the registry, `seconds` after the last.
  void frame(double seconds = 0.02) {
    // The clock moves before the update, so the update already sees the new time. The TimeFrame is
    // a default one; delays in these tests are measured on `now`.
    now += seconds;
    data.update(TimeFrame(), true);
  }
  // A press and its release `seconds` later; whether the press was taken.
  bool click(uint32_t id, double seconds = 0.05) {
    // The clock advances between press and release, so two clicks in a row have their presses
    // `seconds` apart, 0.05 by default. The result of the release is dropped.
    const bool taken = data.onMouseButton(id, true);
    now += seconds;
    data.onMouseButton(id, false);
    return taken;
  }
  // Sorted, because removing an item can move others within the stack. Tests compare which items
  // are left, not their places.
  std::vector<std::string> stackNames() const {
    std::vector<std::string> names;
    for (size_t i = 0; i < data.itemCount(); ++i) names.push_back(data.itemAt(i)->name);
    std::sort(names.begin(), names.end());
    return names;
  }

  ConfigStore config;
  ConfigStore* savedConfig;
  InputSystem input;
  InputSystem* savedInput;
  MouseTestServices services;
  StillFrameUiServices* savedServices;
  // Well above zero, so a recorded time cannot be mistaken for the values that mean nothing is
  // recorded: -1 in pressTime and 0 in pendingOverTime.
  double now = 100.0;
  ItemEventHost host;
  // Declared after the host, the input and the configuration, so it is destroyed before them.
  StillFrameData data;
  LogCapture log;
};

// With the built-in settings the delay is 0 up to speed 40, rises in a straight line to 5 seconds
// at 200 and stays there. For 120 that is (120 - 40) / (200 - 40) * 5 = 2.5, for 160 it is 3.75,
// and 900 is capped at 5.
TEST_F(StillFrameMouseTest, TheDelayOfAHeldBackOverFollowsTheCursorSpeed) {
  const struct {
    float speed;
    double delay;
  } cases[] = {{0, 0}, {40, 0}, {120, 2.5}, {160, 3.75}, {200, 5}, {900, 5}};
  for (const auto& c : cases) {
    input.pointer().averageSpeed = c.speed;
    frame();
    EXPECT_DOUBLE_EQ(c.delay, data.delayedOverDelay()) << c.speed;
  }
}

TEST_F(StillFrameMouseTest, AHeldBackOverFiresOnTheFirstFrameAfterItsDelay) {
  ASSERT_TRUE(host.opened);
  // Speed 120 gives a delay of 2.5 seconds: the frame at 2.4 is still quiet and the one at 2.6
  // fires. At 40 and 0 the delay is nothing, yet the over still waits for the frame after the one
  // that found the item.
  const struct {
    float speed;
    double quietAfter;  // a frame this long after the first fires nothing
    double firesAfter;  // the next frame this long after that fires the over
  } cases[] = {{120, 2.4, 0.2}, {40, 0.0, 0.02}, {0, 0.0, 0.02}};
  for (const auto& c : cases) {
    Item* item = make("item", 10, 10, 50, 50, {ON_MOUSE_OVER, ON_MOUSE_OUT}, 0, true);
    input.pointer().averageSpeed = c.speed;
    cursor(20, 20);
    frame();
    EXPECT_TRUE(host.take().empty()) << c.speed;
    // The item counts as the one under the cursor as soon as it is found, before its event has
    // been given.
    EXPECT_EQ(item, data.overItem());
    if (c.quietAfter > 0) {
      frame(c.quietAfter);
      EXPECT_TRUE(host.take().empty()) << c.speed;
    }
    frame(c.firesAfter);
    EXPECT_EQ((Notes{"item onMouseOver"}), host.take()) << c.speed;
    frame(10.0);
    EXPECT_TRUE(host.take().empty()) << "fires once";
    // Deleting an item that has had its over gives it the matching out, and clears the way for the
    // next round's item of the same name.
    ASSERT_TRUE(data.deleteItem(item));
    EXPECT_EQ((Notes{"item onMouseOut"}), host.take());
  }
}

// The cursor leaves one second into a delay of 2.5. The over is dropped, and since it was never
// given there is no out either. The last frame, well past the delay, shows that nothing is still
// waiting.
TEST_F(StillFrameMouseTest, OnAndOffBeforeTheDelayGivesNeitherEvent) {
  ASSERT_TRUE(host.opened);
  Item* item = make("item", 10, 10, 50, 50, {ON_MOUSE_OVER, ON_MOUSE_OUT}, 0, true);
  input.pointer().averageSpeed = 120.0f;
  cursor(20, 20);
  frame();
  cursor(200, 200);
  frame(1.0);
  frame(5.0);
  EXPECT_TRUE(host.take().empty());
  EXPECT_EQ(nullptr, data.overItem());
  EXPECT_EQ(0.0, item->pendingOverTime);
  EXPECT_FALSE(item->flags2 & Item::kMouseOver);
}

TEST_F(StillFrameMouseTest, QuickPressesGiveDownsAndDoubleDownsByTheHandlersTheItemHas) {
  ASSERT_TRUE(host.opened);
  // The presses of one case are 0.15 seconds apart, 0.05 held and 0.1 between. The second press
  // becomes a double down if the item handles one and a plain down otherwise. A double down uses
  // up the pair, so the third press starts over as a plain down. Having just a double-down handler
  // does not make an item a candidate for the cursor, so its presses are not taken.
  const struct {
    const char* what;
    uint32_t id;
    std::vector<int> events;
    Notes notes;
    bool taken;
  } cases[] = {
      {"left, both handlers", kMouseTestLeft, {ON_MOUSE_DOWN, ON_MOUSE_DBL_DOWN},
       {"item onMouseDown", "item onMouseDblDown", "item onMouseDown"}, true},
      {"left, down only", kMouseTestLeft, {ON_MOUSE_DOWN},
       {"item onMouseDown", "item onMouseDown", "item onMouseDown"}, true},
      {"left, double down only: never under the cursor", kMouseTestLeft, {ON_MOUSE_DBL_DOWN},
       {}, false},
      {"right, both handlers", kMouseTestRight, {ON_MOUSE1_DOWN, ON_MOUSE1_DBL_DOWN},
       {"item onMouse1Down", "item onMouse1DblDown", "item onMouse1Down"}, true},
      {"left with up", kMouseTestLeft, {ON_MOUSE_DOWN, ON_MOUSE_UP},
       {"item onMouseDown", "item onMouseUp", "item onMouseDown", "item onMouseUp",
        "item onMouseDown", "item onMouseUp"},
       true},
  };
  cursor(20, 20);
  for (const auto& c : cases) {
    Item* item = make("item", 10, 10, 50, 50, {});
    // Added one by one, since the helpers take an initializer_list and that cannot be built from a
    // vector.
    for (int event : c.events) ItemEventHost::handle(*item, {event});
    // Lets the new item be found, and puts a second between the cases so that a press does not
    // pair with one of the case before.
    frame(1.0);
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(c.taken, click(c.id)) << c.what << " " << i;
      now += 0.1;
    }
    EXPECT_EQ(c.notes, host.take()) << c.what;
    ASSERT_TRUE(data.deleteItem(item));
  }
}

TEST_F(StillFrameMouseTest, ResetDblClickRecognisesNoDoubleClickForItsTime) {
  ASSERT_TRUE(host.opened);
  make("item", 10, 10, 50, 50, {ON_MOUSE_DOWN, ON_MOUSE_DBL_DOWN});
  cursor(20, 20);
  frame();
  data.resetDblClick(1.5f);
  EXPECT_EQ(kItemEventInfoLine, itemEventChannel(log, "Reset DblClick and lock for 1.50 sec"));
  // Both presses fall within 0.05 seconds of the reset, inside the 1.5 second lock, so the second
  // stays a plain down although it is quick enough for a double.
  click(kMouseTestLeft);
  click(kMouseTestLeft);
  EXPECT_EQ((Notes{"item onMouseDown", "item onMouseDown"}), host.take());
  // The two clicks took 0.1 seconds, so the next press comes 1.6 seconds after the reset, when the
  // lock has run out.
  now += 1.5;
  click(kMouseTestLeft);
  click(kMouseTestLeft);
  EXPECT_EQ((Notes{"item onMouseDown", "item onMouseDblDown"}), host.take());
  // The reset also forgets a first click already made.
  click(kMouseTestLeft);
  // A time of 0 locks nothing. What keeps the next press plain is that the click before it is
  // forgotten; the two are just 0.05 seconds apart.
  data.resetDblClick(0.0f);
  click(kMouseTestLeft);
  EXPECT_EQ((Notes{"item onMouseDown", "item onMouseDown"}), host.take());
}

TEST_F(StillFrameMouseTest, LocksCountUpAndDownAndAnUnbalancedUnlockIsRepaired) {
  ASSERT_TRUE(host.opened);
  make("item", 10, 10, 50, 50, {ON_MOUSE_OVER, ON_MOUSE_DOWN});
  cursor(20, 20);
  data.lockMouseEvents(true);
  data.lockMouseEvents(true);
  // Locks are counted, so after two locks and one unlock the count is 1 and the mouse is still
  // locked.
  data.lockMouseEvents(false);
  EXPECT_TRUE(data.mouseEventsLocked());
  EXPECT_EQ((Notes{"Lock SF Mouse events (1)", "Lock SF Mouse events (2)",
                   "Unlock SF Mouse events (1)"}),
            log.texts());
  frame();
  EXPECT_FALSE(data.onMouseButton(kMouseTestLeft, true));
  // A lock stops a press before it is recorded, unlike a camera mode without the mouse, which
  // records the press and merely gives no events.
  EXPECT_EQ(-1.0, data.pressTime[0]) << "not even recorded";
  EXPECT_TRUE(host.take().empty());
  EXPECT_EQ(nullptr, data.overItem());

  data.lockMouseEvents(false);
  EXPECT_FALSE(data.mouseEventsLocked());
  frame();
  EXPECT_TRUE(click(kMouseTestLeft));
  EXPECT_EQ((Notes{"item onMouseOver", "item onMouseDown"}), host.take());

  log.clear();
  // One unlock too many would take the count to -1. It is reported as a script error and the count
  // is put back to 0, so the next lock works as usual; the ordinary unlock line is still logged.
  data.lockMouseEvents(false);
  EXPECT_EQ(0, data.mouseLock);
  EXPECT_EQ(kItemEventScriptError,
            itemEventChannel(log, "SF MOUSE EVENTS lock/unlock pair broken!!"));
  EXPECT_EQ(kItemEventInfoLine, itemEventChannel(log, "Unlock SF Mouse events (0)"));
}

TEST_F(StillFrameMouseTest, AHoldNeedsTimeAndDistanceBoth) {
  // The cases close in on both limits: 0.3 seconds with 20 moved is a hold, 0.2 seconds with 20 is
  // not, and neither is 0.3 seconds with 16. A full second without movement does not make up for
  // the missing distance.
  const struct {
    uint32_t id;
    int32_t button;
    double seconds;
    float moved;
    bool held;
  } cases[] = {
      {kMouseTestLeft, 0, 1.0, 0, false},  {kMouseTestLeft, 0, 0.3, 20, true},
      {kMouseTestLeft, 0, 0.2, 20, false}, {kMouseTestLeft, 0, 0.3, 16, false},
      {kMouseTestRight, 1, 0.3, 20, true}, {kMouseTestRight, 1, 1.0, 10, false},
  };
  for (const auto& c : cases) {
    cursor(300.7f, 200.2f);
    data.onMouseButton(c.id, true);
    // The press position drops its fraction: 300.7 is kept as 300, where rounding would give 301.
    EXPECT_EQ(300.0f, data.pressPos[c.button][0]);
    EXPECT_EQ(200.0f, data.pressPos[c.button][1]);
    now += c.seconds;
    cursor(300.7f + c.moved, 200.2f);
    EXPECT_EQ(c.held, data.isMouseHeld(c.button)) << c.seconds << " " << c.moved;
    // 1 - button is the other of the two buttons, which must not be affected by this press.
    EXPECT_FALSE(data.isMouseHeld(1 - c.button));
    data.onMouseButton(c.id, false);
    EXPECT_EQ(-1.0, data.pressTime[c.button]);
    EXPECT_FALSE(data.isMouseHeld(c.button));
  }
  // Other ids record nothing.
  data.recordButtonPress(INPUT_MBTN0 + 2, true);
  EXPECT_EQ(-1.0, data.pressTime[0]);
  EXPECT_EQ(-1.0, data.pressTime[1]);
}

TEST_F(StillFrameMouseTest, CameraModesWithoutTheMouseGiveNoEventsButRecordPresses) {
  ASSERT_TRUE(host.opened);
  Item* item = make("item", 10, 10, 50, 50, {ON_MOUSE_OVER, ON_MOUSE_DOWN});
  cursor(20, 20);
  // Indexed by camera mode: 3, 6, 7, 9, 10 and 11 give the interface the mouse.
  const bool answers[12] = {false, false, false, true,  false, false,
                            true,  true,  false, true, true,  true};
  for (int32_t mode = 0; mode < 12; ++mode) {
    services.mode = mode;
    // Both the selection and the item's over flag are reset by hand, so that onMouseOver is due
    // again in each mode and the expected notes do not depend on the mode before.
    data.clearSelection();
    item->flags2 &= ~Item::kMouseOver;
    frame();
    EXPECT_EQ(answers[mode], data.onMouseButton(kMouseTestLeft, true)) << mode;
    EXPECT_EQ(now, data.pressTime[0]) << mode;
    const Notes expected =
        answers[mode] ? Notes{"item onMouseOver", "item onMouseDown"} : Notes{};
    EXPECT_EQ(expected, host.take()) << mode;
    data.onMouseButton(kMouseTestLeft, false);
  }
  // Without the application the interface has the mouse.
  stillFrameUiServices() = nullptr;
  data.clearSelection();
  EXPECT_TRUE(click(kMouseTestLeft));
  stillFrameUiServices() = &services;
}

// The scan goes down from the highest order, past the cursor-transparent glass, and ends at the
// first item that is not transparent. That one becomes overItem(), while the transparent ones it
// passed are kept in markedOver(). Overs and outs are both given from the top down.
TEST_F(StillFrameMouseTest, CursorTransparentItemsAboveTheTopItemShareItsOverAndOut) {
  ASSERT_TRUE(host.opened);
  Item* bottom = make("bottom", 0, 0, 100, 100, {ON_MOUSE_OVER, ON_MOUSE_OUT}, 1);
  Item* glass = make("glass", 0, 0, 100, 100, {ON_MOUSE_OVER, ON_MOUSE_OUT}, 5);
  glass->flags |= Item::kCursorTransparent;
  cursor(50, 50);
  frame();
  EXPECT_EQ((Notes{"glass onMouseOver", "bottom onMouseOver"}), host.take());
  EXPECT_EQ(bottom, data.overItem());
  EXPECT_EQ((std::vector<Item*>{glass}), data.markedOver());
  frame();
  EXPECT_TRUE(host.take().empty());
  cursor(500, 50);
  frame();
  EXPECT_EQ((Notes{"glass onMouseOut", "bottom onMouseOut"}), host.take());
  EXPECT_TRUE(data.markedOver().empty());
  EXPECT_EQ(nullptr, data.overItem());
}

TEST_F(StillFrameMouseTest, TheHighestMouseOrderWinsAndTiesGoToTheLaterEntry) {
  ASSERT_TRUE(host.opened);
  Item* first = make("first", 0, 0, 100, 100, {ON_MOUSE_DOWN}, 2);
  Item* second = make("second", 0, 0, 100, 100, {ON_MOUSE_DOWN}, 2);
  // Not a candidate: an onAction handler does not count.
  Item* above = make("above", 0, 0, 100, 100, {ON_ACTION}, 9);
  cursor(50, 50);
  frame();
  EXPECT_EQ(second, data.overItem());
  // Both items have link.order 2, so mouseOrder decides here and outweighs the tie rule that
  // favoured the second.
  first->mouseOrder = 1;
  frame();
  EXPECT_EQ(first, data.overItem());
  // Mouse orders below 0 are never picked.
  first->link.order = second->link.order = -5;
  // Back to 0, so that the negative link.order alone keeps the item from being picked.
  first->mouseOrder = 0;
  frame();
  EXPECT_EQ(nullptr, data.overItem());
  EXPECT_NE(nullptr, above);
}

TEST_F(StillFrameMouseTest, UpdateSelectionGivesOutAndOverAnewForTheItemUnderTheCursor) {
  ASSERT_TRUE(host.opened);
  Item* item = make("item", 0, 0, 100, 100, {ON_MOUSE_OVER, ON_MOUSE_OUT});
  Item* other = make("other", 200, 0, 100, 100, {ON_MOUSE_OVER, ON_MOUSE_OUT});
  cursor(50, 50);
  frame();
  EXPECT_EQ((Notes{"item onMouseOver"}), host.take());
  // An item that is not the one under the cursor changes nothing. Null, or the item under the
  // cursor itself, gives out and over within the call, without waiting for a frame.
  data.updateSelection(other);
  EXPECT_TRUE(host.take().empty());
  data.updateSelection(nullptr);
  EXPECT_EQ((Notes{"item onMouseOut", "item onMouseOver"}), host.take());
  data.updateSelection(item);
  EXPECT_EQ((Notes{"item onMouseOut", "item onMouseOver"}), host.take());
  EXPECT_EQ(item, data.overItem());
}

TEST_F(StillFrameMouseTest, AHeldBackOverOfATextItemReachesItsParent) {
  ASSERT_TRUE(host.opened);
  Item* panel = make("panel", 0, 0, 100, 100, {ON_MOUSE_OVER}, 1, true);
  Item* label = make("label", 10, 10, 50, 20, {ON_MOUSE_OVER}, 2, true);
  ASSERT_TRUE(label->link.attach(panel));
  // Symbols make the label a text item. Its held-back over is then set pending on the parent,
  // while the label remains overItem() and gets neither the event nor the over flag.
  label->text.symbols.assign(5, ParticleQuad{});
  cursor(20, 20);
  frame();
  EXPECT_EQ(label, data.overItem());
  EXPECT_GT(panel->pendingOverTime, 0.0);
  EXPECT_TRUE(host.take().empty());
  frame();
  EXPECT_EQ((Notes{"panel onMouseOver"}), host.take());
  EXPECT_TRUE(panel->flags2 & Item::kMouseOver);
  EXPECT_FALSE(label->flags2 & Item::kMouseOver);
}

TEST_F(StillFrameMouseTest, AnOutHandlerDeletingAnotherMarkedItem) {
  ASSERT_TRUE(host.opened);
  Item* a = make("a", 0, 0, 100, 100, {ON_MOUSE_OUT}, 3);
  Item* b = make("b", 0, 0, 100, 100, {ON_MOUSE_OUT}, 2);
  make("c", 0, 0, 100, 100, {ON_MOUSE_OUT}, 1);
  a->flags |= Item::kCursorTransparent;
  b->flags |= Item::kCursorTransparent;
  cursor(50, 50);
  frame();
  ASSERT_EQ((std::vector<Item*>{a, b}), data.markedOver());
  // Runs while the update is still giving outs to the marked items, so the list being walked loses
  // an entry in the middle of the walk.
  host.onNote = [&](Item& item, const std::string&) {
    if (item.name == "a") {
      EXPECT_TRUE(data.deleteItem(data.findByName("b")));
    }
  };
  cursor(500, 50);
  frame();
  // The deletion gives b its out; the walk then skips it.
  EXPECT_EQ((Notes{"a onMouseOut", "b onMouseOut", "c onMouseOut"}), host.take());
  EXPECT_EQ((std::vector<std::string>{"a", "c"}), stackNames());
  EXPECT_TRUE(data.markedOver().empty());
  // No events are expected from these frames. They make the registry scan and mark again, which
  // would touch the deleted item if a pointer to it had been left behind.
  cursor(50, 50);
  frame();
  frame();
}

TEST_F(StillFrameMouseTest, AnOverHandlerDeletingTheItemFoundBelow) {
  ASSERT_TRUE(host.opened);
  Item* glass = make("glass", 0, 0, 100, 100, {ON_MOUSE_OVER}, 3);
  make("below", 0, 0, 100, 100, {ON_MOUSE_OVER}, 1);
  glass->flags |= Item::kCursorTransparent;
  // The scan has already found the lower item when the glass gets its over. Deleting it at that
  // point must cancel its own over and leave no item under the cursor.
  host.onNote = [&](Item& item, const std::string&) {
    if (item.name == "glass") {
      EXPECT_TRUE(data.deleteItem(data.findByName("below")));
    }
  };
  cursor(50, 50);
  frame();
  EXPECT_EQ((Notes{"glass onMouseOver"}), host.take());
  EXPECT_EQ(nullptr, data.overItem());
  frame();
  EXPECT_EQ((std::vector<std::string>{"glass"}), stackNames());
}

TEST_F(StillFrameMouseTest, ButtonsReachTheItemUnderTheCursorThenTheCursorFollowers) {
  ASSERT_TRUE(host.opened);
  make("button", 0, 0, 100, 100, {ON_MOUSE_DOWN}, 1);
  Item* follower = make("follower", 0, 0, 10, 10, {ON_MOUSE_DOWN, ON_MOUSE_UP});
  // Being attached to the cursor is what brings the follower the buttons, after the item under the
  // cursor has had its turn. The bystander is neither attached nor under the cursor and hears
  // nothing.
  follower->link.attachToCursor();
  make("bystander", 300, 0, 10, 10, {ON_MOUSE_DOWN});
  cursor(50, 50);
  frame();
  EXPECT_TRUE(click(kMouseTestLeft));
  EXPECT_EQ((Notes{"button onMouseDown", "follower onMouseDown", "follower onMouseUp"}),
            host.take());
  // Other ids are not dispatched.
  EXPECT_FALSE(data.onMouseButton(INPUT_MBTN0 + 2, true));
  EXPECT_TRUE(host.take().empty());
  // The button's handler deletes the follower before its turn.
  host.onNote = [&](Item& item, const std::string&) {
    if (item.name == "button") {
      EXPECT_TRUE(data.deleteItem(data.findByName("follower")));
    }
  };
  now += 1.0;
  // The press still counts as taken, since the button handled it before the follower disappeared.
  EXPECT_TRUE(data.onMouseButton(kMouseTestLeft, true));
  EXPECT_EQ((Notes{"button onMouseDown"}), host.take());
  EXPECT_EQ((std::vector<std::string>{"button", "bystander"}), stackNames());
  host.onNote = nullptr;
  // Away from the button only a follower could take the click.
  cursor(500, 500);
  // No frame has run since the cursor moved, so the press has to go by the present position and
  // not by the button found in the last frame.
  EXPECT_FALSE(click(kMouseTestLeft));
}

TEST_F(StillFrameMouseTest, DeletingAMarkedItemWhoseOutHandlerDeletesAnother) {
  ASSERT_TRUE(host.opened);
  // The other item comes first in the stack: its removal moves the marked
  // one.
  make("other", 300, 0, 10, 10, {});
  // Stays in the stack as a witness: if the outer deletion went by a place looked up before the
  // out handler ran, the wrong item could be removed.
  make("middle", 400, 0, 10, 10, {});
  Item* marked = make("marked", 0, 0, 100, 100, {ON_MOUSE_OVER, ON_MOUSE_OUT});
  cursor(50, 50);
  frame();
  EXPECT_EQ((Notes{"marked onMouseOver"}), host.take());
  // This deletion is nested in the outer deleteItem(marked), which has to carry on correctly with
  // a stack that changed under it.
  host.onNote = [&](Item&, const std::string& event) {
    if (event == "onMouseOut") {
      EXPECT_TRUE(data.deleteItem(data.findByName("other")));
    }
  };
  EXPECT_TRUE(data.deleteItem(marked));
  EXPECT_EQ((Notes{"marked onMouseOut"}), host.take());
  EXPECT_EQ((std::vector<std::string>{"middle"}), stackNames());
  EXPECT_EQ(nullptr, data.overItem());
  frame();
  frame();
}

}  // namespace
