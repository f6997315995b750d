// The scene's life and the model seams' factories.
#include "app/world_connections.h"

#include <memory>

#include "animation/lip_sync_resource.h"
#include "animation/model_animation_component.h"
#include "animation/scene_controller_record.h"
#include "app/application.h"
#include "app/camera_connections.h"
#include "app/companion_trail_connection.h"
#include "app/dialog_connections.h"
#include "app/launch_config.h"
#include "app/screen_actions_script.h"
#include "app/sound_connections.h"
#include "app/world_effects_connection.h"
#include "camera/scene_camera.h"
#include "characters/model_controller_factory.h"
#include "characters/navigation_grid_service.h"
#include "characters/path_grid_data_manager.h"
#include "characters/zelk_model_grid.h"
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
#include "render/still_frame_services.h"
#include "render/world_data_managers.h"
#include "sound/sound_system.h"
#include "world/pose_objects.h"
#include "world/rain_map_data.h"
#include "world/render_world_stand_in.h"
#include "world/scene.h"
#include "world/scene_data.h"
#include "world/scene_grid_service.h"
#include "world/scene_resource.h"
#include "world/scene_script_objects.h"
#include "world/scene_services.h"
#include "world/sky_system.h"
#include "world/waypoint_list.h"

namespace {

// A single object with static storage: sceneForRender() hands out a reference to it, and that
// reference stays valid across connecting and disconnecting.
SceneForRender g_sceneForRender;
// The grid objects and grids of scenes and models, over the application's
// path-grid data manager.
NavigationGridService g_navigationGrids([] { return g_pathGrids; });

// The loader's facade: every kind goes to the application's re-creation;
// without an application each is refused with the facade's message.
class ApplicationObjectLoading : public ObjectLoadingRefusals {
 public:
  // g_app is tested on every call, not once at connection, so this object can be installed before
  // an application exists and starts forwarding as soon as g_app is set. The other creators here
  // follow the same pattern.
  GameObject* createParticleForLoading(const char* resource, ObjectHandle owner) override {
    if (g_app) return g_app->recreation.createParticleForLoading(resource, owner);
    return ObjectLoadingRefusals::createParticleForLoading(resource, owner);
  }
  GameObject* createModelForLoading(const char* resource, ObjectHandle owner) override {
    if (g_app) return g_app->recreation.createModelForLoading(resource, owner);
    return ObjectLoadingRefusals::createModelForLoading(resource, owner);
  }
  GameObject* createSceneForLoading(const char* name) override {
    if (g_app) return g_app->recreation.createSceneForLoading(name);
    return ObjectLoadingRefusals::createSceneForLoading(name);
  }
  GameObject* createTriggerForLoading(const char* resource, uint32_t parameter,
                                      ObjectHandle owner) override {
    if (g_app) return g_app->recreation.createTriggerForLoading(resource, parameter, owner);
    return ObjectLoadingRefusals::createTriggerForLoading(resource, parameter, owner);
  }
  GameObject* createSoundForLoading(const char* alias, uint32_t channel,
                                    ObjectHandle owner) override {
    if (g_app) return g_app->recreation.createSoundForLoading(alias, channel, owner);
    return ObjectLoadingRefusals::createSoundForLoading(alias, channel, owner);
  }
  GameObject* createLightForLoading(const char* resource, ObjectHandle owner) override {
    if (g_app) return g_app->recreation.createLightForLoading(resource, owner);
    return ObjectLoadingRefusals::createLightForLoading(resource, owner);
  }
  GameObject* createDialogForLoading(const char* resource, ObjectHandle owner) override {
    if (g_app) return g_app->recreation.createDialogForLoading(resource, owner);
    return ObjectLoadingRefusals::createDialogForLoading(resource, owner);
  }
  GameObject* createSpriteForLoading(const char* resource, ObjectHandle owner) override {
    if (g_app) return g_app->recreation.createSpriteForLoading(resource, owner);
    return ObjectLoadingRefusals::createSpriteForLoading(resource, owner);
  }
  GameObject* createGridForLoading(const char* resource, ObjectHandle owner) override {
    if (g_app) return g_app->recreation.createGridForLoading(resource, owner);
    return ObjectLoadingRefusals::createGridForLoading(resource, owner);
  }
  GameObject* createSfModuleForLoading(const char* resource, ObjectHandle owner) override {
    // The owner stops here: the application's module call takes the resource alone, while the
    // refusal below still gets both arguments.
    if (g_app) return g_app->recreation.createSfModuleForLoading(resource);
    return ObjectLoadingRefusals::createSfModuleForLoading(resource, owner);
  }
};

// Its address doubles as its identity: connecting stores it in the object services, and
// disconnecting empties that slot only if the same address is still there.
ApplicationObjectLoading g_objectLoading;

// What lights ask of the application: the current scene's light-set mode
// and its camera.
class SeamLightApplication : public LightApplication {
 public:
  // Read afresh from the current scene on each call, so a change of scene shows at once. With no
  // scene the mode is 1, not 0.
  int32_t currentLightSetMode() const override {
    const Scene* scene = currentScene();
    return scene ? scene->lightSetMode() : 1;
  }
  // Writes `out` only when it returns true; without an application or a scene camera the caller's
  // vector keeps its old value, so the result must be tested before the vector is used.
  bool sceneCameraPosition(Vector3& out) const override {
    SceneCameraView* camera = g_app ? g_app->cameras.sceneCamera(nullptr) : nullptr;
    if (!camera) return false;
    // The position is the translation part of the camera's transform, copied out, so later camera
    // moves do not change it.
    out = camera->transform().t;
    return true;
  }
};

SeamLightApplication g_lightApplication;

// The interface's share of the game core's scene release: every interface
// item deleted, the game's modules released (instance modules stay).
class InterfaceSceneRelease : public SceneReleaseService {
 public:
  void clearStillFrame() override {
    // The modules must not keep the items the clear deletes.
    if (g_sfModules) g_sfModules->letGoOfRegistryItems();
    // The render core and its still frame can each be absent, so both are tested; the modules
    // above have let go by then either way.
    if (g_renderCore && g_renderCore->stillFrame) g_renderCore->stillFrame->clearAll();
  }
  // Any nonzero `keep` counts as true, so 1 and 2 ask for the same thing.
  void releaseModules(int32_t keep) override {
    if (g_sfModules) g_sfModules->releaseModules(keep != 0);
  }
};

InterfaceSceneRelease g_interfaceRelease;

// The rain maps of the scenes, named after them, while no sky system holds
// them; made with the world services and gone with them.
std::unique_ptr<RainMapDataManager> g_rainMaps;

}  // namespace

