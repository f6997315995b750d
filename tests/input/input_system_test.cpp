// The input system as a whole: start and stop with the devices and the
// rigs' stages, locking, the per-frame update and its routing of the mouse
// motion by camera mode, the resets for scenes, and the saved section.
#include "input/input_system.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/memory_stream.h"
#include "input/input_actions.h"
#include "platform/clock.h"
#include "platform/dinput.h"
#include "platform/system_parameters.h"
#include "platform/window.h"
#include "tests/input/button_test_support.h"
#include "tests/input/test_input_services.h"
#include "tests/input/test_input_window.h"
#include "tests/support/golden_bytes.h"
#include "tests/support/stream_mutator.h"
#include "tests/support/test_streams.h"
#include "tests/support/test_support.h"

namespace input_system_tests {

using namespace platform;

using Names = std::vector<std::string>;

class InputSystemTest : public ::testing::Test {
 protected:
  InputSystemTest() {
    test::installFakeClock(10.0);
    test::resetDirectInput();
    test::resetSystemParameters();
    test::clearMessageQueue();
    // Inside the window, so the pointer has somewhere to be.
    SetCursorPos(420, 290);
    input.reset(new InputSystem());
    input->setWindow(&window);
    input->buttons().bindDefaults();
    for (int i = 0; i < HANDLER_COUNT; ++i) input->buttons().handlers[i] = buttonHandlerName(i);
  }
  ~InputSystemTest() override {
    input.reset();
    test::resetDirectInput();
    test::resetSystemParameters();
    test::removeFakeClock();
  }

  // One input update at `t` seconds of real time; what the buttons posted.
  Names frame(double t) {
    input->update(realTimeFrame(t));
    return posted.take();
  }

  // The started input, its devices acquired by a first frame.
  void startAndAcquire() {
    ASSERT_TRUE(input->start());
    frame(0.5);
  }

  // The character rig primed with the scene camera's identity pose.
  void alignRigs() {
    services.camera = true;
    input->syncCameraRig(realTimeFrame(0.0));
    input->fixedCameraRig().setPose(Matrix34(1.0f), realTimeFrame(0.0));
  }

