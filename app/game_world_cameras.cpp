// The game-world facade's camera operations on the current scene: the scene
// camera by name, its shots and effects, the fixed camera rig, the camera
// mode with the view-test flag, the camera mask, the screen switch and the
// light sets chosen by a target.
#include <cstring>

#include "app/game_world_cameras.h"
#include "app/application_flags.h"
#include "app/game_world.h"
#include "camera/scene_camera.h"
#include "core/debug_switches.h"
#include "core/game_time.h"
#include "core/log.h"
#include "geometry/zelk_pose.h"
#include "input/input_modes.h"
#include "input/input_system.h"
#include "objects/intersection.h"
#include "objects/model.h"
#include "objects/sprite.h"
#include "world/save_game.h"
#include "world/scene.h"
#include "world/scene_lightsets.h"
#include "world/scene_screen_actions.h"
#include "world/screen_action_data.h"

namespace {

const char* const kCameraModeNames[] = {"Observer", "Game",   "Dialog",     "DialogCursor",
                                        "Fixed",    "Movie",  "Stillframe", "Editor",
                                        "EditorFly", "2d",    "3d",         "Player"};
static_assert(sizeof kCameraModeNames / sizeof kCameraModeNames[0] == CAMERA_MODE_PLAYER + 1,
              "one name per camera mode");

const char* modeName(int32_t mode) {
  return mode >= 0 && mode <= CAMERA_MODE_PLAYER ? kCameraModeNames[mode] : "";
}

// The camera kind that lets the camera mode decide, and the one kind that
// draws on the screen sprite and so tests the view itself.
constexpr int32_t kKindByMode = 10;
constexpr int32_t kScreenKind = 7;

// Whether the camera in the effective mode tests its objects against the
// view frustum rather than the visibility areas.
bool viewTestFor(int32_t effectiveMode, const SceneCameraView& camera) {
  if (effectiveMode == CAMERA_MODE_STILLFRAME) return false;
  if (effectiveMode == CAMERA_MODE_2D) return true;
  int32_t kind = camera.placementKind();
  if (kind == kKindByMode) kind = cameraKindOfMode(effectiveMode);
  return kind == kScreenKind;
}

const char* orNull(const char* text) { return text ? text : "NULL"; }

// Pops every pushed sprite of the scene, or pushes again every shown one.
void setSpritesPushed(Scene& scene, bool pushed) {
  for (ObjectHandle handle : scene.sprites()) {
    GameObject* object = handle.isNull() ? nullptr : handle.get();
    if (!object || object->objectType() != GameObjectType_SPRITE) continue;
    auto* sprite = static_cast<Sprite*>(object);
    if (pushed && sprite->isShown() && !sprite->pushed() && !sprite->push()) {
      logError(" Cannot push sprite [%s] to scene [%s]", sprite->instanceName(), scene.name());
    } else if (!pushed && sprite->pushed() && !sprite->pop(false)) {
      logError("Fail pop sprite [%s] from  scene [%s]", sprite->instanceName(), scene.name());
    }
  }
}

}  // namespace

SceneCameraView* GameWorldCameras::sceneCamera(const char* name) {
  if (g_saveGame && g_saveGame->sceneLoading) return nullptr;
  Scene* scene = currentScene();
  if (!scene) return nullptr;
  if (name && !scene->cameras().select(name)) return nullptr;
  return scene->currentCamera();
}

bool GameWorldCameras::cameraSeesVolume(const Intersection& volume, const char* cameraName) {
  SceneCameraView* camera = sceneCamera(cameraName);
  return camera && camera->frustum().intersects(&volume);
}

bool GameWorldCameras::clearCameraStack(const TimeFrame& frame, const char* cameraName) {
  SceneCamera* camera = sceneCameraOf(sceneCamera(cameraName));
  if (!camera) return false;
  // Clearing the stack re-applies the camera mode itself.
  if (camera->blender().itemCount() > 0) camera->blender().clear(frame);
  return true;
}

bool GameWorldCameras::runCameraShots(const CameraShotList& shots, const TimeFrame& frame,
                                 const char* cameraName) {
  SceneCamera* camera = sceneCameraOf(sceneCamera(cameraName));
  return camera && camera->blender().pushShots(shots, frame);
}

bool GameWorldCameras::runCameraCommand(const char* command, const TimeFrame& frame,
                                   const char* cameraName) {
  CameraShotList shots;
  if (!shots.parse(command ? command : "")) return false;
  return runCameraShots(shots, frame, cameraName);
}

