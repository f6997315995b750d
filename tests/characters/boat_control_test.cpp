// The boat control: its keys and derive, speeds, stepper, commands, state
// texts, destruction and record.
#include "characters/boat_control.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "animation/anim_ctrl_rules.h"
#include "core/camera_modes.h"
#include "core/field_io.h"
#include "core/matrix_fields.h"
#include "core/memory_stream.h"
#include "input/input_system.h"
#include "tests/characters/boat_fixture.h"
#include "tests/input/test_input_services.h"
#include "tests/support/test_support.h"

namespace {

// Drives a BoatControl through its key setters, movement commands, script events and saves, and
// compares speeds, rule values, log texts and record bytes with expected ones. Held keys set the
// forward and turn speeds; the stepper multiplies these by the step length into a move and a turn
// vector, or collects moves and rotations handed to it. The record tests build or alter saved
// bytes and load them into a second boat or stepper on the same model. Boat, model and clock come
// from the fixture, fresh for each test.
struct KeyCase {
  const char* name;
  std::function<void(BoatControl&)> press;
  int32_t direction;
  int32_t movement;
  float forward;
  float turn;
};

// Opposite keys cancel, and a forward or back key overrides a side key, so forward with left gives
// turn speed 0. The side keys select the mirrored animation direction: left gives
// AC_DIRECTION_RIGHT with turn speed +2.
TEST_F(BoatTest, TheKeysSwimForwardOrBackElseTurnOnTheSpot) {
  ASSERT_TRUE(boat);
  const std::vector<KeyCase> cases = {
      {"none", [](BoatControl&) {}, AC_DIRECTION_NONE, AC_MOVEMENT_IDLE, 0.0f, 0.0f},
      {"left", [](BoatControl& b) { b.setMoveLeft(true); }, AC_DIRECTION_RIGHT,
       AC_MOVEMENT_ROTATE, 0.0f, 2.0f},
      {"right", [](BoatControl& b) { b.setMoveRight(true); }, AC_DIRECTION_LEFT,
       AC_MOVEMENT_ROTATE, 0.0f, -2.0f},
      {"forward", [](BoatControl& b) { b.setMoveForward(true); }, AC_DIRECTION_FW,
       AC_MOVEMENT_WALK, 2.0f, 0.0f},
      {"back", [](BoatControl& b) { b.setMoveBack(true); }, AC_DIRECTION_BK, AC_MOVEMENT_WALK,
       2.0f, 0.0f},
      {"forward and left",
       [](BoatControl& b) {
         b.setMoveForward(true);
         b.setMoveLeft(true);
       },
       AC_DIRECTION_FW, AC_MOVEMENT_WALK, 2.0f, 0.0f},
      {"forward and back",
       [](BoatControl& b) {
         b.setMoveForward(true);
         b.setMoveBack(true);
       },
       AC_DIRECTION_NONE, AC_MOVEMENT_IDLE, 0.0f, 0.0f},
      {"left and right",
       [](BoatControl& b) {
         b.setMoveLeft(true);
         b.setMoveRight(true);
       },
       AC_DIRECTION_NONE, AC_MOVEMENT_IDLE, 0.0f, 0.0f},
      // A boat never selects the run movement from its keys.
      {"running forward",
       [](BoatControl& b) {
         b.setRun(true);
         b.setMoveForward(true);
       },
       AC_DIRECTION_FW, AC_MOVEMENT_WALK, 2.0f, 0.0f},
      {"auto-move", [](BoatControl& b) { b.switchAutoMove(false); }, AC_DIRECTION_FW,
       AC_MOVEMENT_WALK, 2.0f, 0.0f},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.name);
    // With true this lets go of the keys and ends auto-move, while false in the last row starts
    // it. The rows share one boat, so without the reset the left key of the second row would still
    // be held in the third and cancel the right key.
    boat->switchAutoMove(true);
    boat->setRun(false);
    c.press(*boat);
    const AnimationControlState& control = animator().rules().control;
    EXPECT_EQ(c.direction, control.direction);
    EXPECT_EQ(c.movement, control.movement);
    // Swimming back also expects +2: the sense lies in AC_DIRECTION_BK, not in the sign of the
    // speed.
    EXPECT_FLOAT_EQ(c.forward, boat->forwardSpeed());
    EXPECT_FLOAT_EQ(c.turn, boat->turnSpeed());
    // Turning on the spot does not count as moving: it selects AC_MOVEMENT_ROTATE but must leave
    // kMoving clear.
    const bool moving = c.forward != 0.0f;
    EXPECT_EQ(moving, (boat->stateFlags() & move_keys::kMoving) != 0);
    if (c.movement != AC_MOVEMENT_IDLE) {
      EXPECT_TRUE(animator().rules().active());
    }
  }
}

