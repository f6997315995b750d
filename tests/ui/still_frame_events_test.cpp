// The items' events: the dispatch rules (disabled items, text items passing
// events to their parent, the held-back mouse-over, the in-handler mark),
// the call of the handler script function with its messages, the handler
// slots, and the hit tests by which the mouse picks an item.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/config_store.h"
#include "input/input_system.h"
#include "tests/support/test_support.h"
#include "tests/ui/item_event_host.h"
#include "tests/ui/test_item_module.h"
#include "ui/still_frame_data.h"
#include "ui/still_frame_item_events.h"
#include "ui/still_frame_item_module.h"
#include "ui/still_frame_script_data_item.h"
#include "ui/still_frame_settings.h"

namespace {

using Notes = std::vector<std::string>;
using Item = StillFrameScriptDataItem;

// Items of a registry with handlers in a real script state, the built-in
// settings, an input whose pointer speed sets the held-back over delay, and
// the mouse clock at `now`.
class StillFrameEventsTest : public ::testing::Test {
 protected:
  // The settings are read after g_config points to the test's configuration. The log is emptied
  // last, because some tests expect no message at all and the setup may leave some.
  StillFrameEventsTest() : savedConfig(g_config), savedInput(g_input) {
    config.loadDefaults();
    g_config = &config;
    readStillFrameSettings();
    g_input = &input;
    // The function reads `now` at every call, so a test moves the mouse clock by assigning to it.
    setStillFrameMouseClock([this] { return now; });
    log.clear();
  }
  ~StillFrameEventsTest() override {
    // The items go first, while clock, input and settings are still in place. The clock function
    // must be removed because it holds `this`. The final reading brings back the settings of the
    // restored configuration.
    data.clear();
    setStillFrameMouseClock(nullptr);
    g_input = savedInput;
    g_config = savedConfig;
    readStillFrameSettings();
  }

  Item* make(const char* name, std::initializer_list<int> events) {
    Item* item = data.create(name);
    // EXPECT is used since ASSERT cannot stand in a function that returns a value; the null check
    // below keeps a failed creation from crashing here.
    EXPECT_NE(nullptr, item) << name;
    if (item) ItemEventHost::handle(*item, events);
    return item;
  }
  // The delay of a cursor moving at `speed`.
  void speed(float value) {
    // Setting the speed alone changes nothing for the registry: its delay is worked out from it by
    // the call that follows.
    input.pointer().averageSpeed = value;
    data.updateDelayedOverDelay();
  }