  LogCapture log;
  PostedCalls posted;
  TestInputServices services;
  TestInputWindow window;
  std::unique_ptr<InputSystem> input;
};

bool sameMatrix(const Matrix33& a, const Matrix33& b) {
  for (int r = 0; r < 3; ++r) {
    if (a.row[r].x != b.row[r].x || a.row[r].y != b.row[r].y || a.row[r].z != b.row[r].z) {
      return false;
    }
  }
  return true;
}

TEST_F(InputSystemTest, StartCreatesTheDevicesAndStopReleasesThem) {
  EXPECT_EQ(0u, input->flags());
  ASSERT_TRUE(input->start());
  EXPECT_TRUE(input->started());
  EXPECT_EQ(2, input->devices().count());
  EXPECT_TRUE(log.has("Found input devices:"));
  EXPECT_TRUE(log.has("0: [Mouse]"));
  EXPECT_TRUE(log.has("1: [Keyboard]"));
  EXPECT_EQ(2, test::liveInputDeviceCount());

  input->stop();
  EXPECT_FALSE(input->started());
  EXPECT_EQ(0, test::liveInputDeviceCount());
  EXPECT_EQ(0, test::liveDirectInputCount());

  // Every start re-creates the devices.
  log.clear();
  ASSERT_TRUE(input->start());
  EXPECT_EQ(2, test::liveInputDeviceCount());
  EXPECT_TRUE(log.has("1: [Keyboard]"));
}

TEST_F(InputSystemTest, WithoutDevicesTheStartFailsAndStaysMarkedStarted) {
  test::setInputDevices({});
  EXPECT_FALSE(input->start());
  EXPECT_TRUE(log.has("No supported input devices found."));
  EXPECT_TRUE(input->started());
  EXPECT_EQ(0, input->devices().count());
  // A frame without devices still runs its other passes.
  EXPECT_TRUE(frame(1.0).empty());
}

TEST_F(InputSystemTest, StartClearsTheButtonsAndPlacesTheFilter) {
  input->buttons().capture = 1;
  input->buttons().entries[BTN_FORWARD].down = 1;
  input->buttons().modifiers = 0x02;
  ASSERT_TRUE(input->start());
  EXPECT_EQ(0, input->buttons().capture);
  EXPECT_EQ(0, input->buttons().entries[BTN_FORWARD].down);
  EXPECT_EQ(0u, input->buttons().modifiers);
  // Three units behind the origin, looking at it.
  const Matrix34& placed = input->motionFilter().output();
  EXPECT_EQ(-3.0f, placed.t.z);
  EXPECT_EQ(-1.0f, placed.axes.row[2].z);
}

// A stop frees both rigs' stages; the next start must size them again, or
// the view would never follow the pointer after a device recreation.
TEST_F(InputSystemTest, AfterADeviceRecreationMotionInGameModeStillTurnsTheRig) {
  services.cameraMode = CAMERA_MODE_GAME;
  startAndAcquire();
  input->stop();
  EXPECT_EQ(0, input->cameraRig().orientation().stageCount());
  EXPECT_EQ(0, input->fixedCameraRig().orientation().stageCount());
  ASSERT_TRUE(input->start());
  EXPECT_EQ(PointerCameraRig::kStages, input->cameraRig().orientation().stageCount());
  EXPECT_EQ(FixedCameraRig::kStages, input->fixedCameraRig().orientation().stageCount());

  alignRigs();
  frame(1.0);
  Matrix34 before;
  input->cameraRig().evaluate(before, realTimeFrame(1.0));
  test::moveMouse(40, 0);
  frame(1.1);
  EXPECT_EQ("motion 10 0 0", services.controller.take().back());
  Matrix34 after;
  input->cameraRig().evaluate(after, realTimeFrame(3.0));
  EXPECT_FALSE(sameMatrix(before.axes, after.axes));
  // Yawed about the world up axis: the view's Z row swings sideways.
  EXPECT_NE(0.0f, after.axes.row[2].x);
  EXPECT_NEAR(0.0f, after.axes.row[2].y, 1e-6f);
}

TEST_F(InputSystemTest, LockingLogsOnceAndKeysPressedWhileLockedNeverFire) {
  services.cameraMode = CAMERA_MODE_GAME;
  startAndAcquire();
  input->resetForScene(realTimeFrame(0.5));
  input->setLocked(true);
  input->setLocked(true);
  EXPECT_EQ(1, log.count(">>>>>>>>>>>>>>>>>>>>>>>>>>> Inputs Locked"));
  EXPECT_TRUE(input->locked());

  test::pressInputKey(DIK_W, true);
  test::pressInputKey(DIK_F1, true);
  EXPECT_TRUE(frame(1.0).empty());
  test::pressInputKey(DIK_F1, false);
  test::moveMouse(0, 8);
  EXPECT_TRUE(frame(1.1).empty());
  // Motion still arrives while locked.
  EXPECT_EQ("motion 0 -2 0", services.controller.take().back());
  test::pressInputKey(DIK_W, false);

  input->setLocked(false);
  input->setLocked(false);
  EXPECT_EQ(1, log.count(">>>>>>>>>>>>>>>>>>>>>>>>>>> Inputs Unlocked"));
  EXPECT_FALSE(input->locked());
  for (double t = 1.2; t < 2.0; t += 0.1) EXPECT_TRUE(frame(t).empty()) << t;
  EXPECT_EQ(0, input->buttons().entries[BTN_FORWARD].down);

  // Unlocked, the same keys fire again (F1 on its release).
  test::pressInputKey(DIK_F1, true);
  test::pressInputKey(DIK_F1, false);
  frame(2.0);
  EXPECT_TRUE(frame(2.1).empty());
  EXPECT_EQ((Names{"onF1"}), frame(2.2));
}

// The frame's camera motion by the effective mode: who receives it, with
// the vertical part negated.
TEST_F(InputSystemTest, MotionIsRoutedByTheCameraKindOfTheMode) {
  struct Case {
    int mode;
    int controllerType;
    bool filter;
    bool rig;
    bool fixedRig;
    const char* controller;  // the controller's call, or "" for none
  };
  const Case cases[] = {
      {CAMERA_MODE_OBSERVER, 1, true, false, false, ""},
      {CAMERA_MODE_GAME, 1, false, true, false, "motion 4 -2 6"},
      {CAMERA_MODE_DIALOG, 1, false, true, false, ""},
      {CAMERA_MODE_DIALOG_CURSOR, 1, false, true, false, ""},
      {CAMERA_MODE_FIXED, 1, false, false, true, ""},
      {CAMERA_MODE_MOVIE, 1, false, false, false, ""},
      {CAMERA_MODE_STILLFRAME, 1, false, false, false, ""},
      {CAMERA_MODE_EDITOR, 1, false, false, false, ""},
      {CAMERA_MODE_EDITOR_FLY, 1, true, false, false, ""},
      {CAMERA_MODE_2D, 1, false, false, false, ""},
      {CAMERA_MODE_3D, 1, false, false, false, ""},
      // The Player kind asks for a position controller but its pointer kind
      // keeps the motion from any controller.
      {CAMERA_MODE_PLAYER, 3, false, false, false, ""},
  };
  for (const Case& c : cases) {
    input.reset(new InputSystem());
    services.cameraMode = c.mode;
    services.controller.type = c.controllerType;
    alignRigs();
    services.controller.take();
    const Matrix33 rigBefore = input->cameraRig().orientation().target();
    const Matrix33 fixedBefore = input->fixedCameraRig().orientation().target();
    CameraMotionAccumulator& camera = input->cameraMotion();
    camera.enabled = 1;
    camera.dx = 4.0f;
    camera.dy = 2.0f;
    camera.dz = 6.0f;
    frame(1.0);

    const PointerMotionFilter& filter = input->motionFilter();
    EXPECT_EQ(c.filter ? 4.0f : 0.0f, filter.pendingYaw()) << c.mode;
    EXPECT_EQ(c.filter ? -2.0f : 0.0f, filter.pendingPitchMotion()) << c.mode;
    // The wheel at the normal speed 8, a tenth of it per unit.
    EXPECT_NEAR(c.filter ? 4.8f : 0.0f, filter.pendingZoom(), 1e-5f) << c.mode;
    EXPECT_EQ(c.rig, !sameMatrix(rigBefore, input->cameraRig().orientation().target())) << c.mode;
    EXPECT_EQ(c.fixedRig, !sameMatrix(fixedBefore, input->fixedCameraRig().orientation().target()))
        << c.mode;
    const Names calls = services.controller.take();
    EXPECT_EQ(c.controller[0] ? Names{c.controller} : Names{}, calls) << c.mode;
    // Taken whoever received it.
    EXPECT_EQ(0.0f, camera.dx) << c.mode;
    EXPECT_EQ(0.0f, camera.dy) << c.mode;
    EXPECT_EQ(0.0f, camera.dz) << c.mode;
  }
}

TEST_F(InputSystemTest, ADisabledAccumulatorKeepsItsMotionForLater) {
  services.cameraMode = CAMERA_MODE_GAME;
  alignRigs();
  services.controller.take();
  CameraMotionAccumulator& camera = input->cameraMotion();
  camera.enabled = 0;
  camera.dx = 4.0f;
  frame(1.0);
  EXPECT_EQ(4.0f, camera.dx);
  EXPECT_TRUE(services.controller.take().empty());
  camera.enabled = 1;
  frame(1.1);
  EXPECT_EQ((Names{"motion 4 0 0"}), services.controller.take());
}

TEST_F(InputSystemTest, InvertFlipsTheVerticalCameraMotion) {
  for (uint8_t invert : {0, 1}) {
    input.reset(new InputSystem());
    input->setWindow(&window);
    input->setup().invertCamera = invert;
    services.cameraMode = CAMERA_MODE_OBSERVER;
    startAndAcquire();
    input->resetForScene(realTimeFrame(0.5));
    test::moveMouse(0, 8);
    frame(1.0);
    // Mouse down 8 at camera sensitivity 0.25; the filter takes it negated.
    EXPECT_EQ(invert ? 2.0f : -2.0f, input->motionFilter().pendingPitchMotion()) << int(invert);
  }
}

TEST_F(InputSystemTest, TheUpdateMovesThePointerWithTheSystemCursor) {
  services.cameraMode = CAMERA_MODE_DIALOG_CURSOR;
  startAndAcquire();
  input->resetForScene(realTimeFrame(0.5));
  EXPECT_EQ(1, input->pointer().enabled);
  SetCursorPos(420, 290);
  frame(1.0);
  EXPECT_EQ(512.0f, input->pointer().x);
  EXPECT_EQ(384.0f, input->pointer().y);
  // Outside the window the pointer leaves the screen and the cursor shows.
  SetCursorPos(5, 5);
  frame(1.1);
  EXPECT_EQ(-10000.0f, input->pointer().x);
  EXPECT_EQ(-10000.0f, input->pointer().y);
  EXPECT_TRUE(window.cursorShown);
  // The pump's call while the window is inactive does the same.
  SetCursorPos(100, 50);
  input->followSystemCursor();
  EXPECT_EQ(0.0f, input->pointer().x);
  EXPECT_EQ(0.0f, input->pointer().y);
}

TEST_F(InputSystemTest, ResettingForASceneChoosesWhoOwnsTheMouse) {
  struct Case {
    int mode;
    uint8_t camera;
    uint8_t pointer;
  };
  const Case cases[] = {
      {CAMERA_MODE_OBSERVER, 1, 0},   {CAMERA_MODE_GAME, 1, 0},     {CAMERA_MODE_DIALOG, 1, 0},
      {CAMERA_MODE_DIALOG_CURSOR, 0, 1}, {CAMERA_MODE_FIXED, 1, 0}, {CAMERA_MODE_MOVIE, 0, 0},
      {CAMERA_MODE_STILLFRAME, 0, 1}, {CAMERA_MODE_EDITOR, 0, 1},   {CAMERA_MODE_EDITOR_FLY, 1, 0},
      {CAMERA_MODE_2D, 0, 1},         {CAMERA_MODE_3D, 0, 1},       {CAMERA_MODE_PLAYER, 0, 1},
  };
  for (const Case& c : cases) {
    services.cameraMode = c.mode;
    input->cameraMotion().enabled = 1 - c.camera;
    input->pointer().enabled = 1 - c.pointer;
    input->resetForScene(realTimeFrame(1.0));
    EXPECT_EQ(c.camera, input->cameraMotion().enabled) << c.mode;
    EXPECT_EQ(c.pointer, input->pointer().enabled) << c.mode;
  }
}

TEST_F(InputSystemTest, ResettingForASceneResetsTheControllerAndRestartsTheFilter) {
  services.camera = true;
  services.cameraPose.t = Vector3(1.0f, 2.0f, 3.0f);
  input->resetForScene(realTimeFrame(1.0));
  EXPECT_EQ((Names{"reset"}), services.controller.take());
  Matrix34 pose;
  input->motionFilter().filteredPose(pose, realTimeFrame(1.0));
  EXPECT_EQ(1.0f, pose.t.x);
  EXPECT_EQ(2.0f, pose.t.y);
  EXPECT_EQ(3.0f, pose.t.z);

  // Without a scene neither the controller nor the filter is touched.
  services.scene = false;
  services.cameraPose.t = Vector3(7.0f, 7.0f, 7.0f);
  input->resetForScene(realTimeFrame(2.0));
  EXPECT_TRUE(services.controller.take().empty());
  input->motionFilter().filteredPose(pose, realTimeFrame(2.0));
  EXPECT_EQ(1.0f, pose.t.x);
}

TEST_F(InputSystemTest, SyncingTheRigAlignsItWithTheSceneCamera) {
  services.cameraMode = CAMERA_MODE_DIALOG_CURSOR;
  services.camera = true;
  services.controller.height = 1.5f;
  // Looking along +X: a quarter turn about the up axis.
  Matrix34 pose(1.0f);
  pose.axes.row[0] = Vector3(0.0f, 0.0f, -1.0f);
  pose.axes.row[2] = Vector3(1.0f, 0.0f, 0.0f);
  services.cameraPose = pose;
  input->motionFilter().addMotion(5.0f, 5.0f, realTimeFrame(0.5));
  input->syncCameraRig(realTimeFrame(1.0));
  EXPECT_EQ(0.0f, input->motionFilter().pendingYaw());
  EXPECT_EQ(1.5f, input->cameraRig().eyeHeight());
  Matrix34 eye;
  input->cameraRig().evaluate(eye, realTimeFrame(1.0));
  EXPECT_NEAR(1.0f, eye.axes.row[2].x, 1e-5f);
  EXPECT_NEAR(0.0f, eye.axes.row[2].z, 1e-5f);
  // And the reset for the scene ran: the cursor mode gives the pointer the mouse.
  EXPECT_EQ(1, input->pointer().enabled);
  EXPECT_EQ((Names{"reset"}), services.controller.take());
}

TEST_F(InputSystemTest, FlushAndResetDropsEverythingWaiting) {
  startAndAcquire();
  test::pressInputKey(DIK_W, true);
  test::pressInputKey(DIK_F1, true);
  frame(1.0);  // both wait; W reaches the buttons at the next frame
  EXPECT_FALSE(input->devices().device(1).waiting.empty());
  input->buttons().entries[BTN_BACK].down = 1;
  input->cameraMotion().dx = 3.0f;
  input->flushAndReset(realTimeFrame(1.1));
  for (int i = 0; i < input->devices().count(); ++i) {
    EXPECT_TRUE(input->devices().device(i).waiting.empty());
  }
  EXPECT_EQ(0, input->buttons().entries[BTN_BACK].down);
  EXPECT_EQ(0.0f, input->cameraMotion().dx);
  for (double t = 1.2; t < 1.6; t += 0.1) EXPECT_TRUE(frame(t).empty()) << t;
}

TEST_F(InputSystemTest, AltF4ClosesTheWindow) {
  startAndAcquire();
  test::pressInputKey(DIK_LMENU, true);
  test::pressInputKey(DIK_F4, true);
  frame(1.0);
  frame(1.1);
  EXPECT_FALSE(window.closing);
  EXPECT_TRUE(frame(1.2).empty());
  EXPECT_TRUE(window.closing);
}

// A fresh system's section, written by hand from the field tables: the
// character rig, the fixed rig, the pointer, the accumulator, the buttons.
TEST_F(InputSystemTest, TheSavedSectionGoldenBytes) {
  input.reset(new InputSystem());
  input->pointer().set(200.0f, 50.0f);
  input->cameraMotion().enabled = 1;
  input->buttons().handlers[HANDLER_F1] = "f1";
  auto zeros = [](size_t n) { return std::string(n, '\0'); };
  // An unprimed smoother: start time, target and output all zero.
  const std::string smootherHead = zeros(8 + 36 + 16);
  auto stage = [&](const char* delay) { return hex(delay) + zeros(28); };
  std::string expected = smootherHead + hex("03000000") + stage("cdcc4c3e") +  // 0.2
                         stage("9a99993e") + stage("cdcccc3e") +                // 0.3, 0.4
                         zeros(12 + 4) +                    // offset, distance
                         zeros(12 + 4) + hex("cdcc4c3e");  // eye heights, blend start, 0.2
  expected += smootherHead + hex("04000000") + stage("cdcccc3d") + stage("cdcc4c3e") +
              stage("9a99993e") + stage("cdcccc3e") +  // 0.1 .. 0.4
              zeros(4 + 12);                           // distance, pivot
  expected += hex("00 00004843 00004842") +            // pointer off at (200, 50)
              hex("00000000 00000000 00008044 00004044") +  // 0, 0, 1024, 768
              hex("0000 0000");                             // no items
  expected += hex("01") + zeros(12);                        // accumulator on, no motion
  expected += hex("00 00 00 00000000");  // reserved, capture, toggle, captured
  for (int i = 0; i < HANDLER_COUNT; ++i) {
    expected += i == HANDLER_F1 ? hex("02000000") + "f1" : hex("00000000");
  }
  MemoryStream s;
  EXPECT_EQ(int32_t(expected.size()), input->write(s));
  EXPECT_EQ(hexOf(expected), hexOf(streamBytes(s)));
}

// Reading restarts the rigs' smoothing chains at their saved output and
// drops the motion and the held keys of the moment of the save, so a
// section read back writes the bytes it was read from.
TEST_F(InputSystemTest, TheSavedSectionRoundTripsAndClearsTheTransientState) {
  services.cameraMode = CAMERA_MODE_GAME;
  alignRigs();
  input->cameraRig().turn(30.0f, 5.0f, realTimeFrame(1.0));
  input->cameraRig().setOffset(Vector3(0.5f, 0.0f, -1.0f));
  input->fixedCameraRig().setDistance(2.0f);
  input->pointer().set(300.0f, 200.0f);
  input->cameraMotion().dx = 1.5f;
  input->buttons().capturedInput = INPUT_F4;
  input->buttons().handlers[HANDLER_QUIT] = "bye";
  MemoryStream first;
  const int32_t bytes = input->write(first);
  ASSERT_GT(bytes, 0);

  InputSystem loaded;
  loaded.buttons().bindDefaults();
  loaded.buttons().entries[BTN_FORWARD].down = 1;
  loaded.buttons().entries[BTN_FORWARD].pressTime = 3.0;
  loaded.buttons().modifiers = 0x04;
  first.seekTo(0);
  EXPECT_EQ(bytes, loaded.read(first));
  // The save's motion and held keys do not carry over; bindings stay.
  EXPECT_EQ(0.0f, loaded.cameraMotion().dx);
  EXPECT_EQ(0, loaded.buttons().entries[BTN_FORWARD].down);
  EXPECT_EQ(0.0, loaded.buttons().entries[BTN_FORWARD].pressTime);
  EXPECT_EQ(0u, loaded.buttons().modifiers);
  EXPECT_EQ(INPUT_KEY_W, loaded.buttons().entries[BTN_FORWARD].action0);
  EXPECT_EQ("bye", loaded.buttons().handlers[HANDLER_QUIT]);
  EXPECT_EQ(0.5f, loaded.cameraRig().offset().x);
  EXPECT_EQ(2.0f, loaded.fixedCameraRig().distance());
  EXPECT_EQ(300.0f, loaded.pointer().x);
  EXPECT_EQ(INPUT_F4, loaded.buttons().capturedInput);
  const Quaternion& saved = input->cameraRig().orientation().output();
  const Quaternion& restored = loaded.cameraRig().orientation().output();
  EXPECT_EQ(saved.x, restored.x);
  EXPECT_EQ(saved.w, restored.w);

  MemoryStream second;
  EXPECT_EQ(bytes, loaded.write(second));
  InputSystem again;
  second.seekTo(0);
  EXPECT_EQ(bytes, again.read(second));
  MemoryStream third;
  EXPECT_EQ(bytes, again.write(third));
  EXPECT_EQ(hexOf(streamBytes(second)), hexOf(streamBytes(third)));
}

TEST_F(InputSystemTest, AShortSectionEndsWithTheFirstNegativeResult) {
  MemoryStream saved;
  const int32_t bytes = input->write(saved);
  const std::string all = streamBytes(saved);
  // Cut inside the fixed rig, inside the pointer and inside the buttons.
  for (size_t cut : {size_t(250), size_t(410), size_t(bytes - 3)}) {
    InputSystem back;
    back.pointer().x = 7.0f;
    MemoryStream s;
    fillStream(s, all.substr(0, cut));
    log.clear();
    EXPECT_LT(back.read(s), 0) << cut;
    EXPECT_FALSE(log.messages().empty()) << cut;
  }
}

TEST_F(InputSystemTest, MutatedSectionsReadSafely) {
  services.cameraMode = CAMERA_MODE_GAME;
  alignRigs();
  input->cameraRig().turn(10.0f, 3.0f, realTimeFrame(1.0));
  input->pointer().limitItem = "box";
  input->buttons().handlers[HANDLER_F1 + 1] = "onF2";
  MemoryStream saved;
  input->write(saved);
  const std::string seed = streamBytes(saved);
  StreamMutator mutator(19);
  InputSystem target;
  for (int i = 0; i < 1500; ++i) {
    // The stage counts of the two rigs are the counts worth aiming at.
    const size_t countAt = i % 2 ? 60 : 196 + 60;
    MemoryStream s;
    fillStream(s, mutator.mutate(seed, countAt));
    const int32_t result = target.read(s);
    if (result >= 0) {
      EXPECT_LE(result, s.size());
      MemoryStream out;
      EXPECT_GE(target.write(out), 0);
    }
    target.update(realTimeFrame(1.0 + i * 0.01));
  }
}

}  // namespace input_system_tests
