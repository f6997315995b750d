// The character animator: the steering through the half turn, the state
// names, the settings reader, a walk to a near waypoint that skips walking,
// the end of a walk with its events and log, the mapped requests and the
// play time, the straight route off the grid, the command kinds, the
// arrival action and its event, a direct waypoint walk handed to the
// model's direct control, releasing, and a follower's route search.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "animation/animation_rules_state.h"
#include "characters/controller_target.h"
#include "characters/grid_object.h"
#include "core/config_store.h"
#include "tests/characters/character_animator_fixture.h"
#include "tests/support/test_support.h"

namespace {

using Events = std::vector<std::vector<std::string>>;

// Builds the exact text the animator logs for a state change. The two spaces after the colon are
// part of that text, and transitions() below selects lines by the same prefix, so the two strings
// must be changed together.
std::string transition(const char* from, const char* to) {
  return std::string("Character [walker] animator :  (") + from + ")->(" + to + ")";
}

// The transition lines of the animator's log, in order.
std::vector<std::string> transitions(const LogCapture& log) {
  std::vector<std::string> out;
  for (const std::string& text : log.texts()) {
    // rfind with start position 0 can match at the very beginning only, which makes this a
    // starts-with test. Other log lines, such as the "go to" line of the controller, are left out,
    // so expected lists hold state changes alone.
    if (text.rfind("Character [walker] animator :  ", 0) == 0) out.push_back(text);
  }
  return out;
}

// Heading 0 looks along -z and a growing heading turns towards +x: a quarter turn gives (1, 0, 0).
// The result has length 1 and lies flat, so it can be compared directly with what steer() writes.
Vector3 headingVector(float h) { return Vector3(std::sin(h), 0.0f, -std::cos(h)); }

TimeFrame frameOf(double dt) {
  TimeFrame frame;
  // Every clock gets the same delta, so the steering cases do not depend on which of the frame's
  // clocks steer() reads.
  for (TimeFrameClock& c : frame.clocks) c.delta = dt;
  return frame;
}

// steer() gives two results that must not be confused: the return value is the whole signed angle
// still to turn, while the out vector has turned by at most speed x dt. With a wish of 1.0 and a
// limit of 0.5 x 1.0, it returns 1.0 and the vector stands at heading 0.5.
TEST(CharacterAnimatorSteer, TurnsTheShortWayLimitedByTheTurnSpeed) {
  const struct {
    const char* what;
    Vector3 current, desired;
    float speed;
    double dt;
    // Signed, and taken the short way round. From 3.1 to -3.1 the plain difference is -6.2; adding
    // a full turn of 6.2831853 gives 0.0831853, which is below the limit of 1.0, so that case
    // reaches its wish in one step.
    float diff;     // the result
    Vector3 out;
  } cases[] = {
      {"through the half turn", headingVector(3.1f), headingVector(-3.1f), 1.0f, 1.0,
       0.0831853f, headingVector(-3.1f)},
      {"limited to speed x dt", headingVector(0.0f), headingVector(1.0f), 0.5f, 1.0, 1.0f,
       headingVector(0.5f)},
      {"limited the other way", headingVector(0.0f), headingVector(-1.0f), 2.0f, 0.25, -1.0f,
       headingVector(-0.5f)},
      {"z exactly 0 takes the quarter constant", Vector3(0, 0, -1), Vector3(3, 0, 0), 10.0f,
       1.0, 1.57075f, headingVector(1.57075f)},
      {"height and length do not count", Vector3(0, 0, -2), Vector3(0, 5, -1), 1.0f, 1.0, 0.0f,
       Vector3(0, 0, -1)},
      {"no time, no turn", headingVector(0.3f), headingVector(0.9f), 5.0f, 0.0, 0.6f,
       headingVector(0.3f)},
      {"a zero wish keeps the input", Vector3(2, 0, 0), Vector3(0, 0, 0), 1.0f, 1.0, 0.0f,
       Vector3(2, 0, 0)},
      {"a vertical wish keeps the input", Vector3(0, 0, 3), Vector3(0, 4, 0), 1.0f, 1.0, 0.0f,
       Vector3(0, 0, 3)},
  };
  for (const auto& c : cases) {
    // Names the table row in a failure message, since the expectations below are shared by the
    // whole table.
    SCOPED_TRACE(c.what);
    Vector3 out;
    const float diff = CharacterAnimator::steer(out, c.current, c.desired, c.speed, frameOf(c.dt));
    EXPECT_NEAR(c.diff, diff, 1e-4f);
    EXPECT_NEAR(c.out.x, out.x, 1e-4f);
    // The height matters here too: a wish of (0, 5, -1) must come out flat, with y at 0.
    EXPECT_NEAR(c.out.y, out.y, 1e-4f);
    EXPECT_NEAR(c.out.z, out.z, 1e-4f);
  }
}

TEST(CharacterAnimatorSteer, ADegenerateFacingTakesTheWishWithoutNaN) {
  Vector3 out;
  // A zero vector has no heading to turn from, so no angle is reported and the turn limit does not
  // apply. The wish is taken at once and scaled to length 1, which turns (0, 0, 2) into (0, 0, 1).
  EXPECT_EQ(0.0f, CharacterAnimator::steer(out, Vector3(), Vector3(0, 0, 2), 1.0f, frameOf(1)));
  EXPECT_FLOAT_EQ(1.0f, out.z);
  // Scaling a zero-length vector would divide zero by zero. NaN compares unequal to everything, so
  // it needs its own check.
  EXPECT_FALSE(std::isnan(out.x));
}

TEST(CharacterAnimatorStates, LogNamesFollowTheTable) {
  // The position in this array is the state number, so the order is fixed: "Walk far" is 4 and
  // "Skip walking" is 11. States 14 and 15 exist but have an empty name.
  const char* expected[] = {"Disabled",
                            "Wait command",
                            "Begin walking",
                            "Rotate 2 aim",
                            "Walk far",
                            "Walk near",
                            "Walk close",
                            "Aim position reached",
                            "Rotate dest direction",
                            "Execute action",
                            "Done",
                            "Skip walking",
                            "update Orientation",
                            "Rotate face aim",
                            "",
                            ""};
  for (int32_t s = 0; s < 16; ++s) EXPECT_STREQ(expected[s], characterAnimatorStateName(s)) << s;
  // Numbers just past either end of the table must give an empty string. A null pointer would fail
  // EXPECT_STREQ here, so callers can put the result into a log line without a check.
  EXPECT_STREQ("", characterAnimatorStateName(16));
  EXPECT_STREQ("", characterAnimatorStateName(-1));
}

TEST(CharacterAnimatorSettings, TheReaderTakesSectionCharacterOverCodeDefaults) {
  ConfigStore config;
  // The reader goes through the global pointer, which is aimed at a local store for this test. The
  // old pointer has to be put back before the store goes out of scope, or it would be left
  // dangling.
  ConfigStore* previous = g_config;
  g_config = &config;
  // A value that differs from the default is planted first. Reading from a store without the
  // section must overwrite it, which shows that a missing key means the code default and not the
  // value left from before.
  characterSettings().distanceNear = 9.0f;
  readCharacterSettings();
  const CharacterSettings d;
  EXPECT_EQ(d.distanceNear, characterSettings().distanceNear);
  EXPECT_EQ(3.0f, d.angularStay);
  EXPECT_EQ(0.25f, d.distanceSkip);
  EXPECT_EQ(30.0f, d.pathfindDistance);
  // The ten values are all different, so a key read into the wrong field shows up as a mismatch
  // below.
  config.parseText({"[character]", "angular_stay = 2", "angular_stay_run = 4", "angular_walk = 6",
                    "angular_run = 7", "distance_near = 2.5", "distance_close = 0.5",
                    "distance_skip = 0.75", "first_angle_precision = 10",
                    "pathfind_distance = 40", "pathfind_companion_distance = 20"},
                   true, true);
  readCharacterSettings();
  g_config = previous;
  const CharacterSettings& s = characterSettings();
  const float read[] = {s.angularStay,   s.angularStayRun, s.angularWalk,
                        s.angularRun,    s.distanceNear,   s.distanceClose,
                        s.distanceSkip,  s.firstAnglePrecision, s.pathfindDistance,
                        s.pathfindCompanionDistance};
  // Matched by position with the array above; a setting added to one needs its partner at the same
  // index in the other, and the loop's count of 10 raised.
  const float wanted[] = {2, 4, 6, 7, 2.5f, 0.5f, 0.75f, 10, 40, 20};
  for (size_t i = 0; i < 10; ++i) EXPECT_FLOAT_EQ(wanted[i], read[i]) << i;
  // The settings are shared by the whole process, so the defaults are put back for the tests that
  // run afterwards.
  characterSettings() = CharacterSettings();
}

// The waypoint is 0.2 units from the model's place at x 4.5, which is within the default skip
// distance of 0.25. The walk therefore jumps from its beginning straight to the arrival states,
// without turning to the aim or walking.
TEST_F(CharacterAnimatorTest, ANearWaypointSkipsTurningAndWalking) {
  ASSERT_TRUE(databaseReady);
  ASSERT_NE(nullptr, character);
  world.addPoint("door", Vector3(4.7f, 0.0f, 4.5f));
  setDebugSwitches(DEBUG_CHARACTER_ANIMATOR_LOG);
  // The capture starts before go(), because go() itself makes the first logged change, from
  // "Disabled" to "Begin walking".
  LogCapture log;
  ASSERT_TRUE(animator().go(1, "door", 0.0f, 0.0f, false));
  EXPECT_TRUE(log.has("Controller[walker]: go to [door]"));
  ASSERT_TRUE(character->setEvent("onmovedone", "done_handler"));
  ASSERT_TRUE(character->setEvent("onbeforemovedone", "before_handler"));
  EXPECT_EQ(CharacterAnimatorState_BEGIN_WALKING, animator().state());

  runUntil(CharacterAnimatorState_SKIP_WALKING, 10);
  EXPECT_EQ(CharacterAnimatorState_SKIP_WALKING, animator().state());
  // The arrival chain is run through in full even though the waypoint names no action: "Execute
  // action" is entered and left again. The walk then stops in "Wait command" before it settles in
  // "Skip walking".
  EXPECT_EQ((std::vector<std::string>{
                transition("Disabled", "Begin walking"),
                transition("Begin walking", "Aim position reached"),
                transition("Aim position reached", "Rotate dest direction"),
                transition("Rotate dest direction", "Execute action"),
                transition("Execute action", "update Orientation"),
                transition("update Orientation", "Wait command"),
                transition("Wait command", "Skip walking"),
            }),
            transitions(log));
  // The order counts as well as the content: the handler for the coming end is sent before the one
  // for the end itself. Each record holds the kind of event, the handler's name and the
  // character's name.
  EXPECT_EQ((Events{{"CharacterAnimator.onBeforeFinish", "before_handler", "walker"},
                    {"CharacterAnimator.onFinished", "done_handler", "walker"}}),
            effects.events);
  for (double delay : effects.delays) EXPECT_EQ(0.0, delay);
  // Nothing walked: the model stands where it stood, facing the waypoint's
  // direction, and the grid object is gone with the walk.
  EXPECT_FLOAT_EQ(4.5f, model->worldTransform().t.x);
  EXPECT_FLOAT_EQ(4.5f, model->worldTransform().t.z);
  EXPECT_EQ(AC_MOVEMENT_IDLE, animator().rules().control.movement);
  EXPECT_TRUE(animator().grid().isNull());
  // The animator's handle and the scene's registration are separate, so both are checked; clearing
  // the handle alone would leave a grid object behind under the character's name.
  EXPECT_EQ(nullptr, scene.grids().find("walker"));
}

TEST_F(CharacterAnimatorTest, SkipWalkingSendsTheEventAfterTheInnerStop) {
  ASSERT_NE(nullptr, character);
  world.addPoint("door", Vector3(8.5f, 0.0f, 4.5f));
  ASSERT_TRUE(animator().go(1, "door", 0.0f, 0.0f, false));
  ASSERT_TRUE(character->setEvent("onmovedone", "arrived"));
  // The state is forced, with no update run, so the walk is broken off from the middle. The log is
  // switched on after this, which keeps the set-up changes out of the expected list.
  animator().setState(CharacterAnimatorState_WALK_FAR);
  setDebugSwitches(DEBUG_CHARACTER_ANIMATOR_LOG);
  LogCapture log;
  animator().setState(CharacterAnimatorState_SKIP_WALKING);
  // One request makes two changes: a walk in progress is first stopped through "Wait command", and
  // then the requested state is entered.
  EXPECT_EQ((std::vector<std::string>{transition("Walk far", "Wait command"),
                                      transition("Wait command", "Skip walking")}),
            transitions(log));
  EXPECT_EQ((Events{{"CharacterAnimator.onFinished", "arrived", "walker"}}), effects.events);
  // The inner stop left the rules idle and switched off.
  EXPECT_EQ(AC_MOVEMENT_IDLE, animator().rules().control.movement);
  EXPECT_FALSE(animator().rules().active());
  // Without the switch nothing is logged; an unset handler sends nothing.
  setDebugSwitches(0);
  // An empty name takes the handler away again.
  ASSERT_TRUE(character->setEvent("onmovedone", ""));
  // The animator already rests in state 11, so it is put back into a walking state to make the
  // second request end a walk as the first one did.
  animator().setState(CharacterAnimatorState_WALK_FAR);
  log.clear();
  animator().setState(CharacterAnimatorState_SKIP_WALKING);
  EXPECT_TRUE(transitions(log).empty());
  // Still the single event from the first half of the test; the second ending added none.
  EXPECT_EQ(1u, effects.events.size());
}

TEST_F(CharacterAnimatorTest, RequestsAreMappedByTheCurrentState) {
  ASSERT_NE(nullptr, character);
  // A request is not always the state that results. Asking for 2 (begin walking) while turning to
  // the aim stays in 3, and while walking far or near it gives 4, so a walk under way is not
  // started over. From 10 the same request is taken as it is. The last row shows a request that
  // passes unmapped.
  const struct {
    int32_t from, request, to;
  } cases[] = {
      {CharacterAnimatorState_ROTATE_TO_AIM, 2, 3},
      {CharacterAnimatorState_WALK_FAR, 2, 4},
      {CharacterAnimatorState_WALK_NEAR, 2, 4},
      {CharacterAnimatorState_DONE, 2, 2},
      {CharacterAnimatorState_BEGIN_WALKING, 13, 7},
      {CharacterAnimatorState_SKIP_WALKING, 14, 15},
      {CharacterAnimatorState_WALK_FAR, 14, 4},
      {CharacterAnimatorState_WALK_FAR, 5, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.from) + " " + std::to_string(c.request));
    animator().setState(c.from);
    // Every row starts from the state the previous row left behind, so the set-up request could
    // itself be mapped. This makes sure the intended starting state was really reached.
    ASSERT_EQ(c.from, animator().state());
    animator().setState(c.request);
    EXPECT_EQ(c.to, animator().state());
  }
}

