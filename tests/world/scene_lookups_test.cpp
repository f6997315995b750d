// The scene's lookups and removals: name lookups from an index, relations
// between models, the camera's distance and selection, the model bounds,
// the depth-of-field focus target and the removals that move the last
// entry into the freed place.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "objects/light.h"
#include "objects/model.h"
#include "tests/world/scene_grid_fixture.h"
#include "tests/world/scene_lightsets_fixture.h"
#include "world/scene.h"
#include "world/scene_triggers.h"

namespace {

using scene_world::at;


// Fills scenes with crates and checks which entry a lookup, a removal or a camera query picks.
// Each crate brings one lamp, so right after filling, the model list and the light list run in the
// same order and an index in one fits the other. Removals break any index held from before, since
// they reorder the list. The tests set model flags and the fixture's application mode by hand to
// choose the candidates, and each needs the fixture's database to be ready.
class SceneLookupsTest : public SceneLightsetsWorldTest {
 protected:
  // Models named in order, 2 apart along x.
  void addModels(Scene& scene, const std::vector<const char*>& names) {
    // Names take x = 0, 2, 4 and so on in order, which the nearest-model and bounds checks depend
    // on.
    float x = 0.0f;
    for (const char* name : names) {
      // A failed ASSERT leaves only this helper, not the test that called it, and it needs the
      // helper to return void.
      ASSERT_NE(nullptr, scene.createModel("crate", name, at(x, 0, 0), 0)) << name;
      x += 2.0f;
    }
  }
  // Lists the instance names in list order, so a test can see which entry moved where. Each handle
  // must still refer to a live model.
  static std::vector<std::string> modelNames(const Scene& scene) {
    std::vector<std::string> names;
    for (ObjectHandle handle : scene.models()) names.push_back(handle.get()->instanceName());
    return names;
  }
};

TEST_F(SceneLookupsTest, FindModelStartsAtTheIndexAndComparesExactly) {
  ASSERT_TRUE(databaseReady);
  Scene scene("game");
  addModels(scene, {"guard", "crate_1", "Guard_2", "door", "Guard"});
  const struct {
    const char* name;
    int32_t start;
    int32_t found;  // -1: none
  } cases[] = {
      {"Guard", 0, 4},  {"Guard", 3, 4},   {"Guard", 5, -1},  {"guard", 0, 0},
      {"guard", 1, -1}, {"Guard_", 0, -1}, {"door", -2, 3},   {"crate_1", 2, -1},
  };
  // "Guard" from 3 passes "door" and stops at 4, while from 5, the list's length, there is nothing
  // left. "guard" from 1 does not accept "Guard" at 4, "Guard_" does not match as a prefix, and
  // the start -2 counts as the first entry.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " from " + std::to_string(c.start));
    // The index goes both ways: it gives the start and returns the place found, or -1. A copy
    // keeps the table's start value intact.
    int32_t index = c.start;
    Model* model = scene.findModel(c.name, index);
    EXPECT_EQ(c.found, index);
    if (c.found < 0) {
      EXPECT_EQ(nullptr, model);
    } else {
      EXPECT_EQ(scene.models()[size_t(c.found)].get(), model);
    }
  }
  // The lookups without an index start at the first entry.
  EXPECT_EQ(scene.models()[4].get(), scene.findModel("Guard"));
  // Lamps are listed in the order their models were created, so entry 1 belongs to "crate_1", the
  // second model.
  EXPECT_EQ(scene.lights().list[1].get(),
            scene.findGameObject(scene.lights().list, "crate_1.lamp"));
  EXPECT_EQ(nullptr, scene.findGameObject(scene.lights().list, "CRATE_1.lamp"));
  EXPECT_EQ(nullptr, scene.findGameObject(scene.lights().list, nullptr));
  // "door" is a model here. Triggers are looked up separately, so the same name finds nothing
  // among them.
  EXPECT_EQ(nullptr, scene.triggers().findObject("door"));
  int32_t index = 0;
  EXPECT_EQ(nullptr, scene.findSprite("Guard", index));
  EXPECT_EQ(-1, index);
  index = 0;
  EXPECT_EQ(nullptr, scene.findParticle("Guard", index));
  EXPECT_EQ(-1, index);

  TestGridService grids;
  setSceneGridService(&grids);
  GameObject* upper = scene.grids().create("grid_upper");
  GameObject* lower = scene.grids().create("grid_lower");
  // The service is a local object, so the global pointer is cleared before the next ASSERT could
  // leave the test. Finding grids below works without it.
  setSceneGridService(nullptr);
  ASSERT_TRUE(upper && lower);
  index = 0;
  EXPECT_EQ(lower, scene.grids().find("grid_lower", index));
  EXPECT_EQ(1, index);
  // The index still holds 1 from the previous find, so the search starts behind "grid_upper" at 0
  // and misses it.
  EXPECT_EQ(nullptr, scene.grids().find("grid_upper", index));
  EXPECT_EQ(-1, index);
}