// The stepper scales the vector it is given by the boat's speed and the step length: 2 times turn
// speed 2 times step 0.5 gives 2.
TEST_F(BoatTest, TheStepperTurnsAndMovesByTheSpeedsOfTheHeldKeys) {
  ASSERT_TRUE(boat);
  BoatStepper& stepper = boat->stepper();
  boat->setMoveLeft(true);
  stepper.turn(Vector3(0.0f, 2.0f, 0.0f), nextStep(0.5));
  EXPECT_TRUE(stepper.active);
  EXPECT_FLOAT_EQ(2.0f, stepper.turnVector.y);
  boat->setMoveLeft(false);
  boat->setMoveRight(true);
  // The result is -2 and not 0, so a turn replaces the vector left by the previous one instead of
  // adding to it.
  stepper.turn(Vector3(0.0f, 2.0f, 0.0f), nextStep(0.5));
  EXPECT_FLOAT_EQ(-2.0f, stepper.turnVector.y);

  // Forward with left swims along the boat's facing (+x) and does not turn.
  boat->setMoveRight(false);
  boat->setMoveForward(true);
  boat->setMoveLeft(true);
  const Vector3 direction = boat->directionVector();
  EXPECT_FLOAT_EQ(1.0f, direction.x);
  EXPECT_FLOAT_EQ(0.0f, direction.z);
  // The unit direction times forward speed 2 times step 0.5 gives a move of 1.
  stepper.moveForward(direction, nextStep(0.5));
  EXPECT_FLOAT_EQ(1.0f, stepper.move.x);
  // With forward held the turn speed is 0, yet the call still writes the vector, so the earlier -2
  // becomes 0.
  stepper.turn(Vector3(0.0f, 2.0f, 0.0f), nextStep(0.5));
  EXPECT_FLOAT_EQ(0.0f, stepper.turnVector.y);
}

// While the stepper is active, accumulate adds to both the move and the rotation delta. The update
// then spends the delta on the orientation and makes the stepper inactive.
TEST_F(BoatTest, TheStepperCollectsAndAddsItsRotationAtTheEndOfTheStep) {
  ASSERT_TRUE(boat);
  BoatStepper& stepper = boat->stepper();
  stepper.accumulate(Vector3(1.0f, 0.0f, 0.0f), Quaternion(0.1f, 0.0f, 0.0f, 0.0f));
  stepper.accumulate(Vector3(0.0f, 2.0f, 0.0f), Quaternion(0.0f, 0.2f, 0.0f, 0.0f));
  EXPECT_EQ(Vector3(1.0f, 2.0f, 0.0f), stepper.move);
  EXPECT_FLOAT_EQ(0.2f, stepper.rotationDelta.y);
  stepper.update(nextStep());
  EXPECT_FALSE(stepper.active);
  // The delta is added component by component to the identity (0, 0, 0, 1), which gives (0.1, 0.2,
  // 0, 1). As w stays 1, the sum is not normalised at this point.
  EXPECT_FLOAT_EQ(0.1f, boat->orientation().x);
  EXPECT_FLOAT_EQ(0.2f, boat->orientation().y);
  EXPECT_FLOAT_EQ(1.0f, boat->orientation().w);
  // Inactive: the next collection replaces the old one.
  stepper.accumulate(Vector3(0.0f, 0.0f, 3.0f), Quaternion(0.0f, 0.0f, 0.0f, 0.0f));
  EXPECT_EQ(Vector3(0.0f, 0.0f, 3.0f), stepper.move);
}

// For a model marked as main character the stepper's update depends on a camera. This test sets up
// no input services, so the collected step is not used up: the stepper stays active and the
// orientation keeps x at 0 instead of 0.5.
TEST_F(BoatTest, TheMainBoatWithoutASceneCameraKeepsWhatItCollected) {
  ASSERT_TRUE(boat);
  model->flags |= Model::kMainCharacter;
  boat->stepper().accumulate(Vector3(1.0f, 0.0f, 0.0f), Quaternion(0.5f, 0.0f, 0.0f, 0.0f));
  boat->stepper().update(nextStep());
  EXPECT_TRUE(boat->stepper().active);
  EXPECT_FLOAT_EQ(0.0f, boat->orientation().x);
  model->flags &= ~Model::kMainCharacter;
}