TEST_F(CharacterAnimatorTest, StateChangesCountDownThePlayTime) {
  ASSERT_NE(nullptr, character);
  world.addPoint("door", Vector3(8.5f, 0.0f, 4.5f));
  ASSERT_TRUE(animator().go(1, "door", 0.0f, 0.0f, false));
  // The remaining play time of the current rule. Leaving a state takes the time spent in that
  // state off it.
  animator().rules().ruleLength[0] = 0.25f;
  EXPECT_TRUE(animator().update(nextStep(0.1)));
  // The walk began (state 2 -> 3 at the first step, with 0 seconds spent in
  // 2): nothing was taken yet.
  EXPECT_EQ(CharacterAnimatorState_ROTATE_TO_AIM, animator().state());
  EXPECT_NEAR(0.1, animator().stateTime(), 1e-9);
  animator().setState(CharacterAnimatorState_WALK_FAR);
  // 0.25 less the 0.1 s spent in the state just left. The state's own clock starts again from 0,
  // so the same time is not taken off twice.
  EXPECT_NEAR(0.15f, animator().rules().ruleLength[0], 1e-6f);
  EXPECT_EQ(0.0, animator().stateTime());
  animator().update(nextStep(0.5));
  animator().setState(CharacterAnimatorState_DONE);
  // The 0.5 s step is longer than the 0.15 s that was left; the play time stops at 0 and does not
  // go negative.
  EXPECT_EQ(0.0f, animator().rules().ruleLength[0]);
}

