// How a model chooses its light set: a named set of the time of day, the
// light area around its probe point, its carrier's set, and the failures
// of each; and the lights it gathers from its elements.
#include <gtest/gtest.h>

#include "geometry/light_resource.h"
#include "geometry/light_set_library.h"
#include "geometry/zelk_light.h"
#include "objects/light.h"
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

// The materials of every level take the set's colours: the exterior terms
// for colour set 0, the interior ones for colour set 1.
TEST_F(ModelLightingTest, MaterialsTakeTheColoursOfTheirColourSet) {
  ModelResource& r = resource("crate", {"box"});
  Model* m = placed(r, "crate_1");
  LightSet* set = library.request("default");
  ASSERT_NE(nullptr, set);
  set->exterior.ambient = LightSetColour{0.25f, 0.5f, 0.125f};
  set->interior.ambient = LightSetColour{0.1f, 0.2f, 0.3f};
  ModelElementLod& lod = m->elements[0]->lods[2];
  for (uint32_t colourSet : {0u, 1u}) {
    lod.materials.push_back(std::make_unique<ModelElementPart>());
    lod.materials.back()->material.header.colourSet = colourSet;
  }
  m->property.lightRules[3] = "default";
  motion.rule = 3;
  ASSERT_TRUE(m->refreshLighting());
  const ARGBColor& outside = lod.materials[0]->material.ambientColor;
  const ARGBColor& inside = lod.materials[1]->material.ambientColor;
  EXPECT_FLOAT_EQ(0.5f, outside.r);
  EXPECT_FLOAT_EQ(1.0f, outside.g);
  EXPECT_FLOAT_EQ(0.25f, outside.b);
  EXPECT_FLOAT_EQ(0.2f, inside.r);
  EXPECT_FLOAT_EQ(0.4f, inside.g);
  EXPECT_FLOAT_EQ(0.6f, inside.b);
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
  // Lights count while shown and active; a switched-off one is left out.
  std::unique_ptr<ZelkLight> record(createZelkLight(0));
  LightResource lights("lamp.bulb");
  lights.holder.resource = new ModelLightData(*record);
  lights.holder.flags |= ResourceHolderBase::kHeaderLoaded;
  std::unique_ptr<Light> on(lights.createLight(nullptr, "l1", false));
  std::unique_ptr<Light> off(lights.createLight(nullptr, "l2", false));
  off->setActive(false);
  const ObjectHandle shown(on.get());
  m->elements[0]->lightHandles = {shown, ObjectHandle(off.get()), shown};

  std::vector<ObjectHandle> list;
  m->flags &= ~Model::kInView;
  EXPECT_FALSE(m->collectLights(list));
  m->flags |= Model::kInView;
  EXPECT_TRUE(m->collectLights(list));
  EXPECT_EQ(std::vector<ObjectHandle>{shown}, list);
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
