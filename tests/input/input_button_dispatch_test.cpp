// What each button code does by camera mode and scene camera, and the
// handler names held back while the interface locks its mouse events.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "input/input_actions.h"
#include "input/input_setup.h"
#include "input/input_virtual_button.h"
#include "tests/input/button_test_support.h"
#include "tests/support/test_support.h"

namespace {

using Names = std::vector<std::string>;

// Runs button codes through an InputVirtualButton and compares two records: the handler names it
// posts and the calls it makes on the services. One table holds the mode and camera cases, and its
// rows set the camera mode, the scene camera and the move-mode toggle before a direct dispatch.
// The later tests also enter through onKey, scroll, postHandler and update, where timing, double
// clicks and the held-back names come into play. Reading either record with take also empties it,
// so an expectation covers what happened since the take before, and leaving one out shifts entries
// into the next comparison.
struct DispatchCase {
  int mode;
  int cameraKind;  // of the scene camera; -1 without one
  uint32_t button;
  ButtonCode code;
  // Handler names in the order they must be posted. An empty list demands that nothing is posted,
  // so a row also fails on an extra name.
  Names posts;
  // Service calls as text, the name first and then the arguments: "move 3 1" is the forward
  // button, id 3, going down, and "move 3 0" is its release.
  Names calls;
  // Written before every row, so a row that leaves it out starts from 0 and does not inherit the
  // flip made by a switch-move row above it.
  uint8_t toggle = 0;  // the move-mode toggle before
};

class DispatchTest : public ::testing::Test {
 protected:
  // Each handler is filled with its own default name, so a posted string tells which handler was
  // chosen.
  DispatchTest() {
    buttons.setServices(&services);
    buttons.bindDefaults();
    for (int i = 0; i < HANDLER_COUNT; ++i) buttons.handlers[i] = buttonHandlerName(i);
  }

