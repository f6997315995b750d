// The scene's lights: a model brings its light (made from the light
// resource its data registered and linked to it), the scene finds, pushes,
// relights, switches, collects and deletes lights, and re-creates them
// unnamed for the saved-game loader.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "geometry/light_resource.h"
#include "geometry/light_set.h"
#include "geometry/light_set_library.h"
#include "geometry/zelk_light.h"
#include "objects/light.h"
#include "objects/model.h"
#include "objects/model_element.h"
#include "render/render_core.h"
#include "tests/world/scene_world_fixture.h"
#include "world/scene.h"
#include "tests/support/package_roots.h"

namespace {

using scene_world::at;

// A world whose "crate" carries a point light "lamp" of radius 4, 1.2
// above its origin, and whose "post" carries none.
class SeamSceneLightsTest : public ::testing::Test {
 protected:
  // Runs before each test: it builds both model records in memory, writes them into art.dat under
  // the temporary root and opens the file database on that package. The package roots and the file
  // have to be in place before init() looks for them. A constructor cannot use the ASSERT macros,
  // so the outcome is kept in databaseReady and each test asserts it first.
  SeamSceneLightsTest() {
    crate = scene_world::makeModel({"box"});
    crate->lights.emplace_back(createZelkLight(0));
    ZelkLight& lamp = *crate->lights.back();
    lamp.name = "lamp";
    lamp.colour = Vector3(1.0f, 0.8f, 0.5f);
    // The tests rely on this offset: a crate placed at y = 0 has its lamp at world y = 1.2.
    lamp.baseTransform = at(0.0f, 1.2f, 0.0f);
    lamp.setRadius(4.0f);
    post = scene_world::makeModel({"pole"});
    setPackageRoots(*app.paths, root.engine());
    root.writeFile("art.dat", makePackageFile("art.dat", scene_world::modelSections(
                                  {{"crate", crate.get()}, {"post", post.get()}})));
    databaseReady = app.fileDatabase->init(false);
  }
  // The bodies are released by hand while the application still exists. The members are then
  // destroyed in reverse order of declaration, the models first, then the application, and the
  // temporary directory last.
  ~SeamSceneLightsTest() override {
    crate->release();
    post->release();
  }

  // Gives null both for a null object and for one that is not a Light, so callers assert the
  // result before using it.
  static Light* lightOf(GameObject* object) { return dynamic_cast<Light*>(object); }

