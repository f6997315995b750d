// Controller targets: waypoint lists and arrival actions, following a model,
// trajectories, direct waypoints, the records and the settings.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "animation/anim_ctrl_rules.h"
#include "characters/controller_target.h"
#include "characters/grid_path_settings.h"
#include "core/config_store.h"
#include "core/memory_stream.h"
#include "tests/characters/controller_target_fixture.h"
#include "tests/objects/test_game_objects.h"
#include "tests/support/golden_bytes.h"
#include "tests/support/test_streams.h"
#include "tests/support/test_support.h"

namespace {

// Checks controller targets against a TestTargetWorld, whose maps and grid answers decide what a
// lookup finds. A test builds a target, drives it through step, buildPath, getAimPose or
// updateRun, and compares the destination, the path and the logged messages. Where an untouched
// destination must be told from a written one, it starts at a marker pose such as (9, 9, 9). The
// record tests pin the saved bytes field by field and load them back. The follower and path
// settings are global, so the fixtures that depend on them start from the defaults.
Matrix34 placedAt(float x, float y, float z) {
  Matrix34 m(1.0f);
  m.t = Vector3(x, y, z);
  return m;
}

// The total stays at 10 in each frame and only the game clock's delta varies, so a test sets how
// far a target's timer advances with one number.
TimeFrame stepOf(double delta) {
  TimeFrame f = frameAt(10.0);
  f.game().delta = delta;
  return f;
}

void expectAt(const Vector3& expected, const Vector3& actual) {
  EXPECT_FLOAT_EQ(expected.x, actual.x);
  EXPECT_FLOAT_EQ(expected.y, actual.y);
  EXPECT_FLOAT_EQ(expected.z, actual.z);
}

// ---- waypoint target ----

TEST(ControllerTargetWaypoint, ListPicksTheNearestAndAMissingNameDisablesTheTarget) {
  struct Case {
    const char* text;
    bool withB;
    Vector3 expected;
    bool disabled;
  };
  // The walker stands at the origin. In the first case c, about 1.41 away, would beat a at 4, so
  // getting a shows that the list is given up at the missing b and the names after it no longer
  // count.
  const Case cases[] = {
      // b is missing: the target is cleared at b, a stays the destination.
      {"a;b,c", false, Vector3(4, 0, 0), true},
      // All there: c is nearest; empty items are skipped.
      {"a;;b,\nc", true, Vector3(1, 0, 1), false},
      {"a", true, Vector3(4, 0, 0), false},
      // Farther than 100 units: the destination stays the current pose.
      {"far", true, Vector3(0, 0, 0), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    TestTargetWorld world;
    world.addPoint("a", Vector3(4, 0, 0));
    if (c.withB) world.addPoint("b", Vector3(0, 0, 8));
    world.addPoint("c", Vector3(1, 0, 1));
    world.addPoint("far", Vector3(0, 0, 101));
    LogCapture log;
    ControllerTarget_WAYPOINT target(c.text);
    EXPECT_TRUE(target.isPending());
    // A marker none of the waypoints share: the "far" case must overwrite it with the current
    // pose, not leave it alone.
    Matrix34 destination = placedAt(9, 9, 9);
    EXPECT_TRUE(target.step(stepOf(0.1), destination, placedAt(0, 0, 0), placedAt(0, 0, 0), false));
    expectAt(c.expected, destination.t);
    EXPECT_FALSE(target.isPending());
    // The message quotes the whole list as given, not the single name that was missing.
    const std::string line =
        std::string("Can't find target waypoint with name [") + c.text + "]. Target DISABLED";
    EXPECT_EQ(c.disabled, log.has(line));
    // Disabling clears the name, so the empty name and the message have to appear together.
    EXPECT_EQ(c.disabled, std::string(target.getName()).empty());
    // The lookups report their misses.
    for (bool report : world.reports) EXPECT_TRUE(report);
    // The lookup happens once.
    EXPECT_FALSE(
        target.step(stepOf(0.1), destination, placedAt(0, 0, 0), placedAt(0, 0, 0), false));
  }
}

TEST(ControllerTargetWaypoint, EmptyTextGivesTheCurrentPoseAndNoDestination) {
  TestTargetWorld world;
  ControllerTarget_WAYPOINT target("");
  Matrix34 destination = placedAt(9, 9, 9);
  // The return value and the destination are separate answers: false says there is nowhere to go,
  // yet the destination has been overwritten with the current pose.
  EXPECT_FALSE(target.step(stepOf(0.1), destination, placedAt(1, 2, 3), placedAt(0, 0, 0), false));
  expectAt(Vector3(1, 2, 3), destination.t);
  EXPECT_TRUE(world.asked.empty());
}

TEST(ControllerTargetWaypoint, BracedTextsNameTheArrivalAction) {
  struct Case {
    const char* text;
    const char* name;
    int32_t action;
    const char* badAction;  // null: no message
  };
  // The part after "==" is looked up as an action without regard to case. The name keeps its
  // braces once the action is cut off, because step uses them to recognise a name that should try
  // an aim waypoint first.
  const Case cases[] = {
      {"{door==open_door}", "{door}", AC_ACTION_OPEN_DOOR, nullptr},
      {"{door==OPEN}", "{door}", AC_ACTION_OPEN, nullptr},
      {"{door==}", "{door}", AC_ACTION_NONE, "}"},
      {"{door==dance}", "{door}", AC_ACTION_NONE, "dance"},
      // No marker after the first character, or no braces: kept as given.
      {"{door}", "{door}", AC_ACTION_NONE, nullptr},
      {"door==open", "door==open", AC_ACTION_NONE, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    LogCapture log;
    ControllerTarget_WAYPOINT target(c.text);
    EXPECT_STREQ(c.name, target.getName());
    EXPECT_EQ(c.action, target.getAction());
    if (c.badAction) {
      // The whole log is compared, so both messages must come in this order: first the failed map
      // lookup with the bare action, then the target's own with the full text.
      EXPECT_EQ((std::vector<std::string>{
                    std::string("Invalid AC_ACTION map name [") + c.badAction + "]",
                    std::string("Invalid walk destination action value [") + c.text + "]"}),
                log.texts());
    } else {
      EXPECT_TRUE(log.texts().empty());
    }
  }
}

TEST(ControllerTargetWaypoint, BracedNameTriesTheNearestAimWaypointFirst) {
  TestTargetWorld world;
  world.addPoint("door", Vector3(5, 0, 0));
  world.addPoint("aim_door_left", Vector3(0, 0, 3));
  world.addPoint("aim_door_right", Vector3(0, 0, -2));
  ControllerTarget_WAYPOINT target("{door==open_door}");
  Matrix34 destination;
  EXPECT_TRUE(target.step(stepOf(0.1), destination, placedAt(0, 0, 0), placedAt(0, 0, 0), false));
  // The braces are stripped and "aim_" is put in front, giving one prefix that fits both aim
  // waypoints. The right one is 2 away and the left one 3, so the right one is the destination.
  EXPECT_EQ(std::vector<std::string>{"aim_door"}, world.nearestAsked);
  expectAt(Vector3(0, 0, -2), destination.t);
  // Once an aim waypoint is found, the exact name is not looked up, although "door" exists too.
  EXPECT_TRUE(world.asked.empty());
  EXPECT_STREQ("{door}", target.getName());

  // Without an aim waypoint the plain name is used.
  TestTargetWorld plain;
  // The second world registered itself when it was constructed, so the lookups from here on go to
  // it and not to the first one, which still has aim waypoints.
  plain.addPoint("door", Vector3(5, 0, 0));
  ControllerTarget_WAYPOINT fallback("{door==open_door}");
  EXPECT_TRUE(fallback.step(stepOf(0.1), destination, placedAt(0, 0, 0), placedAt(0, 0, 0), false));
  EXPECT_EQ(std::vector<std::string>{"door"}, plain.asked);
  expectAt(Vector3(5, 0, 0), destination.t);
  // Falling back to the plain name drops the braces from the stored name for good, while the
  // arrival action is kept.
  EXPECT_STREQ("door", fallback.getName());
  EXPECT_EQ(AC_ACTION_OPEN_DOOR, fallback.getAction());
}

TEST(ControllerTargetWaypoint, AimPointTakesTheCurrentFacingWithoutAnswering) {
  Matrix34 current(1.0f);
  // A quarter turn about y: x points along +z and z along -x, so a copied rotation cannot be
  // mistaken for the identity it replaces.
  current.axes.row[0] = Vector3(0, 0, 1);
  current.axes.row[2] = Vector3(-1, 0, 0);
  Matrix33 rotation(1.0f);
  ControllerTarget_WAYPOINT aim("aimPoint");
  // The name "aimPoint" is a special case: the rotation is filled in from the current axes, but
  // the answer stays false even when forced. A caller that looks only at the return value would
  // miss the change.
  EXPECT_FALSE(aim.getAimPose(rotation, current, true));
  expectAt(current.axes.row[0], rotation.row[0]);
  Matrix33 untouched(1.0f);
  ControllerTarget_WAYPOINT other("door");
  EXPECT_FALSE(other.getAimPose(untouched, current, true));
  expectAt(Vector3(1, 0, 0), untouched.row[0]);
}

// ---- follow target ----

class ControllerTargetFollow : public ::testing::Test {
 protected:
  // The leader is registered by name before a test builds its target, because the follower
  // resolves the name in its constructor. The settings are reset since they are global and another
  // test may have changed them.
  ControllerTargetFollow() {
    leader = new TestObject(GameObjectType_MODEL, "leader", "leader");
    leader->hasPositions = true;
    leader->world = placedAt(0, 0, 0);
    world.objects["leader"] = leader->handle();
    companionFollowSettings() = CompanionFollowSettings();
  }

  // Declared first, so it exists before the constructor body creates the leader and outlives the
  // other members.
  RepositoryScope scope;
  TestTargetWorld world;
  TestObject* leader;  // owned by the repository
};

TEST_F(ControllerTargetFollow, AFollowerNearTheLeaderGetsNoDestination) {
  struct Case {
    float distance;
    bool idle;
    bool moves;
  };
  // near 1, far 5: closer than 3.6 never moves; closer than far while idle
  // stays too.
  const Case cases[] = {{3.5f, false, false}, {3.6f, false, false}, {4.0f, true, false},
                        {4.0f, false, true},  {6.0f, true, true},   {20.0f, false, true}};
  // The cases place the limit for a walker under way between 3.6, which gives nothing, and 4,
  // which gives a destination. Being idle raises it: 4 is then refused and 6 accepted.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.distance);
    // A new target for each case starts with an empty timer, and the step of 2 fills the update
    // period exactly, so a refusal can only come from the distance.
    ControllerTarget_FOLLOW target("leader", 1.0f, 5.0f);
    Matrix34 destination = placedAt(9, 9, 9);
    const Matrix34 current = placedAt(c.distance, 0, 0);
    EXPECT_EQ(c.moves, target.step(stepOf(2.0), destination, current, current, c.idle));
  }
}

TEST_F(ControllerTargetFollow, StepsAtTheUpdatePeriodToTheFirstPlaceOnTheGrid) {
  ControllerTarget_FOLLOW target("leader", 1.0f, 5.0f);
  const Matrix34 current = placedAt(10, 0, 0);
  Matrix34 destination = placedAt(9, 9, 9);
  // The update period is 2, so 1.5 is too early and the grid is not even asked. The 0.5 of the
  // next step brings the sum to exactly 2, which is enough.
  EXPECT_FALSE(target.step(stepOf(1.5), destination, current, current, false));
  EXPECT_TRUE(world.gridAsked.empty());

  // The leader faces along z turned a quarter: its rotation carries the
  // candidate offsets. Only the third candidate lies on the grid.
  leader->world.axes.row[0] = Vector3(0, 0, -1);
  leader->world.axes.row[2] = Vector3(1, 0, 0);
  int calls = 0;
  // Refuses two candidates and takes the third, which shows that the search goes in order and
  // stops at the first success.
  world.gridTakes = [&calls](const Vector3&) { return ++calls == 3; };
  EXPECT_TRUE(target.step(stepOf(0.5), destination, current, current, false));
  ASSERT_EQ(3u, world.gridAsked.size());
  // i = 0: (0, 0, near) rotated is (near, 0, 0).
  expectAt(Vector3(1, 0, 0), world.gridAsked[0]);
  // Candidates lie on a circle of radius near, 32 to a full turn, so one step is 2 * pi / 32 =
  // 0.19634955. The third has i = 2 and angle 0.3927. Its offset (sin, 0, cos) goes through the
  // leader's rows to (cos, 0, -sin), about (0.924, 0, -0.383).
  const float angle = 2 * 0.19634955f;
  const Vector3 offset(std::cos(angle), 0, -std::sin(angle));
  expectAt(offset, destination.t);
  // Facing the leader from the current position: along -x.
  expectAt(Vector3(-1, 0, 0), destination.axes.row[0]);
  expectAt(Vector3(0, 1, 0), destination.axes.row[1]);
  expectAt(Vector3(0, 0, 1), destination.axes.row[2]);

  // The timer started over.
  EXPECT_FALSE(target.step(stepOf(1.0), destination, current, current, false));
}

TEST_F(ControllerTargetFollow, NoGridNoPlaceOrAPlaceNearTheOldDestinationGivesNothing) {
  const Matrix34 current = placedAt(10, 0, 0);
  Matrix34 destination = placedAt(9, 9, 9);
  world.gridLoaded = false;
  ControllerTarget_FOLLOW noGrid("leader", 1.0f, 5.0f);
  EXPECT_FALSE(noGrid.step(stepOf(2.0), destination, current, current, false));
  world.gridLoaded = true;
  world.gridTakes = [](const Vector3&) { return false; };
  ControllerTarget_FOLLOW noPlace("leader", 1.0f, 5.0f);
  EXPECT_FALSE(noPlace.step(stepOf(2.0), destination, current, current, false));
  // One full circle of refused candidates. The target without a grid added none, because it gave
  // up before trying a place.
  EXPECT_EQ(32u, world.gridAsked.size());
  world.gridTakes = [](const Vector3&) { return true; };
  ControllerTarget_FOLLOW same("leader", 1.0f, 5.0f);
  // The first candidate is (0, 0, 1), one unit from the old destination (0, 0, 2). That counts as
  // the same place, so a walker already on its way is not sent off again and the marker
  // destination stays.
  EXPECT_FALSE(same.step(stepOf(2.0), destination, current, placedAt(0, 0, 2), false));
  expectAt(Vector3(9, 9, 9), destination.t);
  // Idle, the same place is taken.
  EXPECT_TRUE(same.step(stepOf(2.0), destination, current, placedAt(0, 0, 2), true));
  expectAt(Vector3(0, 0, 1), destination.t);
}

TEST_F(ControllerTargetFollow, RunsBeyondTheRunDistanceAndWalksWithinFar) {
  struct Case {
    float distance;
    bool running;
    bool expected;
  };
  // far 5, run coefficient 1.5: running starts beyond 7.5, ends within 5.
  const Case cases[] = {{7.6f, false, true}, {7.4f, false, false}, {6.0f, true, true},
                        {4.9f, true, false}};
  // One target serves all cases, as the running state travels in the run argument. The gap between
  // 5 and 7.5 keeps the flag from flipping at a single limit: 6 goes on running, 7.4 goes on
  // walking.
  ControllerTarget_FOLLOW target("leader", 1.0f, 5.0f);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.distance);
    bool run = c.running;
    EXPECT_TRUE(target.updateRun(placedAt(c.distance, 0, 0), run));
    EXPECT_EQ(c.expected, run);
  }
}