// Fills the global slots through which scenes, models and lights reach their services. What this
// file puts there are addresses of its own static objects or of functions, so the slots own
// nothing. disconnectWorldServices() is the counterpart and must run before the managers connected
// here go away.
void connectWorldServices() {
  installSceneDataReader();
  installRainMapReader();
  installWaypointDataReader();
  connectScreenActionServices();
  setSceneCameraFactory(&createSceneCameraFor);
  connectCameraServices();
  connectSoundServices();
  connectDialogServices();
  setSceneControllerRecordFactory(&createSceneControllerRecordObject);
  setSceneReleaseService(&g_interfaceRelease);
  // The three globals are read once, here. A manager made or replaced after this call does not
  // reach the scene data managers until the services are connected again.
  sceneDataManagers().sky = g_skyData;
  sceneDataManagers().actions = g_sceneActions;
  sceneDataManagers().waypoints = g_waypointData;
  // The sky system owns the rain maps; a run without a render core keeps
  // its own.
  if (WorldSkySystem* sky = worldSkySystem()) {
    // Only borrowed: the sky system remains the owner, and g_rainMaps is left alone on this path.
    sceneDataManagers().rain = &sky->rainMaps();
  } else {
    // g_rainMaps owns the fallback and the scene data managers get a bare pointer to it, so that
    // pointer has to be dropped before g_rainMaps is reset.
    g_rainMaps = std::make_unique<RainMapDataManager>();
    sceneDataManagers().rain = g_rainMaps.get();
  }
  setModelAnimationFactory(&createModelAnimationComponent);
  setMorphPlayerFactory(&createLipSyncPlayer);
  setMorphPlayerLoader(&loadLipSyncPlayer);
  setModelControllerFactory(&createControllerForModel);
  objectServices().loading = &g_objectLoading;
  lightServices().application = &g_lightApplication;
  connectSceneSpriteServices();
  connectWorldEffects();
  // One object fills both this slot and the next, so scene objects and the scene itself work on
  // the same grids. It gets the data manager through the callback given at its construction, which
  // reads g_pathGrids whenever it is called.
  setPathGridService(&g_navigationGrids);
  setSceneGridService(&g_navigationGrids);
  installGridModelMaker();
  connectScenePoseWorld();
  connectCompanionTrails();
}

// Not a plain reversal of the connecting order. The trails and the grid model maker go first, then
// the scene ends, and only afterwards are the remaining services taken away.
void disconnectWorldServices() {
  disconnectCompanionTrails();
  setGridModelMaker(nullptr);
  // Done while the effects, factories, sound services and data managers are still connected, so
  // that whatever the scene asks of them during its release and deletion finds them in place.
  // Moving this below the lines that follow would end the scene against emptied slots.
  releaseScene();
  disconnectScenePoseWorld();
  setSceneGridService(nullptr);
  setPathGridService(nullptr);
  disconnectWorldEffects();
  disconnectSceneSpriteServices();
  // Cleared only while it still holds this file's object; a loader that something else has
  // installed since then stays. The light application and the scene release service are treated
  // the same way.
  if (objectServices().loading == &g_objectLoading) objectServices().loading = nullptr;
  if (lightServices().application == &g_lightApplication) lightServices().application = nullptr;
  setModelAnimationFactory(nullptr);
  setMorphPlayerFactory(nullptr);
  setMorphPlayerLoader(nullptr);
  setModelControllerFactory(nullptr);
  setSceneCameraFactory(nullptr);
  disconnectCameraServices();
  disconnectSoundServices();
  disconnectDialogServices();
  setSceneControllerRecordFactory(nullptr);
  if (sceneReleaseService() == &g_interfaceRelease) setSceneReleaseService(nullptr);
  // Assigning a default-made value drops all the manager pointers in one step, the rain maps'
  // included. It must come before the reset below, which may destroy the maps that pointer leads
  // to.
  sceneDataManagers() = SceneDataManagers();
  // Has no effect when the sky system supplied the rain maps, as g_rainMaps is then empty.
  g_rainMaps.reset();
  disconnectScreenActionServices();
  removeSceneDataReader();
  uninstallWaypointDataReader();
}

// The pointer is fetched first, because the scene is taken out of its global place before it is
// deleted. The sound system is detached even when there is no such scene.
void releaseScene() {
  Scene* scene = sceneSetFromOutside();
  if (g_sound) g_sound->setScene(nullptr);
  if (scene) {
    // The scene stops being the current one before its release starts, so code that looks up the
    // current scene meanwhile does not get one that is being torn down.
    setCurrentScene(nullptr);
    scene->release();
    delete scene;
  }
}

SceneForRender& sceneForRender() { return g_sceneForRender; }