  TempDir root;
  Application app;
  std::unique_ptr<ZelkModelDefault> crate;
  std::unique_ptr<ZelkModelDefault> post;
  bool databaseReady = false;
};

TEST_F(SeamSceneLightsTest, AModelBringsItsLightLinkedToIt) {
  ASSERT_TRUE(databaseReady);
  Scene scene("game");
  Model* model = scene.createModel("crate", "crate_1", at(0, 0, -4), 0);
  ASSERT_NE(nullptr, model);
  ASSERT_EQ(1u, model->attachments.lightHandles.size());
  // The light's instance name joins the model's instance name and the light's own name, "crate_1"
  // and "lamp". Its data name uses the model's data name instead, hence "crate.lamp" below.
  Light* light = lightOf(scene.findLight("crate_1.lamp"));
  ASSERT_NE(nullptr, light);
  EXPECT_EQ(ObjectHandle(light), model->attachments.lightHandles[0]);
  EXPECT_STREQ("crate.lamp", light->dataName());
  // The two sides refer to each other: the model holds the light's handle and the light's link
  // targets the model, while the scene is the owner.
  EXPECT_EQ(ObjectHandle(model), light->link().target());
  EXPECT_EQ(scene.handle(), light->ownerHandle());
  EXPECT_EQ(ObjectHandle(light), scene.lights().findHandle("crate_1.lamp", false));
  EXPECT_EQ(1u, scene.lights().list.size());

  LogCapture log;
  // Light names are compared with case, so the upper-case spelling misses although the light is in
  // the list.
  EXPECT_TRUE(scene.lights().findHandle("CRATE_1.LAMP", true).isNull());
  EXPECT_TRUE(log.has("Can't find game light with name [CRATE_1.LAMP]"));
  // Instance names are unique among the scene's lights. A second "crate_1.lamp" is refused with
  // null even though its data name is valid.
  EXPECT_EQ(nullptr, scene.createLight("crate.lamp", "crate_1.lamp", at(0, 0, 0)));
  EXPECT_TRUE(log.has("Can't add light [crate_1.lamp] to scene [game]: Name already used"));

  // Removing the model deletes its light.
  EXPECT_TRUE(scene.removeModel(model));
  EXPECT_EQ(nullptr, scene.findLight("crate_1.lamp"));
  EXPECT_TRUE(scene.lights().list.empty());
}

// Follows one light through push, motion step, model move, hiding and pop. Its volume is read only
// after updateStep(), because that is where the relight takes place.
TEST_F(SeamSceneLightsTest, PushedLightsRelightAtTheMotionStepAndFollowTheirModel) {
  ASSERT_TRUE(databaseReady);
  Scene scene("game");
  Model* model = scene.createModel("crate", "crate_1", at(0, 0, -4), 0);
  ASSERT_NE(nullptr, model);
  Light* light = lightOf(scene.findLight("crate_1.lamp"));
  ASSERT_NE(nullptr, light);
  ASSERT_TRUE(scene.push());
  EXPECT_TRUE(light->pushed());
  EXPECT_TRUE(light->flags() & Light::kAllocated);
  // The resource is shared data found by data name. Its instance count follows the push state: 1
  // while the light is pushed and 0 after the scene's pop, though the light object still exists.
  LightResource* resource = findLightResource(g_renderCore->lightData(), "crate.lamp");
  ASSERT_NE(nullptr, resource);
  EXPECT_EQ(1, resource->instances.count());

  TimeFrame frame;
  ASSERT_TRUE(scene.updateStep(frame, 0));
  ASSERT_NE(nullptr, light->volume());
  EXPECT_FLOAT_EQ(4.0f, light->volume()->radius());
  // The light's world position is the model's position plus the lamp's offset: y = 0 + 1.2 and z =
  // -4 + 0.
  EXPECT_FLOAT_EQ(1.2f, light->worldMatrix().t.y);
  EXPECT_FLOAT_EQ(-4.0f, light->worldMatrix().t.z);

  Matrix34 moved = at(3, 0, -4);
  model->setWorldTransform(moved);
  // The new model position is checked after another step, in both the light's matrix and its
  // volume, since the two must stay together.
  ASSERT_TRUE(scene.updateStep(frame, 0));
  EXPECT_FLOAT_EQ(3.0f, light->worldMatrix().t.x);
  EXPECT_FLOAT_EQ(3.0f, light->volume()->transform().t.x);

  // The model switches its light with itself.
  ASSERT_TRUE(model->pop(false));
  EXPECT_FALSE(light->flags() & Light::kShown);
  ASSERT_TRUE(model->push());
  EXPECT_TRUE(light->flags() & Light::kShown);

  ASSERT_TRUE(scene.pop(false));
  EXPECT_FALSE(light->pushed());
  EXPECT_EQ(0, resource->instances.count());
}

TEST_F(SeamSceneLightsTest, ElementsCollectTheLightsWhoseVolumesReachThem) {
  ASSERT_TRUE(databaseReady);
  Scene scene("game");
  Model* post = scene.createModel("post", "post_1", at(0, 0, 0), 0);
  ASSERT_NE(nullptr, post);
  // The crate's data registers "crate.lamp"; its own lamp stays far off.
  ASSERT_NE(nullptr, scene.createModel("crate", "crate_far", at(0, 0, 100), 0));
  // With a radius of 4, "near" at z = 2 reaches the pole's box around the origin, while "far" at z
  // = 40 ends about 36 short of it. "off" is close enough to reach but is made inactive, so only
  // its state can keep it out.
  GameObject* near = scene.createLight("crate.lamp", "near", at(0, 0, 2));
  GameObject* far = scene.createLight("crate.lamp", "far", at(0, 0, 40));
  GameObject* off = scene.createLight("crate.lamp", "off", at(1, 0, 0));
  ASSERT_TRUE(near && far && off);
  lightOf(off)->setActive(false);
  ASSERT_TRUE(scene.push());
  TimeFrame frame;
  ASSERT_TRUE(scene.updateStep(frame, 0));

  ModelElement& pole = *post->elements[0];
  // The element's box is set by hand after the step so that the distances are known: it spans -0.5
  // to 0.5 on each axis.
  pole.current().box.setupHalfSizes(at(0, 0, 0), Vector3(0.5f, 0.5f, 0.5f));
  // The list starts with a light that is out of range, to show that collecting replaces the old
  // content and does not append to it.
  pole.lightHandles = {ObjectHandle(far)};
  EXPECT_TRUE(scene.collectLightsInRange(pole, pole.lightHandles));
  EXPECT_EQ(std::vector<ObjectHandle>{ObjectHandle(near)}, pole.lightHandles);

  // The model's own collection keeps the shown and active ones.
  std::vector<ObjectHandle> collected;
  post->flags |= Model::kInView;
  // Both handles are put in directly, bypassing the range test, so the inactive light has to be
  // dropped by the model's own collection.
  pole.lightHandles = {ObjectHandle(off), ObjectHandle(near)};
  EXPECT_TRUE(post->collectLights(collected));
  EXPECT_EQ(std::vector<ObjectHandle>{ObjectHandle(near)}, collected);
  pole.lightHandles.clear();
}

TEST_F(SeamSceneLightsTest, DeletingAndRefreshing) {
  ASSERT_TRUE(databaseReady);
  Scene scene("game");
  ASSERT_TRUE(scene.push());
  ASSERT_NE(nullptr, scene.createModel("crate", "crate_1", at(0, 0, 0), 0));
  // The crate created just before has registered "crate.lamp", which this free-standing light
  // needs. As the scene is already pushed, the new light is pushed at once.
  Light* light = lightOf(scene.createLight("crate.lamp", "lamp_1", at(0, 0, 0)));
  ASSERT_NE(nullptr, light);
  EXPECT_TRUE(light->pushed());
  TimeFrame frame;
  scene.updateStep(frame, 0);
  // The step has used up the pending relight, so a bit seen later must come from
  // refreshLighting().
  EXPECT_FALSE(light->flags() & Light::kRelightDue);
  // Without a refresh asked for, nothing relights.
  EXPECT_TRUE(scene.refreshLighting());
  EXPECT_FALSE(light->flags() & Light::kRelightDue);
  // (The crate has no light set to relight with: the answer is false.)
  scene.flags |= Scene::kRefreshLighting;
  EXPECT_FALSE(scene.refreshLighting());
  EXPECT_TRUE(light->flags() & Light::kRelightDue);

  Scene other("other");
  // This scene has no crate of its own. The light resource registered through the first scene
  // serves here too, because it is kept by the render core and not per scene.
  Light* stranger = lightOf(other.createLight("crate.lamp", "lamp_2", at(0, 0, 0)));
  LogCapture log;
  // A scene deletes only lights in its own list. The stranger is left alone and remains with the
  // other scene.
  EXPECT_FALSE(scene.deleteLight(stranger));
  EXPECT_TRUE(log.has("Can't delete light [lamp_2] from scene [game]: Light not found"));
  EXPECT_TRUE(scene.deleteLight(light));
  EXPECT_EQ(nullptr, scene.findLight("lamp_1"));
  // The deleted light was still pushed, so deletion has to take it down in the right order without
  // this message being logged.
  EXPECT_FALSE(log.contains("before destructor call"));
}

TEST_F(SeamSceneLightsTest, LightsForTheLoaderAreUnnamedAndUnpushed) {
  ASSERT_TRUE(databaseReady);
  Scene scene("game");
  ASSERT_TRUE(scene.push());
  // No crate is created in this test, so the light is made without a model in the scene. Unlike
  // createLight() on a pushed scene, this call leaves the light unpushed, yet it is already in the
  // scene's list.
  Light* light = scene.lights().createForLoading("crate.lamp");
  ASSERT_NE(nullptr, light);
  EXPECT_STREQ("", light->instanceName());
  EXPECT_FALSE(light->pushed());
  EXPECT_EQ(1u, scene.lights().list.size());

  // A holder that failed makes no lights.
  LightResource* resource = findLightResource(g_renderCore->lightData(), "crate.lamp");
  ASSERT_NE(nullptr, resource);
  resource->holder.flags |= ResourceHolderBase::kBusy;
  LogCapture log;
  EXPECT_EQ(nullptr, scene.lights().createForLoading("crate.lamp"));
  EXPECT_TRUE(log.has("Can't create light [crate.lamp] for loading"));
  // The flag was set by hand on shared data, so it is taken off again before teardown.
  resource->holder.flags &= ~ResourceHolderBase::kBusy;
}

}  // namespace