bool GameWorldCameras::setCameraEffect(const char* effect, const char* cameraName) {
  SceneCamera* camera = sceneCameraOf(sceneCamera(cameraName));
  // A camera reports an unknown effect itself.
  if (camera) return camera->setEffectByName(effect ? effect : "");
  return logError("Can't set effect [%s] to camera [%s]: Effect NOT found", orNull(effect),
                  orNull(cameraName));
}

ObjectHandle GameWorldCameras::cameraTarget(const char* cameraName) {
  SceneCamera* camera = sceneCameraOf(sceneCamera(cameraName));
  return camera ? camera->hoverTarget() : ObjectHandle();
}

std::string GameWorldCameras::cameraActionLayer() {
  SceneCamera* camera = sceneCameraOf(sceneCamera(nullptr));
  Scene* scene = currentScene();
  SceneScreenActions* actions = scene ? scene->screenActions() : nullptr;
  ScreenActionScreen* screen = actions ? actions->currentScreen() : nullptr;
  const int32_t index = camera ? camera->hoverAction() : -1;
  if (!screen || index < 0 || size_t(index) >= screen->layers.size()) return "none";
  return screen->layers[size_t(index)].name;
}

namespace {

// The current scene camera's target value: the object's handle with its
// action point's index in the high byte; 0 without a target.
uint32_t cameraTargetValue(GameWorldCameras& cameras) {
  SceneCamera* camera = sceneCameraOf(cameras.sceneCamera(nullptr));
  return camera ? camera->hoverTargetValue() : 0u;
}

}  // namespace

std::string GameWorldCameras::cameraActionModel() {
  const uint32_t value = cameraTargetValue(*this);
  GameObject* object = value ? ObjectHandle(value).get() : nullptr;
  return object ? std::string(object->instanceName()) : std::string("none");
}

std::string GameWorldCameras::cameraActionName() {
  const uint32_t value = cameraTargetValue(*this);
  GameObject* object = value ? ObjectHandle(value).get() : nullptr;
  Model* model = object ? dynamic_cast<Model*>(object) : nullptr;
  const size_t point = size_t(value >> 24);
  if (!model || point >= model->actionPoints.entries.size()) return "";
  return model->actionPoints.entries[point].name;
}

bool GameWorldCameras::setFixedCameraWaypoint(const char* waypoint, float distance) {
  ZelkPose* pose = m_world.findCameraWaypoint(waypoint, true);
  if (!pose) {
    return logError(
        "Can't setup fixed camera position to camera waypoint [%s]: Waypoint not found",
        orNull(waypoint));
  }
  if (g_input) {
    g_input->fixedCameraRig().setPose(pose->transform, currentTimeFrame());
    g_input->fixedCameraRig().setDistance(distance);
  }
  return true;
}

bool GameWorldCameras::setCameraMode(int32_t mode, const TimeFrame& frame) {
  if (mode == cameraMode) return true;
  if (uint32_t(mode) > uint32_t(CAMERA_MODE_PLAYER)) {
    return logError("Can't set game camera mode to invalid value [%i]. Valid range is 0..%i", mode,
                    CAMERA_MODE_PLAYER);
  }
  const int32_t old = cameraMode;
  cameraMode = mode;
  // Coming out of a game view, the dialog views or the still frame the
  // camera keeps its motion.
  const bool reset = !(old == CAMERA_MODE_GAME || old == CAMERA_MODE_DIALOG ||
                       old == CAMERA_MODE_DIALOG_CURSOR || old == CAMERA_MODE_STILLFRAME);
  if (mode == CAMERA_MODE_GAME || mode == CAMERA_MODE_FIXED) {
    m_flags |= kGameViewFlag;
  } else if (mode != CAMERA_MODE_DIALOG && mode != CAMERA_MODE_DIALOG_CURSOR &&
             mode != CAMERA_MODE_STILLFRAME) {
    m_flags &= ~kGameViewFlag;
  }
  if (Scene* scene = currentScene()) {
    // The still frame draws over the screen sprites of the 2d view.
    if (old == CAMERA_MODE_2D && mode == CAMERA_MODE_STILLFRAME) setSpritesPushed(*scene, false);
    if (old == CAMERA_MODE_STILLFRAME) setSpritesPushed(*scene, true);
  }
  applyCameraMode(reset, frame);
  return true;
}

