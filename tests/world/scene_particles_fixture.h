// A seam world with particle effects in the render core's particle manager:
// "sparks" (two layers, start sound "spark_hiss") built in memory with its
// header as if read, and the package's models: "crate" without attachments
// and "rigged" with a background attachment "bg_glow" and an event-driven
// one "hit", both of "sparks" on the bone "hinge".
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/application.h"
#include "app/world_connections.h"
#include "geometry/particle_attachment.h"
#include "objects/particle_resource.h"
#include "objects/zelk_particle_data.h"
#include "render/render_core.h"
#include "tests/support/particle_layers.h"
#include "tests/support/test_streams.h"
#include "tests/world/scene_world_fixture.h"
#include "tests/support/package_roots.h"

namespace seam_particles {

// A looping layer with flat curves: particles live 100 s at size 1.
inline std::unique_ptr<ParticleLayerData> makeLayer(const std::string& name) {
  return particle_layers::makeLooping(name, 100);
}

// Enters an effect of that many layers in the render core's particle
// manager, its data in place of a read header.
inline ParticleResource* addEffect(const char* name, int layers, const char* sound) {
  if (!g_renderCore) return nullptr;
  auto* data = new ZelkParticleData();
  data->name = name;
  data->soundName = sound;
  for (int i = 0; i < layers; ++i) data->layers.push_back(makeLayer(name + std::to_string(i)));
  auto* resource = new ParticleResource(name);
  resource->holder.resource = data;
  resource->holder.flags |= ResourceHolderBase::kHeaderLoaded;
  if (!g_renderCore->particleData().insert(resource)) {
    delete resource;
    return nullptr;
  }
  return resource;
}

inline ParticleAttachment attachment(const char* name, const char* effect, const char* bone) {
  ParticleAttachment a;
  a.name = name;
  a.particle = effect;
  a.bone = bone;
  a.size = Vector3(1.0f, 1.0f, 1.0f);
  return a;
}

}  // namespace seam_particles

class SeamParticlesTest : public ::testing::Test {
 protected:
  SeamParticlesTest() {
    setPackageRoots(*app.paths, root.engine());
    // The scene the game loop and the loader make.
    app.paths->set(PATH_SCENE_NAME, "game");
    crate = scene_world::makeModel({"box", "lid"}, {"root", "hinge"});
    rigged = scene_world::makeModel({"box", "lid"}, {"root", "hinge"});
    rigged->attachments.push_back(seam_particles::attachment("bg_glow", "sparks", "hinge"));
    rigged->attachments.push_back(seam_particles::attachment("hit", "sparks", "hinge"));
    const std::vector<FixtureSection> models =
        scene_world::modelSections({{"crate", crate.get()}, {"rigged", rigged.get()}});
    root.writeFile("art.dat", makePackageFile("art.dat", scene_world::withGameScene(models)));
    databaseReady = app.fileDatabase->init(false);
    sparks = seam_particles::addEffect("sparks", 2, "spark_hiss");
  }
  ~SeamParticlesTest() override {
    scene_world::releaseAllScenes(app);
    crate->release();
    rigged->release();
  }

  TempDir root;
  Application app;
  std::unique_ptr<ZelkModelDefault> crate;
  std::unique_ptr<ZelkModelDefault> rigged;
  bool databaseReady = false;
  ParticleResource* sparks = nullptr;
};
