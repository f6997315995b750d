// The saved-game loader's re-creation of every kind of game object, and a
// whole scene through the application's save and load: its content under
// the old handles, its own state, popped by the load and pushed after it.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "app/world_connections.h"
#include "core/camera_modes.h"
#include "core/memory_stream.h"
#include "geometry/zelk_light.h"
#include "objects/light.h"
#include "objects/model.h"
#include "objects/object_loading_services.h"
#include "objects/particle.h"
#include "objects/sprite.h"
#include "script/script_variables.h"
#include "script/timer_core.h"
#include "tests/app/lamp_crate_fixture.h"
#include "tests/characters/grid_object_fixture.h"
#include "tests/support/test_streams.h"
#include "tests/world/scene_particles_fixture.h"
#include "tests/world/scene_sprites_fixture.h"
#include "world/save_game.h"
#include "world/scene.h"
#include "world/scene_lightsets.h"
#include "world/scene_services.h"

namespace {

using scene_world::at;

// Each case runs in the base fixture's world with two extra resources registered. The destructor
// releases the running scene first and then the scenes held by the save game. Its body runs before
// members are destroyed, so the texture services outlive both.
class ObjectLoadingTest : public LampCrateWorldTest {
 protected:
  // Beside the crate, the sprite data "screen" and the particle effect
  // "sparks" live in their managers.
  ObjectLoadingTest() {
    addSpriteData("screen", {"background"}, textures);
    // The result can be null, and the constructor does not check it, so cases that use the effect
    // assert it first.
    sparks = seam_particles::addEffect("sparks", 1, "");
  }
  ~ObjectLoadingTest() override {
    releaseScene();
    app.saveGame->releaseScenes();
  }