// Which camera kinds and modes run the keyboard step of the main boat.
TEST_F(BoatTest, TheMainBoatStepsFromTheKeysUnderAPointerFreeCamera) {
  ASSERT_TRUE(boat);
  TestInputServices input;
  input.camera = true;
  // Kind 4 steps in observer mode and kind 10 in game mode, but kind 10 in observer mode and kind
  // 3 in game mode do not. The last row repeats the first without the main character mark, so the
  // mark alone makes the difference.
  const struct {
    bool mainCharacter;
    int kind;
    int mode;
    bool steps;
  } cases[] = {
      {true, 4, CAMERA_MODE_OBSERVER, true},   {true, 10, CAMERA_MODE_GAME, true},
      {true, 10, CAMERA_MODE_OBSERVER, false}, {true, 3, CAMERA_MODE_GAME, false},
      {false, 4, CAMERA_MODE_OBSERVER, false},
  };
  // The forward key stays held for all rows, so a zero move comes from the camera or the mark and
  // not from a missing key.
  boat->setMoveForward(true);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    if (c.mainCharacter) {
      model->flags |= Model::kMainCharacter;
    } else {
      model->flags &= ~Model::kMainCharacter;
    }
    input.cameraControlKind = c.kind;
    input.cameraMode = c.mode;
    // A move left by an earlier row must not be taken for a step of this one.
    boat->stepper().halt();
    boat->stepper().update(nextStep(0.5));
    EXPECT_FALSE(boat->stepper().active);
    // Forward speed 2 over a step of 0.5 gives length 1. Only the length is checked, so the rows
    // say nothing about the direction swum.
    EXPECT_NEAR(c.steps ? 1.0f : 0.0f, boat->stepper().move.length(), 1e-5f);
  }
  // The left key turns the boat with positive torque.
  boat->setMoveForward(false);
  boat->setMoveLeft(true);
  model->flags |= Model::kMainCharacter;
  input.cameraControlKind = 4;
  input.cameraMode = CAMERA_MODE_OBSERVER;
  boat->stepper().update(nextStep(0.5));
  EXPECT_FLOAT_EQ(2.0f * 2.0f * 0.5f, boat->stepper().turnVector.y);
  EXPECT_EQ(Vector3(), boat->stepper().move);
  model->flags &= ~Model::kMainCharacter;
}

// Under this camera the boat takes its heading from the camera rig: the update swings the model's
// x axis, which is the boat's facing, onto the view direction flattened to the ground.
TEST_F(BoatTest, TheKeyboardStepTurnsTheBoatWithThePointerCamera) {
  ASSERT_TRUE(boat);
  TestInputServices input;
  input.camera = true;
  input.cameraControlKind = 4;
  input.cameraMode = CAMERA_MODE_OBSERVER;
  InputSystem system;
  // g_input is global while system lives only in this test, so the former pointer is kept and put
  // back at the end.
  InputSystem* saved = g_input;
  g_input = &system;
  // A camera looking along +z (its z axis points back along -z).
  Matrix34 camera(1.0f);
  // Half a turn about y takes the z axis from (0, 0, 1) to (0, 0, -1), so its negative, the view
  // direction, is +z.
  camera.axes = Matrix33::fromAxisAngle(3.14159265f, 0.0f, 1.0f, 0.0f);
  system.cameraRig().alignTo(camera, nextStep(0.1));
  Matrix34 seen(1.0f);
  system.cameraRig().evaluate(seen, clock);
  // The expected heading is read from what the rig gives back and not from the matrix put in, so
  // an adjustment made by the rig counts on both sides of the comparison.
  Vector3 forward(-seen.axes.row[2].x, 0.0f, -seen.axes.row[2].z);
  // Guards the division below: a camera looking straight down would leave no length on the ground.
  ASSERT_GT(forward.length(), 0.1f);
  forward.scaleVector3(1.0f / forward.length());
  model->flags |= Model::kMainCharacter;
  // A step of zero length still turns the boat, so the heading is set outright rather than
  // approached at the turn speed.
  boat->update(nextStep(0.0));
  EXPECT_NEAR(forward.x, model->worldTransform().axes.row[0].x, 1e-4f);
  EXPECT_NEAR(forward.z, model->worldTransform().axes.row[0].z, 1e-4f);
  Matrix33 rotation;
  boat->getRotation(rotation);
  EXPECT_NEAR(forward.x, rotation.row[0].x, 1e-4f);
  EXPECT_NEAR(forward.z, rotation.row[0].z, 1e-4f);
  model->flags &= ~Model::kMainCharacter;
  g_input = saved;
}

