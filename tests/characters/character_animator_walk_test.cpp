// A walk down an L-shaped corridor of the scene's grid: the animator turns
// the model along the route and sets the walk, and a stand-in for the walk
// animation's root motion carries the model along its facing while the
// rules ask for walking (the test world has no animation files, so the
// root motion is the test's). The walk ends at the waypoint, turned to its
// direction, with both events.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "animation/animation_rules_state.h"
#include "characters/grid_object.h"
#include "tests/characters/character_animator_fixture.h"
#include "tests/support/test_support.h"

namespace {

// A 9 x 9 field whose open cells are row 4 (z 4 to 5) and column 8 (x 8 to
// 9) from row 4 up: an L from the west end of the row to the north end of
// the column.
PathGridLayout corridorLayout() {
  PathGridLayout layout = grid_fixture::field(9, 9, 1.0f);
  for (size_t row = 0; row < layout.rows.size(); ++row) {
    for (PathGridLayoutCell& cell : layout.rows[row]) {
      const bool open = row == 4 || (cell.column == 8 && row > 4);
      cell.locked = !open;
    }
  }
  return layout;
}

class CharacterCorridorWalkTest : public CharacterAnimatorTest {
 protected:
  CharacterCorridorWalkTest() : CharacterAnimatorTest(corridorLayout()) {}