  LogCapture log;
  PostedCalls posted;
  RecordingButtonServices services;
  InputSetup setup;
  // Takes the address of the setup and is later given that of the services, so it stands last:
  // built after both and destroyed before them.
  InputVirtualButton buttons{&setup};
};

TEST_F(DispatchTest, CodesByModeAndCamera) {
  const int OBSERVER = CAMERA_MODE_OBSERVER, GAME = CAMERA_MODE_GAME, DIALOG = CAMERA_MODE_DIALOG,
            EDITOR = CAMERA_MODE_EDITOR, PLAYER = CAMERA_MODE_PLAYER;
  // The directions depend on both columns. Back going down with camera 2 in Observer gives
  // "filterkey 512 1", while Left going down with camera 10 in Game gives "move 5 1". In Game,
  // camera 7 or no camera still posts the name but makes no call.
  const DispatchCase cases[] = {
      // Directions: refused presses while the pointer owns the mouse.
      {DIALOG, 4, BTN_FORWARD, BUTTON_DOWN, {}, {}},
      {DIALOG, 4, BTN_FORWARD, BUTTON_UP, {"onBtnFwUp"}, {"move 3 0"}},
      {GAME, 4, BTN_FORWARD, BUTTON_DOWN, {"onBtnFwDown"}, {"move 3 1"}},
      {GAME, 3, BTN_BACK, BUTTON_UP, {"onBtnBkUp"}, {"move 4 0"}},
      {OBSERVER, 2, BTN_BACK, BUTTON_DOWN, {"onBtnBkDown"}, {"filterkey 512 1"}},
      {GAME, 10, BTN_LEFT, BUTTON_DOWN, {"onBtnStepLeftDown"}, {"move 5 1"}},
      {OBSERVER, 10, BTN_RIGHT, BUTTON_UP, {"onBtnStepRightUp"}, {"filterkey 2048 0"}},
      {CAMERA_MODE_MOVIE, 10, BTN_RIGHT, BUTTON_UP, {"onBtnStepRightUp"}, {}},
      {GAME, 7, BTN_FORWARD, BUTTON_DOWN, {"onBtnFwDown"}, {}},
      {GAME, -1, BTN_FORWARD, BUTTON_DOWN, {"onBtnFwDown"}, {}},
      {EDITOR, -1, BTN_FORWARD, BUTTON_DOWN, {"onBtnFwDown"}, {}},
      {PLAYER, -1, BTN_FORWARD, BUTTON_DOWN, {}, {}},
      {GAME, 4, BTN_FORWARD, BUTTON_FIRE, {}, {}},
      // Jump.
      {OBSERVER, -1, BTN_JUMP, BUTTON_FIRE, {"onBtnJump"}, {"jump"}},
      {DIALOG, -1, BTN_JUMP, BUTTON_FIRE, {"onBtnJump"}, {"jump"}},
      {EDITOR, -1, BTN_JUMP, BUTTON_FIRE, {"onBtnJump"}, {"jump"}},
      {CAMERA_MODE_DIALOG_CURSOR, -1, BTN_JUMP, BUTTON_FIRE, {}, {}},
      {CAMERA_MODE_MOVIE, -1, BTN_JUMP, BUTTON_FIRE, {}, {}},
      {PLAYER, -1, BTN_JUMP, BUTTON_FIRE, {"onBtnJump"}, {"jump"}},
      // Move mode.
      {GAME, 2, BTN_SWITCHMOVE, BUTTON_DOWN, {"onSetMoveModeDown"}, {"fast 1", "run 1"}},
      {GAME, -1, BTN_SWITCHMOVE, BUTTON_UP, {"onSetMoveModeUp"}, {}, 1},
      {OBSERVER, 10, BTN_SWITCHMOVE, BUTTON_UP, {"onSetMoveModeUp"}, {"fast 0"}, 1},
      {DIALOG, 4, BTN_SWITCHMOVE, BUTTON_DOWN, {"onSetMoveModeDown"}, {}},
      {DIALOG, 4, BTN_SWITCHMOVE, BUTTON_UP, {"onSetMoveModeUp"}, {}, 1},
      {CAMERA_MODE_3D, 4, BTN_SWITCHMOVE, BUTTON_DOWN, {"onSetMoveModeDown"}, {}},  // cursor mode
      {CAMERA_MODE_3D, 4, BTN_SWITCHMOVE, BUTTON_UP, {"onSetMoveModeUp"}, {"run 0"}, 1},
      // special0 in Game: fire stops forward, syncs the run and automove.
      {GAME, 4, BTN_SPECIAL0, BUTTON_FIRE, {"onAction", "onBtnFwUp"},
       {"move 3 0", "run 1", "automove 1"}, 1},
      {GAME, 2, BTN_SPECIAL0, BUTTON_UP, {"onBtnFwUp"}, {"fast 0", "run 0", "filterkey 256 0"}},
      {GAME, 4, BTN_SPECIAL0, BUTTON_DOWN, {"onBtnFwDown"}, {"automove 1", "move 3 1"}},
      {GAME, 4, BTN_SPECIAL0, BUTTON_DOUBLE, {"onSetMoveModeDown", "onBtnFwDown"},
       {"run 1", "automove 1", "move 3 1"}},
      {OBSERVER, 4, BTN_SPECIAL0, BUTTON_DOUBLE, {"onAction"}, {}},
      {DIALOG, 4, BTN_SPECIAL0, BUTTON_DOUBLE, {"onAction"}, {}},
      {OBSERVER, 4, BTN_SPECIAL0, BUTTON_DOWN, {}, {}},
      {OBSERVER, 4, BTN_SPECIAL0, BUTTON_FIRE, {"onAction"}, {}},
      // Character-mode buttons.
      {GAME, -1, BTN_SWITCHSTANCE, BUTTON_FIRE, {"onCrouch"}, {}},
      {CAMERA_MODE_2D, -1, BTN_SWITCHSTANCE, BUTTON_FIRE, {"onCrouch"}, {}},
      {OBSERVER, -1, BTN_SWITCHSTANCE, BUTTON_FIRE, {}, {}},
      {PLAYER, -1, BTN_SWITCHSTANCE, BUTTON_FIRE, {}, {}},
      {GAME, -1, BTN_ALWAYSRUN, BUTTON_FIRE, {"onAlwaysRun"}, {"fliprun"}},
      {DIALOG, -1, BTN_ALWAYSRUN, BUTTON_FIRE, {}, {}},
      {CAMERA_MODE_3D, -1, BTN_AUTOMOVE, BUTTON_FIRE, {"onAutoMove"}, {"automove 0"}},
      {EDITOR, -1, BTN_AUTOMOVE, BUTTON_FIRE, {}, {}},
      // Plain posts.
      {OBSERVER, -1, BTN_SPECIAL1, BUTTON_FIRE, {"onOpenGameMenu"}, {}},
      {OBSERVER, -1, BTN_SPECIAL1, BUTTON_DOWN, {}, {}},
      {OBSERVER, -1, BTN_GAMEMENU, BUTTON_FIRE, {"onOpenGameMenu"}, {}},
      {OBSERVER, -1, BTN_ACTION, BUTTON_FIRE, {"onAction"}, {}},
      {OBSERVER, -1, BTN_HINT, BUTTON_FIRE, {"onBtnHint"}, {}},
      {OBSERVER, -1, BTN_SWITCHCAMERA, BUTTON_FIRE, {"onCamera"}, {}},
      {OBSERVER, -1, BTN_NEXTITEM, BUTTON_FIRE, {"onNextItem"}, {}},
      {OBSERVER, -1, BTN_PREVITEM, BUTTON_FIRE, {"onPrevItem"}, {}},
      {OBSERVER, -1, BTN_SCROLLUP, BUTTON_FIRE, {"onScrollUp"}, {}},
      {OBSERVER, -1, BTN_SCROLLDOWN, BUTTON_FIRE, {"onScrollDown"}, {}},
      {OBSERVER, -1, BTN_MAINMENU, BUTTON_FIRE, {"onOpenMainMenu"}, {}},
      {OBSERVER, -1, BTN_GAMEMENUINVENTORY, BUTTON_FIRE, {"onOpenGameMenuInventory"}, {}},
      {OBSERVER, -1, BTN_GAMEMENUDIALOG, BUTTON_FIRE, {"onOpenGameMenuDialogs"}, {}},
      {OBSERVER, -1, BTN_GAMEMENUREPORTS, BUTTON_FIRE, {"onOpenGameMenuReports"}, {}},
      {OBSERVER, -1, BTN_GAMEMENUDOCUMENTS, BUTTON_FIRE, {"onOpenGameMenuDocuments"}, {}},
      {OBSERVER, -1, BTN_GAMEMENUMAPS, BUTTON_FIRE, {"onOpenGameMenuMaps"}, {}},
      {OBSERVER, -1, BTN_QSAVE, BUTTON_FIRE, {"onQuickSave"}, {}},
      {OBSERVER, -1, BTN_QLOAD, BUTTON_FIRE, {"onQuickLoad"}, {}},
      {OBSERVER, -1, BTN_PAUSE, BUTTON_FIRE, {"onPause"}, {}},
      {OBSERVER, -1, BTN_HOT1, BUTTON_FIRE, {"onHot1"}, {}},
      {OBSERVER, -1, BTN_HOT1 + 8, BUTTON_FIRE, {"onHot9"}, {}},
      {OBSERVER, -1, BTN_F1, BUTTON_FIRE, {"onF1"}, {}},
      {OBSERVER, -1, BTN_F1 + 11, BUTTON_FIRE, {"onF12"}, {}},
      {OBSERVER, -1, BTN_F1 + 11, BUTTON_UP, {}, {}},
      {OBSERVER, -1, BTN_DBG0, BUTTON_FIRE, {}, {}},
      {OBSERVER, -1, BTN_DBG0 + 9, BUTTON_DOWN, {}, {}},
      // Quit, unless the cursor owns the mouse.
      {OBSERVER, -1, BTN_QUIT, BUTTON_FIRE, {"onQuitGame"}, {}},
      {EDITOR, -1, BTN_QUIT, BUTTON_FIRE, {"onQuitGame"}, {}},
      {DIALOG, -1, BTN_QUIT, BUTTON_FIRE, {"onQuitGame"}, {}},
      {CAMERA_MODE_STILLFRAME, -1, BTN_QUIT, BUTTON_FIRE, {}, {}},
      {CAMERA_MODE_MOVIE, -1, BTN_QUIT, BUTTON_FIRE, {}, {}},
  };
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    const DispatchCase& c = cases[i];
    services.mode = c.mode;
    services.cameraControlKind = c.cameraKind;
    buttons.moveModeToggle = c.toggle;
    // Goes straight to dispatch, past onKey and update, so press timing has no part in the result
    // and one frame time serves all rows.
    buttons.dispatch(c.button, c.code, realTimeFrame(1.0));
    EXPECT_EQ(c.posts, posted.take()) << "case " << i;
    // The failure text gives the row's index, counted from 0, since the rows have no names of
    // their own.
    EXPECT_EQ(c.calls, services.take()) << "case " << i;
  }
}

