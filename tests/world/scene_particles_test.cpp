// The scene's particles: made by effect name and listed for the world,
// refused under a taken name, re-made for the saved-game loader, carried by
// the scene's push, pop and release, one-shot effects deleted once
// finished, the visibility registry's per-layer records, the sounds the
// scene records, and the particles a model's attachments bring.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "core/memory_stream.h"
#include "objects/model.h"
#include "objects/particle.h"
#include "objects/particle_resource.h"
#include "tests/world/scene_particles_fixture.h"
#include "world/scene.h"

namespace {

using scene_world::at;

Particle* particleNamed(Scene& scene, const char* name) {
  return dynamic_cast<Particle*>(scene.findParticle(name));
}

const Vector3 kUnit(1.0f, 1.0f, 1.0f);

TEST_F(SeamParticlesTest, ParticlesAreMadeByEffectAndListed) {
  ASSERT_TRUE(databaseReady);
  ASSERT_NE(nullptr, sparks);
  Scene scene("game");
  LogCapture log;
  auto* particle = dynamic_cast<Particle*>(
      scene.createParticle("sparks", "sparks_1", Vector3(2.0f, 2.0f, 2.0f), at(0, 1, 2), true));
  ASSERT_NE(nullptr, particle);
  EXPECT_STREQ("sparks_1", particle->instanceName());
  EXPECT_EQ(&particle->resource(), sparks);
  EXPECT_EQ(scene.handle(), particle->ownerHandle());
  EXPECT_EQ(&scene, particle->scene());
  EXPECT_EQ(2, particle->layerCount());
  EXPECT_TRUE(particle->isPaused());
  EXPECT_FLOAT_EQ(2.0f, particle->worldTransform().t.z);
  // Made quietly paused: no "Pause particle" line.
  EXPECT_FALSE(log.has("Pause particle [sparks_1]"));
  EXPECT_TRUE(log.has("Particle [sparks_1] (sparks) enters scene [game] paused"));
  // The scene is not pushed, so neither is the particle.
  EXPECT_FALSE(particle->pushed());

  EXPECT_EQ(particle, scene.findParticle("sparks_1"));
  EXPECT_EQ(nullptr, scene.findParticle("SPARKS_1"));
  EXPECT_EQ(nullptr, scene.findParticle(nullptr));
  EXPECT_EQ(ObjectHandle(particle), scene.particles().findHandle("sparks_1", true));
  EXPECT_EQ(1, scene.countObjectsOfType(GameObjectType_PARTICLE));
  EXPECT_EQ("sparks_1", scene.objectNameAt(GameObjectType_PARTICLE, 1));
  EXPECT_EQ(1, scene.findObjectIndex(GameObjectType_PARTICLE, "sparks_1"));

  // A taken name, an effect that does not exist.
  EXPECT_EQ(nullptr, scene.createParticle("sparks", "sparks_1", kUnit, at(0, 0, 0), false));
  EXPECT_TRUE(log.has("Particle with name [sparks_1] already exist: Name can't be duplicated"));
  EXPECT_EQ(nullptr, scene.createParticle("nothing", "other", kUnit, at(0, 0, 0), false));
  EXPECT_TRUE(log.has(
      "Fail while create particle data [nothing]: Resource file [nothing.effect] not found"));
  EXPECT_TRUE(log.has(
      "Cannot create particle instance [other] ( particle data [nothing]) in scene [game]"));
  EXPECT_EQ(1, scene.countObjectsOfType(GameObjectType_PARTICLE));

  // Lookups that find nothing report only when asked to.
  {
    LogCapture lookups;
    EXPECT_TRUE(scene.particles().findHandle("other", false).isNull());
    EXPECT_FALSE(lookups.has("Can't find particle with name [other]"));
    EXPECT_TRUE(scene.particles().findHandle("other", true).isNull());
    EXPECT_TRUE(lookups.has("Can't find particle with name [other]"));
  }

  // An empty name is made automatically; the facade's form runs at scale 1.
  GameObject* unnamed = scene.createParticle("sparks", "", kUnit, at(0, 0, 0), false);
  ASSERT_NE(nullptr, unnamed);
  EXPECT_EQ(0, std::strncmp(unnamed->instanceName(), "auto_particle_", 14));
  Particle* running = scene.particles().createAt("sparks", "sparks_2", at(1, 0, 0));
  ASSERT_NE(nullptr, running);
  EXPECT_FALSE(running->isPaused());
  EXPECT_EQ(3, scene.countObjectsOfType(GameObjectType_PARTICLE));

  // A name is kept to 127 characters; the same long name again is taken.
  const std::string longName(200, 'n');
  GameObject* cut = scene.createParticle("sparks", longName.c_str(), kUnit, at(0, 0, 0), false);
  ASSERT_NE(nullptr, cut);
  EXPECT_EQ(std::string(127, 'n'), cut->instanceName());
  EXPECT_EQ(nullptr, scene.createParticle("sparks", longName.c_str(), kUnit, at(0, 0, 0), false));
  EXPECT_TRUE(scene.removeParticle(cut));

  EXPECT_TRUE(scene.removeParticle(particle));
  EXPECT_EQ(nullptr, scene.findParticle("sparks_1"));
  EXPECT_EQ(2, scene.countObjectsOfType(GameObjectType_PARTICLE));
  EXPECT_FALSE(scene.removeParticle(nullptr));
  EXPECT_TRUE(log.has("Can't find particle object [NULL] in scene [game]"));
}

TEST_F(SeamParticlesTest, TheScenesPushCarriesTheShownParticles) {
  ASSERT_TRUE(databaseReady && sparks);
  Scene scene("game");
  Particle* shown = scene.particles().createAt("sparks", "shown", at(0, 0, -2));
  Particle* hidden = scene.particles().createAt("sparks", "hidden", at(0, 0, -2));
  ASSERT_TRUE(shown && hidden);
  hidden->setShown(false, true);
  EXPECT_TRUE(scene.push());
  EXPECT_TRUE(shown->pushed());
  EXPECT_FALSE(hidden->pushed());
  EXPECT_EQ(1, sparks->instanceCount());
  // Made in a pushed scene: pushed at once.
  Particle* late = scene.particles().createAt("sparks", "late", at(0, 0, -2));
  ASSERT_NE(nullptr, late);
  EXPECT_TRUE(late->pushed());
  EXPECT_EQ(2, sparks->instanceCount());

  EXPECT_TRUE(scene.pop(false));
  EXPECT_FALSE(shown->pushed());
  EXPECT_FALSE(late->pushed());
  EXPECT_TRUE(shown->isShown());
  EXPECT_EQ(0, sparks->instanceCount());
  EXPECT_FALSE(sparks->link.attached());
  EXPECT_TRUE(scene.push());
  EXPECT_TRUE(shown->pushed());

  // The scene's lighting refresh reaches its particles.
  shown->flags |= Particle::kLightingRefresh;
  // (Its models have no light set to relight with, so the answer is
  // false; the particles relight all the same.)
  scene.flags |= Scene::kRefreshLighting;
  scene.refreshLighting();
  EXPECT_EQ(0u, shown->flags & Particle::kLightingRefresh);

  // Release deletes the particles, pushed or not, and empties the registry.
  const int32_t index = shown->visibilityIndex;
  scene.release();
  EXPECT_EQ(0, scene.countObjectsOfType(GameObjectType_PARTICLE));
  EXPECT_EQ(nullptr, scene.particleVisibilityEntry(index));
  EXPECT_EQ(0, sparks->instanceCount());
  EXPECT_FALSE(sparks->link.attached());
}

TEST_F(SeamParticlesTest, ParticlesForLoadingAreUnnamedUnplacedAndUnpushed) {
  ASSERT_TRUE(databaseReady && sparks);
  Scene scene("game");
  Particle* first = scene.particles().createAt("sparks", "first", at(0, 0, 0));
  ASSERT_NE(nullptr, first);
  ASSERT_EQ(0, first->visibilityIndex);

  Particle* loaded = scene.particles().createForLoading("sparks");
  ASSERT_NE(nullptr, loaded);
  EXPECT_STREQ("", loaded->instanceName());
  EXPECT_EQ(0, loaded->layerCount());
  EXPECT_FALSE(loaded->pushed());
  EXPECT_EQ(scene.handle(), loaded->ownerHandle());
  EXPECT_EQ(2, scene.countObjectsOfType(GameObjectType_PARTICLE));

  LogCapture log;
  EXPECT_EQ(nullptr, scene.particles().createForLoading("nothing"));
  EXPECT_TRUE(log.has("Can't create particle [nothing] for loading"));

  // The payload's registry index belonged to the scene it was saved from;
  // the loaded particle takes an entry of this scene's registry.
  MemoryStream payload;
  ASSERT_GT(first->save(payload), 0);
  payload.seekTo(0);
  ASSERT_GT(loaded->load(payload), 0);
  ASSERT_TRUE(loaded->rename("second"));
  EXPECT_EQ(2, loaded->layerCount());
  EXPECT_FALSE(loaded->pushed());
  const int32_t own = loaded->visibilityIndex;
  ASSERT_GE(own, 0);
  EXPECT_NE(first->visibilityIndex, own);

  // An index that names another particle's entry, or none, is put right by
  // the scene's push.
  loaded->visibilityIndex = first->visibilityIndex;
  Particle* left = scene.particles().createAt("sparks", "left", at(0, 0, 0));
  ASSERT_NE(nullptr, left);
  scene.removeParticleFromVisibility(*left);
  ASSERT_EQ(-1, left->visibilityIndex);
  EXPECT_TRUE(scene.push());
  EXPECT_TRUE(loaded->pushed());
  EXPECT_EQ(own, loaded->visibilityIndex);
  for (Particle* particle : {first, loaded, left}) {
    SCOPED_TRACE(particle->instanceName());
    const PvsObjectEntry* entry = scene.particleVisibilityEntry(particle->visibilityIndex);
    ASSERT_NE(nullptr, entry);
    EXPECT_EQ(particle->handle(), entry->handle);
  }
}

TEST_F(SeamParticlesTest, TheRegistryKeepsOneElementPerLayer) {
  ASSERT_TRUE(databaseReady && sparks);
  ASSERT_NE(nullptr, seam_particles::addEffect("single", 1, ""));
  Scene scene("game");
  Particle* two = scene.particles().createAt("sparks", "two", at(0, 0, 0));
  Particle* one = scene.particles().createAt("single", "one", at(0, 0, 0));
  ASSERT_TRUE(two && one);
  struct Case {
    Particle* particle;
    size_t layers;
  };
  for (const Case& c : {Case{two, 2}, Case{one, 1}}) {
    SCOPED_TRACE(c.particle->instanceName());
    const PvsObjectEntry* entry = scene.particleVisibilityEntry(c.particle->visibilityIndex);
    ASSERT_NE(nullptr, entry);
    EXPECT_EQ(c.particle->handle(), entry->handle);
    ASSERT_EQ(c.layers, entry->elements.size());
    // No camera has walked the areas yet: every layer shows.
    for (size_t layer = 0; layer < c.layers; ++layer) {
      EXPECT_TRUE(scene.particleLayerInVisibleArea(c.particle->visibilityIndex, int32_t(layer)));
    }
  }
  EXPECT_NE(two->visibilityIndex, one->visibilityIndex);
  // Indexes and layers the registry does not hold count as visible.
  EXPECT_TRUE(scene.particleLayerInVisibleArea(-1, 0));
  EXPECT_TRUE(scene.particleLayerInVisibleArea(99, 0));
  EXPECT_TRUE(scene.particleLayerInVisibleArea(one->visibilityIndex, 7));

  // Re-evaluation keeps the elements in step with the layers.
  scene.setParticleAreaState(two->visibilityIndex, 3);
  const PvsObjectEntry* entry = scene.particleVisibilityEntry(two->visibilityIndex);
  ASSERT_NE(nullptr, entry);
  EXPECT_EQ(2u, entry->elements.size());
  scene.setParticleAreaState(-4, 0);  // nothing to re-evaluate
  scene.setParticleAreaState(50, 0);

  LogCapture log;
  EXPECT_FALSE(scene.addParticleToVisibility(*two));
  EXPECT_TRUE(log.has("Can't register object [two] in PVS: already exist"));

  // Leaving empties the slot for good; coming back takes a new one.
  const int32_t freed = one->visibilityIndex;
  scene.removeParticleFromVisibility(*one);
  EXPECT_EQ(-1, one->visibilityIndex);
  EXPECT_EQ(nullptr, scene.particleVisibilityEntry(freed));
  EXPECT_TRUE(scene.addParticleToVisibility(*one));
  EXPECT_EQ(scene.pvs().registry().count() - 1, one->visibilityIndex);
  EXPECT_NE(freed, one->visibilityIndex);

  // An interface particle is no object of the registry.
  Particle* detached = sparks->createDetachedParticle("item", false);
  ASSERT_NE(nullptr, detached);
  EXPECT_FALSE(scene.addParticleToVisibility(*detached));
  EXPECT_TRUE(log.has("Invalid object type for PVS: [particle(item)]"));
  EXPECT_EQ(-1, detached->visibilityIndex);
  detached->release();
  delete detached;
}

TEST_F(SeamParticlesTest, FinishedOneShotParticlesAreDeletedInTheAnimationPhase) {
  ASSERT_TRUE(databaseReady && sparks);
  Scene scene("game");
  ASSERT_TRUE(scene.push());
  Particle* shot = scene.particles().play3d("sparks", at(0, 0, -3));
  Particle* never = scene.particles().play3d("sparks", at(0, 0, -3));
  Particle* steady = scene.particles().createAt("sparks", "steady", at(0, 0, -3));
  ASSERT_TRUE(shot && never && steady);
  EXPECT_EQ(0, std::strncmp(shot->instanceName(), "auto_particle_", 14));
  EXPECT_NE(0u, shot->flags & Particle::kOneShot);
  EXPECT_EQ(0u, steady->flags & Particle::kOneShot);
  EXPECT_TRUE(shot->pushed());
  EXPECT_FLOAT_EQ(-3.0f, shot->worldTransform().t.z);
  const std::string shotName = shot->instanceName();

  // The first one had particles and has none left: the frame phase marks
  // it finished and the animation phase deletes it. One that never emitted
  // stays.
  shot->flags |= Particle::kHadParticles;
  TimeFrame frame = frameAt(1.0);
  scene.beginFrame(frame, 0);
  EXPECT_TRUE(shot->finished());
  EXPECT_FALSE(never->finished());
  scene.animateStep(frame, 0);
  EXPECT_EQ(nullptr, scene.findParticle(shotName.c_str()));
  EXPECT_EQ(2, scene.countObjectsOfType(GameObjectType_PARTICLE));
  // The last particle moved into the freed first place.
  EXPECT_EQ(1, scene.findObjectIndex(GameObjectType_PARTICLE, "steady"));
  EXPECT_EQ(2, scene.findObjectIndex(GameObjectType_PARTICLE, never->instanceName()));
  EXPECT_EQ(2, sparks->instanceCount());

  EXPECT_EQ(nullptr, scene.particles().play3d("nothing", at(0, 0, 0)));
  EXPECT_EQ(2, scene.countObjectsOfType(GameObjectType_PARTICLE));
}

TEST_F(SeamParticlesTest, AModelsAttachmentsBringRunningAndWaitingParticles) {
  ASSERT_TRUE(databaseReady && sparks);
  Scene scene("game");
  ASSERT_TRUE(scene.push());
  Model* model = scene.createModel("rigged", "rig_1", at(0, 0, -4), 0);
  ASSERT_NE(nullptr, model);
  Particle* glow = particleNamed(scene, "rig_1.bg_glow");
  Particle* hit = particleNamed(scene, "rig_1.hit");
  ASSERT_TRUE(glow && hit);
  // Background effects run at once; the others wait for an animation event.
  EXPECT_FALSE(glow->isPaused());
  EXPECT_TRUE(hit->isPaused());
  EXPECT_TRUE(glow->pushed());
  EXPECT_EQ(ObjectHandle(model), glow->link().target());
  EXPECT_EQ(2u, model->attachments.particleHandles.size());

  // The render preparation moves linked particles to their bone; it runs
  // for the particles alone, and with every object in the scene's phase.
  Matrix34 bone(1.0f);
  ASSERT_TRUE(model->getBoneWorldTransform(bone, model->findBone("hinge")));
  ASSERT_GT(std::fabs(bone.t.y - glow->worldTransform().t.y), 0.5f);
  Particle* loose = scene.particles().createAt("sparks", "loose", at(7, 0, 0));
  ASSERT_NE(nullptr, loose);
  EXPECT_TRUE(scene.updateState(frameAt(1.0), 0));
  for (Particle* particle : {glow, hit}) {
    SCOPED_TRACE(particle->instanceName());
    EXPECT_NEAR(bone.t.x, particle->worldTransform().t.x, 1e-4f);
    EXPECT_NEAR(bone.t.y, particle->worldTransform().t.y, 1e-4f);
    EXPECT_NEAR(bone.t.z, particle->worldTransform().t.z, 1e-4f);
  }
  EXPECT_FLOAT_EQ(7.0f, loose->worldTransform().t.x);
  EXPECT_TRUE(scene.removeParticle(loose));

  // Removing the model takes its particles along.
  EXPECT_TRUE(scene.removeModel(model));
  EXPECT_EQ(0, scene.countObjectsOfType(GameObjectType_PARTICLE));
  EXPECT_EQ(0, sparks->instanceCount());
}

}  // namespace
