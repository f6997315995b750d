// The seam scene's life and the model seams' factories.
#include "app/world_connections.h"

#include <memory>

#include "animation/model_animation_seam.h"
#include "camera/scene_camera_seam.h"
#include "characters/model_controller_factory.h"
#include "core/path_table.h"
#include "objects/model_services.h"
#include "world/seam_scene.h"

namespace {

std::unique_ptr<SceneCameraSeam> g_seamCamera;

}  // namespace

void connectWorldServices() {
  setModelAnimationFactory(&createModelAnimationSeam);
  setModelControllerFactory(&createControllerForModel);
}

void disconnectWorldServices() {
  releaseSeamScene();
  setModelAnimationFactory(nullptr);
  setModelControllerFactory(nullptr);
}

void startSeamScene() {
  if (currentSeamScene()) return;
  const char* name = g_paths ? g_paths->c_str(PATH_SCENE_NAME) : "";
  g_seamCamera = std::make_unique<SceneCameraSeam>("camera");
  auto* scene = new SeamScene(name);
  scene->setCamera(g_seamCamera.get());
  scene->push();
  setCurrentSeamScene(scene);
}

void releaseSeamScene() {
  SeamScene* scene = currentSeamScene();
  if (scene) {
    setCurrentSeamScene(nullptr);
    if (scene->pushed()) scene->pop(false);
    delete scene;
  }
  g_seamCamera.reset();
}