// The three steps share one button table, so the toggle carries over: the press leaves 1, and it
// is put back to 0 by hand before the double click. Without that reset, an unchanged 1 would look
// the same as a toggle the double click had set.
TEST_F(DispatchTest, TheMoveModeToggle) {
  services.mode = CAMERA_MODE_GAME;
  services.cameraControlKind = 2;
  buttons.dispatch(BTN_SWITCHMOVE, BUTTON_DOWN, realTimeFrame(1.0));
  EXPECT_EQ(1, buttons.moveModeToggle);
  // A double click runs without changing the toggle the button set.
  buttons.moveModeToggle = 0;
  buttons.dispatch(BTN_SPECIAL0, BUTTON_DOUBLE, realTimeFrame(1.0));
  EXPECT_EQ(0, buttons.moveModeToggle);
  // A refused press leaves it as it was.
  services.mode = CAMERA_MODE_DIALOG;
  // The table above shows that this press in Dialog mode still posts its name and makes no service
  // call; the toggle is the remaining effect, checked here.
  buttons.dispatch(BTN_SWITCHMOVE, BUTTON_DOWN, realTimeFrame(1.0));
  EXPECT_EQ(0, buttons.moveModeToggle);
}

TEST_F(DispatchTest, EmptyNamesOfMainMenuAndQuitAreNotPosted) {
  buttons.handlers[HANDLER_MAIN_MENU].clear();
  buttons.handlers[HANDLER_QUIT].clear();
  // With the lock on, a posted name would wait among the held-back ones, so a count of 0 shows
  // that an empty name is dropped before it gets there.
  services.lockCounter = 1;
  buttons.dispatch(BTN_MAINMENU, BUTTON_FIRE, realTimeFrame(1.0));
  buttons.dispatch(BTN_QUIT, BUTTON_FIRE, realTimeFrame(1.0));
  EXPECT_EQ(0, buttons.heldBackCount());
}