TEST_F(CharacterAnimatorTest, AStraightRouteToTheModelsOwnPlaceIsLengthened) {
  ASSERT_NE(nullptr, character);
  // Off the grid: no cell under the goal.
  placeAt(Vector3(30.0f, 0.0f, 30.0f));
  world.addPoint("here", Vector3(30.0f, 0.0f, 30.0f));
  ASSERT_TRUE(animator().go(1, "here", 0.0f, 0.0f, false));
  ASSERT_TRUE(animator().update(nextStep()));
  Grid* grid = dynamic_cast<Grid*>(scene.grids().find("walker"));
  ASSERT_NE(nullptr, grid);
  // Model and goal share one place, which would make a route of no length and no direction. The
  // goal is moved by 0.01 along x, from 30 to 30.01, while z stays as it was.
  EXPECT_FLOAT_EQ(30.01f, grid->aimPose.t.x);
  EXPECT_FLOAT_EQ(30.0f, grid->aimPose.t.z);
  EXPECT_FALSE(grid->smoothedPath().empty());
  EXPECT_NE(0u, grid->flags & Grid::kShown);
}

TEST_F(CharacterAnimatorTest, AStraightRouteRunsFromTheModelToTheDestination) {
  ASSERT_NE(nullptr, character);
  placeAt(Vector3(30.0f, 0.0f, 30.0f));
  world.addPoint("far_door", Vector3(34.0f, 0.0f, 30.0f));
  ASSERT_TRUE(animator().go(1, "far_door", 0.0f, 0.0f, false));
  ASSERT_TRUE(animator().update(nextStep()));
  // The grid object is registered in the scene under the character's name and is found here after
  // the first update, which plans the route.
  Grid* grid = dynamic_cast<Grid*>(scene.grids().find("walker"));
  ASSERT_NE(nullptr, grid);
  EXPECT_FLOAT_EQ(34.0f, grid->aimPose.t.x);
  const std::vector<Vector3>& path = grid->smoothedPath();
  ASSERT_FALSE(path.empty());
  // The ends of the smoothed path are compared within half a unit, while the goal pose above has
  // to match exactly.
  EXPECT_NEAR(30.0f, path.front().x, 0.5f);
  EXPECT_NEAR(34.0f, path.back().x, 0.5f);
  EXPECT_EQ(CharacterAnimatorState_ROTATE_TO_AIM, animator().state());
}

