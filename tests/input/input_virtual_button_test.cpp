// Button transitions as tables of records: each record is a key transition,
// a timing pass or a wheel delta at a moment of the unscaled real-time
// clock, with the handler names it posts and the controller requests it
// makes. Handler names are set to their own property names, so what is
// posted tells which code the dispatch got.
#include "input/input_virtual_button.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "input/input_actions.h"
#include "input/input_setup.h"
#include "tests/input/button_test_support.h"
#include "tests/support/test_support.h"

namespace {

using Names = std::vector<std::string>;

// KEY steps go to onKey, TIMING steps to update and WHEEL steps to scroll, which takes no time, so
// a wheel step's t is never read.
enum StepKind { KEY, TIMING, WHEEL };

struct Step {
  StepKind kind;
  double t;
  uint32_t id;
  bool down;
  float wheel;
  // Posts and calls are compared as whole vectors, so the order within each counts: a short click
  // must post onAction before onBtnFwUp. The two lists are checked separately, so the order of a
  // post relative to a controller request is not tested.
  Names posts;
  Names calls;
};

// The empty defaults are expectations too: a press written without posts or calls fails if it
// causes one.
Step press(double t, uint32_t id, Names posts = {}, Names calls = {}) {
  return {KEY, t, id, true, 0.0f, posts, calls};
}
Step release(double t, uint32_t id, Names posts = {}, Names calls = {}) {
  return {KEY, t, id, false, 0.0f, posts, calls};
}
Step timing(double t, Names posts = {}, Names calls = {}) {
  return {TIMING, t, 0, false, 0.0f, posts, calls};
}
Step wheel(float delta, Names posts) { return {WHEEL, 0.0, 0, false, delta, posts, {}}; }

struct Scenario {
  const char* name;
  int mode;
  std::vector<Step> steps;
};

// Runs step tables against one set of buttons and checks the posts and controller requests after
// each step, so a mismatch names the record that caused it.
class ButtonTransitionsTest : public ::testing::Test {
 protected:
  ButtonTransitionsTest() {
    buttons.setServices(&services);
    buttons.bindDefaults();
    for (int i = 0; i < HANDLER_COUNT; ++i) buttons.handlers[i] = buttonHandlerName(i);
  }

  // Does not reset the buttons: state carries over from step to step and from one run to the next,
  // which some tests use. A caller that wants a fresh start must reset them first. A mismatch does
  // not stop the run, so one early failure can make later records fail as well.
  void run(const Scenario& s) {
    services.mode = s.mode;
    for (size_t i = 0; i < s.steps.size(); ++i) {
      const Step& step = s.steps[i];
      switch (step.kind) {
        case KEY:
          buttons.onKey(step.id, step.down, 0, realTimeFrame(step.t));
          break;
        case TIMING:
          buttons.update(realTimeFrame(step.t));
          break;
        case WHEEL:
          buttons.scroll(step.wheel);
          break;
      }
      EXPECT_EQ(step.posts, posted.take()) << s.name << ", record " << i;
      EXPECT_EQ(step.calls, services.take()) << s.name << ", record " << i;
    }
  }