// F1 is pressed and released twice around a press of Space, yet two names wait: a name already
// held back is not added again, and the order is that of first arrival.
TEST_F(DispatchTest, NamesAreHeldBackWhileTheInterfaceLocksItsMouseEvents) {
  services.lockCounter = 1;
  buttons.onKey(INPUT_F1, true, 0, realTimeFrame(1.0));
  buttons.onKey(INPUT_F1, false, 0, realTimeFrame(1.1));
  buttons.onKey(INPUT_SPACE, true, 0, realTimeFrame(1.2));
  buttons.onKey(INPUT_F1, true, 0, realTimeFrame(1.3));
  buttons.onKey(INPUT_F1, false, 0, realTimeFrame(1.4));
  // An update under the lock must not let the names out; the same call sends them once the counter
  // is back at 0.
  buttons.update(realTimeFrame(1.5));
  EXPECT_TRUE(posted.take().empty());
  // Stops the test on a wrong count, because the next lines index entries 0 and 1.
  ASSERT_EQ(2, buttons.heldBackCount());
  EXPECT_STREQ("onF1", buttons.heldBackAt(0));
  EXPECT_STREQ("onBtnHint", buttons.heldBackAt(1));
  services.lockCounter = 0;
  buttons.update(realTimeFrame(1.6));
  EXPECT_EQ((Names{"onF1", "onBtnHint"}), posted.take());
  EXPECT_EQ(0, buttons.heldBackCount());
  // Nothing is left to send a second time: the list was emptied when the names went out.
  buttons.update(realTimeFrame(1.7));
  EXPECT_TRUE(posted.take().empty());
  // Without a lock a name goes out at once.
  buttons.onKey(INPUT_F1, true, 0, realTimeFrame(1.8));
  buttons.onKey(INPUT_F1, false, 0, realTimeFrame(1.9));
  EXPECT_EQ((Names{"onF1"}), posted.take());
}

