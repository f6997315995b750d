// What scene objects ask of the application through the world effects: the
// free-camera flag, the current screen's hidden lists, one-shot particle
// effects, and script events that reach
// the script engine's queue; and the application's particles started by
// name in the current scene.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include "app/world_connections.h"
#include "app/world_effects_connection.h"
#include "geometry/zelk_model_sprite.h"
#include "objects/model.h"
#include "objects/particle.h"
#include "objects/sprite.h"
#include "objects/sprite_resource.h"
#include "objects/sprite_services.h"
#include "objects/world_effects.h"
#include "script/script_call.h"
#include "script/script_engine.h"
#include "script/script_variables.h"
#include "tests/render/fake_texture_slot_services.h"
#include "tests/script/script_host.h"
#include "tests/world/scene_particles_fixture.h"
#include "tests/world/scene_sprites_fixture.h"
#include "world/render_world_stand_in.h"
#include "world/scene.h"

namespace {

using scene_world::at;

// The seam world with the sprite data "screen" beside the effects, and the
// script engine open on sources held in memory.
class WorldEffectsTest : public SeamParticlesTest {
 protected:
  WorldEffectsTest() {
    addSpriteData("screen", {"background"}, textures);
  }

  bool openScripts(const std::string& source) {
    scripts.add("main", compileLua(source, "main"));
    app.scriptEngine->setResourceReader(&scripts);
    app.scriptVariables->loadDefaults();
    return app.scriptEngine->open();
  }

  std::string global(const char* name) { return luaGlobalText(app.scriptEngine->state(), name); }

