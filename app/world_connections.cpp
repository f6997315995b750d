// The scene's life and the model seams' factories.
#include "app/world_connections.h"

#include <memory>

#include "animation/model_animation_seam.h"
#include "app/application.h"
#include "app/world_effects_connection.h"
#include "camera/scene_camera_seam.h"
#include "camera/seam_render_camera.h"
#include "characters/model_controller_factory.h"
#include "characters/path_grid_data_manager.h"
#include "core/path_table.h"
#include "objects/light.h"
#include "objects/light_services.h"
#include "objects/model.h"
#include "objects/model_services.h"
#include "objects/object_loading_services.h"
#include "objects/particle.h"
#include "objects/path_grid_service.h"
#include "objects/sprite.h"
#include "render/render_core.h"
#include "render/shader_manager.h"
#include "world/pose_objects.h"
#include "world/render_world_stand_in.h"
#include "world/scene.h"

namespace {

std::unique_ptr<SceneCameraSeam> g_seamCamera;
std::unique_ptr<SeamRenderCamera> g_seamRenderCamera;
SceneForRender g_sceneForRender;

// The seam camera and its render side; the render core draws through it
// and the shaders take their view and projection from it.
SceneCameraSeam* makeSeamCamera() {
  g_seamCamera = std::make_unique<SceneCameraSeam>("camera");
  g_seamRenderCamera = std::make_unique<SeamRenderCamera>(*g_seamCamera);
  g_sceneForRender.setCamera(g_seamRenderCamera.get());
  if (g_renderCore && g_renderCore->shaderManager) {
    g_renderCore->shaderManager->setCameraSource(g_seamRenderCamera.get());
  }
  return g_seamCamera.get();
}

void dropSeamCamera() {
  g_sceneForRender.setCamera(nullptr);
  if (g_renderCore && g_renderCore->shaderManager &&
      g_renderCore->shaderManager->cameraSource() == g_seamRenderCamera.get()) {
    g_renderCore->shaderManager->setCameraSource(nullptr);
  }
  g_seamRenderCamera.reset();
  g_seamCamera.reset();
}

// The loader's facade: scenes, models, lights, sprites and scene particles
// come back into the scene;
// every other kind answers as the stand-in does.
class SeamObjectLoading : public ObjectLoadingStandIn {
 public:
  GameObject* createSceneForLoading(const char* name) override {
    return g_app ? g_app->createSceneForLoading(name) : makeSceneForLoading(name);
  }
  GameObject* createModelForLoading(const char* resource, ObjectHandle owner) override {
    if (g_app) return g_app->createModelForLoading(resource, owner);
    return ObjectLoadingStandIn::createModelForLoading(resource, owner);
  }
  GameObject* createSpriteForLoading(const char* resource, ObjectHandle owner) override {
    Scene* scene = dynamic_cast<Scene*>(owner.get());
    if (!scene) scene = currentScene();
    if (scene) return scene->createSpriteForLoading(resource);
    return ObjectLoadingStandIn::createSpriteForLoading(resource, owner);
  }
  GameObject* createLightForLoading(const char* resource, ObjectHandle owner) override {
    if (g_app) return g_app->createLightForLoading(resource, owner);
    return ObjectLoadingStandIn::createLightForLoading(resource, owner);
  }
  GameObject* createParticleForLoading(const char* resource, ObjectHandle owner) override {
    if (g_app) return g_app->createParticleForLoading(resource, owner);
    return ObjectLoadingStandIn::createParticleForLoading(resource, owner);
  }
};

SeamObjectLoading g_objectLoading;

// What lights ask of the application: the current scene's light-set mode
// and its camera.
class SeamLightApplication : public LightApplication {
 public:
  int32_t currentLightSetMode() const override {
    const Scene* scene = currentScene();
    return scene ? scene->lightSetMode() : 1;
  }
  bool sceneCameraPosition(Vector3& out) const override {
    SceneCamera* camera = g_app ? g_app->sceneCamera(nullptr) : nullptr;
    if (!camera) return false;
    out = camera->transform().t;
    return true;
  }
};

SeamLightApplication g_lightApplication;

}  // namespace

void connectWorldServices() {
  setModelAnimationFactory(&createModelAnimationSeam);
  setModelControllerFactory(&createControllerForModel);
  objectServices().loading = &g_objectLoading;
  lightServices().application = &g_lightApplication;
  connectSceneSpriteServices();
  connectWorldEffects();
  setPathGridService(g_pathGrids);
  connectScenePoseWorld();
}

void disconnectWorldServices() {
  releaseScene();
  disconnectScenePoseWorld();
  setPathGridService(nullptr);
  disconnectWorldEffects();
  disconnectSceneSpriteServices();
  if (objectServices().loading == &g_objectLoading) objectServices().loading = nullptr;
  if (lightServices().application == &g_lightApplication) lightServices().application = nullptr;
  setModelAnimationFactory(nullptr);
  setModelControllerFactory(nullptr);
}

void startScene() {
  if (currentScene()) return;
  const char* name = g_paths ? g_paths->c_str(PATH_SCENE_NAME) : "";
  auto* scene = new Scene(name);
  scene->setCamera(makeSeamCamera());
  scene->push();
  setCurrentScene(scene);
}

void releaseScene() {
  Scene* scene = currentScene();
  if (scene) {
    setCurrentScene(nullptr);
    if (scene->pushed()) scene->pop(false);
    delete scene;
  }
  dropSeamCamera();
}

Scene* makeSceneForLoading(const char* name) {
  releaseScene();
  auto* scene = new Scene(name ? name : "");
  // The saved game brings back the objects of its waypoints.
  scene->setRestoredFromSave(true);
  scene->setCamera(makeSeamCamera());
  setCurrentScene(scene);
  return scene;
}

SceneForRender& sceneForRender() { return g_sceneForRender; }
