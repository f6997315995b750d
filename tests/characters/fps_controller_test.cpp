// The first-person stepper: collecting a step's movement, the keyboard
// step and its footsteps, the main character's update under the scene
// camera's control kind, the camera's facing, and the record.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "characters/character.h"
#include "characters/fps_controller.h"
#include "core/camera_modes.h"
#include "core/memory_stream.h"
#include "input/input_system.h"
#include "tests/characters/character_fixture.h"
#include "tests/support/test_support.h"
#include "tests/world/scene_data_fixture.h"

namespace {

// Fixture for the stepper of a main character with a scene and a scene camera present, the state
// in which update can run the keyboard step. Tests either call the stepper's parts directly or go
// through update, and then read the collected move, the turn and the recorded footsteps.
class FpsControllerTest : public CharacterTest {
 protected:
  FpsControllerTest() {
    if (model) model->flags |= Model::kMainCharacter;
    input.scene = true;
    input.camera = true;
  }
  // The character's own stepper, by reference, so what moveLocal collects on the character shows
  // up here.
  FpsController& stepper() { return character->stepper(); }
};

TEST_F(FpsControllerTest, StepLengthsAndStanceFactor) {
  ASSERT_TRUE(ready());
  EXPECT_FLOAT_EQ(1.0f, stepper().walkStepLength());
  EXPECT_FLOAT_EQ(1.5f, stepper().runStepLength());
  EXPECT_FLOAT_EQ(0.5f, stepper().crouchStepLength());
  EXPECT_FLOAT_EQ(0.93f, stepper().stanceFactor());
  character->setCrouch(true);
  EXPECT_FLOAT_EQ(0.55f, stepper().stanceFactor());
}

TEST_F(FpsControllerTest, AccumulateReplacesThenAdds) {
  ASSERT_TRUE(ready());
  FpsController& s = stepper();
  // Leftover values in an inactive stepper must not count: the first accumulate overwrites them,
  // where adding would give 10, 11, 12.
  s.move = Vector3(9.0f, 9.0f, 9.0f);
  s.accumulate(Vector3(1.0f, 2.0f, 3.0f), Quaternion(0.1f, 0.2f, 0.3f, 0.4f));
  EXPECT_TRUE(s.active);
  EXPECT_EQ(Vector3(1.0f, 2.0f, 3.0f), s.move);
  // The stepper is active now, so this call adds. The rotation is summed part by part, not
  // multiplied as quaternions: x is 0.1 + 0.1 and w is 0.4 + 0.1.
  s.accumulate(Vector3(1.0f, 1.0f, 1.0f), Quaternion(0.1f, 0.1f, 0.1f, 0.1f));
  EXPECT_EQ(Vector3(2.0f, 3.0f, 4.0f), s.move);
  EXPECT_FLOAT_EQ(0.2f, s.rotationDelta.x);
  EXPECT_FLOAT_EQ(0.5f, s.rotationDelta.w);
  s.halt();
  EXPECT_FALSE(s.active);
  EXPECT_EQ(Vector3(), s.move);
}

TEST_F(FpsControllerTest, FootstepsAlternateLeftAndRight) {
  ASSERT_TRUE(ready());
  holdKeys("f");
  // 2.5 per second over 0.5 s steps: 1.25 each, one footstep per step.
  for (int i = 0; i < 4; ++i) stepper().stepFromKeys(nextStep(0.5));
  EXPECT_EQ((std::vector<std::string>{"left", "right", "left", "right"}), effects.feet());
  // The foot flips with each footstep, so an even number of them brings it back to 0, the left
  // one.
  EXPECT_EQ(0, stepper().foot);
}

TEST_F(FpsControllerTest, OneLongStepRaisesOneFootstep) {
  ASSERT_TRUE(ready());
  holdKeys("f");
  ASSERT_FLOAT_EQ(2.5f, character->stepSpeed());
  stepper().stepFromKeys(nextStep(1.0));
  // The 2.5 covered holds two whole walking steps of 1.0, yet a single call raises at most one
  // footstep.
  EXPECT_EQ(std::vector<std::string>{"left"}, effects.feet());
  // 2.5 - 1.0 is still above the step length: the distance starts over.
  EXPECT_FLOAT_EQ(0.0f, stepper().stepDistance);
  EXPECT_EQ(1, stepper().foot);
  // The footstep count does not shorten the movement: the full 2.5 per second times 1 s is still
  // collected.
  EXPECT_NEAR(2.5f, stepper().move.length(), 1e-5f);
}

TEST_F(FpsControllerTest, StepLengthFollowsCrouchAndRun) {
  ASSERT_TRUE(ready());
  // Each time is step length divided by speed: 0.4 s walking, 0.3 s running, 0.2 s crouched and
  // 0.1 s for both. In the last case crouching decides the length, 0.5, while running still
  // decides the speed, 5.0.
  const struct {
    bool crouch, run;
    double seconds;  // time for one step length at the default speeds
  } cases[] = {{false, false, 1.0 / 2.5}, {false, true, 1.5 / 5.0}, {true, false, 0.5 / 2.5},
               {true, true, 0.5 / 5.0}};
  for (const auto& c : cases) {
    character->setCrouch(c.crouch);
    holdKeys("f");
    character->setRun(c.run);
    // The distance and the recorded sounds outlive a case, so both are cleared, or the remainder
    // of one case would bring the next footstep too early.
    stepper().stepDistance = 0.0f;
    effects.sounds.clear();
    // Just short of a step, then past it.
    stepper().stepFromKeys(nextStep(c.seconds * 0.9));
    EXPECT_TRUE(effects.sounds.empty()) << c.crouch << c.run;
    // Walking, the first call covers 0.9 and this one 0.2, so the total of 1.1 passes the length
    // of 1.0 once. The margin on both sides keeps rounding out of the result.
    stepper().stepFromKeys(nextStep(c.seconds * 0.2));
    EXPECT_EQ(1u, effects.sounds.size()) << c.crouch << c.run;
  }
}

TEST_F(FpsControllerTest, NoFootstepsWhileTheAnimatorWalks) {
  ASSERT_TRUE(ready());
  ASSERT_TRUE(character->go2waypoint("door", false));
  holdKeys("f");
  // These are the same four steps that raise four footsteps without a walk to a waypoint. The
  // distance stays at 0 as well, so nothing builds up meanwhile.
  for (int i = 0; i < 4; ++i) stepper().stepFromKeys(nextStep(0.5));
  EXPECT_TRUE(effects.sounds.empty());
  EXPECT_FLOAT_EQ(0.0f, stepper().stepDistance);
}

TEST_F(FpsControllerTest, StandingStillMovesNothing) {
  ASSERT_TRUE(ready());
  stepper().stepFromKeys(nextStep(1.0));
  // Active means that a step was collected, even one with no movement in it.
  EXPECT_TRUE(stepper().active);
  EXPECT_EQ(Vector3(), stepper().move);
  EXPECT_TRUE(effects.sounds.empty());
}

// Which scene camera kinds and camera modes run the keyboard step.
TEST_F(FpsControllerTest, UpdateStepsUnderAPointerFreeFirstPersonCamera) {
  ASSERT_TRUE(ready());
  // The camera kind and mode count together: kind 4 steps in observer mode and kind 10 in game
  // mode, but kind 10 does not in observer mode. The last row repeats the first without the main
  // character flag, which alone is enough to prevent the step.
  const struct {
    bool mainCharacter;
    int kind;
    int mode;
    bool steps;
  } cases[] = {
      {true, 4, CAMERA_MODE_OBSERVER, true},   {true, 10, CAMERA_MODE_GAME, true},
      {true, 10, CAMERA_MODE_OBSERVER, false}, {true, 4, CAMERA_MODE_DIALOG, false},
      {true, 3, CAMERA_MODE_GAME, false},      {true, 4, CAMERA_MODE_PLAYER, false},
      {false, 4, CAMERA_MODE_OBSERVER, false},
  };
  for (const auto& c : cases) {
    if (c.mainCharacter) {
      model->flags |= Model::kMainCharacter;
    } else {
      model->flags &= ~Model::kMainCharacter;
    }
    input.cameraControlKind = c.kind;
    input.cameraMode = c.mode;
    holdKeys("f");
    // The move stays readable after update has ended the step, so it is cleared here; otherwise
    // the 0.5 of an earlier case would show up in one that must not step.
    stepper().halt();
    stepper().update(nextStep(0.2));
    EXPECT_FALSE(stepper().active);
    // 2.5 per second over 0.2 s gives 0.5.
    const float expected = c.steps ? 0.5f : 0.0f;
    EXPECT_NEAR(expected, stepper().move.length(), 1e-5f)
        << "main " << c.mainCharacter << " kind " << c.kind << " mode " << c.mode;
  }
}

TEST_F(FpsControllerTest, WithoutASceneCameraTheCollectedMovementWaits) {
  ASSERT_TRUE(ready());
  input.camera = false;
  const Quaternion before = character->orientation();
  // The turn goes in as a raw difference to be added to the orientation, here 0.25 on y.
  character->moveLocal(Vector3(1.0f, 0.0f, 0.0f), Quaternion(0.0f, 0.25f, 0.0f, 0.0f));
  stepper().update(nextStep(0.1));
  EXPECT_TRUE(stepper().active);
  EXPECT_NEAR(1.0f, stepper().move.length(), 1e-5f);
  EXPECT_EQ(before, character->orientation());

  // With the camera back the turn is applied once and the step ends.
  input.camera = true;
  // Kind 3 runs no keyboard step, so the update applies just the movement that was waiting.
  input.cameraControlKind = 3;
  stepper().update(nextStep(0.1));
  EXPECT_FALSE(stepper().active);
  EXPECT_FLOAT_EQ(before.y + 0.25f, character->orientation().y);
  // The turn was used up by the update before; if it were kept, y would now be 0.5 above the
  // start.
  stepper().update(nextStep(0.1));
  EXPECT_FLOAT_EQ(before.y + 0.25f, character->orientation().y);
}

TEST_F(FpsControllerTest, TheGameCameraTurnsTheCharacter) {
  ASSERT_TRUE(ready());
  InputSystem system;
  InputSystem* saved = g_input;
  g_input = &system;
  // A camera looking along +z (its z axis points back along -z).
  Matrix34 camera(1.0f);
  camera.axes = Matrix33::fromAxisAngle(3.14159265f, 0.0f, 1.0f, 0.0f);
  camera.t = Vector3(1.0f, 1.7f, 2.0f);
  system.cameraRig().alignTo(camera, nextStep(0.1));
  Matrix34 seen(1.0f);
  system.cameraRig().evaluate(seen, clock);
  // The expected facing comes from what the rig really shows, not from the matrix fed to it. The
  // camera looks along minus its z axis; dropping y and scaling to length 1 leaves the heading
  // alone.
  Vector3 forward(-seen.axes.row[2].x, 0.0f, -seen.axes.row[2].z);
  ASSERT_GT(forward.length(), 0.1f);
  forward.scaleVector3(1.0f / forward.length());

  input.cameraMode = CAMERA_MODE_GAME;
  input.cameraControlKind = 10;
  holdKeys("f");
  // A step of zero time moves nothing, so only the turn towards the camera is left to see. The
  // character faces along its x axis, row 0.
  character->update(nextStep(0.0));
  const Vector3& x = model->worldTransform().axes.row[0];
  EXPECT_NEAR(forward.x, x.x, 1e-4f);
  EXPECT_NEAR(forward.z, x.z, 1e-4f);
  // The orientation took the facing as a whole.
  Matrix33 rotation;
  character->getRotation(rotation);
  EXPECT_NEAR(forward.x, rotation.row[0].x, 1e-4f);
  EXPECT_NEAR(forward.z, rotation.row[0].z, 1e-4f);
  // An up axis still pointing along y shows that the character turns about the vertical and takes
  // no tilt from the camera.
  EXPECT_NEAR(1.0f, rotation.row[1].y, 1e-4f);
  g_input = saved;
}

TEST_F(FpsControllerTest, PlacingTheMainCharacterAimsTheCameraRigAlongItsFacing) {
  ASSERT_TRUE(ready());
  InputSystem system;
  InputSystem* saved = g_input;
  g_input = &system;
  Matrix34 pose = scene_world::at(2.0f, 0.0f, 3.0f);
  // An angle off the axes gives the facing both an x and a z part, so a swapped axis would be
  // noticed. With 0.7 the x part is about 0.765, and the camera's z axis must have about -0.765
  // there.
  pose.axes = Matrix33::fromAxisAngle(0.7f, 0.0f, 1.0f, 0.0f);
  model->setWorldTransform(pose);
  character->setTransform(pose, nextStep(0.1));
  Matrix34 seen(1.0f);
  system.cameraRig().evaluate(seen, clock);
  // The camera looks where the character faces: its z axis points back.
  EXPECT_NEAR(-pose.axes.row[0].x, seen.axes.row[2].x, 1e-3f);
  EXPECT_NEAR(-pose.axes.row[0].z, seen.axes.row[2].z, 1e-3f);
  // A keyboard step under the game camera then keeps the facing.
  input.cameraMode = CAMERA_MODE_GAME;
  input.cameraControlKind = 4;
  // Here the direction of control is reversed: the character takes its facing from the rig. It
  // keeps its own only because setTransform aimed the rig first.
  character->update(nextStep(0.1));
  EXPECT_NEAR(pose.axes.row[0].x, model->worldTransform().axes.row[0].x, 1e-3f);
  EXPECT_NEAR(pose.axes.row[0].z, model->worldTransform().axes.row[0].z, 1e-3f);
  g_input = saved;
}

TEST_F(FpsControllerTest, ACameraLookingStraightDownDoesNotTurn) {
  ASSERT_TRUE(ready());
  Matrix34 camera(1.0f);
  // A quarter turn about x makes the view vertical, so nothing usable is left of it once y is
  // dropped.
  camera.axes = Matrix33::fromAxisAngle(1.5707963f, 1.0f, 0.0f, 0.0f);
  const Quaternion delta =
      cameraFacingDelta(camera, character->orientation(), *model);
  // All four parts are zero, w included, because the delta is added to the orientation. An
  // identity quaternion with w 1 would change it.
  EXPECT_EQ(Quaternion(0.0f, 0.0f, 0.0f, 0.0f), delta);
}

// active, move, rotation delta, [jump flag, 3 padding, vertical speed, 12
// kept bytes], foot.
TEST_F(FpsControllerTest, RecordBytesFollowTheFieldTable) {
  ASSERT_TRUE(ready());
  FpsController& s = stepper();
  s.active = true;
  s.move = Vector3(1.0f, 2.0f, 3.0f);
  s.rotationDelta = Quaternion(0.5f, 0.25f, 0.125f, -1.0f);
  s.jumpFlag = 7;
  s.verticalSpeed = -4.0f;
  for (int i = 0; i < 12; ++i) s.kept[i] = uint8_t(0xA0 + i);
  s.foot = 1;
  s.stepDistance = 0.75f;
  LeBytes expected;
  // The record is 50 bytes: 1 for active, 12 for the move, 16 for the rotation, 4 for the jump
  // flag with its padding, 4 for the speed, 12 kept and 1 for the foot. The padding is written as
  // zeros.
  expected.u8(1).f32(1.0f).f32(2.0f).f32(3.0f).f32(0.5f).f32(0.25f).f32(0.125f).f32(-1.0f);
  expected.u8(7).u8(0).u8(0).u8(0).f32(-4.0f);
  for (int i = 0; i < 12; ++i) expected.u8(uint8_t(0xA0 + i));
  expected.u8(1);
  MemoryStream out;
  EXPECT_EQ(FpsController::kRecordSize, s.save(out));
  EXPECT_EQ(expected.str(), bytesOf(out));

  FpsController loaded(*character);
  MemoryStream in(out.buffer(), out.size());
  EXPECT_EQ(FpsController::kRecordSize, loaded.load(in));
  EXPECT_TRUE(loaded.active);
  EXPECT_EQ(s.move, loaded.move);
  EXPECT_EQ(s.rotationDelta, loaded.rotationDelta);
  EXPECT_EQ(7, loaded.jumpFlag);
  EXPECT_FLOAT_EQ(-4.0f, loaded.verticalSpeed);
  EXPECT_EQ(1, loaded.foot);
  // The distance since the last footstep is not saved.
  EXPECT_FLOAT_EQ(0.0f, loaded.stepDistance);
  MemoryStream again;
  // Saving the loaded stepper again also covers the kept bytes, which are not compared one by one
  // above.
  loaded.save(again);
  EXPECT_EQ(expected.str(), bytesOf(again));
}

TEST_F(FpsControllerTest, DamagedRecordsAreRefused) {
  ASSERT_TRUE(ready());
  MemoryStream out;
  stepper().move = Vector3(1.0f, 0.0f, 0.0f);
  ASSERT_EQ(FpsController::kRecordSize, stepper().save(out));
  const std::string good = bytesOf(out);
  LogCapture log;
  // Every shorter length is tried, from an empty stream to one byte less than the full record. The
  // saved move is not zero, so a load that failed halfway but had already stored it would be
  // noticed.
  for (size_t n = 0; n < good.size(); ++n) {
    FpsController loaded(*character);
    MemoryStream in(good.data(), int32_t(n));
    EXPECT_LT(loaded.load(in), 0) << n;
    EXPECT_EQ(Vector3(), loaded.move) << n;
  }
  EXPECT_TRUE(log.contains("Stepper of [hero]: saved record is damaged"));
  // A move that is not a number.
  std::string bad = good;
  const uint32_t nan = 0x7FC00000u;
  // Offset 1 skips the active byte and hits the x part of the move. The length stays right, so the
  // value itself has to cause the refusal.
  std::memcpy(&bad[1], &nan, 4);
  FpsController loaded(*character);
  MemoryStream in(bad.data(), int32_t(bad.size()));
  EXPECT_LT(loaded.load(in), 0);
}

}  // namespace