  LogCapture log;
  PostedCalls posted;
  RecordingButtonServices services;
  InputSetup setup;
  // Declared after setup and services because it keeps using both; members are destroyed in
  // reverse order, so the buttons go first.
  InputVirtualButton buttons{&setup};
};

const uint32_t F4 = INPUT_F4;
const uint32_t W = INPUT_KEY_W;
const uint32_t LMB = INPUT_MBTN0;
const uint32_t RBRACKET = INPUT_KEY_RBRACKET;

TEST_F(ButtonTransitionsTest, EdgeCases) {
  // The nextitem repeat counts from the last event, not from the press: after 10.6 the pass at
  // 10.9 is too early and 11.2 fires. The long gap to 12.6 gives one event, with no catching up.
  // For the wheel, 120 is one notch: 600 yields three events in its call, and the next 120 yields
  // two because motion was left waiting.
  const Scenario scenarios[] = {
      {"ALT+F4 on press and on release", CAMERA_MODE_OBSERVER,
       {press(1.0, INPUT_LALT), press(1.1, F4, {}, {"altf4"}), release(1.2, F4, {}, {"altf4"}),
        release(1.3, INPUT_LALT), press(1.4, INPUT_RALT), press(1.5, F4, {}, {"altf4"}),
        // F4 never reached its button, so its release fires nothing.
        release(1.6, INPUT_RALT), release(1.7, F4), press(1.8, F4), release(1.9, F4, {"onF4"})}},
      {"CONTROL+ALT+F4 is an ordinary F4", CAMERA_MODE_OBSERVER,
       {press(1.0, INPUT_LCONTROL), press(1.1, INPUT_LALT), press(1.2, F4),
        release(1.3, F4, {"onF4"}), release(1.4, INPUT_LCONTROL), release(1.5, INPUT_LALT)}},
      {"ALT with SHIFT is not an exit either", CAMERA_MODE_OBSERVER,
       {press(1.0, INPUT_RSHIFT), press(1.1, INPUT_LALT), press(1.2, F4),
        release(1.3, F4, {"onF4"})}},
      {"special0 short click", CAMERA_MODE_GAME,
       {press(1.0, LMB), release(1.2, LMB, {"onAction", "onBtnFwUp"}, {"automove 1"}),
        timing(1.8)}},
      {"special0 held", CAMERA_MODE_GAME,
       {press(3.0, LMB), timing(3.4), timing(3.6, {"onBtnFwDown"}, {"automove 1"}), timing(3.7),
        release(3.9, LMB, {"onBtnFwUp"})}},
      {"special0 double click, then held", CAMERA_MODE_GAME,
       {press(5.0, LMB), release(5.1, LMB, {"onAction", "onBtnFwUp"}, {"automove 1"}),
        press(5.3, LMB, {"onSetMoveModeDown", "onBtnFwDown"}, {"automove 1"}),
        timing(5.35, {"onBtnFwDown"}, {"automove 1"}), timing(5.45),
        release(5.5, LMB, {"onBtnFwUp"})}},
      {"special0 second press too late, no timing pass between", CAMERA_MODE_GAME,
       {press(7.0, LMB), release(7.1, LMB, {"onAction", "onBtnFwUp"}, {"automove 1"}),
        press(7.7, LMB), release(7.8, LMB, {"onBtnFwUp"})}},
      {"special0 outside Game only acts", CAMERA_MODE_OBSERVER,
       {press(1.0, LMB), release(1.1, LMB, {"onAction"}), press(1.2, LMB, {"onAction"}),
        timing(1.3), release(1.4, LMB)}},
      {"nextitem repeats every half second while held", CAMERA_MODE_OBSERVER,
       {press(10.0, RBRACKET, {"onNextItem"}), timing(10.4), timing(10.6, {"onNextItem"}),
        timing(10.9), timing(11.2, {"onNextItem"}), timing(12.6, {"onNextItem"}),
        release(12.7, RBRACKET), timing(13.5)}},
      {"a wheel of -60 then +60", CAMERA_MODE_OBSERVER,
       {wheel(-60.0f, {"onScrollDown"}), wheel(60.0f, {"onScrollUp"})}},
      {"2.5 notches give two events, the rest waits", CAMERA_MODE_OBSERVER,
       {wheel(300.0f, {"onScrollUp", "onScrollUp"}), wheel(60.0f, {"onScrollUp"}),
        wheel(-120.0f, {"onScrollDown"})}},
      {"five notches give three events", CAMERA_MODE_OBSERVER,
       {wheel(600.0f, {"onScrollUp", "onScrollUp", "onScrollUp"}),
        wheel(120.0f, {"onScrollUp", "onScrollUp"})}},
      {"forward posts down on every press and up on every release", CAMERA_MODE_OBSERVER,
       {press(1.0, W, {"onBtnFwDown"}), press(1.1, W, {"onBtnFwDown"}),
        release(1.2, W, {"onBtnFwUp"}), release(1.3, W, {"onBtnFwUp"})}},
      {"a key bound to nothing changes nothing", CAMERA_MODE_OBSERVER,
       {press(1.0, INPUT_KEY_SLASH), release(1.1, INPUT_KEY_SLASH), timing(2.0)}},
  };
  for (const Scenario& s : scenarios) {
    // Each scenario needs a fresh start: one ends with Shift and Alt still held, and the clock
    // jumps back between tables, so leftover press or click times could lie in the future.
    buttons.bindDefaults();
    buttons.init();
    run(s);
  }
}

TEST_F(ButtonTransitionsTest, OneKeyDrivesEveryButtonBoundToIt) {
  // W now sits in the second slot of nextitem as well as on forward. The release posts only
  // onBtnFwUp because nextitem posts nothing when let go.
  buttons.entries[BTN_NEXTITEM].action1 = W;
  run({"both fire", CAMERA_MODE_OBSERVER,
       {press(1.0, W, {"onBtnFwDown", "onNextItem"}), release(1.1, W, {"onBtnFwUp"})}});
  // The interface's refusal resets only the first of them.
  buttons.entries[BTN_FORWARD].down = 1;
  // Both buttons are set by hand as held since 2.0, so the release taken by the interface has
  // something to reset in each.
  buttons.entries[BTN_FORWARD].pressTime = 2.0;
  buttons.entries[BTN_NEXTITEM].down = 1;
  buttons.entries[BTN_NEXTITEM].pressTime = 2.0;
  services.interfaceTakes = [](uint32_t id, bool) { return id == INPUT_KEY_W; };
  run({"the interface takes W", CAMERA_MODE_OBSERVER, {release(2.1, W)}});
  EXPECT_EQ(0, buttons.entries[BTN_FORWARD].down);
  EXPECT_EQ(0.0, buttons.entries[BTN_FORWARD].pressTime);
  EXPECT_EQ(1, buttons.entries[BTN_NEXTITEM].down);
  // The modifiers still follow keys the interface takes.
  services.interfaceTakes = [](uint32_t, bool) { return true; };
  buttons.onKey(INPUT_LSHIFT, true, 0, realTimeFrame(3.0));
  EXPECT_EQ(0x04u, buttons.modifiers);
}

// Capture lasts for one press: at 1.1 onCatch replaces onBtnFwDown, yet the release at 1.2 still
// posts onBtnFwUp, and the press at 1.3 is ordinary again.
TEST_F(ButtonTransitionsTest, CaptureTakesTheNextPress) {
  buttons.capture = 1;
  run({"capture", CAMERA_MODE_OBSERVER,
       {release(1.0, W, {"onBtnFwUp"}),  // a release is no capture
        press(1.1, W, {"onCatch"}), release(1.2, W, {"onBtnFwUp"}),
        press(1.3, W, {"onBtnFwDown"})}});
  EXPECT_EQ(INPUT_KEY_W, buttons.capturedInput);
  EXPECT_EQ(0, buttons.capture);
}

TEST_F(ButtonTransitionsTest, AnUndefinedBindingCountsInTheTimingPass) {
  buttons.entries[BTN_JUMP].action0 = INPUT_UNDEFINED;
  buttons.entries[BTN_JUMP].lastClickTime = 1.0;
  buttons.entries[BTN_HINT].action0 = INPUT_NONE;
  // Both slots are emptied so that the button counts as unbound.
  buttons.entries[BTN_HINT].action1 = INPUT_NONE;
  buttons.entries[BTN_HINT].lastClickTime = 1.0;
  // At 2.0 both clicks are a full second old, so a visited button has its click time cleared to 0
  // and a skipped one keeps 1.0.
  buttons.update(realTimeFrame(2.0));
  EXPECT_EQ(0.0, buttons.entries[BTN_JUMP].lastClickTime);
  EXPECT_EQ(1.0, buttons.entries[BTN_HINT].lastClickTime);  // unbound: not visited
}

TEST_F(ButtonTransitionsTest, ClearTransientKeepsBindings) {
  buttons.onKey(W, true, 0, realTimeFrame(1.0));
  buttons.onKey(INPUT_RCONTROL, true, 0, realTimeFrame(1.0));
  buttons.scroll(60.0f);
  buttons.moveModeToggle = 1;
  // Set after the key presses above, since a press made while capture is on would be taken as the
  // captured input and end it.
  buttons.capture = 1;
  buttons.clearTransient();
  EXPECT_EQ(0, buttons.entries[BTN_FORWARD].down);
  EXPECT_EQ(INPUT_KEY_W, buttons.entries[BTN_FORWARD].action0);
  EXPECT_EQ(0x58, buttons.entries[BTN_FORWARD].flags);
  EXPECT_EQ(0u, buttons.modifiers);
  EXPECT_EQ(0.0, buttons.scrollAccumulator);
  EXPECT_EQ(0, buttons.moveModeToggle);
  // Capture survives clearTransient; init is what ends it.
  EXPECT_EQ(1, buttons.capture);
  EXPECT_TRUE(buttons.init());
  EXPECT_EQ(0, buttons.capture);
}

// Either value would stick if it were added: infinity never shrinks by subtraction, and NaN stays
// NaN through any later sum, so the accumulator must still be exactly 0 afterwards.
TEST_F(ButtonTransitionsTest, WheelValuesThatAreNoNumbersAreIgnored) {
  buttons.scroll(std::numeric_limits<float>::infinity());
  buttons.scroll(std::numeric_limits<float>::quiet_NaN());
  EXPECT_TRUE(posted.take().empty());
  EXPECT_EQ(0.0, buttons.scrollAccumulator);
}

}  // namespace