TEST_F(CharacterAnimatorTest, UnsupportedKindsAreRefused) {
  ASSERT_NE(nullptr, character);
  // Kinds 2 and 3 lie between supported numbers, so a plain range check in go() would not be
  // enough; the others lie outside the range at either end.
  for (int32_t kind : {2, 3, 7, -1, 100}) {
    SCOPED_TRACE(kind);
    // A fresh capture for each kind, so that every refusal has to log its own message.
    LogCapture log;
    EXPECT_FALSE(animator().go(kind, "door", 0.0f, 0.0f, false));
    EXPECT_TRUE(log.has("Invalid character animation go() function call."));
    EXPECT_FALSE(animator().hasTarget());
    EXPECT_EQ(CharacterAnimatorState_DISABLED, animator().state());
  }
}

TEST_F(CharacterAnimatorTest, KindsMakeTheirTargets) {
  ASSERT_NE(nullptr, character);
  const struct {
    int32_t kind;
    ControllerTargetKind target;
  } cases[] = {{1, ControllerTargetKind_WAYPOINT},
               {4, ControllerTargetKind_FOLLOW},
               {5, ControllerTargetKind_TRAJECTORY},
               {6, ControllerTargetKind_DIRECT_WAYPOINT}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    // No point called "door" is added in this test, and go() still succeeds: the target is made
    // from the name alone. Each call also replaces the target of the one before, with no release()
    // in between.
    ASSERT_TRUE(animator().go(c.kind, "door", 1.0f, 3.0f, false));
    ASSERT_TRUE(animator().hasTarget());
    EXPECT_EQ(c.target, animator().target()->getKind());
    EXPECT_EQ(CharacterAnimatorState_BEGIN_WALKING, animator().state());
  }
  // Staying ends the walk at once: state 1, no target, and the next update
  // goes to 11 without an event.
  ASSERT_TRUE(character->setEvent("onmovedone", "arrived"));
  ASSERT_TRUE(animator().go(0, nullptr, 0.0f, 0.0f, false));
  EXPECT_FALSE(animator().hasTarget());
  EXPECT_EQ(CharacterAnimatorState_WAIT_COMMAND, animator().state());
  EXPECT_TRUE(animator().update(nextStep()));
  EXPECT_EQ(CharacterAnimatorState_SKIP_WALKING, animator().state());
  // The handler is set, yet nothing is sent: go(0) had already ended the walk, so entering 11 from
  // the waiting state is not an arrival. Compare the test above that enters 11 while walking.
  EXPECT_TRUE(effects.events.empty());
}

