// The scene's life and the model seams' factories.
#include "app/world_connections.h"

#include <memory>

#include "animation/model_animation_seam.h"
#include "app/application.h"
#include "app/launch_config.h"
#include "app/world_effects_connection.h"
#include "camera/scene_camera_object.h"
#include "camera/scene_camera_seam.h"
#include "camera/seam_render_camera.h"
#include "characters/model_controller_factory.h"
#include "characters/path_grid_data_manager.h"
#include "core/log.h"
#include "core/path_table.h"
#include "modules/sf_module_script_manager.h"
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
#include "render/world_data_managers.h"
#include "render/still_frame_services.h"
#include "sound/sound_system.h"
#include "world/pose_objects.h"
#include "world/render_world_stand_in.h"
#include "world/scene.h"
#include "world/scene_data.h"
#include "world/scene_resource.h"
#include "world/scene_services.h"

namespace {

SceneForRender g_sceneForRender;

// The scene of that name from its scene resource; null, logged, when the
// resource refuses it.
Scene* createNamedScene(const char* name) {
  if (g_launchConfig) setSceneLaunchMode(g_launchConfig->launchMode());
  ZelkSceneDataInstance* resource = requestSceneResource(name);
  Scene* scene = resource ? resource->createScene() : nullptr;
  if (!scene) logError("Can't create new scene [%s]", name);
  return scene;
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

// The interface's share of the game core's scene release: every interface
// item deleted, the modules closed (the module stand-in keeps none).
class InterfaceSceneRelease : public SceneReleaseService {
 public:
  void clearStillFrame() override {
    if (g_renderCore && g_renderCore->stillFrame) g_renderCore->stillFrame->clearAll();
  }
  void releaseModules(int32_t) override {
    if (g_sfModules) g_sfModules->closeAll();
  }
};

InterfaceSceneRelease g_interfaceRelease;

// The rain maps of the scenes, named after them; made with the world
// services and gone with them.
std::unique_ptr<RainMapDataManager> g_rainMaps;

}  // namespace

void connectWorldServices() {
  installSceneDataReader();
  setSceneCameraFactory(&createSeamSceneCamera);
  setSceneReleaseService(&g_interfaceRelease);
  sceneDataManagers().sky = g_skyData;
  sceneDataManagers().actions = g_sceneActions;
  g_rainMaps = std::make_unique<RainMapDataManager>();
  sceneDataManagers().rain = g_rainMaps.get();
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
  setSceneCameraFactory(nullptr);
  if (sceneReleaseService() == &g_interfaceRelease) setSceneReleaseService(nullptr);
  sceneDataManagers() = SceneDataManagers();
  g_rainMaps.reset();
  removeSceneDataReader();
}

void releaseScene() {
  Scene* scene = sceneSetFromOutside();
  if (g_sound) g_sound->setScene(nullptr);
  if (scene) {
    setCurrentScene(nullptr);
    scene->release();
    delete scene;
  }
}

Scene* makeSceneForLoading(const char* name) {
  releaseScene();
  Scene* scene = createNamedScene(name ? name : "");
  if (!scene) return nullptr;
  // The saved game brings back the objects of its waypoints.
  scene->setRestoredFromSave(true);
  setCurrentScene(scene);
  return scene;
}

SceneForRender& sceneForRender() { return g_sceneForRender; }