// A refused command returns false, logs its reason and must leave the boat without a target.
TEST_F(BoatTest, CommandsABoatCannotTakeFail) {
  ASSERT_TRUE(boat);
  LogCapture log;
  EXPECT_FALSE(boat->go2waypoint("dock", true));
  EXPECT_TRUE(log.has("Invalid character animation go() function call."));
  EXPECT_FALSE(boat->go2trajectory("route", false));
  EXPECT_TRUE(log.has("Controller NOT support TRAJECTORY target type"));
  EXPECT_FALSE(boat->hasTarget());
}

// Entry 0 feeds the forward speed. Entry 1 is stored too but feeds neither speed checked here: the
// turn speed is still 2 after both entries were set to 3.
TEST_F(BoatTest, TheSpeedSetterChangesTheForwardSpeedAndAnUnreadEntry) {
  ASSERT_TRUE(boat);
  LogCapture log;
  // The key is held before the change, so the new 3.0 has to reach forwardSpeed without another
  // key call.
  boat->setMoveForward(true);
  EXPECT_TRUE(setCharacterSpeed(*boat, 0, 3.0f));
  EXPECT_TRUE(log.has("Set boat [boat] speed [0] to [3.000000]"));
  EXPECT_FLOAT_EQ(3.0f, boat->forwardSpeed());
  EXPECT_TRUE(setCharacterSpeed(*boat, 1, 3.0f));
  EXPECT_FLOAT_EQ(3.0f, boat->speeds[1]);
  EXPECT_FLOAT_EQ(3.0f, boat->forwardSpeed());
  boat->setMoveForward(false);
  boat->setMoveLeft(true);
  EXPECT_FLOAT_EQ(2.0f, boat->turnSpeed());
}

// The texts carry the animation rules' values, so the left key reads as "right", as in the key
// table. An attribute the boat cannot answer gives an empty string and two log lines.
TEST_F(BoatTest, StateTextsNameTheRulesValuesAndRefuseOtherAttributes) {
  ASSERT_TRUE(boat);
  boat->setMoveLeft(true);
  EXPECT_EQ("right", boat->getState("Direction"));
  EXPECT_EQ("rotate", boat->getState("movement"));
  LogCapture log;
  EXPECT_EQ("", boat->getState("speed"));
  EXPECT_TRUE(log.has("Invalid CONTROLLER_ATTRIBUTES map name [speed]"));
  EXPECT_TRUE(
      log.has("Unsupported Boat controller state value. Possible values is: [action, stance, "
              "movement, direction and look]"));
}

// Both go2waypoint and stay drop the handler names set before them, so a caller must give the
// command first and name the handlers afterwards.
TEST_F(BoatTest, CommandsClearTheHandlersWhichAreSetAfterThem) {
  ASSERT_TRUE(boat);
  world.addPoint("dock", Vector3(7.5f, 0.0f, 4.5f));
  EXPECT_TRUE(boat->setEvent("OnMoveDone", "Arrived"));
  EXPECT_TRUE(boat->go2waypoint("dock", false));
  EXPECT_STREQ("", boat->handlerName(0));
  EXPECT_TRUE(boat->setEvent("OnMoveDone", "Arrived"));
  EXPECT_STREQ("Arrived", boat->handlerName(0));
  EXPECT_TRUE(boat->hasTarget());
  EXPECT_TRUE(boat->stay());
  EXPECT_STREQ("", boat->handlerName(0));
  EXPECT_EQ(BoatAnimatorState_WAIT_COMMAND, animator().state());
  LogCapture log;
  EXPECT_FALSE(boat->setEvent("onsink", "x"));
  EXPECT_TRUE(log.has("Controller not support event with name [onsink]"));
}