TEST_F(CharacterAnimatorTest, TheArrivalActionEndsWithItsEvent) {
  ASSERT_NE(nullptr, character);
  world.addPoint("door", Vector3(4.6f, 0.0f, 4.5f));
  // The braces carry a waypoint and an action in one name: walk to "door", then do "open" there.
  // Both parts come back as the last two fields of the action's event.
  ASSERT_TRUE(animator().go(1, "{door==open}", 0.0f, 0.0f, false));
  ASSERT_TRUE(character->setEvent("onactiondone", "acted"));
  ASSERT_TRUE(character->setEvent("onmovedone", "arrived"));
  runUntil(CharacterAnimatorState_EXECUTE_ACTION, 10);
  ASSERT_EQ(CharacterAnimatorState_EXECUTE_ACTION, animator().state());
  EXPECT_EQ(AC_ACTION_OPEN, animator().rules().control.action);
  // Still playing: nothing finishes by itself while the play time is 0.
  animator().update(nextStep());
  EXPECT_EQ(CharacterAnimatorState_EXECUTE_ACTION, animator().state());
  EXPECT_TRUE(effects.events.empty());

  // Ends the action from outside and reports whether there was one to end. The first call moves on
  // to the done state and sends the event at once; the second finds no action running, returns
  // false and sends nothing more.
  EXPECT_TRUE(animator().finishAction());
  EXPECT_EQ(CharacterAnimatorState_DONE, animator().state());
  EXPECT_FALSE(animator().finishAction());
  EXPECT_EQ((Events{{"CharacterAnimator.onBeforeFinish", "acted", "walker", "door", "open"}}),
            effects.events);
  runUntil(CharacterAnimatorState_SKIP_WALKING, 5);
  EXPECT_EQ(CharacterAnimatorState_SKIP_WALKING, animator().state());
  // The count is asserted, not just expected, because the second record is read next.
  ASSERT_EQ(2u, effects.events.size());
  EXPECT_EQ((std::vector<std::string>{"CharacterAnimator.onFinished", "arrived", "walker"}),
            effects.events[1]);
}