TEST_F(ControllerTargetFollow, AimAnswersWithinTheSineLimitOrWhenForced) {
  ControllerTarget_FOLLOW target("leader", 1.0f, 5.0f);
  struct Case {
    Vector3 facing;
    bool force;
    bool answers;
  };
  // The leader lies along -x from the walker. Without force the answer
  // comes only while |x axis . direction| is at most 0.1.
  const Case cases[] = {{Vector3(0, 0, 1), false, true},
                        {Vector3(0.05f, 0, 0.99875f), false, true},
                        {Vector3(0.2f, 0, 0.9798f), false, false},
                        {Vector3(-1, 0, 0), false, false},
                        {Vector3(-1, 0, 0), true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.facing.x);
    Matrix34 current = placedAt(4, 0, 0);
    current.axes.row[0] = c.facing;
    Matrix33 rotation(1.0f);
    EXPECT_EQ(c.answers, target.getAimPose(rotation, current, c.force));
    // The identity must survive a refusal, so a false answer also means that the rotation was not
    // written.
    expectAt(c.answers ? Vector3(-1, 0, 0) : Vector3(1, 0, 0), rotation.row[0]);
    if (c.answers) expectAt(Vector3(0, 0, 1), rotation.row[2]);
  }
  // On the leader's own spot there is nothing to face.
  Matrix33 rotation(1.0f);
  // The walker is 3 above the leader. Height is left out of the direction, so nothing remains to
  // normalise and even force gives no answer.
  EXPECT_FALSE(target.getAimPose(rotation, placedAt(0, 3, 0), true));
}

