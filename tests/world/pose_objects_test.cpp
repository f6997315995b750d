// The live objects of poses in the scene: model poses make, place,
// release and re-make their models; action-trigger and trigger poses find
// and make none; light poses adopt a scene light of their name or make
// one; particle poses link to a bone of the object their name gives and
// start hidden for a '-' effect; refresh re-makes what no longer fits.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "objects/light.h"
#include "objects/model.h"
#include "objects/particle.h"
#include "script/script_variables.h"
#include "tests/world/pose_world_fixture.h"
#include "world/pose_objects.h"
#include "world/scene_triggers.h"

namespace {

using pose_world::lightPose;
using pose_world::modelPose;
using pose_world::particlePose;
using scene_world::at;

TEST_F(PoseWorldTest, AModelPoseMakesAndPlacesItsModel) {
  ASSERT_TRUE(databaseReady);
  auto pose = modelPose("crate_2", "crate", at(1, 0, -3));
  pose->size = Vector3(2.0f, 2.0f, 2.0f);
  pose->textureSet = 1;
  copyPoseText(pose->animation, "open");
  ASSERT_TRUE(pose->create(0));
  Model* crate2 = model("crate_2");
  ASSERT_NE(nullptr, crate2);
  EXPECT_EQ(ObjectHandle(crate2).value(), pose->object);
  EXPECT_TRUE(pose->hasObject());
  EXPECT_STREQ("crate", crate2->resourceName());
  EXPECT_FLOAT_EQ(1.0f, crate2->worldTransform().t.x);
  EXPECT_FLOAT_EQ(-3.0f, crate2->worldTransform().t.z);
  EXPECT_FLOAT_EQ(2.0f, crate2->scale().y);
  EXPECT_EQ(1u, crate2->property.textureSet);
  // The current transform, all zero in a new pose, took the transform.
  EXPECT_FLOAT_EQ(1.0f, pose->currentTransform.axes.row[0].x);
  // Neither an NPC nor hidden.
  EXPECT_FALSE(crate2->flags & (Model::kPlacedUnseen | Model::kUpdateInViewOnly));

  LogCapture log;
  EXPECT_FALSE(pose->create(0));
  EXPECT_TRUE(log.has("Model [crate_2]>[crate] already exist"));
  EXPECT_EQ(1, scene.countObjectsOfType(GameObjectType_MODEL));

  // pop drops the handle and leaves the model; push finds it by name.
  EXPECT_TRUE(pose->pop(0));
  EXPECT_EQ(0u, pose->object);
  ASSERT_NE(nullptr, model("crate_2"));
  EXPECT_TRUE(pose->push());
  EXPECT_EQ(ObjectHandle(crate2).value(), pose->object);

  pose->release();
  EXPECT_EQ(0u, pose->object);
  EXPECT_EQ(nullptr, model("crate_2"));
}

TEST_F(PoseWorldTest, ReleaseThenCreatePutsTheModelBackWhereItStood) {
  ASSERT_TRUE(databaseReady);
  auto pose = modelPose("crate_2", "crate", at(1, 0, -3));
  ASSERT_TRUE(pose->create(0));
  ASSERT_NE(nullptr, model("crate_2"));
  model("crate_2")->setWorldTransform(at(6, 0, -8));
  pose->release();
  EXPECT_FLOAT_EQ(6.0f, pose->currentTransform.t.x);
  ASSERT_TRUE(pose->create(0));
  ASSERT_NE(nullptr, model("crate_2"));
  EXPECT_FLOAT_EQ(6.0f, model("crate_2")->worldTransform().t.x);
  EXPECT_FLOAT_EQ(-8.0f, model("crate_2")->worldTransform().t.z);
  // A refresh starts again from the pose's own transform.
  EXPECT_TRUE(pose->refresh());
  EXPECT_FLOAT_EQ(1.0f, model("crate_2")->worldTransform().t.x);
  pose->release();
}

TEST_F(PoseWorldTest, ModelPoseRefusalsAndEmptyNames) {
  ASSERT_TRUE(databaseReady);
  LogCapture log;
  // No model name: nothing to make.
  auto empty = modelPose("spot", "", at(0, 0, 0));
  EXPECT_TRUE(empty->create(0));
  EXPECT_FALSE(empty->hasObject());
  EXPECT_TRUE(empty->push());

  auto walker = modelPose("walker", "crate", at(0, 0, 0));
  ASSERT_TRUE(walker->trajectory.resize(2));
  EXPECT_FALSE(walker->create(0));
  EXPECT_TRUE(log.has("Trajectory support only randomized NPC: fix this for [walker]"));

  auto missing = modelPose("ghost_1", "ghost", at(0, 0, 0));
  EXPECT_FALSE(missing->create(0));
  EXPECT_TRUE(log.has("Can't create model [ghost] instance [ghost_1]"));
  EXPECT_TRUE(missing->push());
  EXPECT_TRUE(log.has("Can't push WP object [ghost_1] (model [ghost]): Model NOT created. "
                      "Waypoints changes after this save???"));

  // An NPC group without its table chooses nobody and makes nothing.
  auto crowd = modelPose("crowd_1", "$crowd", at(0, 0, 0));
  EXPECT_TRUE(crowd->create(0));
  EXPECT_FALSE(crowd->hasObject());
  log.clear();
  EXPECT_TRUE(crowd->push());
  EXPECT_FALSE(log.has("Can't push WP object [crowd_1] (model [$crowd]): Model NOT created. "
                       "Waypoints changes after this save???"));
  EXPECT_EQ(0, scene.countObjectsOfType(GameObjectType_MODEL));
}

// The built-in table of the scene "game" by day names one candidate: the
// crate playing "idle" with texture set 0.
TEST_F(PoseWorldTest, AnNpcPoseMakesTheChosenModelAsARandomizedNpc) {
  ASSERT_TRUE(databaseReady);
  ASSERT_TRUE(app.scriptVariables->loadDefaults());
  auto pose = modelPose("visitor_1", "$crowd", at(-2, 0, -7));
  LogCapture log;
  ASSERT_TRUE(pose->create(0));
  Model* visitor = model("visitor_1");
  ASSERT_NE(nullptr, visitor) << ::testing::PrintToString(log.texts());
  EXPECT_STREQ("crate", visitor->resourceName());
  EXPECT_STREQ("npc2.idle", pose->animation);
  EXPECT_STREQ("$crowd", pose->modelName);
  EXPECT_TRUE(visitor->flags & Model::kPlacedUnseen);
  EXPECT_TRUE(visitor->flags & Model::kUpdateInViewOnly);
  EXPECT_TRUE(log.has("Waypoint [visitor_1]: NPC [crate] of group [crowd] chosen"));
  // What the next choice reads of the scene.
  const std::vector<PoseWorld::PlacedNpc> npcs = poseWorld().randomizedNpcs();
  ASSERT_EQ(1u, npcs.size());
  EXPECT_EQ("crate", npcs[0].resource);
  EXPECT_EQ(0, npcs[0].textureSet);
  EXPECT_FLOAT_EQ(-7.0f, npcs[0].position.z);
  EXPECT_EQ("game", poseWorld().currentSceneName());
  EXPECT_EQ(1, poseWorld().currentLightSetMode());

  // A table texture no texture set can hold: the model keeps its default.
  pose->release();
  ScriptVariable* texture = ScriptVariable::findByPath(
      app.scriptVariables->root(VAR_GLOBALS), "npcrandomization.game.crowd.day.texture.crate");
  ASSERT_NE(nullptr, texture);
  texture->setNumber(3e30f);
  ASSERT_TRUE(pose->create(0));
  EXPECT_EQ(-1, pose->textureSet);
  ASSERT_NE(nullptr, model("visitor_1"));
  EXPECT_EQ(0u, model("visitor_1")->property.textureSet);
  pose->release();
}

TEST_F(PoseWorldTest, AnActionTriggerPoseMakesNothing) {
  ASSERT_TRUE(databaseReady);
  auto door = modelPose("door_1", "^door", at(0, 0, 0));
  LogCapture log;
  EXPECT_FALSE(door->create(0));
  EXPECT_TRUE(log.has("Can't create model trigger: Expected action mode"));
  EXPECT_FALSE(door->hasObject());
  EXPECT_EQ(0, scene.countObjectsOfType(GameObjectType_MODEL));
  EXPECT_TRUE(door->push());
  EXPECT_TRUE(log.has("Can't push WP action model trigger [door_1] (trigger[^door]): Model NOT "
                      "created. Waypoints changes after this save???"));

  ZelkPose_Trigger trigger;
  trigger.setName("gate");
  EXPECT_FALSE(trigger.create(0));
  EXPECT_TRUE(trigger.push());
  EXPECT_TRUE(log.has("Can't push WP trigger [gate]: Trigger NOT created. Waypoints data "
                      "changed??"));
  EXPECT_FALSE(scene.triggers().remove(model("none")));
  EXPECT_TRUE(log.has("Can't find trigger to delete"));
}

TEST_F(PoseWorldTest, ALightPoseAdoptsTheSceneLightOfItsName) {
  ASSERT_TRUE(databaseReady);
  ASSERT_NE(nullptr, scene.createModel("crate", "crate_1", at(0, 0, -4), 0));
  auto* lamp = dynamic_cast<Light*>(scene.findLight("crate_1.lamp"));
  ASSERT_NE(nullptr, lamp);
  auto pose = lightPose("crate_1.lamp", "", at(0, 2, -4));
  pose->size = Vector3(2.0f, 2.0f, 2.0f);
  LogCapture log;
  ASSERT_TRUE(pose->create(0));
  EXPECT_TRUE(log.has("Import scene light [crate_1.lamp] to waypoint light"));
  EXPECT_EQ(ObjectHandle(lamp).value(), pose->object);
  EXPECT_STREQ("crate.lamp", pose->lightName);
  // apply placed it.
  EXPECT_FLOAT_EQ(2.0f, lamp->worldMatrix().t.y);
  EXPECT_FLOAT_EQ(2.0f, lamp->scale().x);
  EXPECT_FALSE(pose->create(0));
  EXPECT_TRUE(log.has("Light [crate_1.lamp]>[crate.lamp] already exist"));
  pose->release();
  EXPECT_EQ(nullptr, scene.findLight("crate_1.lamp"));
}

TEST_F(PoseWorldTest, ALightPoseMakesItsLightAndPushFindsIt) {
  ASSERT_TRUE(databaseReady);
  // The crate's data brings the light resource "crate.lamp".
  ASSERT_NE(nullptr, scene.createModel("crate", "crate_1", at(0, 0, -4), 0));
  auto pose = lightPose("lamp_2", "crate.lamp", at(3, 1, 0));
  ASSERT_TRUE(pose->create(0));
  auto* light = dynamic_cast<Light*>(scene.findLight("lamp_2"));
  ASSERT_NE(nullptr, light);
  EXPECT_FLOAT_EQ(3.0f, light->worldMatrix().t.x);
  EXPECT_TRUE(pose->pop(0));
  EXPECT_TRUE(pose->push());
  EXPECT_EQ(ObjectHandle(light).value(), pose->object);
  pose->release();
  EXPECT_EQ(nullptr, scene.findLight("lamp_2"));

  LogCapture log;
  auto gone = lightPose("lamp_3", "crate.lamp", at(0, 0, 0));
  EXPECT_FALSE(gone->push());
  EXPECT_TRUE(log.has("Can't find game light with name [lamp_3]"));
  EXPECT_TRUE(log.has("Can't push WP light [lamp_3]: Light NOT created"));
  auto none = lightPose("lamp_4", "", at(0, 0, 0));
  EXPECT_TRUE(none->create(0));
  EXPECT_FALSE(none->hasObject());
}

TEST_F(PoseWorldTest, AParticlePoseLinksToTheBoneItsNameGives) {
  ASSERT_TRUE(databaseReady);
  ASSERT_NE(nullptr, sparks);
  Model* heroModel = scene.createModel("hero", "hero", at(0, 0, 0), 0);
  ASSERT_NE(nullptr, heroModel);
  auto pose = particlePose("sparks--hero.hand", "sparks", at(1, 1, 1));
  ASSERT_TRUE(pose->create(0));
  auto* particle = dynamic_cast<Particle*>(resolvePoseObject(pose->object));
  ASSERT_NE(nullptr, particle);
  EXPECT_STREQ("sparks", particle->instanceName());
  EXPECT_EQ(ObjectHandle(heroModel), particle->link().target());
  EXPECT_STREQ("hand", particle->link().boneName());
  EXPECT_TRUE(particle->isShown());

  // Popped and pushed, the pose finds its particle by the name it gave it.
  const uint32_t held = pose->object;
  EXPECT_TRUE(pose->pop(0));
  LogCapture quiet;
  EXPECT_TRUE(pose->push());
  EXPECT_EQ(held, pose->object);
  EXPECT_TRUE(quiet.texts().empty()) << ::testing::PrintToString(quiet.texts());

  // Without the pair of dashes the particle is no longer linked.
  pose->setName("sparks");
  pose->apply(false);
  EXPECT_TRUE(particle->link().target().isNull());

  // A linked object that is not there: looked up with its message, unlinked.
  LogCapture log;
  pose->setName("sparks--nobody");
  pose->apply(false);
  EXPECT_TRUE(log.has("Can't find game object with name [nobody]"));
  EXPECT_TRUE(particle->link().target().isNull());
  pose->release();
  EXPECT_EQ(nullptr, scene.findParticle("sparks"));
}

TEST_F(PoseWorldTest, AHiddenEffectStartsHiddenAndRefreshRemakesWhatNoLongerFits) {
  ASSERT_TRUE(databaseReady);
  ASSERT_NE(nullptr, sparks);
  auto pose = particlePose("glint", "-sparks", at(0, 0, 0));
  ASSERT_TRUE(pose->create(0));
  auto* particle = dynamic_cast<Particle*>(resolvePoseObject(pose->object));
  ASSERT_NE(nullptr, particle);
  EXPECT_FALSE(particle->isShown());
  EXPECT_STREQ("sparks", particle->resourceName());
  LogCapture log;
  EXPECT_FALSE(pose->create(0));
  EXPECT_TRUE(log.has("Particle [glint]>[-sparks] already exist"));

  // Hidden (and in an unpushed scene): refresh makes it again, shown.
  copyPoseText(pose->particleName, "sparks");
  EXPECT_TRUE(pose->refresh());
  ASSERT_NE(0u, pose->object);
  auto* again = dynamic_cast<Particle*>(resolvePoseObject(pose->object));
  ASSERT_NE(nullptr, again);
  EXPECT_TRUE(again->isShown());
  EXPECT_EQ(1, scene.countObjectsOfType(GameObjectType_PARTICLE));

  // An effect that cannot be made: created "successfully" with no object.
  auto broken = particlePose("smoke_1", "smoke", at(0, 0, 0));
  EXPECT_TRUE(broken->create(0));
  EXPECT_FALSE(broken->hasObject());
  EXPECT_TRUE(broken->push());
  EXPECT_TRUE(log.has("Can't find particle with name [smoke_1]"));
  EXPECT_TRUE(log.has("Can't push WP particle [smoke_1]: Particle NOT created"));
  pose->release();
}

TEST_F(PoseWorldTest, AModelRefreshRemakesAModelOfAnotherResource) {
  ASSERT_TRUE(databaseReady);
  auto pose = modelPose("thing", "crate", at(0, 0, -2));
  ASSERT_TRUE(pose->create(0));
  const uint32_t first = pose->object;
  // Same resource: kept and re-applied.
  EXPECT_TRUE(pose->refresh());
  EXPECT_EQ(first, pose->object);
  EXPECT_TRUE(pose->setObjectName("hero", true));
  ASSERT_NE(nullptr, model("thing"));
  EXPECT_STREQ("hero", model("thing")->resourceName());
  EXPECT_EQ(1, scene.countObjectsOfType(GameObjectType_MODEL));
  // A stale handle is dropped quietly by clearObjectMark.
  pose->release();
  pose->object = first;
  LogCapture log;
  pose->clearObjectMark();
  EXPECT_EQ(0u, pose->object);
  EXPECT_TRUE(log.texts().empty());
}

TEST_F(PoseWorldTest, WithoutASceneNoObjectIsMade) {
  ASSERT_TRUE(databaseReady);
  setCurrentScene(nullptr);
  LogCapture log;
  auto crate2 = modelPose("crate_2", "crate", at(0, 0, 0));
  EXPECT_FALSE(crate2->create(0));
  EXPECT_TRUE(log.has("Can't create model [crate] instance [crate_2]"));
  auto lamp = lightPose("lamp_2", "crate.lamp", at(0, 0, 0));
  EXPECT_FALSE(lamp->create(0));
  EXPECT_TRUE(log.has("Can't create light [crate.lamp] instance [lamp_2]"));
  auto glint = particlePose("glint", "sparks", at(0, 0, 0));
  EXPECT_TRUE(glint->create(0));
  EXPECT_FALSE(glint->hasObject());
}

}  // namespace