TEST_F(CharacterAnimatorTest, AnActionFinishesOnceItsPlayTimeIsSpent) {
  ASSERT_NE(nullptr, character);
  world.addPoint("door", Vector3(4.6f, 0.0f, 4.5f));
  ASSERT_TRUE(animator().go(1, "{door==knock}", 0.0f, 0.0f, false));
  ASSERT_TRUE(character->setEvent("onactiondone", "acted"));
  runUntil(CharacterAnimatorState_EXECUTE_ACTION, 10);
  ASSERT_EQ(CharacterAnimatorState_EXECUTE_ACTION, animator().state());
  // With a play time above 0 the action can end by itself, without finishAction(). The value is
  // set after the state was entered, so it applies to the action now playing.
  animator().rules().ruleLength[0] = 0.25f;
  const std::vector<int32_t> seen = runUntil(CharacterAnimatorState_DONE, 10);
  EXPECT_EQ(CharacterAnimatorState_DONE, animator().state());
  // The step that entered 9 counted 0.1 s; the checks see 0.1, 0.2 and
  // 0.3 s, and the third is past 0.25 s.
  EXPECT_EQ(3u, seen.size());
  ASSERT_EQ(1u, effects.events.size());
  EXPECT_EQ("knock", effects.events[0].back());
}

