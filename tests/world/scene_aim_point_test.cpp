// The pointer's ray into the scene and the aim point: a ray only through a
// current camera and only when the world's ray test hits within its length
// (the world's own test, without collision, hits nothing);
// the aim point facing away from the main character, moved onto a grid
// cell when navigation finds one, and the failed grid creation reported on
// every update while the scene has no grid resource.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "geometry/zelk_pose.h"
#include "input/input_system.h"
#include "objects/model.h"
#include "tests/objects/model_fakes.h"
#include "tests/world/pose_world_fixture.h"
#include "tests/world/scene_grid_fixture.h"
#include "tests/world/vector_expect.h"
#include "world/scene_services.h"

namespace {

using scene_world::at;

// A camera whose ray through the screen point (x, y) starts at
// (x / 100, 1, y / 100) and runs along +z.
class RayCamera : public FakeSceneCamera {
 public:
  bool screenToRay(float x, float y, Vector3& origin, Vector3& direction) const override {
    origin = Vector3(x / 100.0f, 1.0f, y / 100.0f);
    direction = Vector3(0.0f, 0.0f, 1.0f);
    return true;
  }
};

// A ray test that answers a set distance and, when set, a normal; it notes
// what it was asked.
class FixedRayCaster : public SceneRayCaster {
 public:
  void castRay(const Vector3& origin, const Vector3&, float length, uint32_t mask,
               float& out, Vector3* normal) override {
    asked.push_back({origin, length, mask});
    out = distance;
    if (giveNormal && normal) *normal = hitNormal;
  }
  struct Call {
    Vector3 origin;
    float length;
    uint32_t mask;
  };
  std::vector<Call> asked;
  float distance = 0.0f;
  bool giveNormal = false;
  Vector3 hitNormal;
};

class AimPointTest : public PoseWorldTest {
 protected:
  AimPointTest() {
    g_input->pointer().x = 320.0f;
    g_input->pointer().y = 140.0f;
  }
  ~AimPointTest() override {
    setSceneRayCaster(nullptr);
    setSceneGridService(nullptr);
    if (hero) hero->setMainCharacter(false);
  }
  void withCamera() { scene.setCamera(&camera); }
  // The pointer's ray hits at its start.
  void withHitAtTheRaysStart() { setSceneRayCaster(&atStart); }
  void withHeroAt(float x, float z) {
    ASSERT_TRUE(databaseReady);
    hero = scene.createModel("hero", "hero", at(x, 0, z), 0);
    ASSERT_NE(nullptr, hero);
    hero->setMainCharacter(true);
  }
  const Matrix34& aim() {
    static const Matrix34 none(0.0f);
    const ZelkPose_Point* pose = scene.dynamicWaypoints().findDynamicWaypoint("aim");
    EXPECT_NE(nullptr, pose);
    return pose ? pose->transform : none;
  }

