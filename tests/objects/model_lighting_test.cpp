// How a model chooses its light set: a named set of the time of day, the
// light area around its probe point, its carrier's set, and the failures
// of each; and the lights it gathers from its elements.
#include <gtest/gtest.h>

#include "geometry/light_set_library.h"
#include "tests/objects/model_motion_fixture.h"

namespace {

class ModelLightingTest : public ModelMotionTest {
 protected:
  ModelLightingTest() {
    saved = g_lightSets;
    library.afterLoad();
    g_lightSets = &library;
  }
  ~ModelLightingTest() override { g_lightSets = saved; }

  LightSetLibrary library;
  LightSetLibrary* saved = nullptr;
};

TEST_F(ModelLightingTest, NamedSetOfTheTimeOfDay) {
  ModelResource& r = resource("crate", {"box", "lid"});
  Model* m = placed(r, "crate_1");
  m->property.lightRules[3] = "DEFAULT";
  motion.rule = 3;
  m->flags |= Model::kLightSetDue;
  EXPECT_TRUE(m->refreshLighting());
  EXPECT_FALSE(m->flags & Model::kLightSetDue);
  EXPECT_STREQ("default", m->currentLightSet());
  // Every element takes the set.
  ASSERT_NE(nullptr, m->elements[1]->lightSet);
  EXPECT_STREQ("default", m->elements[1]->lightSet->name);
}

TEST_F(ModelLightingTest, MissingNamedSetFails) {
  ModelResource& r = resource("crate", {"box"});
  Model* m = placed(r, "crate_1");
  m->property.lightRules[1] = "Cellar";
  LogCapture log;
  EXPECT_FALSE(m->refreshLighting());
  EXPECT_TRUE(
      log.has("Cannot find lightset with name [cellar] for object [crate_1] (model [crate])"));
  EXPECT_STRNE("cellar", m->currentLightSet());
}

TEST_F(ModelLightingTest, DynamicSetFromTheLightArea) {
  skeleton() = {"bip01", "bip01 pelvis"};
  ModelResource& r = resource("hero", {"body"});
  Model* m = placed(r, "hero");
  m->property.lightRules[1] = "";
  Matrix34 at(1.0f);
  at.t = Vector3(3.0f, 0.0f, 0.0f);
  m->setWorldTransform(at);

  // No light area at the probe point.
  {
    LogCapture log;
    motion.probes.clear();
    EXPECT_FALSE(m->refreshLighting());
    EXPECT_TRUE(log.has("Can't setup dynamic lightset for model [hero]"));
  }
  // The probe is the pelvis bone (height 2 in the fake skeleton) in the
  // world, with the configured radius and the scene's rule.
  ASSERT_FALSE(motion.probes.empty());
  EXPECT_FLOAT_EQ(3.0f, motion.probes.back().x);
  EXPECT_FLOAT_EQ(2.0f, motion.probes.back().y);
  EXPECT_FLOAT_EQ(1.0f, motion.probeRadius);
  EXPECT_EQ(1, motion.probeRule);

  motion.areaSet = "default";
  EXPECT_TRUE(m->refreshLighting());
  EXPECT_STREQ("default", m->currentLightSet());
  // A pelvis marked with an offset lowers the probe.
  rootOf(*m).offsetBone = m->findBone("bip01 pelvis");
  rootOf(*m).offsetValue = 0.5f;
  EXPECT_TRUE(m->refreshLighting());
  EXPECT_FLOAT_EQ(1.5f, motion.probes.back().y);

  // An area that answers a nameless set.
  motion.areaSet = "";
  LogCapture log;
  EXPECT_FALSE(m->refreshLighting());
  EXPECT_TRUE(log.has("Try to set model [hero] lightset to NULL"));
}

TEST_F(ModelLightingTest, LinkedModelTakesItsCarriersSet) {
  ModelResource& r = resource("boat", {"hull"});
  Model* carrier = placed(r, "boat");
  Model* rider = placed(r, "rider");
  carrier->property.lightRules[1] = "selection_default";
  rider->property.lightRules[1] = "default";
  ASSERT_TRUE(carrier->refreshLighting());
  ASSERT_TRUE(rider->link().set(carrier, Matrix34(1.0f), nullptr));
  EXPECT_TRUE(rider->refreshLighting());
  EXPECT_STREQ("selection_default", rider->currentLightSet());
}

TEST_F(ModelLightingTest, PrepareRenderRefreshesADueSet) {
  ModelResource& r = resource("crate", {"box"});
  Model* m = placed(r, "crate_1");
  m->property.lightRules[1] = "default";
  ASSERT_TRUE(m->push());
  m->flags |= Model::kLightSetDue;
  EXPECT_TRUE(m->prepareRender(frame, 0));
  EXPECT_FALSE(m->flags & Model::kLightSetDue);
  EXPECT_STREQ("default", m->currentLightSet());
}

TEST_F(ModelLightingTest, ApplyingNeedsAKnownName) {
  ModelResource& r = resource("crate", {"box"});
  Model* m = placed(r, "crate_1");
  m->property.lightRules[1] = "";
  motion.areaSet = "unknown_set";
  // The area's set is taken by name; the library does not know it.
  EXPECT_FALSE(m->refreshLighting());
  EXPECT_STREQ("unknown_set", m->currentLightSet());
  EXPECT_FALSE(m->applyLightset());
}

TEST_F(ModelLightingTest, CollectLightsOnlyInView) {
  ModelResource& r = resource("lamp", {"post"});
  Model* m = placed(r, "lamp_1");
  TestObject shown(GameObjectType_LIGHT, "light", "l1");
  shown.displayed = true;
  TestObject dark(GameObjectType_LIGHT, "light", "l2");
  m->elements[0]->lightHandles = {shown.handle(), dark.handle(), shown.handle()};

  std::vector<ObjectHandle> list;
  m->flags &= ~Model::kInView;
  EXPECT_FALSE(m->collectLights(list));
  m->flags |= Model::kInView;
  EXPECT_TRUE(m->collectLights(list));
  EXPECT_EQ(std::vector<ObjectHandle>{shown.handle()}, list);
  // Already listed lights are not added twice.
  EXPECT_TRUE(m->collectLights(list));
  EXPECT_EQ(1u, list.size());
}

TEST_F(ModelLightingTest, UnregisterShadowsLeavesBothSets) {
  ModelResource& r = resource("crate", {"box"});
  Model* m = placed(r, "shadow_floor");
  m->registerShadowReceiver(true);
  m->registerShadowCaster(true);
  EXPECT_EQ(1u, motion.receivers.size());
  m->unregisterShadows();
  EXPECT_TRUE(motion.receivers.empty());
  EXPECT_TRUE(motion.casters.empty());
  EXPECT_FALSE(m->flags & (Model::kShadowCaster | Model::kShadowReceiver));
}

}  // namespace
