// The boat animator on a test harbour: its state walk to a near and a far
// waypoint, the events and their labels, the arrival action, the state
// names, the eye and the settings reader.
#include "characters/boat_animator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "characters/grid_object.h"
#include "core/config_store.h"
#include "tests/characters/boat_fixture.h"
#include "tests/support/test_support.h"

namespace {

using Events = std::vector<std::vector<std::string>>;

TEST_F(BoatTest, ANearDestinationSkipsTurningAndSwimming) {
  ASSERT_TRUE(boat);
  world.addPoint("dock", Vector3(4.7f, 0.0f, 4.5f));
  ASSERT_TRUE(boat->go2waypoint("dock", false));
  EXPECT_EQ(BoatAnimatorState_BEGIN_SWIMMING, animator().state());
  boat->setEvent("onbeforemovedone", "Nearly");
  boat->setEvent("onmovedone", "Moored");
  // Three updates lead from the start of the command straight to the arrival states, without
  // ROTATE_TO_AIM or SWIM. By then the "before" event has been sent, but "Moored" has not: it
  // waits for the step into DONE.
  EXPECT_EQ((std::vector<int32_t>{BoatAnimatorState_AIM_REACHED, BoatAnimatorState_ROTATE_DEST,
                                  BoatAnimatorState_EXECUTE_ACTION}),
            steps(3));
  EXPECT_EQ((Events{{"BoatAnimator.onBeforeFinish", "Nearly", "boat"}}), effects.events);
}

TEST_F(BoatTest, ArrivingEndsInDoneAfterOnMoveDoneAndUpdatesThenReportFalse) {
  ASSERT_TRUE(boat);
  world.addPoint("dock", Vector3(4.7f, 0.0f, 4.5f));
  ASSERT_TRUE(boat->go2waypoint("dock", false));
  boat->setEvent("onmovedone", "Moored");
  // SKIP_SWIMMING is the last state before DONE. Stopping there lets the next single update show
  // three things together: the false result, the change to DONE and the onmovedone event.
  ASSERT_TRUE(runUntil(BoatAnimatorState_SKIP_SWIMMING, 10));
  EXPECT_TRUE(effects.events.empty());
  EXPECT_FALSE(animator().update(nextStep()));
  EXPECT_EQ(BoatAnimatorState_DONE, animator().state());
  EXPECT_EQ((Events{{"BoatAnimator.onFinished", "Moored", "boat"}}), effects.events);
  // Stopped on arrival: idle, rules switched off.
  EXPECT_EQ(AC_MOVEMENT_IDLE, animator().rules().control.movement);
  EXPECT_FALSE(animator().rules().active());
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(animator().update(nextStep()));
  // The count is still 1, so updates made in DONE do not send the finishing event again.
  EXPECT_EQ(1u, effects.events.size());
  // A new command swims again.
  world.addPoint("quay", Vector3(4.6f, 0.0f, 4.6f));
  // DONE is not final: a new command makes update report true again without the boat being
  // rebuilt.
  ASSERT_TRUE(boat->go2waypoint("quay", false));
  EXPECT_TRUE(animator().update(nextStep()));
}

TEST_F(BoatTest, SwimmingBeginsWithOnBeforeMoveDoneAndEndsAtTheDestination) {
  ASSERT_TRUE(boat);
  world.addPoint("dock", Vector3(7.5f, 0.0f, 4.5f));
  ASSERT_TRUE(boat->go2waypoint("dock", false));
  boat->setEvent("onbeforemovedone", "Nearly");
  boat->setEvent("onmovedone", "Moored");
  ASSERT_TRUE(runUntil(BoatAnimatorState_SWIM, 10));
  // Despite its name, onbeforemovedone has already been sent when the boat enters SWIM, so it
  // marks the start of the swim here and not its end.
  EXPECT_EQ((Events{{"BoatAnimator.onBeforeFinish", "Nearly", "boat"}}), effects.events);
  // Facing the dock already: the swim goes straight ahead, forward.
  animator().update(nextStep());
  EXPECT_EQ(AC_MOVEMENT_WALK, animator().rules().control.movement);
  EXPECT_EQ(AC_DIRECTION_FW, animator().rules().control.direction);
  EXPECT_TRUE(boat->stepper().active);
  // The dock lies further along x, so the stepper's movement has to be positive in x. The eye
  // checked below has to lie ahead of the model on the same side.
  EXPECT_GT(boat->stepper().move.x, 0.0f);
  Matrix34 eye;
  EXPECT_TRUE(boat->getEye(eye));
  EXPECT_GT(eye.t.x, model->worldTransform().t.x);

  // The animations' root motion carries the boat; here the test does.
  placeAt(Vector3(7.5f, 0.0f, 4.5f));
  ASSERT_TRUE(runUntil(BoatAnimatorState_DONE, 20));
  ASSERT_EQ(2u, effects.events.size());
  EXPECT_EQ((std::vector<std::string>{"BoatAnimator.onFinished", "Moored", "boat"}),
            effects.events[1]);
}

TEST_F(BoatTest, ABoatFacingAwayTurnsOnTheSpotFirst) {
  ASSERT_TRUE(boat);
  world.addPoint("dock", Vector3(4.5f, 0.0f, 7.5f));
  ASSERT_TRUE(boat->go2waypoint("dock", false));
  ASSERT_TRUE(runUntil(BoatAnimatorState_ROTATE_TO_AIM, 5));
  // One more update inside the state fills in the rules and the stepper. The state has to hold,
  // since a single step does not finish the turn.
  animator().update(nextStep());
  EXPECT_EQ(BoatAnimatorState_ROTATE_TO_AIM, animator().state());
  EXPECT_EQ(AC_MOVEMENT_ROTATE, animator().rules().control.movement);
  // The turn's sign follows the side the rules turn to.
  const int32_t side = animator().rules().control.direction;
  ASSERT_TRUE(side == AC_DIRECTION_LEFT || side == AC_DIRECTION_RIGHT);
  const float turn = boat->stepper().turnVector.y;
  // The size of the turn grows with the length of the step, so it is compared through kStep. Its
  // sign is checked separately below: right turns are positive about y, left turns negative.
  EXPECT_FLOAT_EQ(4.0f * 2.0f * float(kStep), std::fabs(turn));
  EXPECT_EQ(side == AC_DIRECTION_RIGHT, turn > 0.0f);
  // Turning on the spot means no movement at all, so the boat does not drift while it comes round.
  EXPECT_EQ(Vector3(), boat->stepper().move);
}

TEST_F(BoatTest, AnArrivalActionEndsOnceTheStateTimePassesItsPlayTime) {
  ASSERT_TRUE(boat);
  world.addPoint("dock", Vector3(4.7f, 0.0f, 4.5f));
  // The braces carry a waypoint and an action in one string: "dock" is where to go and "open" is
  // what to do there. Both come back as the last two labels of the event at the end of this test.
  ASSERT_TRUE(boat->go2waypoint("{dock==open}", false));
  boat->setEvent("onactiondone", "Opened");
  ASSERT_TRUE(runUntil(BoatAnimatorState_EXECUTE_ACTION, 10));
  animator().update(nextStep());
  EXPECT_EQ(1, animator().rules().control.action);
  // The play time is set by hand so that the moment the action ends can be predicted.
  animator().rules().ruleLength[0] = 0.25f;
  std::vector<double> times;
  // The state time is noted before each update, so the last entry is the time at which the update
  // left the state. The limit of 10 entries keeps the loop from running forever if the action
  // never ends.
  while (animator().state() == BoatAnimatorState_EXECUTE_ACTION && times.size() < 10) {
    times.push_back(animator().stateTime());
    animator().update(nextStep());
  }
  EXPECT_EQ(BoatAnimatorState_SKIP_SWIMMING, animator().state());
  ASSERT_FALSE(times.empty());
  // The action ends on the first update that finds the time past 0.25. The entry before it was
  // still at or below 0.25, with a tiny allowance for rounding, so reaching the play time exactly
  // does not end it.
  EXPECT_GT(times.back(), 0.25);
  EXPECT_LT(times[times.size() - 2], 0.25 + 1e-9);
  // An action's end is reported through the same onBeforeFinish event as before, but with the
  // onactiondone label and with the waypoint and the action name added.
  EXPECT_EQ((Events{{"BoatAnimator.onBeforeFinish", "Opened", "boat", "dock", "open"}}),
            effects.events);
  // Only while an action plays.
  EXPECT_FALSE(boat->finishAction("open"));
}

TEST_F(BoatTest, OnlyWaypointAndFollowTargetsAreAccepted) {
  ASSERT_TRUE(boat);
  struct Case {
    int32_t kind;
    bool accepted;
    bool target;
  };
  // Kinds 1 and 4 are accepted and leave a target. Kind 0 is accepted too but leaves none, so a
  // true result from go does not mean that there is a target to read.
  for (const Case& c : {Case{0, true, false}, Case{1, true, true}, Case{2, false, false},
                        Case{3, false, false}, Case{4, true, true}, Case{5, false, false},
                        Case{6, false, false}, Case{7, false, false}}) {
    SCOPED_TRACE(c.kind);
    // A fresh capture for each kind keeps an earlier refusal's message from counting for the next
    // one.
    LogCapture log;
    EXPECT_EQ(c.accepted, animator().go(c.kind, "dock", 1.0f, 5.0f));
    EXPECT_EQ(c.target, animator().hasTarget());
    EXPECT_EQ(!c.accepted, log.has("Invalid character animation go() function call."));
    if (c.accepted) {
      EXPECT_EQ(BoatAnimatorState_BEGIN_SWIMMING, animator().state());
    }
    // Released after each kind, so that a target left by one round is not taken for the result of
    // the next.
    animator().release();
  }
}

TEST_F(BoatTest, TheGoLogFollowsTheDebugSwitch) {
  ASSERT_TRUE(boat);
  LogCapture log;
  animator().go(1, "dock", 0.0f, 0.0f);
  // This has to be checked before the switch is set, because the same capture goes on collecting
  // and the second command logs the same text.
  EXPECT_FALSE(log.has("Controller[boat]: go to [dock]"));
  setDebugSwitches(DEBUG_CHARACTER_ANIMATOR_LOG);
  animator().go(1, "dock", 0.0f, 0.0f);
  EXPECT_TRUE(log.has("Controller[boat]: go to [dock]"));
}

TEST_F(BoatTest, AWaypointWithoutARouteStopsTheBoat) {
  ASSERT_TRUE(boat);
  // The route search finds nothing.
  pathfindSettings().disablePathfind = true;
  world.addPoint("sea", Vector3(8.5f, 0.0f, 4.5f));
  ASSERT_TRUE(boat->go2waypoint("sea", false));
  // The command itself is still accepted; the missing route shows only at this update, which drops
  // the boat back to waiting.
  animator().update(nextStep());
  EXPECT_EQ(BoatAnimatorState_WAIT_COMMAND, animator().state());
  Matrix34 eye;
  EXPECT_FALSE(boat->getEye(eye));
}

TEST_F(BoatTest, StatesHaveTheirNames) {
  const std::vector<std::string> names = {"Disabled",
                                          "Wait command",
                                          "Begin swimming",
                                          "Rotate 2 aim",
                                          "Swim",
                                          "SwimNear",
                                          "Aim position reached",
                                          "Rotate dest direction",
                                          "Execute action",
                                          "Done",
                                          "Skip swimming",
                                          "",
                                          "",
                                          ""};
  for (int32_t s = 0; s < int32_t(names.size()); ++s) {
    // The position in the list is the state's number, so inserting or reordering states changes
    // what this expects. Numbers 11 to 13 have an empty name.
    EXPECT_EQ(names[size_t(s)], boatAnimatorStateName(s)) << s;
  }
  // Numbers beyond either end give an empty string and not a null pointer, which EXPECT_STREQ
  // would tell apart.
  EXPECT_STREQ("", boatAnimatorStateName(14));
  EXPECT_STREQ("", boatAnimatorStateName(-1));
}

TEST_F(BoatTest, TheAnimatorRecordKeepsItsTargetAndState) {
  ASSERT_TRUE(boat);
  world.addPoint("dock", Vector3(7.5f, 0.0f, 4.5f));
  ASSERT_TRUE(boat->go2waypoint("{dock==open}", false));
  ASSERT_TRUE(runUntil(BoatAnimatorState_SWIM, 10));
  MemoryStream stream;
  const int32_t written = animator().save(stream);
  ASSERT_GT(written, 0);
  // Writing and reading share one stream position, so it is set back to the start before each
  // read.
  stream.seekTo(0);
  FieldReader r(stream);
  int32_t state = 0;
  uint32_t flags = 0;
  // The record begins with the state and then the flags; changing that order breaks this reader.
  r.i32(state).u32(flags);
  EXPECT_EQ(BoatAnimatorState_SWIM, state);
  EXPECT_EQ(BoatAnimator::kHasTarget, flags & BoatAnimator::kHasTarget);

  BoatControl copy(*model);
  stream.seekTo(0);
  // Loading has to consume exactly as many bytes as saving wrote, or whatever follows the record
  // in a stream would be read from the wrong place.
  EXPECT_EQ(written, copy.animator().load(stream));
  EXPECT_EQ(BoatAnimatorState_SWIM, copy.animator().state());
  ASSERT_TRUE(copy.animator().hasTarget());
  EXPECT_STREQ("dock", copy.animator().target()->getName());
  EXPECT_EQ(1, copy.animator().target()->getAction());
  EXPECT_EQ(animator().grid().value(), copy.animator().grid().value());
  copy.animator().release();
}

TEST_F(BoatTest, TheSettingsComeFromSectionBoatWithCodeDefaults) {
  ConfigStore* saved = g_config;
  ConfigStore config;
  g_config = &config;
  // A value that is neither the default nor in the text. Reading has to replace it with 0.15,
  // which shows that a missing key resets a setting instead of leaving the old value.
  boatSettings().distanceClose = 9.0f;
  config.parseText({"[boat]", "distance_near = 3", "boat_stay_torque_power = 6"}, true, true);
  readBoatSettings();
  EXPECT_FLOAT_EQ(3.0f, boatSettings().distanceNear);
  EXPECT_FLOAT_EQ(6.0f, boatSettings().stayTorquePower);
  EXPECT_FLOAT_EQ(0.15f, boatSettings().distanceClose);
  EXPECT_FLOAT_EQ(0.25f, boatSettings().distanceSkip);
  EXPECT_FLOAT_EQ(15.0f, boatSettings().firstAnglePrecision);
  EXPECT_FLOAT_EQ(5.0f, boatSettings().stopAnglePrecision);
  EXPECT_FLOAT_EQ(0.5f, boatSettings().swimPower);
  EXPECT_FLOAT_EQ(0.25f, boatSettings().swimNearPower);
  // The global has to stop pointing at the local store before that store is destroyed at the end
  // of the test.
  g_config = saved;
  // The settings are shared by the whole program, so they go back to their defaults; otherwise
  // later boat tests would run with the values 3 and 6 from the text above.
  boatSettings() = BoatSettings();
}

}  // namespace
