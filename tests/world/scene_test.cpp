// The scene: models created in it by resource name, its object lists
// as the world facade enumerates them, removal, push and pop, the registries
// models enter, the data allocation of its frame phase and the camera the
// render core draws through.
#include "world/scene.h"

#include <gtest/gtest.h>

#include <string>

#include "camera/scene_camera.h"
#include "objects/model.h"
#include "objects/model_resource.h"
#include "render/render_core.h"
#include "render/render_resources.h"
#include "script/script_world_services.h"
#include "tests/world/scene_world_fixture.h"
#include "world/render_world_stand_in.h"
#include "world/soft_shadows.h"

namespace {

using scene_world::at;

// Drives Scene objects directly and checks return values together with reported log text. Models
// go in by resource name and come back through per-type lists, name lookups, handles and the area
// registry. The scene's push state decides whether its shown models are pushed, and the frame
// phase then allocates the resource data that pushed models wait for. Tests that create models
// first need the fixture's database to be ready. The last test goes through the render-side
// service, whose camera depends on which scene is current and whether it is pushed.
class SeamSceneTest : public SeamWorldTest {};

TEST_F(SeamSceneTest, CreatedModelsAreListedAndNamedFromOne) {
  ASSERT_TRUE(databaseReady);
  Scene scene("game");
  ASSERT_NE(nullptr, scene.createModel("crate", "crate_1", at(0, 0, 0), 0));
  ASSERT_NE(nullptr, scene.createModel("crate", "npc2_visitor", at(2, 0, 1), 0));

  // Counts are per type, so the two models leave the particle, sprite and light counts at zero.
  EXPECT_EQ(2, scene.countObjectsOfType(GameObjectType_MODEL));
  for (int type : {GameObjectType_PARTICLE, GameObjectType_SPRITE, GameObjectType_LIGHT}) {
    EXPECT_EQ(0, scene.countObjectsOfType(type)) << type;
  }
  EXPECT_EQ("crate_1", scene.objectNameAt(GameObjectType_MODEL, 1));
  EXPECT_EQ("npc2_visitor", scene.objectNameAt(GameObjectType_MODEL, 2));
  // Positions start at one, which leaves 0 free to mean that no object of that type has the name.
  // "crate_2" was not created, so it gives 0.
  EXPECT_EQ(2, scene.findObjectIndex(GameObjectType_MODEL, "npc2_visitor"));
  EXPECT_EQ(0, scene.findObjectIndex(GameObjectType_MODEL, "crate_2"));
  Model* found = scene.findModel("crate_1");
  ASSERT_NE(nullptr, found);
  EXPECT_EQ(&scene, found->owner());
  EXPECT_EQ(scene.handle(), found->ownerHandle());
  EXPECT_FLOAT_EQ(0.0f, found->worldTransform().t.x);
  EXPECT_FLOAT_EQ(2.0f, scene.findModel("npc2_visitor")->worldTransform().t.x);
  // The handle built from the pointer must equal the one the lookup gives, so code may hold either
  // form of the same model.
  EXPECT_EQ(ObjectHandle(found), scene.findObject("crate_1", true));
}

TEST_F(SeamSceneTest, BadIndicesAndTypesWithoutAListAreInvalid) {
  ASSERT_TRUE(databaseReady);
  Scene scene("game");
  ASSERT_NE(nullptr, scene.createModel("crate", "crate_1", at(0, 0, 0), 0));
  // One model is listed, so 1 is its sole valid position: 0 and 2 lie just outside each end, and
  // -1 covers negatives. PARTICLE fails at 1 because its list is empty, while LIGHT is answered
  // with the shorter text, without the "INDEX IS INVALID" ending.
  const struct {
    int type;
    int index;
    const char* message;
  } cases[] = {
      {GameObjectType_MODEL, 0, "Can't enum  obj name for index [0]: INDEX IS INVALID"},
      {GameObjectType_MODEL, 2, "Can't enum  obj name for index [2]: INDEX IS INVALID"},
      {GameObjectType_MODEL, -1, "Can't enum  obj name for index [-1]: INDEX IS INVALID"},
      {GameObjectType_PARTICLE, 1, "Can't enum  obj name for index [1]: INDEX IS INVALID"},
      {GameObjectType_LIGHT, 1, "Can't enum  obj name for index [1]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    // A fresh capture for each row keeps a message from an earlier row from satisfying this one.
    LogCapture log;
    EXPECT_EQ("INVALID", scene.objectNameAt(c.type, c.index));
    EXPECT_TRUE(log.has(c.message)) << ::testing::PrintToString(log.texts());
  }
}

TEST_F(SeamSceneTest, AnEntryWhoseModelIsGoneIsNamedNull) {
  ASSERT_TRUE(databaseReady);
  Scene scene("game");
  Model* model = scene.createModel("crate", "crate_1", at(0, 0, 0), 0);
  ASSERT_NE(nullptr, model);
  // Deleted behind the scene's back: the list keeps an entry for nothing.
  model->release();
  delete model;
  // The count is of list entries, not of living models, so it stays at 1. Position 1 is therefore
  // still valid and is named "NULL" rather than "INVALID", and the name lookup passes over the
  // dead entry.
  EXPECT_EQ(1, scene.countObjectsOfType(GameObjectType_MODEL));
  EXPECT_EQ("NULL", scene.objectNameAt(GameObjectType_MODEL, 1));
  EXPECT_EQ(nullptr, scene.findModel("crate_1"));
}

TEST_F(SeamSceneTest, RefusedModelsAreNotListed) {
  ASSERT_TRUE(databaseReady);
  Scene scene("game");
  ASSERT_NE(nullptr, scene.createModel("crate", "crate_1", at(0, 0, 0), 0));
  LogCapture log;
  // The name is what collides here: the resource and the scene are the same as for the first
  // crate, and a different placement does not help.
  EXPECT_EQ(nullptr, scene.createModel("crate", "crate_1", at(1, 0, 0), 0));
  EXPECT_TRUE(log.has("Object with name [crate_1] already exist in scene [game]"));
  // The name "barrel_1" is free, so this refusal comes from the resource, which cannot be
  // obtained.
  EXPECT_EQ(nullptr, scene.createModel("barrel", "barrel_1", at(1, 0, 0), 0));
  EXPECT_TRUE(log.has("Resource for model [barrel] is invalid")) << ::testing::PrintToString(log.texts());
  // A model that fails its completion (here: no name) is reported and removed.
  EXPECT_EQ(nullptr, scene.createModel("crate", "", at(1, 0, 0), 0));
  EXPECT_TRUE(log.has("---------------------- CRITICAL SCENE ERROR --------------------------------"));
  EXPECT_TRUE(log.has("Fail to initialize object [](model [crate]) for scene [game]"));
  // Three refusals later the list still holds just the first crate, so even the model that got as
  // far as its completion left no entry behind.
  EXPECT_EQ(1, scene.countObjectsOfType(GameObjectType_MODEL));
  EXPECT_EQ(0, scene.findObjectIndex(GameObjectType_MODEL, "barrel_1"));
  // The second argument chooses whether a miss is reported. The quiet lookup and its negative
  // check have to come first, because the capture accumulates and the reporting lookup below adds
  // that very message.
  EXPECT_EQ(ObjectHandle(), scene.findObject("barrel_1", false));
  EXPECT_FALSE(log.has("Can't find game object with name [barrel_1]"));
  EXPECT_EQ(ObjectHandle(), scene.findObject("barrel_1", true));
  EXPECT_TRUE(log.has("Can't find game object with name [barrel_1]"));
}

TEST_F(SeamSceneTest, RemovingAModelTakesItOutOfTheListsAndRegistries) {
  ASSERT_TRUE(databaseReady);
  Scene scene("game");
  Scene other("other");
  Model* first = scene.createModel("crate", "crate_1", at(0, 0, 0), 0);
  Model* second = scene.createModel("crate", "crate_2", at(0, 0, 0), 0);
  Model* elsewhere = other.createModel("crate", "crate_3", at(0, 0, 0), 0);
  ASSERT_TRUE(first && second && elsewhere);
  // The handle and index are copied before the removal, so the later checks need not read the
  // removed model.
  const ObjectHandle firstHandle(first);
  const int32_t firstIndex = first->areaIndex;
  ASSERT_NE(nullptr, scene.pvs().registry().entry(firstIndex));
  ASSERT_NE(nullptr, scene.pvs().registry().entry(second->areaIndex));

  // Removal has to clear two places: the scene's object list, where "crate_2" moves up to position
  // 1, and the area registry, where the old index must give no entry.
  EXPECT_TRUE(scene.removeModel(first));
  EXPECT_EQ(1, scene.countObjectsOfType(GameObjectType_MODEL));
  EXPECT_EQ("crate_2", scene.objectNameAt(GameObjectType_MODEL, 1));
  EXPECT_EQ(nullptr, scene.pvs().registry().entry(firstIndex));
  // The second model's index is read again instead of being saved earlier, so the check holds even
  // if the removal gave it another one. Its entry must exist and must not carry the removed
  // model's handle.
  ASSERT_NE(nullptr, scene.pvs().registry().entry(second->areaIndex));
  EXPECT_NE(firstHandle, scene.pvs().registry().entry(second->areaIndex)->handle);

  LogCapture log;
  // Membership is judged by this scene's own list: a living model of another scene is refused and
  // reported, and its own scene keeps it.
  EXPECT_FALSE(scene.removeModel(elsewhere));
  EXPECT_TRUE(log.has("Can't find model object [crate_3] in scene [game]"));
  EXPECT_EQ(1, other.countObjectsOfType(GameObjectType_MODEL));
}

TEST_F(SeamSceneTest, PushAndPopCarryTheShownModels) {
  ASSERT_TRUE(databaseReady);
  scene_world::ScenePtr made = scene_world::makeScene("game");
  ASSERT_NE(nullptr, made);
  Scene& scene = *made;
  Model* before = scene.createModel("crate", "crate_1", at(0, 0, 0), 0);
  // This model is created hidden, so the push below must pass it by while taking the shown one.
  Model* hidden = scene.createModel("crate", "crate_2", at(0, 0, 0), Model::kCreateHidden);
  ASSERT_TRUE(before && hidden);
  EXPECT_FALSE(before->pushed());
  EXPECT_TRUE(scene.push());
  EXPECT_TRUE(before->pushed());
  EXPECT_FALSE(hidden->pushed());
  // A shown model created while the scene is on the stack is pushed by its creation, without
  // waiting for another push of the scene.
  Model* after = scene.createModel("crate", "crate_3", at(0, 0, 0), 0);
  ASSERT_NE(nullptr, after);
  EXPECT_TRUE(after->pushed());
  {
    LogCapture log;
    // Pushes do not nest. The refused second push leaves nothing to undo, so the single pop below
    // succeeds and the one after it is refused.
    EXPECT_FALSE(scene.push());
    EXPECT_TRUE(log.has("Can't push scene [game]: Already on stack"));
  }
  EXPECT_TRUE(scene.pop(false));
  EXPECT_FALSE(before->pushed());
  EXPECT_FALSE(after->pushed());
  LogCapture log;
  EXPECT_FALSE(scene.pop(false));
  EXPECT_TRUE(log.has("Can't pop scene [game]: push first"));
}

TEST_F(SeamSceneTest, TheFramePhaseAllocatesTheDataOfPushedModels) {
  ASSERT_TRUE(databaseReady);
  Scene scene("game");
  // The scene is pushed before the model is made, so the model is pushed on creation and its
  // resource waits for data when the frame begins.
  ASSERT_TRUE(scene.push());
  ASSERT_NE(nullptr, scene.createModel("crate", "crate_1", at(0, 0, 0), 0));
  ModelResource* resource = requestModelResource("crate");
  ASSERT_NE(nullptr, resource);
  // Creating the model registers one instance with the resource but allocates nothing. The request
  // made by the test itself does not add to the instance count.
  EXPECT_EQ(1, resource->instanceCount());
  EXPECT_FALSE(resource->holder.isAllocated());
  TimeFrame frame;
  LogCapture log;
  // This is the step that allocates. The update, animation and render preparation steps follow in
  // frame order and must succeed with the data in place.
  EXPECT_TRUE(scene.beginFrame(frame, 0));
  EXPECT_TRUE(resource->holder.isAllocated()) << ::testing::PrintToString(log.texts());
  EXPECT_TRUE(scene.updateStep(frame, 0));
  EXPECT_TRUE(scene.animateStep(frame, 0));
  EXPECT_TRUE(scene.prepareRender(frame, 0));
}

TEST_F(SeamSceneTest, DataThatCannotBeAllocatedIsReportedOnce) {
  ASSERT_TRUE(databaseReady);
  Scene scene("game");
  ASSERT_TRUE(scene.push());
  ASSERT_NE(nullptr, scene.createModel("broken", "broken_1", at(0, 0, 0), 0));
  LogCapture log;
  TimeFrame frame;
  // Three frames run over the same failing resource, yet one report is expected: a failed
  // allocation is not tried again in each frame.
  for (int i = 0; i < 3; ++i) scene.beginFrame(frame, 0);
  // Counts captured texts holding both fragments; each match adds 1 through the bool. It reads the
  // log anew at each call, so later calls give a running total.
  auto failures = [&log] {
    int n = 0;
    for (const std::string& text : log.texts()) {
      n += text.find("Can't allocate") != std::string::npos &&
           text.find("[broken]") != std::string::npos;
    }
    return n;
  };
  EXPECT_EQ(1, failures()) << ::testing::PrintToString(log.texts());
  // A newly waiting resource brings a new pass, which tries both again.
  ASSERT_NE(nullptr, scene.createModel("crate", "crate_1", at(0, 0, 0), 0));
  // The pass goes on past a failure: the crate's data is allocated although "broken" fails again
  // in the same pass. The total of 2 is one failure from the first pass and one from this retry.
  scene.beginFrame(frame, 0);
  EXPECT_TRUE(requestModelResource("crate")->holder.isAllocated());
  EXPECT_EQ(2, failures());
}

TEST_F(SeamSceneTest, ShadowSetsReachTheSoftShadowsAndLightPassLimitsArePerLod) {
  Scene scene("game");
  LogCapture log;
  // The handles are bare numbers, so this test needs neither models nor the database. The second 2
  // is refused as already registered, which leaves three casters, kept in ascending order: 2, 5,
  // 9.
  for (uint32_t h : {5u, 2u, 9u, 2u}) scene.addShadowCaster(ObjectHandle(h));
  // This is a reference to the live list, so the size checked after the removals reflects them.
  const std::vector<ShadowCaster>& casters = scene.softShadows().casters();
  ASSERT_EQ(3u, casters.size());
  EXPECT_TRUE(log.contains("to scene [game]: Already registered"));
  EXPECT_EQ(ObjectHandle(2u), casters[0].handle);
  EXPECT_EQ(ObjectHandle(5u), casters[1].handle);
  EXPECT_EQ(ObjectHandle(9u), casters[2].handle);
  scene.removeShadowCaster(ObjectHandle(5u));
  // Handle 7 was not registered, and removing it changes nothing: three casters less handle 5
  // leaves two.
  scene.removeShadowCaster(ObjectHandle(7u));
  EXPECT_EQ(2u, casters.size());
  scene.addShadowReceiver(ObjectHandle(3u));
  scene.addShadowReceiver(ObjectHandle(1u));
  // Unlike the casters, receivers keep the order of arrival: 3 stays ahead of 1 until it is
  // removed, and then 1 becomes the first.
  EXPECT_EQ(ObjectHandle(3u), scene.softShadows().receivers()[0]);
  scene.removeShadowReceiver(ObjectHandle(3u));
  ASSERT_EQ(1u, scene.softShadows().receivers().size());
  EXPECT_EQ(ObjectHandle(1u), scene.softShadows().receivers()[0]);

  // The arguments are the level and then its limit. Level 0 keeps the default, level 2 now gives
  // 1, and 3 and -1 lie outside the levels and give 0 instead of reading past the table.
  scene.setLightPassLimit(2, 1);
  EXPECT_EQ(Scene::kDefaultLightPassLimit, scene.lightPassLimit(0));
  EXPECT_EQ(1u, scene.lightPassLimit(2));
  EXPECT_EQ(0u, scene.lightPassLimit(3));
  EXPECT_EQ(0u, scene.lightPassLimit(-1));
  EXPECT_TRUE(scene.areaShowsElement(4, 1));
}

TEST_F(SeamSceneTest, ModelsSeeTheSceneCameraAndLightRule) {
  Scene scene("game");
  SceneCamera camera(&scene, "camera");
  // Building a camera with the scene as its argument does not make it current; setCamera does.
  EXPECT_EQ(nullptr, scene.currentCamera());
  scene.setCamera(&camera);
  scene.setLightRule(3);
  // From here the scene is read through the interface that models use, so the checks cover what a
  // model sees of the camera, light rule and name set on the Scene itself.
  ModelScene& seen = scene;
  EXPECT_EQ(static_cast<SceneCameraView*>(&camera), seen.currentCamera());
  EXPECT_EQ(3, seen.lightRule());
  EXPECT_STREQ("game", seen.name());
  EXPECT_FALSE(seen.showsShadowReceivers());
  EXPECT_FALSE(seen.showsPathGrid());
}

}  // namespace

namespace {

// A camera with empty drawing methods, a fixed view and no depth of field. The test compares just
// its address, so no drawing is needed.
class CountingRenderCamera : public RenderSceneCamera {
 public:
  void prepareFrame() override {}
  const Matrix34& viewRecord() const override { return view; }
  const float* depthOfField() const override { return nullptr; }
  void drawScene() override {}
  void drawDepthPass() override {}
  Matrix34 view{1.0f};
};

}  // namespace

// The render core draws through the scene's camera only while that
// scene is current and pushed (a scene being loaded is current unpushed);
// the device's return marks the scene's models for fresh bones and material
// parameters.
TEST_F(SeamSceneTest, TheRenderSideSeesTheCameraOfTheCurrentPushedScene) {
  ASSERT_TRUE(databaseReady);
  SceneForRender service;
  CountingRenderCamera camera;
  service.setCamera(&camera);
  // The service holds a camera by now but answers null because there is no current scene. Making
  // the scene current is still not enough; the push below is what lets the camera through.
  EXPECT_EQ(nullptr, service.currentCamera());
  Scene scene("game");
  Model* crate = scene.createModel("crate", "crate_1", at(0, 0, 0), 0);
  ASSERT_NE(nullptr, crate);
  setCurrentScene(&scene);
  EXPECT_EQ(nullptr, service.currentCamera());
  ASSERT_TRUE(scene.push());
  EXPECT_EQ(&camera, service.currentCamera());
  // Both flags are cleared first, so finding them set afterwards shows that the service's call set
  // them and not the model's creation.
  crate->flags &= ~(Model::kSkinningDue | Model::kMaterialsDue);
  service.markSceneModelsDirty();
  EXPECT_EQ(Model::kSkinningDue | Model::kMaterialsDue,
            crate->flags & (Model::kSkinningDue | Model::kMaterialsDue));
  service.setCamera(nullptr);
  EXPECT_EQ(nullptr, service.currentCamera());
  // The current scene is set outside this test's own objects and the scene is a local, so it is
  // cleared before the scene goes away.
  setCurrentScene(nullptr);
  EXPECT_TRUE(scene.pop(false));
}