  RayCamera camera;
  FixedRayCaster atStart;  // distance 0
  Model* hero = nullptr;
};

TEST_F(AimPointTest, NoRayWithoutACameraOrAHitWithinReach) {
  Matrix34 out(1.0f);
  EXPECT_FALSE(scene.pointerRay(out));
  withCamera();
  FixedRayCaster caster;
  setSceneRayCaster(&caster);
  for (float distance : {50.0f, 80.0f, std::nanf("")}) {
    caster.distance = distance;
    EXPECT_FALSE(scene.pointerRay(out)) << distance;
  }
  ASSERT_FALSE(caster.asked.empty());
  // The ray starts at the pointer, reaches 50 units and tests groups 129.
  expectVector(Vector3(3.2f, 1.0f, 1.4f), caster.asked.back().origin, "origin");
  EXPECT_FLOAT_EQ(50.0f, caster.asked.back().length);
  EXPECT_EQ(129u, caster.asked.back().mask);
}

TEST_F(AimPointTest, TheRayGivesTheHitAndItsNormal) {
  withCamera();
  FixedRayCaster caster;
  setSceneRayCaster(&caster);
  caster.distance = 4.0f;
  caster.giveNormal = true;
  caster.hitNormal = Vector3(0.0f, 0.0f, -1.0f);
  Matrix34 out(1.0f);
  ASSERT_TRUE(scene.pointerRay(out));
  expectVector(Vector3(3.2f, 1.0f, 5.4f), out.t, "hit");
  expectVector(Vector3(0.0f, 0.0f, -1.0f), out.axes.row[1], "normal");
  expectVector(Vector3(1.0f, 0.0f, 0.0f), out.axes.row[0], "first row kept");

  // A test without a normal leaves the up axis.
  caster.giveNormal = false;
  ASSERT_TRUE(scene.pointerRay(out));
  expectVector(Vector3(0.0f, 1.0f, 0.0f), out.axes.row[1], "no normal");
}

TEST_F(AimPointTest, TheWorldsOwnRayTestHitsNothing) {
  withCamera();
  Matrix34 out(1.0f);
  EXPECT_FALSE(scene.pointerRay(out));
  EXPECT_FALSE(scene.updateAimPoint("aim"));
  // A hit at the ray's start is a hit.
  withHitAtTheRaysStart();
  ASSERT_TRUE(scene.pointerRay(out));
  expectVector(Vector3(3.2f, 1.0f, 1.4f), out.t, "start");
}

TEST_F(AimPointTest, WithoutACameraTheAimPointIsNotUpdated) {
  ASSERT_TRUE(databaseReady);
  ASSERT_NE(nullptr, scene.createModel("crate", "table", at(3, 0, 0), 0));
  ASSERT_TRUE(scene.dynamicWaypoints().createDynamicWaypoint("aim", "-table", nullptr));
  EXPECT_FALSE(scene.updateAimPoint("aim"));
  expectVector(Vector3(-0.5f, 0.0f, 0.0f), aim().t, "kept");
  // A new name is made all the same, unplaced.
  EXPECT_FALSE(scene.updateAimPoint("aim_2"));
  ASSERT_NE(nullptr, scene.dynamicWaypoints().findDynamicWaypoint("aim_2"));
}

TEST_F(AimPointTest, TheAimPointFacesAwayFromTheMainCharacter) {
  withCamera();
  withHitAtTheRaysStart();
  withHeroAt(0.2f, -1.6f);
  LogCapture log;
  ASSERT_TRUE(scene.updateAimPoint("aim"));
  // The hit (3.2, 1, 1.4) seen from the hero at (0.2, 0, -1.6).
  const float k = std::sqrt(0.5f);
  expectVector(Vector3(3.2f, 1.0f, 1.4f), aim().t, "place");
  expectVector(Vector3(k, 0, k), aim().axes.row[0], "facing");
  expectVector(Vector3(0, 1, 0), aim().axes.row[1], "up");
  expectVector(Vector3(-k, 0, k), aim().axes.row[2], "side");
  // Without a grid resource the temporary grid is never made, and every
  // update says so.
  ASSERT_TRUE(scene.updateAimPoint("aim"));
  EXPECT_EQ(2, log.count("Cannot create grid instance [aimPoint] in scene [game]"));
  EXPECT_TRUE(scene.grids().list.empty());
}

TEST_F(AimPointTest, TheFacingFallsBackWhenItHasNoDirection) {
  withCamera();
  withHitAtTheRaysStart();
  ASSERT_TRUE(databaseReady);
  // Without a main character the waypoint keeps its facing, a broken one
  // starting again from the identity.
  ASSERT_TRUE(scene.updateAimPoint("aim"));
  expectVector(Vector3(1, 0, 0), aim().axes.row[0], "identity");
  ZelkPose_Point* pose = scene.dynamicWaypoints().findDynamicWaypoint("aim");
  ASSERT_NE(nullptr, pose);
  pose->transform.axes.row[0] = Vector3(0, 0, -2);
  ASSERT_TRUE(scene.updateAimPoint("aim"));
  expectVector(Vector3(0, 0, -1), aim().axes.row[0], "kept");
  pose->transform.axes.row[2].y = std::nanf("");
  ASSERT_TRUE(scene.updateAimPoint("aim"));
  expectVector(Vector3(1, 0, 0), aim().axes.row[0], "reset");

  // A main character right under the hit: its own facing; a broken one
  // changes nothing.
  hero = scene.createModel("hero", "hero", at(3.2f, 0, 1.4f), 0);
  ASSERT_NE(nullptr, hero);
  hero->setMainCharacter(true);
  Matrix34 turned(1.0f);
  turned.axes.row[0] = Vector3(0, 0, 1);
  turned.axes.row[2] = Vector3(-1, 0, 0);
  turned.t = Vector3(3.2f, 0, 1.4f);
  ASSERT_TRUE(hero->setWorldTransform(turned));
  ASSERT_TRUE(scene.updateAimPoint("aim"));
  expectVector(Vector3(0, 0, 1), aim().axes.row[0], "the hero's facing");
}

TEST_F(AimPointTest, TheAimPointSnapsToTheGridCell) {
  withCamera();
  withHitAtTheRaysStart();
  withHeroAt(0.2f, -1.6f);
  TestGridService grids;
  grids.grid = std::make_unique<TestPathGrid>("grid_game", 8, 8);
  setSceneGridService(&grids);
  ASSERT_TRUE(scene.updateAimPoint("aim"));
  // The cell of the hit (3.2, 1, 1.4) has its centre at (3.5, 0, 1.5); the
  // hit lies towards (-0.3, 0, -0.1) from it.
  expectVector(Vector3(3.5f, 0.0f, 1.5f), aim().t, "centre");
  const float n = std::sqrt(0.1f);
  expectVector(Vector3(-0.3f / n, 0, -0.1f / n), aim().axes.row[0], "facing");
  ASSERT_EQ(1u, grids.searches.size());
  EXPECT_EQ("aimPoint", grids.searches[0].first);
  expectVector(Vector3(0.2f, 0.0f, -1.6f), grids.searches[0].second, "searched from the hero");
  // The temporary grid is gone again.
  EXPECT_TRUE(scene.grids().list.empty());
  EXPECT_EQ((std::vector<std::string>{"aimPoint"}), grids.destroyed);
  EXPECT_TRUE(grids.made.empty());

  // Off the grid the hit stays as it is.
  g_input->pointer().x = 1200.0f;
  ASSERT_TRUE(scene.updateAimPoint("aim"));
  expectVector(Vector3(12.0f, 1.0f, 1.4f), aim().t, "off the grid");
  EXPECT_TRUE(scene.grids().list.empty());
}

TEST_F(AimPointTest, StaticNamesCannotBecomeTheAimPoint) {
  ZelkPose_Point spot("spot_1", at(4, 0, 1));
  writePackage(pose_world::sourceText({&spot}));
  ASSERT_TRUE(databaseReady);
  scene.waypointSet().load();
  withCamera();
  LogCapture log;
  EXPECT_FALSE(scene.updateAimPoint("spot_1"));
  EXPECT_TRUE(log.has("Can't create dynamic waypoint [spot_1]: Already used in static waypoints"));
  EXPECT_TRUE(scene.dynamicWaypoints().poses.empty());
}

}  // namespace