  // Passed to the sprite data by the constructor body, which is sound because members are
  // constructed before that body runs.
  FakeSlotServices textures;
  ParticleResource* sparks = nullptr;
};

// A table drives the failures: each row makes one creation call that must return null and log its
// own message. The sound on channel 0 is the contrasting case that must succeed, so it is checked
// after the loop.
TEST_F(ObjectLoadingTest, EachKindReportsItsMissingSceneOrObject) {
  ASSERT_TRUE(databaseReady);
  Scene* scene = scene_world::startOutsideScene();
  ASSERT_NE(nullptr, scene);
  // Rows that pass this live handle get past the scene lookup, so they reach the later failure,
  // such as an unknown resource. Rows that pass an empty handle stop at the lookup itself.
  const ObjectHandle owner = scene->handle();
  ObjectLoadingService& loader = objectLoading();
  struct Case {
    const char* what;
    // The call is stored, not made, while the table is built. It runs inside the loop, where that
    // row's log capture already exists.
    std::function<GameObject*()> create;
    const char* message;
  };
  const Case cases[] = {
      {"model without scene", [&] { return loader.createModelForLoading("crate", ObjectHandle()); },
       "Can't find parent scene for model [crate]"},
      {"model of a missing resource",
       [&] { return loader.createModelForLoading("no_model", owner); },
       "Can't create model [no_model] for loading"},
      {"light without scene", [&] { return loader.createLightForLoading("crate.lamp", ObjectHandle()); },
       "Can't find parent scene for light [crate.lamp]"},
      {"sprite without scene", [&] { return loader.createSpriteForLoading("screen", ObjectHandle()); },
       "Can't find parent scene for sprite [screen]"},
      {"sprite of a missing resource", [&] { return loader.createSpriteForLoading("nope", owner); },
       "Can't create sprite [nope] for loading"},
      {"dialog without scene", [&] { return loader.createDialogForLoading("talk", ObjectHandle()); },
       "Can't find parent scene for dialog [talk]"},
      {"dialog without dialogs", [&] { return loader.createDialogForLoading("talk", owner); },
       "Can't create dialog [talk] for loading"},
      {"grid without scene", [&] { return loader.createGridForLoading("grid_game", ObjectHandle()); },
       "Can't find parent scene for grid [grid_game]"},
      {"grid of a missing resource",
       [&] { return loader.createGridForLoading("grid_nowhere", owner); },
       "Can't create grid [grid_nowhere] for loading"},
      {"particle of a missing effect", [&] { return loader.createParticleForLoading("fog", owner); },
       "Can't create particle [fog] for loading"},
      {"scene without its sky",
       [&] {
         // The sky manager is taken away for one call only and put back before the lambda returns,
         // so later rows and the teardown find it again.
         SkyDataManager* skies = sceneDataManagers().sky;
         sceneDataManagers().sky = nullptr;
         GameObject* made = loader.createSceneForLoading("harbor");
         sceneDataManagers().sky = skies;
         return made;
       },
       "Can't create scene [harbor] for loading"},
      {"trigger without scene",
       [&] { return loader.createTriggerForLoading("door", 0, ObjectHandle()); },
       "Can't find parent scene for trigger [door] for loading"},
      {"trigger", [&] { return loader.createTriggerForLoading("door", 0, owner); },
       "Invalid trigger type [door] for loading"},
      {"sound of no channel", [&] { return loader.createSoundForLoading("step", 9, owner); },
       "Can't create new sound instance [step] for loading. Create dummy"},
      {"interface module", [&] { return loader.createSfModuleForLoading("hud", ObjectHandle()); },
       "Can't create sfmodule [hud] for loading"},
  };
  for (const Case& c : cases) {
    // A fresh capture for each row keeps a message from an earlier row from satisfying a later
    // one.
    LogCapture log;
    // A non-fatal check lets the remaining rows run after one fails, and the row's label tells
    // which one it was.
    EXPECT_EQ(nullptr, c.create()) << c.what;
    EXPECT_TRUE(log.has(c.message)) << c.what << ": " << ::testing::PrintToString(log.texts());
  }
  // Without a sound device a saved sound still comes back, silent, so that
  // its scene keeps it.
  GameObject* silent = loader.createSoundForLoading("step", 0, owner);
  ASSERT_NE(nullptr, silent);
  EXPECT_EQ(GameObjectType_SOUND, silent->objectType());
  // The creation parameter is the second argument of the call, 0 here; the same call with 9 fails
  // in the table above.
  EXPECT_EQ(0u, silent->creationParameter());
  EXPECT_STREQ("step", silent->resourceName());
  silent->release();
  delete silent;
}

// Two creations from one resource name must give two models over a single resource. The owner is
// set even though the scene does not list them, so the test has to release and delete both itself.
TEST_F(ObjectLoadingTest, ObjectsAreMadeUnlistedAndShareTheirResource) {
  ASSERT_TRUE(databaseReady);
  Scene* scene = scene_world::startOutsideScene();
  ASSERT_NE(nullptr, scene);
  Model* first = app.recreation.createModelForLoading("crate", scene->handle());
  Model* second = app.recreation.createModelForLoading("crate", scene->handle());
  ASSERT_TRUE(first && second);
  // Addresses are compared, so two equal copies of the resource would not pass.
  EXPECT_EQ(&first->resource(), &second->resource());
  EXPECT_EQ(scene, first->owner());
  // The scene's saved payload lists its objects, not their creation.
  EXPECT_EQ(0, scene->countObjectsOfType(GameObjectType_MODEL));
  first->release();
  delete first;
  second->release();
  delete second;
}

// Unlike a model, light or sprite, a particle is not refused when its owner is missing: it is made
// with a null scene.
TEST_F(ObjectLoadingTest, AParticleWithoutOwnerComesBackDetached) {
  ASSERT_TRUE(databaseReady && sparks);
  Scene* scene = scene_world::startOutsideScene();
  ASSERT_NE(nullptr, scene);
  // Both a default handle and one with all bits set must count as no owner.
  for (ObjectHandle owner : {ObjectHandle(), ObjectHandle(0xFFFFFFFFu)}) {
    Particle* particle = app.recreation.createParticleForLoading("sparks", owner);
    ASSERT_NE(nullptr, particle);
    EXPECT_EQ(nullptr, particle->scene());
    EXPECT_EQ(0, scene->countObjectsOfType(GameObjectType_PARTICLE));
    particle->release();
    delete particle;
  }
  Particle* owned = app.recreation.createParticleForLoading("sparks", scene->handle());
  ASSERT_NE(nullptr, owned);
  EXPECT_EQ(static_cast<ParticleScene*>(scene), owned->scene());
  owned->release();
  delete owned;
}

// The scene is filled with one object of several kinds plus a waypoint, a light area, a timer and
// rain, then saved and reloaded. The checks after the reload go through the current scene, not the
// old pointer.
TEST_F(ObjectLoadingTest, AWholeSceneComesBackPoppedAndIsPushedByTheLoad) {
  ASSERT_TRUE(databaseReady && sparks);
  Scene* scene = scene_world::startOutsideScene();
  ASSERT_NE(nullptr, scene);
  Model* model = scene->createModel("crate", "crate_1", at(3, 0, 0), 0);
  Sprite* sprite = scene->createSprite("screen", "screen_1", Matrix34(1.0f));
  GameObject* light = scene->createLight("crate.lamp", "extra", at(5, 0, 0));
  Particle* particle = scene->particles().createAt("sparks", "fire", at(0, 1, 0));
  ASSERT_TRUE(model && sprite && light && particle);
  ASSERT_TRUE(scene->dynamicWaypoints().createDynamicWaypoint("beacon", "crate_1", nullptr));
  LightArea& area = scene->lightsets().areaNamed("porch");
  area.setName("porch");
  // The box is centred on (1, 0, 1) with half sizes of 2, so it spans -1 to 3 in x and z and -2 to
  // 2 in y. The point (1, 1, 1) tested after the load lies inside.
  area.box.setupHalfSizes(at(1, 0, 1), Vector3(2, 2, 2));
  scene->timers().core()->create("tick", 3.0f);
  ASSERT_TRUE(scene->rain().show(true));
  // The handle value and the lists are copied before the reload, because the old scene pointer is
  // not read after it.
  const uint32_t sceneHandle = scene->handle().value();
  const std::vector<ObjectHandle> models = scene->models();
  const std::vector<ObjectHandle> lights = scene->lights().list;
  const std::vector<ObjectHandle> sprites = scene->sprites();
  const std::vector<ObjectHandle> particles = scene->particles().list;

  LogCapture log;
  ASSERT_TRUE(scene_world::saveAndReload(app, log));
  EXPECT_FALSE(log.contains("Fail to restore lightset links"));

  Scene* loaded = currentScene();
  ASSERT_NE(nullptr, loaded);
  EXPECT_EQ(sceneHandle, loaded->handle().value());
  EXPECT_NE(loaded, sceneSetFromOutside());
  EXPECT_EQ(CAMERA_MODE_STILLFRAME, app.cameras.cameraMode);
  EXPECT_TRUE(loaded->pushed());
  EXPECT_TRUE(loaded->rain().shown());
  // The lists hold the old handles, each resolving to its object again.
  EXPECT_EQ(models, loaded->models());
  // Comparing whole vectors checks the count and the order of the handles as well as their values.
  EXPECT_EQ(lights, loaded->lights().list);
  EXPECT_EQ(sprites, loaded->sprites());
  EXPECT_EQ(particles, loaded->particles().list);
  Model* back = loaded->findModel("crate_1");
  ASSERT_NE(nullptr, back);
  EXPECT_EQ(loaded, back->owner());
  EXPECT_TRUE(back->pushed());
  EXPECT_NE(nullptr, loaded->findSprite("screen_1"));
  EXPECT_NE(nullptr, loaded->findLight("extra"));
  EXPECT_NE(nullptr, loaded->findParticle("fire"));
  EXPECT_NE(nullptr, loaded->dynamicWaypoints().findDynamicWaypoint("beacon"));
  ASSERT_NE(nullptr, loaded->lightsets().findArea("porch"));
  EXPECT_TRUE(loaded->lightsets().findArea("porch")->contains(Vector3(1, 1, 1)));
  EXPECT_EQ(1, loaded->timers().count());
}

// A path is computed before the save, and the same cells must be there after it, along with the
// grid's handle, resource and owner.
TEST_F(ObjectLoadingTest, AWalkersGridComesBackUnderItsOldHandleWithItsPath) {
  ASSERT_TRUE(databaseReady);
  auto resource = grid_fixture::loadedResource("grid_game", grid_fixture::field(3, 8, 1.0f));
  // The smart pointer gives up ownership only after the insert has succeeded. If the assertion
  // fails, the test returns and the pointer still frees the resource.
  ASSERT_TRUE(g_pathGrids && g_pathGrids->insert(resource.get()));
  resource.release();  // the manager's now
  Scene* scene = scene_world::startOutsideScene();
  ASSERT_NE(nullptr, scene);
  auto* grid = static_cast<Grid*>(scene->grids().create("walker"));
  ASSERT_NE(nullptr, grid);
  // The goal (2, 7) is the far corner of the 3 by 8 field, counting from 0. The search must
  // succeed first, since comparing two empty paths would prove nothing.
  ASSERT_TRUE(grid->findPath(pathCellId(0, 0), pathCellId(2, 7), 100.0f));
  const ObjectHandle handle = grid->handle();
  const std::vector<uint32_t> cells = grid->cellPath;

  LogCapture log;
  ASSERT_TRUE(scene_world::saveAndReload(app, log));
  Scene* loaded = currentScene();
  ASSERT_NE(nullptr, loaded);
  GameObject* back = loaded->grids().find("walker");
  ASSERT_NE(nullptr, back);
  EXPECT_EQ(handle, back->handle());
  EXPECT_EQ(GameObjectType_GRID, back->objectType());
  // The grid is found by its instance name, "walker", while its resource keeps the separate name
  // "grid_game".
  EXPECT_STREQ("grid_game", back->resourceName());
  EXPECT_EQ(cells, static_cast<Grid*>(back)->cellPath);
  EXPECT_EQ(loaded->handle(), back->ownerHandle());
}

// A good save is made, the owner in the model's record is overwritten with zero, and the edited
// bytes are loaded. One model that cannot be re-created must make the whole load return a negative
// result.
TEST_F(ObjectLoadingTest, AModelWithoutOwnerFailsTheLoad) {
  ASSERT_TRUE(databaseReady);
  Scene* scene = scene_world::startOutsideScene();
  ASSERT_NE(nullptr, scene);
  ASSERT_NE(nullptr, scene->createModel("crate", "crate_1", at(3, 0, 0), 0));
  app.scriptVariables->loadDefaults();
  MemoryStream saved;
  ASSERT_GT(app.savedBody.saveState(saved), 0);
  std::string body = streamBytes(saved);
  // The model's record: type 1, then the owner handle, which becomes 0.
  const uint32_t ownerValue = scene->handle().value();
  // The explicit length is needed because the literal contains zero bytes; without it the string
  // would end after the first byte.
  std::string pattern("\x01\x00\x00\x00", 4);
  // The handle is appended in the machine's own byte order, so the search relies on the stream
  // storing it the same way. On a little-endian machine 0x00010002 becomes 02 00 01 00.
  pattern.append(reinterpret_cast<const char*>(&ownerValue), 4);
  const size_t at = body.find(pattern);
  // Without a match the position would be npos, and adding 4 to it would wrap around to index 3
  // and damage unrelated bytes.
  ASSERT_NE(std::string::npos, at);
  // Skipping 4 bytes passes over the type and lands on the owner. Overwriting in place keeps the
  // length, so everything after it stays where the loader expects it.
  std::memset(&body[at + 4], 0, 4);
  MemoryStream stream(body.data(), int32_t(body.size()));
  LogCapture log;
  EXPECT_LT(app.savedBody.loadState(stream), 0);
  EXPECT_TRUE(log.has("Can't find parent scene for model [crate]"));
}

}  // namespace