  ConfigStore config;
  ConfigStore* savedConfig;
  InputSystem input;
  InputSystem* savedInput;
  double now = 100.0;
  ItemEventHost host;
  StillFrameData data;
  LogCapture log;
};

TEST_F(StillFrameEventsTest, ADisabledItemDropsEveryEventButOnAction) {
  ASSERT_TRUE(host.opened);
  // Either flag is enough to block an event, and onAction passes both. The last case, without
  // flags, shows that the mouse-down handler does work, so its silence in the second case comes
  // from the flag.
  const struct {
    uint32_t flags2;
    int event;
    bool called;
  } cases[] = {
      {Item::kForgottenState, ON_ACTION, true},
      {Item::kForgottenState, ON_MOUSE_DOWN, false},
      {Item::kForgottenState, ON_SCROLL_Y_LIMIT_LEAVE, false},
      {Item::kEventsDisabled, ON_ACTION, true},
      {Item::kEventsDisabled, ON_PLAY, false},
      {0, ON_MOUSE_DOWN, true},
  };
  Item* item = make("button", {ON_ACTION, ON_MOUSE_DOWN, ON_PLAY, ON_SCROLL_Y_LIMIT_LEAVE});
  ASSERT_NE(nullptr, item);
  for (const auto& c : cases) {
    const std::string name = scriptEventName(c.event);
    item->flags2 = c.flags2;
    // The line looked for below must come from this case, not from an earlier one.
    log.clear();
    // The result is true for a dropped event too, so it does not tell whether a handler ran.
    EXPECT_TRUE(Item::fireEvent(*item, c.event, nullptr, false));
    const Notes expected = c.called ? Notes{"button " + name} : Notes{};
    EXPECT_EQ(expected, host.take()) << name << " " << c.flags2;
    const std::string line = "Events Disabled for SF [button]: ignore [" + name + "]";
    EXPECT_EQ(c.called ? kItemEventNotLogged : kItemEventSystemLine, itemEventChannel(log, line))
        << name;
  }
}

TEST_F(StillFrameEventsTest, ATextItemPassesItsEventsAndItsOverMarkToItsParent) {
  ASSERT_TRUE(host.opened);
  Item* top = make("top", {ON_MOUSE_DOWN, ON_MOUSE_OVER});
  Item* parent = make("parent", {ON_MOUSE_DOWN, ON_MOUSE_OVER});
  Item* label = make("label", {ON_MOUSE_DOWN, ON_MOUSE_OVER});
  ASSERT_TRUE(parent->link.attach(top));
  ASSERT_TRUE(label->link.attach(parent));
  // Without this flag onMouseOver would be held back and would be missing from the notes.
  for (Item* item : {top, parent, label}) item->flags2 |= Item::kDisableDelayedOver;
  const struct {
    // An item counts as a text item when it has symbols. The search starts at the label, so in the
    // last case the parent's text does not matter: the label has none and keeps its events.
    int32_t labelText, parentText;
    const char* receiver;
  } cases[] = {
      {0, 0, "label"},
      {3, 0, "parent"},
      {3, 1, "top"},  // up as long as the items show text
      {0, 1, "label"},
  };
  for (const auto& c : cases) {
    label->text.symbols.assign(size_t(c.labelText), ParticleQuad{});
    parent->text.symbols.assign(size_t(c.parentText), ParticleQuad{});
    Item::fireEvent(*label, ON_MOUSE_DOWN, nullptr, false);
    Item::fireEvent(*label, ON_MOUSE_OVER, nullptr, false);
    const std::string who = c.receiver;
    EXPECT_EQ((Notes{who + " onMouseDown", who + " onMouseOver"}), host.take()) << who;
    EXPECT_EQ(&label->eventTarget(), data.findByName(c.receiver));
    for (Item* item : {top, parent, label}) {
      // The over mark sits on the item that received the event, not on the label it was fired at.
      EXPECT_EQ(item->name == who, (item->flags2 & Item::kMouseOver) != 0) << item->name;
      // A mark left over from this case would spoil the check of the next one.
      item->flags2 &= ~Item::kMouseOver;
    }
  }
  // Without a parent the text item keeps its events.
  label->text.symbols.assign(2, ParticleQuad{});
  label->link.detach(false);
  Item::fireEvent(*label, ON_MOUSE_DOWN, nullptr, false);
  EXPECT_EQ((Notes{"label onMouseDown"}), host.take());
}

TEST_F(StillFrameEventsTest, OnMouseOverIsHeldBackUntilItsRecheckAfterTheDelay) {
  ASSERT_TRUE(host.opened);
  Item* item = make("item", {ON_MOUSE_OVER, ON_MOUSE_OUT});
  speed(120.0f);  // (120 - 40) / 160 x 5
  EXPECT_DOUBLE_EQ(2.5, data.delayedOverDelay());
  // The last argument tells a new event from a re-check: false stands for the mouse arriving, true
  // for a later look at an over that is still held back.
  Item::fireEvent(*item, ON_MOUSE_OVER, nullptr, false);
  EXPECT_TRUE(host.take().empty());
  // The mark is set at once, although the handler has not been called; pendingOverTime keeps the
  // moment at which the wait began.
  EXPECT_TRUE(item->flags2 & Item::kMouseOver);
  EXPECT_EQ(100.0, item->pendingOverTime);
  // Before the delay a re-check waits.
  now = 102.4;
  // 2.4 s have passed of the 2.5 s. The next re-check comes at exactly 2.5 s, and reaching the
  // delay is enough.
  Item::fireEvent(*item, ON_MOUSE_OVER, nullptr, true);
  EXPECT_TRUE(host.take().empty());
  now = 102.5;
  Item::fireEvent(*item, ON_MOUSE_OVER, nullptr, true);
  EXPECT_EQ((Notes{"item onMouseOver"}), host.take());
  // Zero stands for no over waiting. From here on an out is delivered, while one that finds a
  // waiting over cancels it silently.
  EXPECT_EQ(0.0, item->pendingOverTime);
  // The out of a fired over is delivered.
  Item::fireEvent(*item, ON_MOUSE_OUT, nullptr, false);
  EXPECT_EQ((Notes{"item onMouseOut"}), host.take());
  EXPECT_FALSE(item->flags2 & Item::kMouseOver);
  // An out while the over is held back drops both.
  Item::fireEvent(*item, ON_MOUSE_OVER, nullptr, false);
  Item::fireEvent(*item, ON_MOUSE_OUT, nullptr, false);
  EXPECT_TRUE(host.take().empty());
  EXPECT_EQ(0.0, item->pendingOverTime);
  EXPECT_FALSE(item->flags2 & Item::kMouseOver);
}

TEST_F(StillFrameEventsTest, WithoutHoldingBackOverAndOutFireAtOnce) {
  ASSERT_TRUE(host.opened);
  // A speed well above that of the test before, so the events fire at once because of the switches
  // and not because the delay is short.
  speed(500.0f);
  // Either switch is enough: the flag on the item while the setting is on, or the setting turned
  // off for an item without the flag.
  const struct {
    bool disableOnItem, support;
  } cases[] = {{true, true}, {false, false}};
  for (const auto& c : cases) {
    config.parseText({"[stillframe]", c.support ? "support_delayed_over = on"
                                                : "support_delayed_over = off"},
                     true, true);
    readStillFrameSettings();
    Item* item = make("item", {ON_MOUSE_OVER, ON_MOUSE_OUT});
    if (c.disableOnItem) item->flags2 |= Item::kDisableDelayedOver;
    Item::fireEvent(*item, ON_MOUSE_OVER, nullptr, false);
    Item::fireEvent(*item, ON_MOUSE_OUT, nullptr, false);
    EXPECT_EQ((Notes{"item onMouseOver", "item onMouseOut"}), host.take()) << c.support;
    EXPECT_EQ(0.0, item->pendingOverTime);
    // The next case creates its item under the same name and must start without marks or flags of
    // this one.
    data.deleteItem(item);
  }
}

TEST_F(StillFrameEventsTest, TheHandlerGetsTheItemAsAnImageAndTheArgumentOrNil) {
  ASSERT_TRUE(host.opened);
  Item* item = make("item", {ON_ACTION, ON_MOUSE_DOWN});
  // This handler notes the class under which the script sees the item, hence "item Image" in the
  // notes.
  item->setEventHandler(ON_PLAY, "on_classof");
  // The argument shows up in brackets in the note; a null one reaches the script as nil and leaves
  // the brackets out.
  Item::fireEvent(*item, ON_ACTION, "alpha", false);
  Item::fireEvent(item, ON_MOUSE_DOWN, nullptr, false);
  Item::fireEvent(*item, ON_PLAY, nullptr, false);
  // A null item pointer fires nothing.
  EXPECT_TRUE(Item::fireEvent(static_cast<Item*>(nullptr), ON_ACTION, nullptr, false));
  EXPECT_EQ((Notes{"item onAction(alpha)", "item onMouseDown", "item Image"}), host.take());
}

TEST_F(StillFrameEventsTest, CallingTheHandlerAndItsFailures) {
  ASSERT_TRUE(host.opened);
  Item* item = make("item", {ON_MOUSE_DOWN});
  item->setEventHandler(ON_MOUSE_UP, "on_broken");
  item->setEventHandler(ON_ACTION, "nowhere");
  // An empty slot and blocked events count as success, as there was nothing to run. A null item,
  // an unknown function and a script error give false, and of these the unknown function leaves no
  // message.
  const struct {
    int event;
    Item* argument;
    bool disabled;
    bool result;
    const char* note;
    const char* message;
  } cases[] = {
      {ON_PLAY, item, false, true, nullptr, nullptr},  // an empty slot
      {ON_MOUSE_DOWN, item, false, true, "item onMouseDown", nullptr},
      {ON_MOUSE_DOWN, nullptr, false, false, nullptr,
       "Try to call NULL ptr event on_onMouseDown(StillFrameScriptDataItem NULL)"},
      {ON_MOUSE_DOWN, item, true, true, nullptr, nullptr},  // events blocked
      {ON_ACTION, item, false, false, nullptr, nullptr},    // no such function
      {ON_MOUSE_UP, item, false, false, nullptr,
       "Exception on_broken(StillFrameScriptDataItem* [item]): Unknown"},
  };
  for (const auto& c : cases) {
    host.engine.setDisabled(c.disabled);
    log.clear();
    EXPECT_EQ(c.result, item->callEventHandler(c.event, nullptr, c.argument)) << c.event;
    // Switched back on before any check, so that a blocked case cannot affect the next one.
    host.engine.setDisabled(false);
    EXPECT_EQ(c.note ? Notes{c.note} : Notes{}, host.take()) << c.event;
    if (c.message) {
      EXPECT_TRUE(log.has(c.message)) << c.message;
    } else {
      EXPECT_TRUE(log.messages().empty()) << c.event << ": " << ::testing::PrintToString(log.texts());
    }
  }
}

TEST_F(StillFrameEventsTest, SettingAHandlerCopiesClearsOrRefusesTheName) {
  Item* item = make("item", {});
  std::string name = "on_onMouseOver";
  EXPECT_TRUE(item->setEventHandler(ON_MOUSE_OVER, name.c_str()));
  // The slot holds its own copy of the name, so changing the caller's string afterwards has no
  // effect on it.
  name = "changed";
  EXPECT_EQ("on_onMouseOver", item->events.get(ON_MOUSE_OVER));
  // An empty name is a valid request that clears the slot, unlike the null pointer below, which is
  // refused and leaves the old name in place.
  EXPECT_TRUE(item->setEventHandler(ON_MOUSE_OVER, ""));
  EXPECT_TRUE(item->events.isEmpty(ON_MOUSE_OVER));
  EXPECT_TRUE(item->setEventHandler(ON_STOP, "keep"));
  log.clear();
  EXPECT_FALSE(item->setEventHandler(ON_STOP, nullptr));
  EXPECT_EQ(kItemEventScriptError,
            itemEventChannel(log, "Can't set event StillFrameScriptDataItem::[item].onStop to [(null)]"));
  EXPECT_EQ("keep", item->events.get(ON_STOP));
}

TEST_F(StillFrameEventsTest, AnItemRunningItsHandlerCannotBeDeletedUntilTheOutermostReturns) {
  ASSERT_TRUE(host.opened);
  Item* item = make("item", {ON_MOUSE_DOWN, ON_MOUSE_UP});
  std::vector<bool> deletable;
  // Called while the handler runs. The down event pushes one value, raises up, which pushes two,
  // and then pushes its last. That fourth value is the important one: the return of the inner
  // handler must not lift the protection of the outer one.
  host.onNote = [&](Item& target, const std::string& event) {
    deletable.push_back(target.isDeletable());
    // The down handler raises the up event of the same item.
    if (event == "onMouseDown") Item::fireEvent(target, ON_MOUSE_UP, nullptr, false);
    deletable.push_back(target.isDeletable());
    EXPECT_FALSE(data.deleteItem(&target));
  };
  Item::fireEvent(*item, ON_MOUSE_DOWN, nullptr, false);
  EXPECT_EQ((Notes{"item onMouseDown", "item onMouseUp"}), host.take());
  EXPECT_EQ((std::vector<bool>{false, false, false, false}), deletable);
  EXPECT_TRUE(item->isDeletable());
  // The callback refers to the local `deletable`, so it is taken out before the test ends.
  host.onNote = nullptr;
  EXPECT_TRUE(data.deleteItem(item));
}

TEST_F(StillFrameEventsTest, TheMouseHitsAVisibleOpaqueItemAboveTheBestOrder) {
  Item* item = make("item", {});
  // The item covers x from 100 to 200 and y from 100 to 150, so the first case lies just within
  // the lower edge and the third just outside it.
  item->setItemRect(100, 100, 100, 50);
  item->link.order = 5;
  // `best` is the order of the best item found so far. With order 5 the item loses against 5 and
  // wins against 4, so an equal order does not replace an earlier hit; -1 stands below it.
  const struct {
    const char* what;
    uint32_t flags, flags2;
    bool tween;
    int32_t best;
    float x, y;
    bool hit;
  } cases[] = {
      {"inside", Item::kVisible, 0, false, -1, 150.9f, 149.9f, true},
      {"left of it", Item::kVisible, 0, false, -1, 99.0f, 120.0f, false},
      {"below it", Item::kVisible, 0, false, -1, 150.0f, 150.5f, false},
      {"order not above best", Item::kVisible, 0, false, 5, 150.0f, 120.0f, false},
      {"order above best", Item::kVisible, 0, false, 4, 150.0f, 120.0f, true},
      {"invisible", 0, 0, false, -1, 150.0f, 120.0f, false},
      {"transparent", Item::kVisible | Item::kTransparent, 0, false, -1, 150, 120, false},
      {"shadow item", Item::kVisible | Item::kShadowItem, 0, false, -1, 150, 120, false},
      {"tween transparent, idle", Item::kVisible | Item::kTweenTransparent, 0, false, -1, 150,
       120, true},
      {"tween transparent, tweening", Item::kVisible | Item::kTweenTransparent, 0, true, -1, 150,
       120, false},
      {"forgotten", Item::kVisible, Item::kForgottenState, false, -1, 150, 120, false},
  };
  for (const auto& c : cases) {
    item->flags = c.flags;
    item->flags2 = c.flags2;
    // A tween from the case before would make a tween-transparent item miss when it should be
    // idle.
    item->effect.tweens.clear();
    if (c.tween) {
      item->effect.setTween(0.0f, 0.0f, "x", "Linear.EaseNone", TweenRange(1.0f), TweenRange(10.0f),
                            nullptr);
    }
    EXPECT_EQ(c.hit, Item::hitTestMouse(*item, c.best, c.x, c.y)) << c.what;
  }
  // Attached to the cursor it is never hit.
  item->flags = Item::kVisible;
  item->flags2 = 0;
  item->effect.tweens.clear();
  item->link.flags |= StillFrameItemLink::kLinked | StillFrameItemLink::kCursor;
  EXPECT_FALSE(Item::hitTestMouse(*item, -1, 150, 120));
}

TEST_F(StillFrameEventsTest, TheHitTestFollowsTheWorldMatrixAndTheModule) {
  Item* item = make("item", {});
  item->setItemRect(0, 0, 100, 20);
  EXPECT_TRUE(item->hitTest(90, 10));
  EXPECT_FALSE(item->hitTest(50, 50));
  // Turned a quarter about its centre (50, 10).
  item->transform.angle = 90.0f;
  // Upright, the item covers x from 40 to 60 and y from -40 to 60. The point (90, 10) is now
  // outside and (50, 50) inside, the reverse of before.
  EXPECT_FALSE(item->hitTest(90, 10));
  EXPECT_TRUE(item->hitTest(50, 50));
  item->transform.angle = 0.0f;
  // Moved with its parent.
  Item* parent = make("parent", {});
  parent->setItemRect(0, 0, 10, 10);
  ASSERT_TRUE(item->link.attach(parent));
  // No registry update runs before the tests below, so hitTest itself has to take the parent's new
  // position into account. The item now covers x from 200 to 300.
  parent->transform.x = 200.0f;
  EXPECT_TRUE(item->hitTest(290, 10));
  EXPECT_FALSE(item->hitTest(90, 10));
  item->link.detach(false);
  // Without extent nothing is hit.
  item->setItemRect(0, 0, 0, 20);
  EXPECT_FALSE(item->hitTest(0, 10));

  TestItemModule module;
  module.rect[2] = 50.0f;
  module.rect[3] = 1000.0f;
  item->setItemRect(0, 0, 100, 20);
  item->module = &module;
  // The module's matrix moves the item to x from 300 to 400. With the module disabled on the item,
  // the same item is found at its own place again.
  module.world.t.x = 300.0f;
  EXPECT_TRUE(item->hitTest(310, 10));
  EXPECT_FALSE(item->hitTest(10, 10));
  item->flags |= Item::kDisableModule;
  EXPECT_TRUE(item->hitTest(10, 10));
  item->flags &= ~Item::kDisableModule;
  // A mouse-transparent module hides its items from the mouse.
  module.state = 1u << 20;
  EXPECT_FALSE(item->hitTest(310, 10));
  module.state = 0;
  // With module_clip the module's rectangle (x up to 50) must hold the point.
  module.world.t.x = 0.0f;
  // The point 70 lies within the item but beyond the module's edge at 50, so the clip flag alone
  // decides between this check and the one after it.
  EXPECT_TRUE(Item::hitTestMouse(*item, -1, 70, 10));
  item->flags |= Item::kModuleClip;
  EXPECT_FALSE(Item::hitTestMouse(*item, -1, 70, 10));
  EXPECT_TRUE(Item::hitTestMouse(*item, -1, 30, 10));
  // The module is a local of this test, while the item lives until the fixture is torn down, so
  // the pointer must not stay.
  item->module = nullptr;
}

TEST_F(StillFrameEventsTest, LeavingFiresOutOnlyForAMarkedItem) {
  ASSERT_TRUE(host.opened);
  Item* item = make("item", {ON_MOUSE_OUT});
  // Without the over mark there is nothing to leave, and no event is fired.
  Item::leaveMouseOver(*item);
  EXPECT_TRUE(host.take().empty());
  // The mark is set by hand, without an over event, so no over is waiting and the out is not
  // swallowed together with it.
  item->flags2 |= Item::kMouseOver;
  Item::leaveMouseOver(*item);
  EXPECT_EQ((Notes{"item onMouseOut"}), host.take());
  EXPECT_FALSE(item->flags2 & Item::kMouseOver);
}

}  // namespace