TEST_F(DispatchTest, HeldBackNamesKeepTheirFirst255Characters) {
  // A counter of 2 locks just as 1 does, and the names go out once it is 0.
  services.lockCounter = 2;
  const std::string longName(300, 'h');
  // The 300 characters are cut to 255 on the way in. The second name differs from this one at
  // character 256, past the cut, so it counts as a duplicate and two entries remain of three.
  buttons.postHandler(longName);
  buttons.postHandler(longName.substr(0, 255) + "x");  // equal once cut
  buttons.postHandler("other");
  ASSERT_EQ(2, buttons.heldBackCount());
  EXPECT_EQ(longName.substr(0, 255), buttons.heldBackAt(0));
  services.lockCounter = 0;
  buttons.update(realTimeFrame(1.0));
  // The queue keeps 127 characters of a function name.
  EXPECT_EQ((Names{longName.substr(0, 127), "other"}), posted.take());
}

TEST_F(DispatchTest, TheWheelPostsWhateverTheBindings) {
  // With both entries reset there is no binding left that could post the names, so they come from
  // scroll itself.
  buttons.entries[BTN_SCROLLUP] = InputVirtualButtonValue();
  buttons.entries[BTN_SCROLLDOWN] = InputVirtualButtonValue();
  buttons.scroll(120.0f);
  buttons.scroll(-240.0f);  // two notches: one event now, one left waiting
  EXPECT_EQ((Names{"onScrollUp", "onScrollDown"}), posted.take());
  // Counted in notches of 120: the first scroll adds 1 and its event uses it up, the second adds
  // -2, and its one event brings that to -1.
  EXPECT_DOUBLE_EQ(-1.0, buttons.scrollAccumulator);
}

// The second press comes 0.2 s after the first and counts as a double click. The expected lists
// follow the special0 rows for camera 4 in Game: the double click's calls on the press, then those
// of a plain press on the next update.
TEST_F(DispatchTest, Special0DoubleClickedAndHeldRunsForwardUntilReleased) {
  services.mode = CAMERA_MODE_GAME;
  services.cameraControlKind = 4;
  const uint32_t lmb = INPUT_MBTN0;
  buttons.onKey(lmb, true, 0, realTimeFrame(1.0));
  buttons.onKey(lmb, false, 0, realTimeFrame(1.1));
  // Drops the calls of the first click, so the next list holds those of the second press alone.
  services.take();
  buttons.onKey(lmb, true, 0, realTimeFrame(1.2));
  EXPECT_EQ((Names{"run 1", "automove 1", "move 3 1"}), services.take());
  buttons.update(realTimeFrame(1.3));
  EXPECT_EQ((Names{"automove 1", "move 3 1"}), services.take());
  // Now 0.8 s after the press, with the button still down, nothing more is called; the movement
  // goes on until the release ends it.
  buttons.update(realTimeFrame(2.0));
  EXPECT_TRUE(services.take().empty());
  buttons.onKey(lmb, false, 0, realTimeFrame(2.5));
  // The double click left the toggle at 0, so the release ends the run together with the forward
  // move.
  EXPECT_EQ((Names{"run 0", "move 3 0"}), services.take());
}

TEST_F(DispatchTest, AltF4AsksTheApplicationAndNeverReachesTheButtons) {
  buttons.onKey(INPUT_RALT, true, 0, realTimeFrame(1.0));
  buttons.onKey(INPUT_F4, true, 0, realTimeFrame(1.1));
  // F4 lies three after F1 in the button ids. Its entry stays up although the key was pressed, and
  // the whole exchange comes down to one service call.
  EXPECT_EQ(0, buttons.entries[BTN_F1 + 3].down);
  EXPECT_EQ((Names{"altf4"}), services.take());
}

}  // namespace