namespace {

TEST_F(SeamSceneLightsTest, ALightOnAModelTakesTheModelsLightSet) {
  ASSERT_TRUE(databaseReady);
  ASSERT_NE(nullptr, g_lightSets);
  // The package of this fixture holds no light sets. This call makes the library's built-in ones,
  // among them the "default" set used below.
  g_lightSets->afterLoad();
  Scene scene("game");
  Model* model = scene.createModel("crate", "crate_1", at(0, 0, 0), 0);
  ASSERT_NE(nullptr, model);
  Light* light = lightOf(scene.findLight("crate_1.lamp"));
  ASSERT_NE(nullptr, light);
  const ZelkLight* record = findLightResource(g_renderCore->lightData(), "crate.lamp")->record();
  ASSERT_NE(nullptr, record);
  // Relights once before the model has a rule, so the set found at the end can only come from the
  // second relight.
  light->relight(*record);

  model->property.lightRules[1] = "default";
  // Answers true here because the rule names a set that exists. The light does not change its set
  // yet; it is only marked until its next relight.
  ASSERT_TRUE(model->refreshLighting());
  // Applying the set marks the model's lights, whose relight takes it.
  EXPECT_TRUE(light->flags() & Light::kRelightDue);
  // The scene is neither pushed nor stepped in this test, so the relight that a step would do is
  // called directly.
  light->relight(*record);
  ASSERT_NE(nullptr, light->lightSet());
  EXPECT_STREQ("default", light->lightSet()->name);
}

}  // namespace