  // Root motion stand-in: walking carries the model 1.4 units a second
  // along its facing, running 3.
  void carry(double dt) {
    const int32_t movement = animator().rules().control.movement;
    float speed = 0.0f;
    if (movement == AC_MOVEMENT_WALK) speed = 1.4f;
    if (movement == AC_MOVEMENT_RUN) speed = 3.0f;
    if (speed == 0.0f) return;
    Matrix34 m = model->worldTransform();
    Vector3 step = m.axes.row[0];
    m.t.addVector3(step.scaleVector3(speed * float(dt)));
    model->setWorldTransform(m);
  }
};

TEST_F(CharacterCorridorWalkTest, TheWalkEndsAtTheWaypointMovedOnlyByRootMotion) {
  ASSERT_TRUE(databaseReady);
  ASSERT_NE(nullptr, character);
  placeAt(Vector3(1.5f, 0.0f, 4.5f));
  ZelkPose* door = world.addPoint("door", Vector3(8.5f, 0.0f, 7.5f));
  // The door faces +z.
  door->transform.axes.row[0] = Vector3(0, 0, 1);
  door->transform.axes.row[2] = Vector3(-1, 0, 0);
  ASSERT_TRUE(animator().go(1, "door", 0.0f, 0.0f, false));
  ASSERT_TRUE(character->setEvent("onmovedone", "arrived"));
  ASSERT_TRUE(character->setEvent("onbeforemovedone", "nearly"));

  std::vector<int32_t> states;
  bool eyeSeen = false;
  float lowestZ = 10.0f, highestX = 0.0f;
  for (int i = 0; i < 400 && animator().state() != CharacterAnimatorState_SKIP_WALKING; ++i) {
    ASSERT_TRUE(animator().update(nextStep()));
    if (states.empty() || states.back() != animator().state()) states.push_back(animator().state());
    Matrix34 eye(1.0f);
    if (animator().state() == CharacterAnimatorState_WALK_FAR && animator().getEye(eye)) {
      // One unit ahead, horizontally.
      Vector3 d = eye.t;
      d.subtract(model->worldTransform().t);
      EXPECT_NEAR(1.0f, d.length(), 1e-4f);
      EXPECT_EQ(0.0f, d.y);
      eyeSeen = true;
    }
    carry(kStep);
    lowestZ = std::min(lowestZ, model->worldTransform().t.z);
    highestX = std::max(highestX, model->worldTransform().t.x);
  }
  ASSERT_EQ(CharacterAnimatorState_SKIP_WALKING, animator().state());
  EXPECT_TRUE(eyeSeen);
  // The states after each step: turning, walking far and near, then (no
  // lead-in to blend without animation files) the close phase passes
  // within the step that reached it, and the turn to the door's direction
  // ends the walk.
  EXPECT_EQ((std::vector<int32_t>{CharacterAnimatorState_ROTATE_TO_AIM,
                                  CharacterAnimatorState_WALK_FAR,
                                  CharacterAnimatorState_WALK_NEAR,
                                  CharacterAnimatorState_AIM_REACHED,
                                  CharacterAnimatorState_ROTATE_DEST_DIRECTION,
                                  CharacterAnimatorState_SKIP_WALKING}),
            states);

  const Matrix34& m = model->worldTransform();
  EXPECT_NEAR(8.5f, m.t.x, 0.2f);
  EXPECT_NEAR(7.5f, m.t.z, 0.2f);
  EXPECT_EQ(0.0f, m.t.y);
  // It kept to the corridor: never south of row 4 nor east of column 8.
  EXPECT_GE(lowestZ, 4.0f);
  EXPECT_LE(highestX, 9.0f);
  // Turned to the door's direction.
  EXPECT_NEAR(0.0f, m.axes.row[0].x, 1e-3f);
  EXPECT_NEAR(1.0f, m.axes.row[0].z, 1e-3f);
  EXPECT_EQ((std::vector<std::vector<std::string>>{
                {"CharacterAnimator.onBeforeFinish", "nearly", "walker"},
                {"CharacterAnimator.onFinished", "arrived", "walker"}}),
            effects.events);
  Matrix34 eye(1.0f);
  EXPECT_FALSE(animator().getEye(eye));
}

TEST_F(CharacterCorridorWalkTest, TheClosePhaseSlidesTheStepperOntoTheDestination) {
  ASSERT_NE(nullptr, character);
  placeAt(Vector3(1.5f, 0.0f, 4.5f));
  world.addPoint("mark", Vector3(3.5f, 0.0f, 4.5f));
  ASSERT_TRUE(animator().go(1, "mark", 0.0f, 0.0f, false));
  for (int i = 0; i < 100 && animator().state() != CharacterAnimatorState_WALK_CLOSE; ++i) {
    // The lead-in of the rules' current animation (switching the rules on
    // clears it): the slide lasts this long.
    animator().rules().ruleBlend[0] = 0.3f;
    ASSERT_TRUE(animator().update(nextStep()));
    if (animator().state() != CharacterAnimatorState_WALK_CLOSE) carry(kStep);
  }
  ASSERT_EQ(CharacterAnimatorState_WALK_CLOSE, animator().state());
  const Vector3 start = model->worldTransform().t;
  const Vector3 goal(3.5f, start.y, 4.5f);
  EXPECT_LT(std::fabs(goal.x - start.x), 0.15f);
  // Entered in that step: no time spent, no slide yet.
  EXPECT_TRUE(character->stepper().active);
  EXPECT_FLOAT_EQ(0.0f, character->stepper().move.length());
  EXPECT_EQ(AC_MOVEMENT_IDLE, animator().rules().control.movement);
  // A third of the lead-in later, a third of the way (the model stays put).
  ASSERT_TRUE(animator().update(nextStep()));
  ASSERT_EQ(CharacterAnimatorState_WALK_CLOSE, animator().state());
  EXPECT_NEAR((goal.x - start.x) / 3.0f, character->stepper().move.x, 1e-4f);
  EXPECT_NEAR((goal.z - start.z) / 3.0f, character->stepper().move.z, 1e-4f);
  EXPECT_EQ(0.0f, character->stepper().move.y);
  ASSERT_TRUE(animator().update(nextStep()));
  ASSERT_TRUE(animator().update(nextStep()));
  // Past the lead-in: arrived, and the stepper stopped.
  ASSERT_TRUE(animator().update(nextStep()));
  EXPECT_EQ(CharacterAnimatorState_AIM_REACHED, animator().state());
  ASSERT_TRUE(animator().update(nextStep()));
  EXPECT_FALSE(character->stepper().active);
}

}  // namespace