TEST_F(ControllerTargetFollow, AMissingModelIsReportedAndNeverMoves) {
  LogCapture log;
  ControllerTarget_FOLLOW target("ghost", 1.0f, 5.0f);
  EXPECT_TRUE(log.has("Expected object [ghost] for character target (follow mode)"));
  Matrix34 destination;
  // A delta of 5 and a distance of 20 would satisfy both the timer and the distance check, so only
  // the unresolved object holds the walker back.
  EXPECT_FALSE(target.step(stepOf(5.0), destination, placedAt(20, 0, 0), placedAt(20, 0, 0), true));
  bool run = false;
  EXPECT_FALSE(target.updateRun(placedAt(20, 0, 0), run));
  EXPECT_EQ(ControllerTargetKind_FOLLOW, target.getKind());
  EXPECT_STREQ("none", target.getName());
}

// ---- trajectory and direct targets ----

class ControllerTargetPath : public ::testing::Test {
 protected:
  // The low-water mark tested below is computed from the path settings, hence the reset. The three
  // waypoints cover a usable trajectory, a model pose with an empty one, and a plain point that
  // has none.
  ControllerTargetPath() {
    pathfindSettings() = PathfindSettings();
    // Six points along x from the waypoint at the origin.
    world.addModelPose("track", Vector3(0, 0, 0),
                       {Vector3(1, 0, 0), Vector3(2, 0, 0), Vector3(3, 0, 0), Vector3(4, 0, 0),
                        Vector3(5, 0, 0), Vector3(6, 0, 0)});
    world.addModelPose("bare", Vector3(0, 0, 0), {});
    world.addPoint("spot", Vector3(7, 0, 7));
  }

