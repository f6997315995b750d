// The character controller: its defaults, the derive table, the key, run,
// crouch and item operations, handler names and commands, the speed table
// and the stepper's speed and direction, state texts, and what it asks of
// its model.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "animation/animation_rules_state.h"
#include "characters/character.h"
#include "characters/character_animator.h"
#include "characters/model_controller.h"
#include "core/matrix34.h"
#include "tests/characters/character_fixture.h"
#include "tests/support/test_support.h"

namespace {

TEST_F(CharacterTest, StartsStandingStillWithTheDefaultSpeeds) {
  ASSERT_TRUE(ready());
  EXPECT_EQ(ModelControllerType_CHARACTER, character->getType());
  EXPECT_EQ(0u, character->stateFlags());
  EXPECT_EQ(0u, character->moveDirections());
  // -1 marks an eye height that has not been measured yet.
  EXPECT_FLOAT_EQ(-1.0f, character->eyeHeightCache());
  // The entries come in pairs of forward/back and sideways speed: standing walk, crouched walk,
  // standing run, crouched run. Crouching does not change the default speeds; running doubles
  // them.
  const float expected[8] = {2.5f, 0.4f, 2.5f, 0.4f, 5.0f, 0.8f, 5.0f, 0.8f};
  for (int i = 0; i < 8; ++i) EXPECT_FLOAT_EQ(expected[i], character->speeds[i]) << i;
  EXPECT_EQ(AC_DIRECTION_NONE, direction());
  EXPECT_EQ(AC_MOVEMENT_IDLE, movement());
  EXPECT_EQ(AC_STANCE_STAND, character->stance());
  EXPECT_EQ(CharacterAnimatorState_DISABLED, character->animator().state());
  EXPECT_FALSE(character->hasTarget());
  for (int i = 0; i < 3; ++i) EXPECT_STREQ("", character->handlerName(i));
  const Quaternion& q = character->orientation();
  // q and -q are the same rotation, so the sign of w is ignored and a size of 1 means no turn.
  EXPECT_NEAR(1.0f, std::fabs(q.w), 1e-6f);
}

// Every combination of the four move keys.
TEST_F(CharacterTest, TheHeldKeysGiveTheDirectionTable) {
  ASSERT_TRUE(ready());
  const struct {
    const char* keys;
    int32_t direction;
  } cases[] = {
      {"", AC_DIRECTION_NONE},      {"f", AC_DIRECTION_FW},          {"b", AC_DIRECTION_BK},
      {"fb", AC_DIRECTION_NONE},    {"l", AC_DIRECTION_LEFT},        {"r", AC_DIRECTION_RIGHT},
      {"lr", AC_DIRECTION_NONE},    {"fl", AC_DIRECTION_FW_LEFT},    {"fr", AC_DIRECTION_FW_RIGHT},
      {"flr", AC_DIRECTION_FW},     {"bl", AC_DIRECTION_BK_LEFT},    {"br", AC_DIRECTION_BK_RIGHT},
      {"blr", AC_DIRECTION_BK},     {"fbl", AC_DIRECTION_LEFT},      {"fbr", AC_DIRECTION_RIGHT},
      {"fblr", AC_DIRECTION_NONE},
  };
  // One character serves all rows. holdKeys lets go of the earlier keys first, so a row does not
  // inherit the keys of the row before.
  for (const auto& c : cases) {
    holdKeys(c.keys);
    // Opposite keys cancel on their own axis: "fbl" leaves left, and "fblr" leaves nothing, which
    // must read as idle with kMoving clear although four keys are down.
    const bool moving = c.direction != AC_DIRECTION_NONE;
    EXPECT_EQ(c.direction, direction()) << "keys " << c.keys;
    EXPECT_EQ(moving ? AC_MOVEMENT_WALK : AC_MOVEMENT_IDLE, movement()) << "keys " << c.keys;
    EXPECT_EQ(moving, (character->stateFlags() & Character::kMoving) != 0) << "keys " << c.keys;
  }
}

// Running is kRun exclusive-or kRunToggle. Traced as run/toggle: setRun gives 1/0 and runs,
// flipRun 1/1 walks, setRun(false) 0/1 runs, refreshRun 1/1 walks, and takeRun(true) 1/0 runs.
TEST_F(CharacterTest, RunIsTheRunBitAgainstTheToggle) {
  ASSERT_TRUE(ready());
  character->setMoveForward(true);
  character->setRun(true);
  EXPECT_TRUE(character->isRun());
  EXPECT_EQ(AC_MOVEMENT_RUN, movement());
  // The toggle set: the held run key walks.
  character->flipRun();
  EXPECT_FALSE(character->isRun());
  EXPECT_EQ(AC_MOVEMENT_WALK, movement());
  character->setRun(false);
  EXPECT_TRUE(character->isRun());
  // refreshRun takes the toggle's value: both set, walking.
  character->refreshRun();
  EXPECT_FALSE(character->isRun());
  // Both bits are checked because isRun alone cannot tell 1/1 from 0/0.
  EXPECT_EQ(Character::kRun | Character::kRunToggle,
            character->stateFlags() & (Character::kRun | Character::kRunToggle));
  // The animator's answer clears the toggle.
  character->takeRun(true);
  EXPECT_TRUE(character->isRun());
  EXPECT_EQ(0u, character->stateFlags() & Character::kRunToggle);
  EXPECT_EQ(AC_MOVEMENT_RUN, movement());
}

TEST_F(CharacterTest, SetRunWithTheToggleSetIsNotRunning) {
  ASSERT_TRUE(ready());
  // The opposite order to the test before: the toggle is set first, with no run key, and already
  // makes the character run.
  character->flipRun();
  EXPECT_TRUE(character->isRun());
  character->setRun(true);
  EXPECT_FALSE(character->isRun());
}

TEST_F(CharacterTest, AutoMoveWalksForwardUntilBackIsPressed) {
  ASSERT_TRUE(ready());
  // With false the call flips auto-move; with true it turns it off, which is how holdKeys starts
  // from a clean state.
  character->switchAutoMove(false);
  EXPECT_NE(0u, character->stateFlags() & Character::kAutoMove);
  EXPECT_EQ(Character::kDirForward, character->moveDirections());
  EXPECT_EQ(AC_DIRECTION_FW, direction());
  EXPECT_EQ(AC_MOVEMENT_WALK, movement());
  // Back cancels auto-move for good. The direction becomes back rather than none, so the automatic
  // forward does not stay to cancel the key, and letting go of back leaves the character idle.
  character->setMoveBack(true);
  EXPECT_EQ(0u, character->stateFlags() & Character::kAutoMove);
  EXPECT_EQ(AC_DIRECTION_BK, direction());
  character->setMoveBack(false);
  EXPECT_EQ(AC_DIRECTION_NONE, direction());
  EXPECT_EQ(AC_MOVEMENT_IDLE, movement());

  // The forward key takes over from auto-move; a second switch turns it off.
  character->switchAutoMove(false);
  character->setMoveForward(true);
  EXPECT_EQ(0u, character->stateFlags() & Character::kAutoMove);
  EXPECT_EQ(AC_DIRECTION_FW, direction());
  // Auto-move was dropped when the key went down, so letting go of the key stops the character
  // instead of handing the walk back.
  character->setMoveForward(false);
  EXPECT_EQ(AC_DIRECTION_NONE, direction());
  character->switchAutoMove(false);
  EXPECT_EQ(AC_DIRECTION_FW, direction());
  character->switchAutoMove(false);
  EXPECT_EQ(AC_DIRECTION_NONE, direction());
  character->switchAutoMove(false);
  character->switchAutoMove(true);
  EXPECT_EQ(0u, character->stateFlags() & Character::kAutoMove);
  EXPECT_EQ(AC_DIRECTION_NONE, direction());
}

TEST_F(CharacterTest, ResetFlagsKeepsTheToggleCrouchAndItem) {
  ASSERT_TRUE(ready());
  character->flipRun();
  character->setCrouch(true);
  character->setItem(true);
  character->setRun(true);
  holdKeys("fl");
  character->resetFlags();
  // The key bits, kMoving and kRun are gone. The toggle survives, so the character still counts as
  // running once it moves again.
  EXPECT_EQ(Character::kRunToggle | Character::kCrouch | Character::kItem,
            character->stateFlags());
  EXPECT_EQ(0u, character->moveDirections());
  EXPECT_EQ(AC_DIRECTION_NONE, direction());

  (void)character->getEyeHeight(false);
  // resetState goes further than resetFlags and also drops the eye height, which was filled just
  // before so that the change can be seen.
  character->resetState();
  EXPECT_FLOAT_EQ(-1.0f, character->eyeHeightCache());
}

TEST_F(CharacterTest, StanceFollowsItemThenCrouch) {
  ASSERT_TRUE(ready());
  // A reference to the live rules, so each check sees what the last setter wrote, with no update
  // step between them.
  AnimationRulesState& rules = character->animator().rules();
  const struct {
    bool crouch, item;
    int32_t stance;
  } cases[] = {{false, false, AC_STANCE_STAND},
               {true, false, AC_STANCE_CROUCH},
               {false, true, AC_STANCE_STAND_ITEM},
               {true, true, AC_STANCE_STAND_ITEM}};
  // The item wins over crouch: with both set the stance is STAND_ITEM. The two flags stay
  // independent all the same, and isCrouch remains true.
  for (const auto& c : cases) {
    character->setCrouch(c.crouch);
    character->setItem(c.item);
    EXPECT_EQ(c.crouch, character->isCrouch());
    EXPECT_EQ(c.item, character->isItem());
    EXPECT_EQ(c.stance, character->stance());
    EXPECT_EQ(c.stance, rules.control.stance);
  }
  character->setCrouch(false);
  character->setItem(false);
  character->flipCrouch();
  EXPECT_EQ(AC_STANCE_CROUCH, rules.control.stance);
  character->flipItem();
  EXPECT_EQ(AC_STANCE_STAND_ITEM, rules.control.stance);
  // Putting the item away while still crouched falls back to the crouch stance; the flipCrouch
  // after it then gives stand.
  character->flipItem();
  character->flipCrouch();
  EXPECT_EQ(AC_STANCE_STAND, rules.control.stance);
}

TEST_F(CharacterTest, EventNamesAreCaseBlindAndHandlersKeepTheirCase) {
  ASSERT_TRUE(ready());
  LogCapture log;
  EXPECT_TRUE(character->setEvent("OnMoveDone", "Visitor_Arrived"));
  EXPECT_TRUE(character->setEvent("onBeforeMoveDone", "almostThere"));
  EXPECT_TRUE(character->setEvent("ONACTIONDONE", "acted"));
  EXPECT_STREQ("Visitor_Arrived", character->handlerName(0));
  EXPECT_STREQ("almostThere", character->handlerName(1));
  EXPECT_STREQ("acted", character->handlerName(2));
  EXPECT_FALSE(character->setEvent("onArrive", "x"));
  // The logged name is in lower case, since the event name is folded before it is looked up. The
  // handler name is stored as given.
  EXPECT_TRUE(log.has("Controller not support event with name [onarrive]"));
  // A handler name keeps at most 127 characters.
  const std::string longName(300, 'h');
  EXPECT_TRUE(character->setEvent("onmovedone", longName.c_str()));
  EXPECT_EQ(std::string(127, 'h'), character->handlerName(0));
  // An index outside 0 to 2 gives an empty string and not null, so callers can read the result
  // without a check.
  EXPECT_STREQ("", character->handlerName(3));
  EXPECT_STREQ("", character->handlerName(-1));
}

// A command drops the handlers of the one before it, so a script has to set its handlers after
// giving the command or they are lost.
TEST_F(CharacterTest, CommandsClearTheHandlersSetBeforeThem) {
  ASSERT_TRUE(ready());
  const auto setAll = [this] {
    character->setEvent("onmovedone", "a");
    character->setEvent("onbeforemovedone", "b");
    character->setEvent("onactiondone", "c");
  };
  const auto cleared = [this] {
    for (int i = 0; i < 3; ++i) {
      // A handler counts as cleared when its first character is the terminator.
      if (*character->handlerName(i)) return false;
    }
    return true;
  };
  setAll();
  EXPECT_TRUE(character->go2waypoint("door", false));
  EXPECT_TRUE(cleared());
  EXPECT_TRUE(character->hasTarget());
  EXPECT_EQ(CharacterAnimatorState_BEGIN_WALKING, character->animator().state());
  // Set after the command, they stay.
  setAll();
  EXPECT_STREQ("a", character->handlerName(0));

  // The names set after the walk command are still in place here, so this command has something to
  // clear.
  character->follow2model("friend", 1.0f, 3.0f);
  EXPECT_TRUE(cleared());
  setAll();
  character->go2trajectory("hero", false);
  EXPECT_TRUE(cleared());
  setAll();
  // Staying clears the handlers like the moves do, but it drops the target and leaves the animator
  // waiting rather than walking.
  EXPECT_TRUE(character->stay());
  EXPECT_TRUE(cleared());
  EXPECT_FALSE(character->hasTarget());
  EXPECT_EQ(CharacterAnimatorState_WAIT_COMMAND, character->animator().state());
}

TEST_F(CharacterTest, StopAndCancelMoveReachTheAnimator) {
  ASSERT_TRUE(ready());
  character->go2waypoint("door", false);
  // Cancelling a walk leaves the animator in WAIT_COMMAND. stopNow ends there too, whereas stop on
  // a walk that is just beginning goes to DISABLED.
  character->cancelMove();
  EXPECT_EQ(CharacterAnimatorState_WAIT_COMMAND, character->animator().state());
  // Waiting: nothing to cancel.
  character->cancelMove();
  EXPECT_EQ(CharacterAnimatorState_WAIT_COMMAND, character->animator().state());
  character->go2waypoint("door", true);
  character->stopNow();
  EXPECT_EQ(CharacterAnimatorState_WAIT_COMMAND, character->animator().state());
  character->go2waypoint("door", false);
  character->stop();
  EXPECT_EQ(CharacterAnimatorState_DISABLED, character->animator().state());
  EXPECT_FALSE(character->hasTarget());
}

TEST_F(CharacterTest, SpeedSetupStoresEntryEightAndRefusesOthers) {
  ASSERT_TRUE(ready());
  LogCapture log;
  // Entry 8 is the last one accepted, although the step speeds are drawn from entries 0 to 7.
  EXPECT_TRUE(setCharacterSpeed(*character, 8, 7.0f));
  EXPECT_FLOAT_EQ(7.0f, character->speeds[8]);
  EXPECT_TRUE(log.has("Set character [hero] speed [8] to [7.000000]"));
  // The two indexes just outside the range 0 to 8. The log is cleared for each so that a message
  // from the earlier index cannot satisfy the check.
  for (int32_t index : {9, -1}) {
    log.clear();
    EXPECT_FALSE(setCharacterSpeed(*character, index, 1.0f));
    EXPECT_TRUE(log.has("Invalid controller speed target type " + std::to_string(index)));
  }
  EXPECT_TRUE(setCharacterSpeed(*character, 0, 2.0f));
  EXPECT_TRUE(log.has("Set character [hero] speed [0] to [2.000000]"));
  // Walking forward while standing reads entry 0, so the value set through the script function is
  // the one the step uses.
  holdKeys("f");
  EXPECT_FLOAT_EQ(2.0f, character->stepSpeed());
}

TEST_F(CharacterTest, StepSpeedByDirectionRunAndCrouch) {
  ASSERT_TRUE(ready());
  // Each entry holds its index plus one, so a resulting speed tells which entry was read.
  for (int i = 0; i < 8; ++i) character->speeds[i] = float(i + 1);
  // The entry is 4 for running, plus 2 for crouching, plus 1 for sideways: running left is 4 + 1 =
  // 5, which holds 6. Diagonals mix 0.4 of the forward entry with 0.6 of the sideways one, so "fl"
  // gives 0.4 * 1 + 0.6 * 2 = 1.6 and running crouched "fr" gives 7.6.
  const struct {
    const char* keys;
    bool run, crouch;
    float speed;
  } cases[] = {
      {"", false, false, 0.0f},
      {"f", false, false, 1.0f},
      {"b", false, false, 1.0f},
      {"l", false, false, 2.0f},
      {"r", false, false, 2.0f},
      {"fl", false, false, 0.4f * 1.0f + 0.6f * 2.0f},
      {"br", false, false, 0.4f * 1.0f + 0.6f * 2.0f},
      {"f", false, true, 3.0f},
      {"r", false, true, 4.0f},
      {"f", true, false, 5.0f},
      {"l", true, false, 6.0f},
      {"f", true, true, 7.0f},
      {"fr", true, true, 0.4f * 7.0f + 0.6f * 8.0f},
  };
  for (const auto& c : cases) {
    character->setCrouch(c.crouch);
    holdKeys(c.keys);
    // Set in each row, false included, so that a run does not carry over. The toggle is clear
    // throughout, so this bit alone decides between walk and run.
    character->setRun(c.run);
    EXPECT_FLOAT_EQ(c.speed, character->stepSpeed())
        << c.keys << " run " << c.run << " crouch " << c.crouch;
  }
}

TEST_F(CharacterTest, StepDirectionIsWeightedOnTheOrientation) {
  ASSERT_TRUE(ready());
  // One over the square root of two. A diagonal of (h, 0, h) has length 1, so the direction adds
  // no speed of its own.
  const float h = 0.70710678f;
  // With no turn, forward is the x axis and right is the z axis.
  const struct {
    const char* keys;
    Vector3 expected;
  } cases[] = {
      {"", Vector3(0, 0, 0)},   {"f", Vector3(1, 0, 0)},   {"b", Vector3(-1, 0, 0)},
      {"l", Vector3(0, 0, -1)}, {"r", Vector3(0, 0, 1)},   {"fl", Vector3(h, 0, -h)},
      {"fr", Vector3(h, 0, h)}, {"bl", Vector3(-h, 0, -h)}, {"br", Vector3(-h, 0, h)},
  };
  for (const auto& c : cases) {
    holdKeys(c.keys);
    const Vector3 v = character->stepDirection();
    EXPECT_NEAR(c.expected.x, v.x, 1e-5f) << c.keys;
    EXPECT_NEAR(c.expected.y, v.y, 1e-5f) << c.keys;
    EXPECT_NEAR(c.expected.z, v.z, 1e-5f) << c.keys;
  }
  // A quarter turn about y: x axis (0, 0, -1), z axis (1, 0, 0).
  const Matrix33 turned = Matrix33::fromAxisAngle(1.5707963f, 0.0f, 1.0f, 0.0f);
  // Direction vectors are taken from a quaternion, so the matrix is converted first. Forward must
  // then be its row 0 and right its row 2, which shows that both axes turn with the orientation.
  const Quaternion q = Quaternion::fromMatrix(turned);
  const Vector3 forward = controllerDirectionVector(q, AC_DIRECTION_FW);
  EXPECT_NEAR(turned.row[0].x, forward.x, 1e-5f);
  EXPECT_NEAR(turned.row[0].z, forward.z, 1e-5f);
  const Vector3 right = controllerDirectionVector(q, AC_DIRECTION_RIGHT);
  EXPECT_NEAR(turned.row[2].x, right.x, 1e-5f);
  EXPECT_NEAR(turned.row[2].z, right.z, 1e-5f);
  // Outside the table: no direction.
  EXPECT_EQ(Vector3(), controllerDirectionVector(q, 9));
  EXPECT_EQ(Vector3(), controllerDirectionVector(q, -1));
}

TEST_F(CharacterTest, StateTextsNameTheRulesValues) {
  ASSERT_TRUE(ready());
  // The values are written straight into the rules, past the keys and flags, so that the text
  // lookup is tested by itself.
  AnimationControlState& control = character->animator().rules().control;
  control.stance = AC_STANCE_CROUCH;
  control.movement = AC_MOVEMENT_RUN;
  control.direction = AC_DIRECTION_BK_RIGHT;
  control.action = AC_ACTION_OPEN_DOOR;
  control.look = AC_LOOK_LOW;
  const struct {
    const char* attribute;
    const char* text;
  } cases[] = {{"stance", "crouch"}, {"Movement", "run"},     {"DIRECTION", "bk+right"},
               {"action", "open_door"}, {"look", "low"}};
  LogCapture log;
  // Attribute names are matched without regard to case, and a supported one logs nothing.
  for (const auto& c : cases) EXPECT_EQ(c.text, character->getState(c.attribute)) << c.attribute;
  EXPECT_TRUE(log.texts().empty());

  // Values outside their tables read as "unknown", which differs from the empty string given for
  // an attribute that is not supported.
  control.look = 7;
  control.action = -1;
  EXPECT_EQ("unknown", character->getState("look"));
  EXPECT_EQ("unknown", character->getState("action"));

  const std::string unsupported =
      "Unsupported character controller state value. Possible values is: [action, stance, "
      "movement, direction and look]";
  log.clear();
  EXPECT_EQ("", character->getState("Speed"));
  // A name that is not in the map logs two messages, the failed lookup with the name in lower case
  // and then the list of valid names. Empty and null names skip the lookup and log just the list.
  ASSERT_EQ(2u, log.texts().size());
  EXPECT_EQ("Invalid CONTROLLER_ATTRIBUTES map name [speed]", log.texts()[0]);
  EXPECT_EQ(unsupported, log.texts()[1]);
  log.clear();
  EXPECT_EQ("", character->getState(""));
  ASSERT_EQ(1u, log.texts().size());
  EXPECT_EQ(unsupported, log.texts()[0]);
  log.clear();
  EXPECT_EQ("", character->getState(nullptr));
  EXPECT_EQ(1u, log.texts().size());
}

TEST_F(CharacterTest, FinishActionChecksTheNameAndAsksTheAnimator) {
  ASSERT_TRUE(ready());
  LogCapture log;
  // No action in progress: false, whatever the name.
  EXPECT_FALSE(character->finishAction("Open_Door"));
  EXPECT_FALSE(character->finishAction(""));
  // The result is false in all the cases here, so the log is what tells an accepted name from a
  // refused one. "Open_Door" passes in mixed case and the empty name is accepted.
  EXPECT_TRUE(log.texts().empty());
  EXPECT_FALSE(character->finishAction("Dance"));
  EXPECT_TRUE(log.has("Invalid AC_ACTION map name [dance]"));
}

TEST_F(CharacterTest, MoveLocalCollectsTheWorldTranslation) {
  ASSERT_TRUE(ready());
  Matrix34 pose = scene_world::at(1.0f, 0.0f, 2.0f);
  // After this quarter turn the rows are (0, 0, -1), (0, 1, 0) and (1, 0, 0).
  pose.axes = Matrix33::fromAxisAngle(1.5707963f, 0.0f, 1.0f, 0.0f);
  model->setWorldTransform(pose);
  // A different scale on each axis shows up any mix-up between the axes.
  model->setScale(Vector3(2.0f, 3.0f, 4.0f));
  const Quaternion turn(0.0f, 0.1f, 0.0f, 0.0f);
  character->moveLocal(Vector3(1.0f, 1.0f, 1.0f), turn);
  const FpsController& stepper = character->stepper();
  EXPECT_TRUE(stepper.active);
  // The local move is (1, 1, 1), so the world move is the sum of the rows, each times its scale:
  // (0, 0, -2) + (0, 3, 0) + (4, 0, 0) = (4, 3, -2). The model's position is left out, since this
  // is a translation and not a point.
  Vector3 expected;
  for (int i = 0; i < 3; ++i) {
    const float s = i == 0 ? 2.0f : (i == 1 ? 3.0f : 4.0f);
    Vector3 row = pose.axes.row[i];
    expected.addVector3(row.scaleVector3(s));
  }
  EXPECT_NEAR(expected.x, stepper.move.x, 1e-5f);
  EXPECT_NEAR(expected.y, stepper.move.y, 1e-5f);
  EXPECT_NEAR(expected.z, stepper.move.z, 1e-5f);
  // A second call adds to the first.
  character->moveLocal(Vector3(1.0f, 1.0f, 1.0f), turn);
  EXPECT_NEAR(2.0f * expected.x, stepper.move.x, 1e-5f);
  // Rotation deltas add up component by component, 0.1 + 0.1. A quaternion product would leave y
  // at 0 here.
  EXPECT_FLOAT_EQ(0.2f, stepper.rotationDelta.y);
}

TEST_F(CharacterTest, TransformAndRotationFollowThePose) {
  ASSERT_TRUE(ready());
  Matrix34 pose = scene_world::at(3.0f, 0.0f, 4.0f);
  pose.axes = Matrix33::fromAxisAngle(0.5f, 0.0f, 1.0f, 0.0f);
  // Gives the character the pose and advances the clock by 0.1. The rotation read back must match
  // the pose's axes within float error.
  character->setTransform(pose, nextStep(0.1));
  Matrix33 rotation;
  character->getRotation(rotation);
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(pose.axes.at(r, c), rotation.at(r, c), 1e-5f);
  }
  // The model is moved as well because the camera pose is placed relative to it: the offset (0,
  // 1.5, 0) lies on the turn axis, so it stays as it is and the result is (3, 1.5, 4).
  model->setWorldTransform(pose);
  Matrix34 camera(1.0f);
  camera.t = Vector3(0.0f, 1.5f, 0.0f);
  character->getCameraPose(camera);
  EXPECT_FLOAT_EQ(3.0f, camera.t.x);
  EXPECT_FLOAT_EQ(1.5f, camera.t.y);
  EXPECT_FLOAT_EQ(4.0f, camera.t.z);
}