bool GameWorldCameras::forceCameraMode(const TimeFrame& frame) {
  m_flags |= APP_FLAG_FORCE_PLAYER_CAMERA;
  return applyCameraMode(false, frame);
}

bool GameWorldCameras::applyCameraMode(bool reset, const TimeFrame& frame) {
  if (g_input) g_input->resetForScene(frame);
  const int32_t effective = effectiveCameraMode();
  if (debugSwitch(DEBUG_CAMERA_LOG)) {
    logScript("Set camera mode to [%s]. Now camera in [%s]", modeName(cameraMode),
              modeName(effective));
  }
  Scene* scene = currentScene();
  const bool forced = (m_flags & APP_FLAG_FORCE_PLAYER_CAMERA) != 0;
  if (scene && (forced || cameraMode != CAMERA_MODE_GAME)) {
    Model* main = scene->mainCharacter();
    if (main && main->controller()) main->controller()->resetFlags();
  }
  // The scale table holds only in the 3d mode, so every mode takes it anew
  // (the scene camera asks for it as it takes the mode).
  SceneCameraView* camera = sceneCamera(nullptr);
  SceneCamera* owned = sceneCameraOf(camera);
  if (scene && !owned) scene->applyScaleVariables();
  bool viewTest = false;
  if (camera) {
    if (owned) owned->applyMode(reset, frame);
    viewTest = viewTestFor(effective, *camera);
  }
  if (viewTest) m_flags |= APP_FLAG_2D_CAMERA;
  else m_flags &= ~APP_FLAG_2D_CAMERA;
  if (!forced && cameraMode == CAMERA_MODE_2D) {
    const Sprite* screen = scene ? scene->currentScreen() : nullptr;
    if (!screen) {
      logError("Fail assign camera position to NULL screen");
    } else if (debugSwitch(DEBUG_CAMERA_LOG)) {
      logInfo("Assign camera position to screen [%s]", screen->instanceName());
    }
  }
  return true;
}

int GameWorldCameras::effectiveCameraMode() const {
  return (m_flags & APP_FLAG_FORCE_PLAYER_CAMERA) ? CAMERA_MODE_PLAYER : cameraMode;
}

bool GameWorldCameras::setCameraMask(const char* mask) {
  const char* text = mask ? mask : "";
  if (cameraMask == text) return true;
  cameraMask.assign(text, strnlen(text, 127));
  return logCameraMask();
}

bool GameWorldCameras::logCameraMask() {
  if (debugSwitch(DEBUG_CAMERA_LOG)) logScript("Set camera mask to [%s]", cameraMask.c_str());
  return true;
}

bool GameWorldCameras::switchScreen() {
  Scene* scene = currentScene();
  if (!scene) return logError("Invalid screen switch signal");
  if (debugSwitch(DEBUG_CAMERA_LOG)) {
    const Sprite* screen = scene->currentScreen();
    logInfo("Switch current screen to [%s]", screen ? screen->instanceName() : "NULL");
  }
  return true;
}

bool GameWorldCameras::setSceneLightset(const char* name, int32_t mode, const char* target) {
  Scene* scene = currentScene();
  if (!scene) return logError("Can't set scene lightset: Create scene first");
  const char* text = name ? name : "";
  // The scene reports a mode out of range itself; a set the library does
  // not hold is reported here.
  const bool modeKnown = mode == 5 || (mode >= 0 && mode < SceneLightsets::kModes);
  if (!target) {
    if (scene->lightsets().setDefault(name, mode)) return true;
    if (modeKnown) logError("Can't set default scene lightset to [%s]: LightSet not found", text);
    return false;
  }
  // While the view is tested directly no trigger areas are in use, so a
  // missing one is no error then.
  const bool report = (m_flags & APP_FLAG_2D_CAMERA) == 0;
  ZelkPose* trigger = scene->dynamicWaypoints().findTriggerWaypoint(target, report);
  if (trigger && trigger->poseType() == PoseType_TRIGGER) {
    if (scene->lightsets().setArea(static_cast<const ZelkPose_Trigger&>(*trigger), name, mode)) {
      return true;
    }
    if (modeKnown) logError("Can't set area scene lightset to [%s]: LightSet not found", text);
    return false;
  }
  if (scene->lightsets().setCamera(target, name, mode)) return true;
  if (modeKnown) {
    logError("Can't set camera [%s] scene lightset to [%s]: LightSet not found", target, text);
  }
  return false;
}
