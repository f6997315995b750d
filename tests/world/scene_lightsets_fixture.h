// A world for the light-set and lookup tests: the package holds "crate"
// (one element and a point light "lamp" of radius 4, 1.2 above its
// origin), the scene "game" with its sky, and the compiled light sets
// "game_default", "day_set" and "night_set"; the library's built-ins are
// made. The scene's cameras are its own scene cameras, each made at the
// origin looking down -z.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "camera/scene_camera.h"
#include "core/memory_stream.h"
#include "geometry/light_set.h"
#include "geometry/light_set_library.h"
#include "geometry/zelk_light.h"
#include "render/render_scene_services.h"
#include "tests/world/scene_world_fixture.h"
#include "world/scene_services.h"
#include "tests/support/package_roots.h"

namespace scene_lightsets {

inline std::string lightSetBytes(const char* name) {
  LightSet set(name);
  MemoryStream out;
  set.write(out);
  return bytesOf(out);
}

// The scene's camera, moved from its first pose to the origin.
inline std::unique_ptr<SceneCameraObject> makeCamera(Scene& scene, const char* name) {
  std::unique_ptr<SceneCameraObject> made = createSceneCameraFor(scene, name);
  if (SceneCamera* camera = made ? sceneCameraOf(made->camera()) : nullptr) {
    camera->applyPose(Matrix34(1.0f), TimeFrame());
  }
  return made;
}

// The scene camera at `index` of the scene's list, or null.
inline SceneCamera* sceneCameraAt(Scene& scene, int32_t index) {
  SceneCameraObject* object = scene.cameras().at(index);
  return object ? sceneCameraOf(object->camera()) : nullptr;
}

// The camera mode and player view the scene reads of the application.
class Application2d : public RenderApplicationService {
 public:
  int32_t effectiveCameraMode() override { return mode; }
  bool activityAllowsPostEffects() override { return true; }
  bool playerView() override { return player; }
  int32_t mode = 1;
  bool player = false;
};

}  // namespace scene_lightsets

class SceneLightsetsWorldTest : public ::testing::Test {
 protected:
  SceneLightsetsWorldTest() {
    crate = scene_world::makeModel({"box"});
    crate->lights.emplace_back(createZelkLight(0));
    ZelkLight& lamp = *crate->lights.back();
    lamp.name = "lamp";
    lamp.baseTransform = scene_world::at(0.0f, 1.2f, 0.0f);
    lamp.setRadius(4.0f);
    setPackageRoots(*app.paths, root.engine());
    std::vector<FixtureSection> sections = scene_world::withGameScene(
        scene_world::modelSections({{"crate", crate.get()}}));
    std::vector<FixtureFile> sets;
    for (const char* name : {"day_set", "game_default", "night_set"}) {
      sets.push_back(FixtureFile(name, scene_lightsets::lightSetBytes(name)));
    }
    sections.push_back(FixtureSection(".ls", sets));
    root.writeFile("art.dat", makePackageFile("art.dat", sections));
    databaseReady = app.fileDatabase->init(false) && g_lightSets && g_lightSets->afterLoad();
    setSceneCameraFactory(&scene_lightsets::makeCamera);
    savedApplication = renderCoreServices().application;
    renderCoreServices().application = &application;
  }
  ~SceneLightsetsWorldTest() override {
    renderCoreServices().application = savedApplication;
    setSceneCameraFactory(nullptr);
    setSceneLaunchMode(0);
    crate->release();
  }

  TempDir root;
  Application app;
  std::unique_ptr<ZelkModelDefault> crate;
  scene_lightsets::Application2d application;
  RenderApplicationService* savedApplication = nullptr;
  bool databaseReady = false;
};