  static std::vector<float> xs(const std::vector<Vector3>& points) {
    std::vector<float> out;
    // Starts at 1 because the first point of a path is the walker's own position, which is checked
    // separately.
    for (size_t i = 1; i < points.size(); ++i) out.push_back(points[i].x);
    return out;
  }

  TestTargetWorld world;
};

TEST_F(ControllerTargetPath, TrajectoryWalksOnFromTheFirstHalfAndBackFromTheSecond) {
  struct Case {
    float x;  // the walker beside the trajectory
    std::vector<float> expected;
  };
  // With the waypoint at 0 in front, segment i runs from x = i to i + 1. At 1.5 the walker is on
  // segment 1, in the first half, and goes on to its end point 2; at 3.5 it is on segment 3, in
  // the second half, and turns back to its start point 3.
  const Case cases[] = {
      {1.5f, {2, 3, 4, 5, 6}},  // segment 1 of 6: on to the end
      {2.5f, {3, 4, 5, 6}},     // segment 2
      {3.5f, {3, 2, 1, 0}},     // segment 3: back to the waypoint
      {5.5f, {5, 4, 3, 2, 1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.x);
    ControllerTarget_TRAJECTORY target("track", false);
    std::vector<Vector3> points;
    Matrix34 destination;
    const Matrix34 current = placedAt(c.x, 0, 0.5f);
    ASSERT_TRUE(target.buildPath(points, current, Vector3(), destination, 0, 0));
    expectAt(current.t, points.front());
    EXPECT_EQ(c.expected, xs(points));
    expectAt(points.back(), destination.t);
    // The facing at the destination is the same for both directions; it does not follow the way
    // the path was walked.
    expectAt(Vector3(1, 0, 0), destination.axes.row[0]);
    EXPECT_FALSE(target.isPending());
  }
}

TEST_F(ControllerTargetPath, TrajectoryBuildsAgainWhenThePathRunsLow) {
  ControllerTarget_TRAJECTORY target("track", false);
  std::vector<Vector3> points;
  Matrix34 destination;
  ASSERT_TRUE(target.buildPath(points, placedAt(1.5f, 0, 0), Vector3(), destination, 0, 0));
  // (lock 2 + 4) x details 5 = 30 points left is the low-water mark.
  EXPECT_FALSE(target.buildPath(points, placedAt(1.5f, 0, 0), Vector3(), destination, 100, 70));
  EXPECT_FALSE(target.buildPath(points, placedAt(1.5f, 0, 0), Vector3(), destination, 0, 0));
  // The last two arguments are the path's size and the position in it. 100 - 70 leaves 30 and
  // builds nothing, while 100 - 71 leaves 29, below the mark, and does. With 0 and 0 only a
  // pending target builds, as in the first call above.
  EXPECT_TRUE(target.buildPath(points, placedAt(1.5f, 0, 0), Vector3(), destination, 100, 71));
}

TEST_F(ControllerTargetPath, TrajectoryFailuresAreReported) {
  struct Case {
    const char* name;
    Vector3 at;
    const char* message;
  };
  // A waypoint of the wrong kind and a missing one give the same message, while an empty
  // trajectory has its own. The last walker is 2000 away from a good trajectory, which is too far
  // to join it.
  const Case cases[] = {
      {"spot", Vector3(0, 0, 0), "Trajectory target: expected waypoint [spot] with trajectory"},
      {"missing", Vector3(0, 0, 0),
       "Trajectory target: expected waypoint [missing] with trajectory"},
      {"bare", Vector3(0, 0, 0), "Trajectory target: expected trajectory on waypoint [bare]"},
      {"track", Vector3(3, 0, 2000), "controller [track] out of trajectory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LogCapture log;
    ControllerTarget_TRAJECTORY target(c.name, false);
    std::vector<Vector3> points;
    Matrix34 destination;
    Matrix34 current(1.0f);
    current.t = c.at;
    EXPECT_FALSE(target.buildPath(points, current, Vector3(), destination, 0, 0));
    EXPECT_TRUE(log.has(c.message));
    // A failed build leaves the path empty, without even the walker's position in it.
    EXPECT_TRUE(points.empty());
  }
}

TEST_F(ControllerTargetPath, RandomStartIsDrawnOnceFromTheCLibraryGenerator) {
  ControllerTarget_TRAJECTORY target("track", true);
  EXPECT_EQ(ControllerTarget_TRAJECTORY::kPending | ControllerTarget_TRAJECTORY::kRandomAsked |
                ControllerTarget_TRAJECTORY::kRandomUnused,
            target.flags());
  // Replays the generator to predict the target's two draws: the first, modulo the six points,
  // gives the index, and the second, modulo 100, reverses the walk when above 50. Any extra or
  // reordered draw in buildPath would break the prediction.
  std::srand(7);
  const int first = std::rand();
  const bool reversed = std::rand() % 100 > 50;
  std::srand(7);
  std::vector<Vector3> points;
  Matrix34 destination;
  ASSERT_TRUE(target.buildPath(points, placedAt(2.5f, 0, 0.5f), Vector3(), destination, 0, 0));
  EXPECT_EQ(first % 6, target.randomIndex());
  // The walker at 2.5 is on segment 2 whatever index was drawn, so the path starts there. The
  // drawn direction replaces the rule of halves, which would have gone on to the end.
  const std::vector<float> expected =
      reversed ? std::vector<float>{2, 1, 0} : std::vector<float>{3, 4, 5, 6};
  EXPECT_EQ(expected, xs(points));
  // Both the pending and the unused bit are gone, so a later build cannot draw again; the asked
  // bit stays as a record of the request.
  EXPECT_EQ(ControllerTarget_TRAJECTORY::kRandomAsked, target.flags());
}

TEST_F(ControllerTargetPath, DirectWaypointGoesStraightThereOnce) {
  ControllerTarget_DIRECT_WAYPOINT target("spot");
  EXPECT_EQ(21, target.getAction());
  EXPECT_TRUE(target.isPending());
  std::vector<Vector3> points;
  Matrix34 destination;
  ASSERT_TRUE(target.buildPath(points, placedAt(1, 0, 0), Vector3(), destination, 0, 0));
  ASSERT_EQ(2u, points.size());
  expectAt(Vector3(1, 0, 0), points[0]);
  expectAt(Vector3(7, 0, 7), points[1]);
  expectAt(Vector3(7, 0, 7), destination.t);
  // The first build used up the pending state, so the same target gives no second path.
  EXPECT_FALSE(target.buildPath(points, placedAt(1, 0, 0), Vector3(), destination, 0, 0));

  LogCapture log;
  ControllerTarget_DIRECT_WAYPOINT missing("nowhere");
  EXPECT_FALSE(missing.buildPath(points, placedAt(1, 0, 0), Vector3(), destination, 0, 0));
  EXPECT_TRUE(log.has("Direct waypoint target: expected waypoint [nowhere]"));
}

TEST(ControllerTargetKinds, PoseTargetsNeverMove) {
  ControllerTarget_WORLD worldTarget;
  ControllerTarget_LOCAL localTarget;
  // Idle and force are passed as true, the values that make other kinds more willing to answer,
  // and these two still refuse.
  for (ControllerTarget* target : {static_cast<ControllerTarget*>(&worldTarget),
                                   static_cast<ControllerTarget*>(&localTarget)}) {
    Matrix34 destination;
    Matrix33 rotation;
    std::vector<Vector3> points;
    EXPECT_FALSE(
        target->step(stepOf(1.0), destination, placedAt(0, 0, 0), placedAt(0, 0, 0), true));
    EXPECT_FALSE(target->getAimPose(rotation, placedAt(0, 0, 0), true));
    EXPECT_FALSE(target->buildPath(points, placedAt(0, 0, 0), Vector3(), destination, 0, 0));
    EXPECT_STREQ("none", target->getName());
    EXPECT_EQ(0, target->getAction());
    EXPECT_FALSE(target->isPending());
  }
}

// ---- records ----

TEST(ControllerTargetRecord, FactoryMakesTheKindsAndRefusesOthers) {
  for (int32_t kind = 1; kind <= 6; ++kind) {
    auto target = createControllerTarget(kind);
    ASSERT_NE(nullptr, target);
    EXPECT_EQ(kind, int32_t(target->getKind()));
  }
  LogCapture log;
  // Kind 0 is the mark of an absent target in a record, so it gives null without a message, unlike
  // the numbers outside the range.
  EXPECT_EQ(nullptr, createControllerTarget(0));
  EXPECT_TRUE(log.texts().empty());
  EXPECT_EQ(nullptr, createControllerTarget(7));
  EXPECT_EQ(nullptr, createControllerTarget(-1));
  EXPECT_EQ((std::vector<std::string>{"Can't create INVALID controller type 7",
                                      "Can't create INVALID controller type -1"}),
            log.texts());
}

std::string written(ControllerTarget* target) {
  MemoryStream stream;
  const int32_t count = writeControllerTarget(stream, target);
  // The returned count must equal the bytes in the stream, because callers add it up to the size
  // of the record.
  EXPECT_EQ(int32_t(stream.size()), count);
  return streamBytes(stream);
}

TEST(ControllerTargetRecord, PayloadsFollowTheirFieldLists) {
  RepositoryScope scope;
  TestTargetWorld world;
  auto* leader = new TestObject(GameObjectType_MODEL, "leader", "leader");
  world.objects["leader"] = leader->handle();
  // The follower's expected bytes contain this handle, so the test depends on the leader being the
  // first object in a new repository.
  ASSERT_EQ(1u, leader->handle().value());

  ControllerTarget_WAYPOINT waypoint("{door==knock}");
  // Built after the leader is in the map: the handle it saves is resolved here from the name.
  ControllerTarget_FOLLOW follow("leader", 1.0f, 5.0f);
  ControllerTarget_TRAJECTORY trajectory("tr", true);
  ControllerTarget_DIRECT_WAYPOINT direct("dw");
  ControllerTarget_WORLD pose;
  pose.pose = placedAt(1, 2, 3);
  ControllerTarget_LOCAL local;
  local.object = ObjectHandle(5u);
  local.pose = Matrix34(1.0f);
  const std::string identityRows = hex(
      "0000803f 00000000 00000000 00000000 0000803f 00000000 00000000 00000000 0000803f");

  // kind, name (u16 length + bytes), action 2 (knock), pending.
  EXPECT_EQ(hexOf(hex("01000000 0600") + "{door}" + hex("02000000 01")), hexOf(written(&waypoint)));
  // kind, handle, near, far.
  EXPECT_EQ(hexOf(hex("04000000 01000000 0000803f 0000a040")), hexOf(written(&follow)));
  // kind, name, flags 7, index 0.
  EXPECT_EQ(hexOf(hex("05000000 0200") + "tr" + hex("07000000 00000000")),
            hexOf(written(&trajectory)));
  // kind, name, flags 1.
  EXPECT_EQ(hexOf(hex("06000000 0200") + "dw" + hex("01000000")), hexOf(written(&direct)));
  EXPECT_EQ(hexOf(hex("02000000") + identityRows + hex("0000803f 00000040 00004040")),
            hexOf(written(&pose)));
  // The handle goes between the kind and the pose. It is written as it stands, with no need for
  // object 5 to exist.
  EXPECT_EQ(hexOf(hex("03000000 05000000") + identityRows + hex("00000000 00000000 00000000")),
            hexOf(written(&local)));
  EXPECT_EQ(hexOf(hex("00000000")), hexOf(written(nullptr)));
}

TEST(ControllerTargetRecord, RecordsReadBackIntoTheSameTargets) {
  ControllerTarget_WAYPOINT waypoint("{door==knock}");
  ControllerTarget_TRAJECTORY trajectory("tr", true);
  ControllerTarget_DIRECT_WAYPOINT direct("dw");
  ControllerTarget_FOLLOW follow;
  for (ControllerTarget* source :
       {static_cast<ControllerTarget*>(&waypoint), static_cast<ControllerTarget*>(&trajectory),
        static_cast<ControllerTarget*>(&direct), static_cast<ControllerTarget*>(&follow)}) {
    const std::string bytes = written(source);
    MemoryStream stream;
    fillStream(stream, bytes);
    std::unique_ptr<ControllerTarget> loaded;
    EXPECT_EQ(int32_t(bytes.size()), readControllerTarget(stream, loaded));
    ASSERT_NE(nullptr, loaded);
    EXPECT_EQ(source->getKind(), loaded->getKind());
    EXPECT_STREQ(source->getName(), loaded->getName());
    EXPECT_EQ(source->getAction(), loaded->getAction());
    EXPECT_EQ(source->isPending(), loaded->isPending());
    // Comparing the bytes also covers fields that the getters above do not show, such as the
    // follower's distances and the trajectory's index.
    EXPECT_EQ(bytes, written(loaded.get()));
  }
}

TEST(ControllerTargetRecord, AnUnknownKindFailsTheRecord) {
  MemoryStream stream;
  fillStream(stream, hex("09000000 0200") + "xy");
  LogCapture log;
  // Starts out holding a target, so the null below shows that a failed read clears the old value
  // and does not just leave it.
  std::unique_ptr<ControllerTarget> loaded = std::make_unique<ControllerTarget_WORLD>();
  EXPECT_EQ(-1, readControllerTarget(stream, loaded));
  EXPECT_EQ(nullptr, loaded);
  EXPECT_TRUE(log.has("Can't create INVALID controller type 9"));

  MemoryStream none;
  fillStream(none, hex("00000000"));
  // The empty record is a success of 4 bytes, the kind alone, and differs from a failure only in
  // the return value.
  EXPECT_EQ(4, readControllerTarget(none, loaded));
  EXPECT_EQ(nullptr, loaded);
}

TEST(ControllerTargetRecord, LongSavedNamesAreCutAndTheRestSkipped) {
  struct Case {
    int32_t kind;
    size_t limit;
    std::string tail;  // the fields after the name
  };
  const Case cases[] = {
      {ControllerTargetKind_WAYPOINT, 511, hex("0e000000 01")},
      {ControllerTargetKind_TRAJECTORY, 510, hex("01000000 03000000")},
      {ControllerTargetKind_DIRECT_WAYPOINT, 510, hex("01000000")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    const std::string name(600, 'n');
    std::string bytes(reinterpret_cast<const char*>(&c.kind), 4);
    // 5802 is the little-endian length 0x0258 = 600, longer than any of the limits. The five bytes
    // of "after" stand for whatever follows the target in a save.
    bytes += hex("5802") + name + c.tail + "after";
    MemoryStream stream;
    fillStream(stream, bytes);
    std::unique_ptr<ControllerTarget> loaded;
    // The count covers all 600 name bytes although fewer are kept: for the waypoint 4 + 2 + 600 +
    // 5 = 611. If only the kept part were consumed, the tail fields would be read out of the name.
    ASSERT_EQ(int32_t(bytes.size() - 5), readControllerTarget(stream, loaded));
    ASSERT_NE(nullptr, loaded);
    EXPECT_EQ(std::string(c.limit, 'n'), loaded->getName());
    EXPECT_TRUE(loaded->isPending());
    char rest[5];
    EXPECT_EQ(5, stream.read(rest, 5));
    EXPECT_EQ("after", std::string(rest, 5));
  }
}

TEST(ControllerTargetRecord, ShortRecordsFail) {
  const std::string record = written(std::make_unique<ControllerTarget_TRAJECTORY>("abc").get());
  // The record has 4 + 2 + 3 + 4 + 4 = 17 bytes, so the cuts from 1 to 16 end inside each field in
  // turn: kind, length, name, flags and index.
  for (size_t size = 1; size < record.size(); ++size) {
    MemoryStream stream;
    fillStream(stream, record.substr(0, size));
    std::unique_ptr<ControllerTarget> loaded;
    EXPECT_LT(readControllerTarget(stream, loaded), 0) << size;
    EXPECT_EQ(nullptr, loaded);
  }
}

// ---- settings ----

TEST(ControllerTargetSettings, CharacterSectionSetsTheFollowerValues) {
  ConfigStore config;
  ConfigStore* previous = g_config;
  // The reader takes its values from the global store, so it is pointed at the local one and must
  // be put back before config goes out of scope.
  g_config = &config;
  companionFollowSettings() = CompanionFollowSettings();
  // Reading from an empty store gives the defaults, which the four checks below pin.
  readCompanionFollowSettings();
  EXPECT_FLOAT_EQ(0.1f, companionFollowSettings().maxSinAngleCompanion);
  EXPECT_FLOAT_EQ(0.25f, companionFollowSettings().distanceWalkCompanionCoeff);
  EXPECT_FLOAT_EQ(1.5f, companionFollowSettings().distanceRunCompanionCoeff);
  EXPECT_FLOAT_EQ(2.0f, companionFollowSettings().companionUpdatePeriod);
  // The period is written with a decimal comma, and "0,5" has to read as 0.5.
  config.parseText({"[character]", "max_sinangle_companion = 0.3",
                    "distance_walk_companion_coeff = 0.5", "distance_run_companion_coeff = 2",
                    "companion_update_period = 0,5"},
                   true, true);
  readCompanionFollowSettings();
  g_config = previous;
  EXPECT_FLOAT_EQ(0.3f, companionFollowSettings().maxSinAngleCompanion);
  EXPECT_FLOAT_EQ(0.5f, companionFollowSettings().distanceWalkCompanionCoeff);
  EXPECT_FLOAT_EQ(2.0f, companionFollowSettings().distanceRunCompanionCoeff);
  EXPECT_FLOAT_EQ(0.5f, companionFollowSettings().companionUpdatePeriod);
  // The settings outlive the test, so the defaults are restored for those that run after it.
  companionFollowSettings() = CompanionFollowSettings();
}

}  // namespace
