// The seam scene's life and the model seams' factories.
#include "app/world_connections.h"

#include <memory>

#include "animation/model_animation_seam.h"
#include "app/application.h"
#include "camera/scene_camera_seam.h"
#include "characters/model_controller_factory.h"
#include "core/path_table.h"
#include "objects/model.h"
#include "objects/model_services.h"
#include "objects/object_loading_services.h"
#include "world/seam_scene.h"

namespace {

std::unique_ptr<SceneCameraSeam> g_seamCamera;

// The loader's facade: scenes and models come back into the seam scene;
// every other kind answers as the stand-in does.
class SeamObjectLoading : public ObjectLoadingStandIn {
 public:
  GameObject* createSceneForLoading(const char* name) override {
    return g_app ? g_app->createSceneForLoading(name) : createSeamSceneForLoading(name);
  }
  GameObject* createModelForLoading(const char* resource, ObjectHandle owner) override {
    if (g_app) return g_app->createModelForLoading(resource, owner);
    return ObjectLoadingStandIn::createModelForLoading(resource, owner);
  }
};

SeamObjectLoading g_objectLoading;

}  // namespace

void connectWorldServices() {
  setModelAnimationFactory(&createModelAnimationSeam);
  setModelControllerFactory(&createControllerForModel);
  objectServices().loading = &g_objectLoading;
}

void disconnectWorldServices() {
  releaseSeamScene();
  if (objectServices().loading == &g_objectLoading) objectServices().loading = nullptr;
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

SeamScene* createSeamSceneForLoading(const char* name) {
  releaseSeamScene();
  g_seamCamera = std::make_unique<SceneCameraSeam>("camera");
  auto* scene = new SeamScene(name ? name : "");
  scene->setCamera(g_seamCamera.get());
  setCurrentSeamScene(scene);
  return scene;
}