TEST_F(BoatTest, ABoatDestroyedWhileSwimmingIsStoppedWithAnError) {
  ASSERT_TRUE(boat);
  world.addPoint("dock", Vector3(7.5f, 0.0f, 4.5f));
  ASSERT_TRUE(boat->go2waypoint("dock", false));
  ASSERT_TRUE(runUntil(BoatAnimatorState_SWIM, 10));
  // The capture must exist before the reset, because the message is logged while the boat is being
  // destroyed.
  LogCapture log;
  boat.reset();
  EXPECT_TRUE(log.has("Stop boat [boat] target before destructor call"));
}

// The record written from its field table: the boat's fields, the stepper,
// the animator (rules taken as the rules state writes them), the handler
// names and speeds 0 to 7.
TEST_F(BoatTest, TheRecordIsWrittenFieldByFieldAndReadBack) {
  ASSERT_TRUE(boat);
  // Distinct values go into the crouch state, keys, handler, speed 5 and stepper, so that swapped
  // or missing fields show up in the comparison.
  boat->setCrouch(true);
  boat->setMoveForward(true);
  boat->setEvent("onMoveDone", "Arrived");
  boat->speeds[5] = 7.0f;
  boat->stepper().accumulate(Vector3(1.0f, 2.0f, 3.0f), Quaternion(0.1f, 0.2f, 0.3f, 0.4f));
  const uint32_t flags = boat->stateFlags();
  const uint32_t directions = boat->moveDirections();

  // The rules come from the same animator, so the comparison fixes where they sit in the record
  // and not what they contain.
  MemoryStream rulesStream;
  ASSERT_GT(animator().rules().save(rulesStream), 0);
  MemoryStream expected;
  FieldWriter w(expected);
  // The boat's own part takes 40 bytes: 16 for the orientation, here the identity, 8 for flags and
  // keys, then 4 + 8 + 4.
  w.f32(0.0f).f32(0.0f).f32(0.0f).f32(1.0f).u32(flags).u32(directions).f32(-1.0f).u64(0).u32(4);
  // The stepper follows. Its byte 1 is the active mark set by accumulate, and its turn vector is
  // zero because this test never calls turn.
  w.f32(2.0f).f32(0.0f).f32(0.0f).u8(1).f32(1.0f).f32(2.0f).f32(3.0f);
  w.f32(0.1f).f32(0.2f).f32(0.3f).f32(0.4f).f32(0.0f).f32(0.0f).f32(0.0f);
  w.i32(0).u32(0).f64(0.0).u32(0).f32(0.0f).f32(0.0f).f32(0.0f);
  w.bytes(rulesStream.buffer(), rulesStream.size());
  w.text16("Arrived").text16("").text16("");
  // Entry 5 is the 7 set above; entries 0 and 2 hold the boat's initial 2.
  for (float s : {2.0f, 0.0f, 2.0f, 0.0f, 0.0f, 7.0f, 0.0f, 0.0f}) w.f32(s);
  ASSERT_TRUE(bool(w));
  const std::string bytes = saved(*boat);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(expected.buffer()), size_t(expected.size())),
            bytes);

  BoatControl copy(*model);
  MemoryStream in(bytes.data(), int32_t(bytes.size()));
  // The result of load is the number of bytes it took, so equality shows that nothing of the
  // record was left over.
  EXPECT_EQ(int32_t(bytes.size()), copy.load(in));
  EXPECT_STREQ("Arrived", copy.handlerName(0));
  EXPECT_FLOAT_EQ(7.0f, copy.speeds[5]);
  EXPECT_TRUE(copy.isCrouch());
  // Loading lets go of the keys.
  EXPECT_EQ(0u, copy.moveDirections());
  EXPECT_EQ(Vector3(1.0f, 2.0f, 3.0f), copy.stepper().move);
}