TEST_F(CharacterAnimatorTest, ADirectWaypointWalkHandsOverWithoutTheActionEvent) {
  ASSERT_NE(nullptr, character);
  world.addPoint("door", Vector3(4.7f, 0.0f, 4.5f));
  ASSERT_TRUE(animator().go(6, "door", 0.0f, 0.0f, false));
  ASSERT_TRUE(character->setEvent("onactiondone", "acted"));
  ASSERT_TRUE(character->setEvent("onmovedone", "arrived"));
  LogCapture log;
  // The walk stops in the waiting state at the end of a step, with its grid already dropped; it
  // takes one more update to settle in 11.
  runUntil(CharacterAnimatorState_WAIT_COMMAND, 10);
  ASSERT_EQ(CharacterAnimatorState_WAIT_COMMAND, animator().state());
  EXPECT_TRUE(animator().grid().isNull());
  // The next update ends in 11 without an event.
  animator().update(nextStep());
  EXPECT_EQ(CharacterAnimatorState_SKIP_WALKING, animator().state());
  // Other events may be sent, so the handler names are searched for instead of requiring an empty
  // list.
  for (const auto& event : effects.events) {
    EXPECT_NE("acted", event[1]);
    EXPECT_NE("arrived", event[1]);
  }
  // The model's direct control looked for the model waypoint of the name
  // (the test world has none to play).
  EXPECT_TRUE(log.has(
      "Model [walker]: Expected model waypoint destination (door) for direct control target"));
}

TEST_F(CharacterAnimatorTest, ReleaseDropsTheGridTheTargetAndTheState) {
  ASSERT_NE(nullptr, character);
  world.addPoint("door", Vector3(8.5f, 0.0f, 4.5f));
  ASSERT_TRUE(animator().go(1, "door", 0.0f, 0.0f, false));
  // The grid object comes from the first update, not from go(), so this step is needed for
  // release() to have something to drop.
  ASSERT_TRUE(animator().update(nextStep()));
  ASSERT_NE(nullptr, scene.grids().find("walker"));
  EXPECT_FALSE(animator().grid().isNull());
  animator().release();
  EXPECT_EQ(nullptr, scene.grids().find("walker"));
  EXPECT_TRUE(animator().grid().isNull());
  EXPECT_FALSE(animator().hasTarget());
  EXPECT_EQ(CharacterAnimatorState_DISABLED, animator().state());
  // A new update does nothing but settle in 11.
  EXPECT_TRUE(animator().update(nextStep()));
  EXPECT_EQ(CharacterAnimatorState_SKIP_WALKING, animator().state());
  // The update after release() must not plan again and bring the grid object back.
  EXPECT_EQ(nullptr, scene.grids().find("walker"));
}