TEST_F(SceneLookupsTest, RemovalMovesTheLastEntryIntoTheFreedPlace) {
  ASSERT_TRUE(databaseReady);
  Scene scene("game");
  addModels(scene, {"a", "b", "c"});
  ASSERT_TRUE(scene.push());
  Model* first = scene.findModel("a");
  EXPECT_TRUE(scene.removeModel(first));
  // With "a" gone from place 0, the last entry "c" fills it and "b" keeps place 1.
  EXPECT_EQ((std::vector<std::string>{"c", "b"}), modelNames(scene));
  // A hidden model is still popped before it goes.
  Model* hidden = scene.findModel("b");
  hidden->setShown(false);
  EXPECT_TRUE(scene.removeModel(hidden));
  EXPECT_TRUE(scene.removeModel(scene.findModel("c")));
  EXPECT_TRUE(scene.models().empty());
  // Each removed model took its lamp along, so no light is left either.
  EXPECT_TRUE(scene.lights().list.empty());

  LogCapture log;
  EXPECT_FALSE(scene.removeModel(nullptr));
  EXPECT_TRUE(log.has("Can't find model object [NULL] in scene [game]"));
  Scene other("other");
  addModels(other, {"stranger"});
  // A model of another scene is refused and stays where it is, to be released with its own scene
  // below.
  EXPECT_FALSE(scene.removeModel(other.findModel("stranger")));
  EXPECT_TRUE(log.has("Can't find model object [stranger] in scene [game]"));
  EXPECT_FALSE(scene.deleteLight(other.findLight("stranger.lamp")));
  EXPECT_TRUE(log.has("Can't delete light [stranger.lamp] from scene [game]: Light not found"));
  EXPECT_FALSE(scene.removeSprite(nullptr));
  EXPECT_TRUE(log.has("Can't find sprite object [NULL] in scene [game]"));
  EXPECT_TRUE(other.release());
  EXPECT_TRUE(scene.release());
}

TEST_F(SceneLookupsTest, DeletingALightMovesTheLastLight) {
  ASSERT_TRUE(databaseReady);
  Scene scene("game");
  addModels(scene, {"a", "b", "c"});
  // Keeps the handle rather than the index, because the index changes: the last lamp moves from
  // place 2 to place 0.
  const ObjectHandle last = scene.lights().list[2];
  EXPECT_TRUE(scene.deleteLight(scene.lights().list[0].get()));
  ASSERT_EQ(2u, scene.lights().list.size());
  EXPECT_EQ(last, scene.lights().list[0]);
  EXPECT_TRUE(scene.release());
}

TEST_F(SceneLookupsTest, NearestOwnerAndBounds) {
  ASSERT_TRUE(databaseReady);
  Scene scene("game");
  Vector3 min, max;
  // Without models the box comes back inverted, with min above max, so a caller can tell that
  // nothing was measured.
  scene.modelBounds(min, max);
  EXPECT_EQ(Vector3(10000, 10000, 10000), min);
  EXPECT_EQ(Vector3(-10000, -10000, -10000), max);

  addModels(scene, {"me", "near", "far", "plain"});
  Model* me = scene.findModel("me");
  Model* nearModel = scene.findModel("near");
  Model* farModel = scene.findModel("far");
  EXPECT_EQ(nullptr, scene.findNearestModel(*me));
  for (Model* model : {me, nearModel, farModel}) model->flags |= 0x8 | 0x4000;
  // "plain" (at x = 6) lacks the bits; "near" (x = 2) is nearer than "far".
  EXPECT_EQ(nearModel, scene.findNearestModel(*me));
  // "me" at x = 0 and "far" at x = 4 are both 2 away from "near"; on this tie the model earlier in
  // the list is chosen.
  EXPECT_EQ(me, scene.findNearestModel(*nearModel));
  nearModel->flags &= ~uint64_t(0x4000);
  // Losing one of the two bits is enough to rule "near" out, so the answer is "far" at distance 4.
  EXPECT_EQ(farModel, scene.findNearestModel(*me));

  EXPECT_EQ(nullptr, scene.ownerModelOf(me));
  ASSERT_TRUE(farModel->link().set(me, Matrix34(1.0f), nullptr));
  // The link is set on "far" with "me" as its target, and the lookup goes the other way: given the
  // target, it returns the model that holds the link.
  EXPECT_EQ(farModel, scene.ownerModelOf(me));
  EXPECT_EQ(nullptr, scene.ownerModelOf(nullptr));

  scene.modelBounds(min, max);
  Vector3 low, high;
  ASSERT_TRUE(scene.findModel("plain")->computeWorldBounds(low, high));
  EXPECT_LE(max.x, 10000.0f);
  // "plain" stands last in the row at x = 6, so its upper x bound is also that of the whole scene.
  EXPECT_EQ(high.x, max.x);
  EXPECT_TRUE(scene.release());
}