TEST_F(CharacterTest, EyeHeightIsCachedAndScaledByStance) {
  ASSERT_TRUE(ready());
  const float measured = model->getEyeHeight(false);
  // The cache keeps the raw height and the stance factor is applied to the returned value, 0.93
  // standing and 0.55 crouched. A raw height of 2 would give 1.86 and 1.1, so a change of stance
  // needs no new measurement.
  EXPECT_NEAR(measured * 0.93f, character->getEyeHeight(false), 1e-5f);
  EXPECT_FLOAT_EQ(measured, character->eyeHeightCache());
  character->setCrouch(true);
  EXPECT_NEAR(measured * 0.55f, character->getEyeHeight(false), 1e-5f);
  // The cache stands until it is refreshed.
  model->setScale(Vector3(2.0f, 2.0f, 2.0f));
  EXPECT_FLOAT_EQ(measured, character->eyeHeightCache());
  // Passing true measures again, and the cache takes the height of the rescaled model.
  character->getEyeHeight(true);
  EXPECT_FLOAT_EQ(model->getEyeHeight(false), character->eyeHeightCache());
}

TEST_F(CharacterTest, CopyAnimationStateHandsOverTheValues) {
  ASSERT_TRUE(ready());
  holdKeys("fr");
  character->setCrouch(true);
  // A separate rules state on the same model, which must come out active and with the character's
  // direction, movement and stance.
  AnimationRulesState other(*model);
  EXPECT_TRUE(character->copyAnimationState(other));
  EXPECT_TRUE(other.active());
  EXPECT_EQ(AC_DIRECTION_FW_RIGHT, other.control.direction);
  EXPECT_EQ(AC_MOVEMENT_WALK, other.control.movement);
  EXPECT_EQ(AC_STANCE_CROUCH, other.control.stance);
  EXPECT_TRUE(character->push());
  EXPECT_TRUE(character->pop());
}

TEST_F(CharacterTest, DestroyingAWalkingCharacterStopsItFirst) {
  ASSERT_TRUE(ready());
  {
    LogCapture log;
    character->go2waypoint("door", false);
    // Runs the destructor while the walk target is still set, which stops the character and logs
    // that it did.
    character.reset();
    EXPECT_TRUE(log.has("Stop character [hero] target before destructor call"));
  }
  // The model outlives its character, so a new one can be built on it. The inner block has ended
  // the first log capture by then.
  character = std::make_unique<Character>(*model);
  LogCapture log;
  character->go2waypoint("door", false);
  // Stopping by hand drops the target first, so the destructor has nothing to stop and stays
  // quiet.
  character->stopNow();
  character.reset();
  EXPECT_FALSE(log.contains("before destructor call"));
}

}  // namespace