TEST_F(CharacterAnimatorTest, AFollowTargetKeepsItsGrid) {
  ASSERT_NE(nullptr, character);
  world.addPoint("door", Vector3(8.5f, 0.0f, 4.5f));
  ASSERT_TRUE(animator().go(1, "door", 0.0f, 0.0f, false));
  ASSERT_TRUE(animator().update(nextStep()));
  // A copy of the handle, kept to tell whether the same grid object survives the change of target
  // or another one took its place.
  const ObjectHandle grid = animator().grid();
  ASSERT_FALSE(grid.isNull());
  ASSERT_TRUE(animator().go(4, "leader", 1.0f, 3.0f, false));
  EXPECT_EQ(grid, animator().grid());
  ASSERT_TRUE(animator().go(1, "door", 0.0f, 0.0f, false));
  // A new waypoint target, unlike a follow target, drops the old grid at once.
  EXPECT_TRUE(animator().grid().isNull());
}

// A follower plans with the companion search distance and offers its goal
// cell to the scene's companion trail.
TEST_F(CharacterAnimatorTest, AFollowerSearchesWithTheCompanionDistance) {
  ASSERT_NE(nullptr, character);
  Model* leader = scene.createModel("crate", "leader", scene_world::at(4.5f, 0.0f, 0.5f), 0);
  ASSERT_NE(nullptr, leader);
  // The leader is registered under its name so that the follow target can find it.
  world.objects["leader"] = ObjectHandle(leader);
  const struct {
    float distance, companion;
    bool planned;
  } cases[] = {{30.0f, 15.0f, true}, {1.0f, 15.0f, true}, {30.0f, 1.0f, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.distance) + " " + std::to_string(c.companion));
    characterSettings().pathfindDistance = c.distance;
    characterSettings().pathfindCompanionDistance = c.companion;
    // The offered points are shared between the rows, so they are emptied to let each row count
    // its own single offer.
    OfferedTrailPoints::points().clear();
    // A follow target keeps an existing grid, so without this the route of one row could still be
    // there in the next.
    animator().release();
    ASSERT_TRUE(animator().go(4, "leader", 1.0f, 3.0f, false));
    // A follower looks for a new place once its update period passed.
    ASSERT_TRUE(animator().update(nextStep(2.0)));
    // The place beside the leader: one unit along its z axis, offered as
    // the goal cell's centre.
    ASSERT_EQ(1u, OfferedTrailPoints::points().size());
    EXPECT_FLOAT_EQ(4.5f, OfferedTrailPoints::points()[0].x);
    EXPECT_FLOAT_EQ(1.5f, OfferedTrailPoints::points()[0].z);
    Grid* grid = dynamic_cast<Grid*>(scene.grids().find("walker"));
    if (c.planned) {
      ASSERT_NE(nullptr, grid);
      EXPECT_FALSE(grid->cellPath.empty());
      EXPECT_EQ(CharacterAnimatorState_ROTATE_TO_AIM, animator().state());
    } else {
      // No route: the walk settles in 11 without an event.
      EXPECT_TRUE(grid == nullptr || grid->cellPath.empty());
      EXPECT_EQ(CharacterAnimatorState_SKIP_WALKING, animator().state());
    }
  }
  // Puts the shared settings back, as the rows above changed both search distances.
  characterSettings() = CharacterSettings();
}

}  // namespace