TEST_F(SceneLookupsTest, CamerasAreSelectedByNameAndMeasureFromTheFirst) {
  ASSERT_TRUE(databaseReady);
  Scene scene("game");
  // A scene without cameras answers 0 instead of failing.
  EXPECT_FLOAT_EQ(0.0f, scene.cameraDistance(Vector3(3, 4, 0)));
  ASSERT_NE(nullptr, scene.cameras().add("default"));
  ASSERT_NE(nullptr, scene.cameras().add("close"));
  SceneCamera* first = scene_lightsets::sceneCameraAt(scene, 0);
  ASSERT_NE(nullptr, first);
  first->applyPose(at(0, 0, 1), TimeFrame());
  // From the camera at (0, 0, 1) the point is 3 off in x and 4 in y, and the root of 9 + 16 is 5.
  EXPECT_FLOAT_EQ(5.0f, scene.cameraDistance(Vector3(3, 4, 1)));
  EXPECT_TRUE(scene.cameras().select("close"));
  EXPECT_EQ(1, scene.cameras().currentIndex());
  LogCapture log;
  EXPECT_FALSE(scene.cameras().select("Close"));
  EXPECT_TRUE(log.has("Can't find camera with name [Close] (scene [game])"));
  // A failed selection keeps the current camera.
  EXPECT_EQ(1, scene.cameras().currentIndex());
  EXPECT_TRUE(scene.release());
}

TEST_F(SceneLookupsTest, TheFocusTargetIsTheDeepestCharacterInTheViewCone) {
  ASSERT_TRUE(databaseReady);
  Scene scene("game");
  ASSERT_NE(nullptr, scene.cameras().add("default"));
  // The camera looks down -z from the origin.
  addModels(scene, {"near", "deep", "aside", "beyond"});
  const struct {
    const char* name;
    Vector3 position;
  } places[] = {
      {"near", Vector3(0, 0, -3)},
      {"deep", Vector3(0, 0, -8)},
      {"aside", Vector3(14, 0, -10)},  // angle about 0.62, below 0.75, but deepest
      {"beyond", Vector3(0, 0, -30)},  // farther than 20
  };
  for (const auto& place : places) {
    Model* model = scene.findModel(place.name);
    model->setWorldTransform(at(place.position.x, place.position.y, place.position.z));
    // Gives all four models the same bits, so at first only their positions decide. Taking
    // 0x2000000 away later drops a model from the candidates.
    model->flags |= 0x8 | 0x2000000 | 0x2;
  }
  ASSERT_TRUE(scene.push());
  Matrix34 out(1.0f);
  ASSERT_TRUE(scene.collectModelsInView(out, false));
  // "near" and "deep" both lie on the view axis and the deeper one wins, -8 against -3. "aside" is
  // deeper still at -10, but it loses to candidates near the axis.
  EXPECT_FLOAT_EQ(-8.0f, out.t.z);

  // Without a candidate near the axis, the deepest one in the cone wins.
  scene.findModel("near")->flags &= ~uint64_t(0x2000000);
  scene.findModel("deep")->flags &= ~uint64_t(0x2000000);
  ASSERT_TRUE(scene.collectModelsInView(out, false));
  // "aside" is about 17.2 from the camera, the root of 14 * 14 + 10 * 10, and so within 20. Its x
  // of 14 identifies it.
  EXPECT_FLOAT_EQ(14.0f, out.t.x);

  // The 3D camera mode refuses, candidates or not, unless in player view.
  application.mode = 10;
  EXPECT_FALSE(scene.collectModelsInView(out, false));
  application.player = true;
  EXPECT_TRUE(scene.collectModelsInView(out, false));

  scene.findModel("aside")->flags &= ~uint64_t(0x2000000);
  // Player view is still on, so this refusal comes from the candidates: only "beyond" keeps the
  // bit, and at 30 it is too far.
  EXPECT_FALSE(scene.collectModelsInView(out, false));
  EXPECT_TRUE(scene.release());
}

}  // namespace
