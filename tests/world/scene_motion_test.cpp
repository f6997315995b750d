// What the scene answers models in motion: the main character among
// its models, and the queries that find nothing until the game core exists
// (waypoints, companion places, light areas, dialogs).
#include <gtest/gtest.h>

#include "objects/model.h"
#include "tests/support/test_support.h"
#include "tests/world/scene_world_fixture.h"
#include "world/scene.h"

namespace {

class SeamSceneMotionTest : public SeamWorldTest {};

TEST_F(SeamSceneMotionTest, MainCharacterAndEmptyQueries) {
  ASSERT_TRUE(databaseReady);
  Scene scene("game");
  Model* crate = scene.createModel("crate", "crate_1", Matrix34(1.0f), 0);
  Model* hero = scene.createModel("crate", "crate_2", Matrix34(1.0f), 0);
  ASSERT_NE(nullptr, crate);
  ASSERT_NE(nullptr, hero);
  EXPECT_EQ(nullptr, scene.mainCharacter());
  hero->setMainCharacter(true);
  EXPECT_EQ(hero, scene.mainCharacter());
  hero->setMainCharacter(false);
  EXPECT_EQ(nullptr, scene.mainCharacter());

  EXPECT_FALSE(scene.mainDialogActive());
  EXPECT_TRUE(scene.isObjectAllowedOnScreen(*crate));
  Matrix34 pose(1.0f);
  EXPECT_FALSE(scene.findWaypoint("gate", pose));
  Vector3 place;
  EXPECT_FALSE(scene.findCompanionPlace(*crate, *hero, place));
  EXPECT_EQ(nullptr, scene.lightAreaSet(Vector3(0.0f, 0.0f, 0.0f), 1.0f, 1));

  // Without a place a companion far behind stays where it is.
  crate->walkDistance = 3.0f;
  hero->setMainCharacter(true);
  Matrix34 far(1.0f);
  far.t = Vector3(100.0f, 0.0f, 0.0f);
  crate->setWorldTransform(far);
  crate->followMainCharacter();
  EXPECT_FLOAT_EQ(100.0f, crate->worldTransform().t.x);

  // A teleport finds no waypoint.
  LogCapture log;
  EXPECT_FALSE(crate->teleport("gate", 0.0f));
  EXPECT_TRUE(
      log.has("Required waypoint with name [gate] to execute TELEPORT for object [crate_1]"));
}

}  // namespace
