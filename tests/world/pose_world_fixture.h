// A seam world for the poses' objects: the package's models "crate"
// (elements box and lid, bones root and hinge, a point light "lamp") and
// "hero" (element body, bones root and hand), the effect "sparks" in the
// particle manager, and a scene "game" made current while the test runs.
// The application connects the poses' world.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/memory_stream.h"
#include "geometry/zelk_light.h"
#include "geometry/zelk_pose.h"
#include "tests/support/package_roots.h"
#include "tests/world/scene_particles_fixture.h"
#include "world/scene.h"
#include "world/waypoint_list.h"

namespace pose_world {

// The text form of the poses, as a waypoint source holds it.
inline std::string sourceText(std::initializer_list<const ZelkPose*> poses) {
  MemoryStream stream;
  for (const ZelkPose* pose : poses) EXPECT_GT(pose->writeText(stream), 0);
  return std::string(reinterpret_cast<const char*>(stream.buffer()), size_t(stream.size()));
}

// The ".wp" a waypoint source compiles to (sorted, the first of a name).
inline std::string compiledWaypoints(const std::string& source) {
  MemoryStream text(source.data(), int32_t(source.size()));
  WaypointList list;
  list.readText(text, "game.txt");
  MemoryStream bytes;
  EXPECT_GT(list.write(bytes), 0);
  return std::string(reinterpret_cast<const char*>(bytes.buffer()), size_t(bytes.size()));
}

inline std::unique_ptr<ZelkPose_Model> modelPose(const char* name, const char* model,
                                                 const Matrix34& transform) {
  auto pose = std::make_unique<ZelkPose_Model>();
  pose->setName(name);
  copyPoseText(pose->modelName, model);
  pose->transform = transform;
  return pose;
}

inline std::unique_ptr<ZelkPose_Particle> particlePose(const char* name, const char* effect,
                                                       const Matrix34& transform) {
  auto pose = std::make_unique<ZelkPose_Particle>();
  pose->setName(name);
  copyPoseText(pose->particleName, effect);
  pose->transform = transform;
  return pose;
}

inline std::unique_ptr<ZelkPose_Light> lightPose(const char* name, const char* light,
                                                 const Matrix34& transform) {
  auto pose = std::make_unique<ZelkPose_Light>();
  pose->setName(name);
  copyPoseText(pose->lightName, light);
  pose->transform = transform;
  return pose;
}

}  // namespace pose_world

class PoseWorldTest : public ::testing::Test {
 protected:
  PoseWorldTest() {
    setPackageRoots(*app.paths, root.engine());
    crate = scene_world::makeModel({"box", "lid"}, {"root", "hinge"});
    crate->lights.emplace_back(createZelkLight(0));
    ZelkLight& lamp = *crate->lights.back();
    lamp.name = "lamp";
    lamp.baseTransform = scene_world::at(0.0f, 1.2f, 0.0f);
    lamp.setRadius(4.0f);
    hero = scene_world::makeModel({"body"}, {"root", "hand"});
    writePackage("");
    sparks = seam_particles::addEffect("sparks", 1, "");
    setCurrentScene(&scene);
  }
  ~PoseWorldTest() override {
    setCurrentScene(nullptr);
    scene.release();
    crate->release();
    hero->release();
  }

  // The package of the models, with the scene's waypoints ("game.wp",
  // compiled from the source) when a source is given.
  void writePackage(const std::string& waypoints) {
    std::vector<FixtureSection> sections =
        scene_world::modelSections({{"crate", crate.get()}, {"hero", hero.get()}});
    if (!waypoints.empty()) {
      sections.push_back(
          FixtureSection(".wp", {FixtureFile("game", pose_world::compiledWaypoints(waypoints))}));
    }
    root.writeFile("art.dat", makePackageFile("art.dat", sections));
    databaseReady = app.fileDatabase->init(false);
  }

  Model* model(const char* name) { return scene.findModel(name); }

  TempDir root;
  Application app;
  std::unique_ptr<ZelkModelDefault> crate;
  std::unique_ptr<ZelkModelDefault> hero;
  bool databaseReady = false;
  ParticleResource* sparks = nullptr;
  Scene scene{"game"};
};