  FakeSlotServices textures;
  MemoryScripts scripts;
};

TEST_F(WorldEffectsTest, TheApplicationIsConnectedWhileItLives) {
  EXPECT_NE(nullptr, dynamic_cast<ApplicationWorldEffects*>(&worldEffects()));
  disconnectWorldServices();
  EXPECT_EQ(nullptr, dynamic_cast<ApplicationWorldEffects*>(&worldEffects()));
  // The defaults without the application: nothing queues or plays.
  ScriptCall call;
  call.initNoArgs("anything", 0.0f);
  EXPECT_FALSE(worldEffects().queueScriptEvent(call, "label"));
  EXPECT_FALSE(worldEffects().play3dParticle("sparks", at(0, 0, 0)));
  connectWorldServices();
  EXPECT_NE(nullptr, dynamic_cast<ApplicationWorldEffects*>(&worldEffects()));
}

TEST_F(WorldEffectsTest, TheFreeCameraFlagIsTheApplications) {
  EXPECT_FALSE(worldEffects().freeCameraView());
  app.flags |= APP_FLAG_2D_CAMERA;
  EXPECT_TRUE(worldEffects().freeCameraView());
  app.flags = APP_FLAG_2D_CAMERA ^ 0xFFFFFFFFu;
  EXPECT_FALSE(worldEffects().freeCameraView());
  app.flags = 0;
}

TEST_F(WorldEffectsTest, AScriptEventReachesTheScriptQueue) {
  ASSERT_TRUE(openScripts("function on_event(a, b) got = a .. '|' .. b end\n"));
  ScriptCall call;
  call.initTwoArgs("on_event", "crate_1", "open", 0.0f);
  LogCapture log;
  EXPECT_TRUE(worldEffects().queueScriptEvent(call, "Animation callback"));
  EXPECT_TRUE(log.has("Animation callback: Add script event on_event('crate_1', 'open');"))
      << ::testing::PrintToString(log.texts());
  // Queued, not run: it runs with the engine's due calls.
  EXPECT_EQ("nil", global("got"));
  EXPECT_TRUE(app.scriptEngine->runDueCalls());
  EXPECT_EQ("crate_1|open", global("got"));
}

TEST_F(WorldEffectsTest, TheCurrentScreenHidesTheParticlesItLists) {
  ASSERT_TRUE(databaseReady && sparks);
  scene_world::startOutsideScene();
  Scene* scene = currentScene();
  ASSERT_NE(nullptr, scene);
  Particle* hidden = scene->particles().createAt("sparks", "hidden", at(0, 0, -2));
  Particle* other = scene->particles().createAt("sparks", "other", at(0, 0, -2));
  Model* crate = scene->createModel("crate", "crate_1", at(0, 0, -4), 0);
  Model* open = scene->createModel("crate", "crate_2", at(0, 0, -4), 0);
  Sprite* screen = scene->createSprite("screen", "screen_1", Matrix34(1.0f));
  ASSERT_TRUE(hidden && other && crate && open && screen);
  // Without a current screen everything is in screen.
  for (GameObject* object : {static_cast<GameObject*>(hidden), static_cast<GameObject*>(crate)}) {
    EXPECT_TRUE(worldEffects().isObjectAllowedOnScreen(*object));
  }
  scene->setCurrentScreen(screen);
  ASSERT_TRUE(Sprite::setListed(screen->hiddenParticles, ObjectHandle(hidden), false));
  ASSERT_TRUE(Sprite::setListed(screen->hiddenObjects, ObjectHandle(crate), false));
  // Each kind is judged by its own list: the particle list names the
  // handle of a particle, the object list that of a model.
  ASSERT_TRUE(Sprite::setListed(screen->hiddenObjects, ObjectHandle(other), false));
  ASSERT_TRUE(Sprite::setListed(screen->hiddenParticles, ObjectHandle(open), false));
  struct Case {
    GameObject* object;
    bool inScreen;
  };
  for (const Case& c : {Case{hidden, false}, Case{other, true}, Case{crate, false},
                        Case{open, true}, Case{screen, true}}) {
    SCOPED_TRACE(c.object->instanceName());
    EXPECT_EQ(c.inScreen, worldEffects().isObjectAllowedOnScreen(*c.object));
  }
  // The sprites' own lookup finds the scene's particles now.
  EXPECT_EQ(ObjectHandle(hidden), spriteFindParticle("hidden", false));
  LogCapture log;
  EXPECT_TRUE(spriteFindParticle("nothing", true).isNull());
  EXPECT_TRUE(log.has("Can't find particle with name [nothing]"));
}

TEST_F(WorldEffectsTest, EffectsGoToTheCurrentScene) {
  ASSERT_TRUE(databaseReady && sparks);
  LogCapture log;
  // No scene yet (and no sound device: no sound).
  EXPECT_FALSE(worldEffects().play3dSound("boom", Vector3(), 1));
  EXPECT_FALSE(worldEffects().playGlobalSound("click", 0.2f));
  EXPECT_FALSE(worldEffects().play3dParticle("sparks", at(0, 0, 0)));
  EXPECT_TRUE(log.has("Can't play 3d particle [sparks]: scene not loaded"));
  Matrix34 waypoint(1.0f);
  EXPECT_FALSE(worldEffects().findPointWaypoint("door", waypoint));

  scene_world::startOutsideScene();
  Scene* scene = currentScene();
  ASSERT_NE(nullptr, scene);
  EXPECT_TRUE(worldEffects().play3dParticle("sparks", at(0, 0, -5)));
  ASSERT_EQ(1, scene->countObjectsOfType(GameObjectType_PARTICLE));
  auto* shot = dynamic_cast<Particle*>(scene->particles().list[0].get());
  ASSERT_NE(nullptr, shot);
  EXPECT_NE(0u, shot->flags & Particle::kOneShot);
  EXPECT_TRUE(shot->pushed());
  EXPECT_FALSE(worldEffects().play3dParticle("nothing", at(0, 0, 0)));
}

// A particle started by name runs at once, pushed with its scene; a taken
// name and an unknown effect make none, and without a scene nothing is made.
TEST_F(WorldEffectsTest, TheApplicationStartsNamedParticlesInTheCurrentScene) {
  ASSERT_TRUE(databaseReady && sparks);
  // The scene "game" made current from outside the game core.
  Scene* game = scene_world::makeScene("game").release();
  ASSERT_NE(nullptr, game);
  ASSERT_TRUE(game->push());
  setCurrentScene(game);
  LogCapture log;
  EXPECT_NE(nullptr, app.world.createParticleAt("sparks", "sparks_1", at(1, 2, 3)));
  EXPECT_EQ(nullptr, app.world.createParticleAt("sparks", "sparks_1", at(0, 0, 0)));
  EXPECT_EQ(nullptr, app.world.createParticleAt("nothing", "x", at(0, 0, 0)));
  EXPECT_TRUE(log.has("Particle with name [sparks_1] already exist: Name can't be duplicated"));
  const ObjectHandle handle = app.world.findParticle("sparks_1", true);
  auto* particle = dynamic_cast<Particle*>(handle.get());
  ASSERT_NE(nullptr, particle);
  EXPECT_FLOAT_EQ(3.0f, particle->worldTransform().t.z);
  EXPECT_FALSE(particle->isPaused());
  EXPECT_TRUE(particle->pushed());
  EXPECT_EQ(1, app.world.countObjectsOfType(GameObjectType_PARTICLE));

  // Without a scene nothing is made.
  releaseScene();
  EXPECT_EQ(nullptr, app.world.createParticleAt("sparks", "sparks_2", at(0, 0, 0)));
  EXPECT_TRUE(app.world.findParticle("sparks_2", false).isNull());
}

// The render core's frame sets the seam camera up once per drawn frame;
// the scene's particles are prepared first, so a linked one stands at its
// bone when the lists collect it.
TEST_F(WorldEffectsTest, TheFramePreparesTheScenesParticles) {
  ASSERT_TRUE(databaseReady && sparks);
  scene_world::startOutsideScene();
  Scene* scene = currentScene();
  ASSERT_NE(nullptr, scene);
  Model* model = scene->createModel("rigged", "rig_1", at(0, 0, -4), 0);
  ASSERT_NE(nullptr, model);
  auto* glow = dynamic_cast<Particle*>(scene->findParticle("rig_1.bg_glow"));
  ASSERT_NE(nullptr, glow);
  Matrix34 bone(1.0f);
  ASSERT_TRUE(model->getBoneWorldTransform(bone, model->findBone("hinge")));
  ASSERT_GT(std::fabs(bone.t.y - glow->worldTransform().t.y), 0.5f);
  RenderSceneCamera* camera = sceneForRender().currentCamera();
  ASSERT_NE(nullptr, camera);
  camera->prepareFrame();
  EXPECT_NEAR(bone.t.y, glow->worldTransform().t.y, 1e-4f);
  EXPECT_NEAR(bone.t.z, glow->worldTransform().t.z, 1e-4f);
}

}  // namespace
