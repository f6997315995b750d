// Saved games holding the scene's particles: the loader re-creates each
// particle unnamed in its scene under its old handle, its payload names and
// places it and brings back its switches, it takes an entry of the new
// scene's registry, and the scene's push after the load pushes the shown
// ones again. A particle record without an owner scene is refused.
#include <gtest/gtest.h>

#include <string>

#include "app/world_connections.h"
#include "core/memory_stream.h"
#include "objects/object_loading_services.h"
#include "objects/particle.h"
#include "script/script_variables.h"
#include "tests/world/scene_particles_fixture.h"
#include "world/scene.h"

namespace {

class ParticleLoadingTest : public SeamParticlesTest {};

using scene_world::at;

TEST_F(ParticleLoadingTest, SavedParticlesComeBackInTheirScene) {
  ASSERT_TRUE(databaseReady && sparks);
  scene_world::startOutsideScene();
  Scene* scene = currentScene();
  ASSERT_NE(nullptr, scene);
  auto* running = dynamic_cast<Particle*>(
      scene->createParticle("sparks", "running", Vector3(1, 1, 1), at(1, 2, 3), false));
  auto* waiting = dynamic_cast<Particle*>(
      scene->createParticle("sparks", "waiting", Vector3(1, 1, 1), at(4, 5, 6), true));
  Particle* hidden = scene->particles().createAt("sparks", "hidden", at(0, 0, -1));
  ASSERT_TRUE(running && waiting && hidden);
  hidden->setShown(false, true);
  const uint32_t runningHandle = ObjectHandle(running).value();

  LogCapture log;
  ASSERT_TRUE(scene_world::saveAndReload(app, log));
  EXPECT_FALSE(log.contains("release unreferenced game object"));
  EXPECT_FALSE(log.contains("is not registered in PVS system"));

  Scene* loaded = currentScene();
  ASSERT_NE(nullptr, loaded);
  ASSERT_EQ(3, loaded->countObjectsOfType(GameObjectType_PARTICLE));
  auto* backRunning = dynamic_cast<Particle*>(loaded->findParticle("running"));
  auto* backWaiting = dynamic_cast<Particle*>(loaded->findParticle("waiting"));
  auto* backHidden = dynamic_cast<Particle*>(loaded->findParticle("hidden"));
  ASSERT_TRUE(backRunning && backWaiting && backHidden);
  EXPECT_EQ(runningHandle, ObjectHandle(backRunning).value());
  EXPECT_EQ(loaded->handle(), backRunning->ownerHandle());
  EXPECT_FLOAT_EQ(3.0f, backRunning->worldTransform().t.z);
  EXPECT_FLOAT_EQ(6.0f, backWaiting->worldTransform().t.z);
  EXPECT_FALSE(backRunning->isPaused());
  EXPECT_TRUE(backWaiting->isPaused());
  EXPECT_EQ(2, backRunning->layerCount());
  // The scene's push after the load pushed the shown ones.
  EXPECT_TRUE(backRunning->pushed());
  EXPECT_TRUE(backWaiting->pushed());
  EXPECT_FALSE(backHidden->isShown());
  EXPECT_FALSE(backHidden->pushed());
  EXPECT_EQ(2, sparks->instanceCount());
  // Each holds an entry of the loaded scene's registry.
  for (Particle* particle : {backRunning, backWaiting, backHidden}) {
    SCOPED_TRACE(particle->instanceName());
    const PvsObjectEntry* entry = loaded->particleVisibilityEntry(particle->visibilityIndex);
    ASSERT_NE(nullptr, entry);
    EXPECT_EQ(particle->handle(), entry->handle);
    EXPECT_EQ(2u, entry->elements.size());
  }
}

TEST_F(ParticleLoadingTest, AParticleWithoutASceneComesBackDetached) {
  ASSERT_TRUE(databaseReady && sparks);
  scene_world::startOutsideScene();
  Scene* scene = currentScene();
  ASSERT_NE(nullptr, scene);
  Particle* other = scene->particles().createAt("sparks", "other", at(0, 0, 0));
  ASSERT_NE(nullptr, other);
  struct Case {
    const char* what;
    ObjectHandle owner;
  };
  // No owner (all bits), the null handle, and an owner that is no scene.
  for (const Case& c : {Case{"none", ObjectHandle(0xFFFFFFFFu)}, Case{"null", ObjectHandle()},
                        Case{"particle", ObjectHandle(other)}}) {
    SCOPED_TRACE(c.what);
    LogCapture log;
    auto* made = dynamic_cast<Particle*>(objectLoading().createParticleForLoading("sparks", c.owner));
    ASSERT_NE(nullptr, made);
    EXPECT_EQ(nullptr, made->scene());
    EXPECT_FALSE(log.contains("OUT OF OBJECT ACCESS"));
    made->release();
    delete made;
  }
  EXPECT_EQ(1, scene->countObjectsOfType(GameObjectType_PARTICLE));
  // The scene as owner re-creates it unnamed; the scene's payload lists it.
  auto* made = dynamic_cast<Particle*>(
      objectLoading().createParticleForLoading("sparks", scene->handle()));
  ASSERT_NE(nullptr, made);
  EXPECT_STREQ("", made->instanceName());
  EXPECT_EQ(static_cast<ParticleScene*>(scene), made->scene());
  EXPECT_EQ(1, scene->countObjectsOfType(GameObjectType_PARTICLE));
  made->release();
  delete made;
}

}  // namespace