TEST_F(BoatTest, TheStepperRecordIsWrittenFieldByField) {
  ASSERT_TRUE(boat);
  BoatStepper& stepper = boat->stepper();
  stepper.accumulate(Vector3(1.0f, 0.0f, -1.0f), Quaternion(0.0f, 0.5f, 0.0f, 0.0f));
  boat->setMoveLeft(true);
  // 1 times turn speed 2 times a step of 1 stores 2, and the collected move and rotation stay as
  // they are.
  stepper.turn(Vector3(0.0f, 1.0f, 0.0f), nextStep(1.0));
  MemoryStream expected;
  FieldWriter w(expected);
  w.f32(2.0f).f32(0.0f).f32(0.0f).u8(1).f32(1.0f).f32(0.0f).f32(-1.0f);
  w.f32(0.0f).f32(0.5f).f32(0.0f).f32(0.0f).f32(0.0f).f32(2.0f).f32(0.0f);
  MemoryStream out;
  // Three floats, one mark byte, then 3 + 4 + 3 floats: 12 + 1 + 40 = 53.
  EXPECT_EQ(53, stepper.save(out));
  ASSERT_EQ(expected.size(), out.size());
  EXPECT_EQ(0, std::memcmp(expected.buffer(), out.buffer(), size_t(out.size())));

  BoatStepper copy(*boat);
  // Saving left the position at the end, so the stream is rewound before reading.
  out.seekTo(0);
  EXPECT_EQ(53, copy.load(out));
  EXPECT_EQ(Vector3(0.0f, 2.0f, 0.0f), copy.turnVector);
  EXPECT_FLOAT_EQ(0.5f, copy.rotationDelta.y);
}

// The handler fields as the record holds them, followed by the speeds.
std::string handlerTail(const std::string& first) {
  MemoryStream stream;
  FieldWriter w(stream);
  w.u16(uint16_t(first.size())).bytes(first.data(), int32_t(first.size()));
  w.text16("b").text16("c");
  // Speeds counting from 0 to 7 reveal a shift: had reading lost its place in the names, speeds[7]
  // would not come out as 7.
  for (int i = 0; i < 8; ++i) w.f32(float(i));
  return std::string(reinterpret_cast<const char*>(stream.buffer()), size_t(stream.size()));
}

// An overlong name keeps its first 127 characters. The other 73 of the 200 must still be read
// past, or the next length would be taken from the middle of the run of h and the names and speeds
// after it would be lost.
TEST_F(BoatTest, ALongHandlerNameInARecordIsCutAndTheRestSkipped) {
  ASSERT_TRUE(boat);
  const std::string plain = saved(*boat);
  // The record without its handlers and speeds: three empty names (6 bytes)
  // and eight f32.
  const std::string head = plain.substr(0, plain.size() - 6 - 32);
  const std::string bytes = head + handlerTail(std::string(200, 'h'));
  BoatControl copy(*model);
  MemoryStream in(bytes.data(), int32_t(bytes.size()));
  EXPECT_EQ(int32_t(bytes.size()), copy.load(in));
  EXPECT_EQ(std::string(127, 'h'), copy.handlerName(0));
  EXPECT_STREQ("b", copy.handlerName(1));
  EXPECT_STREQ("c", copy.handlerName(2));
  EXPECT_FLOAT_EQ(7.0f, copy.speeds[7]);
}

// Cuts the record at each length from 0 to one byte short. The handler name is not empty, so some
// cuts fall inside its text as well as inside numbers.
TEST_F(BoatTest, ATruncatedRecordFailsAtEveryLength) {
  ASSERT_TRUE(boat);
  boat->setEvent("onactiondone", "Done");
  const std::string bytes = saved(*boat);
  for (size_t n = 0; n < bytes.size(); ++n) {
    // A fresh boat for each length keeps what an earlier partial load left from influencing a
    // later one.
    BoatControl copy(*model);
    MemoryStream in(bytes.data(), int32_t(n));
    LogCapture log;
    EXPECT_LT(copy.load(in), 0) << n;
  }
}

TEST_F(BoatTest, ASavedAnimatorStateOutsideTheTableFailsTheLoad) {
  ASSERT_TRUE(boat);
  std::string bytes = saved(*boat);
  // The animator's state follows the boat's 40 and the stepper's 53 bytes.
  const size_t at = 40 + 53;
  for (int32_t state : {14, -1, 1000}) {
    std::string damaged = bytes;
    // Only the four state bytes change and the rest of the record stays valid, so a failure can
    // only come from the state number.
    std::memcpy(&damaged[at], &state, 4);
    BoatControl copy(*model);
    MemoryStream in(damaged.data(), int32_t(damaged.size()));
    LogCapture log;
    EXPECT_EQ(-1, copy.load(in)) << state;
    EXPECT_TRUE(log.has("Boat animator of [boat]: saved state " + std::to_string(state) +
                        " is unknown"))
        << state;
    // The refused number must not stick: the animator is in the disabled state after the failed
    // load.
    EXPECT_EQ(BoatAnimatorState_DISABLED, copy.animator().state());
  }
}

}  // namespace
