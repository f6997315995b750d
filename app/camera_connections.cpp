// What the scene camera asks of the application: the camera mode and its
// forced-player flag, the screen action and screen sprite, the focus
// target, the activity flag, the depth-of-field record and the lookups of
// camera shots (objects and their bones through the pose query, camera
// waypoints of the current scene).
#include "app/camera_connections.h"

#include "app/application.h"
#include "camera/scene_camera_host.h"
#include "geometry/zelk_pose.h"
#include "objects/sprite.h"
#include "script/script_call.h"
#include "world/scene.h"

namespace {

class ApplicationShotWorld : public CameraShotWorld {
 public:
  // Checks first that the name belongs to an object or a waypoint, and then asks the cameras for
  // the pose. The split lets the caller tell an unknown name from a known one whose bone is
  // missing.
  Lookup objectPose(const char* object, const char* bone, Matrix34& out) override {
    if (!g_app) return Lookup::NoObject;
    if (g_app->world.findObject(object, false).isNull() && !g_app->world.findWaypointPose(object, false)) {
      return Lookup::NoObject;
    }
    if (g_app->cameras.getPose(out, object, bone, GameWorldCameras::kPoseMarkModel)) return Lookup::Found;
    // The name is known here but gave no pose. With a bone such as "head" the bone is blamed; with
    // a null or empty bone the answer is NoObject.
    return bone && *bone ? Lookup::NoBone : Lookup::NoObject;
  }
  bool cameraWaypoint(const char* name, Matrix34& out) override {
    ZelkPose* pose = g_app ? g_app->world.findCameraWaypoint(name, false) : nullptr;
    if (!pose) return false;
    // The matrix is written only on success; on failure the caller's value stays as it was.
    out = pose->transform;
    return true;
  }
};

// The one instance is a global that exists with or without an application, so each method that
// needs g_app tests it first and has a neutral answer ready.
class ApplicationForSceneCamera : public SceneCameraHost {
 public:
  int32_t storedCameraMode() const override { return g_app ? g_app->cameras.cameraMode : 0; }
  bool forcedPlayer() const override {
    return g_app && (g_app->flags & APP_FLAG_FORCE_PLAYER_CAMERA) != 0;
  }
  void applyCameraMode(bool resetRig, const TimeFrame& frame) override {
    if (g_app) g_app->cameras.applyCameraMode(resetRig, frame);
  }
  void forceCameraMode(const TimeFrame& frame) override {
    if (g_app) g_app->cameras.forceCameraMode(frame);
  }
  void releaseForcedPlayer(const TimeFrame& frame) override {
    if (!g_app) return;
    // Cleared before the mode is applied, so forcedPlayer already answers false during that call.
    // The other flag bits are kept.
    g_app->flags &= ~APP_FLAG_FORCE_PLAYER_CAMERA;
    g_app->cameras.applyCameraMode(false, frame);
  }
  int32_t actionAtCursor() override { return g_app ? g_app->world.actionAtCursor() : -1; }
  bool collectModelsInView(Matrix34& pose) override {
    return g_app && g_app->world.collectModelsInView(pose, false);
  }
  bool screenSpritePose(Matrix34& pose) override {
    if (!g_app) return false;
    GameObject* object = g_app->world.findSprite(nullptr, false).get();
    // The type must be checked before the static_cast below, which does no checking of its own.
    if (!object || object->objectType() != GameObjectType_SPRITE) return false;
    pose = static_cast<Sprite*>(object)->worldTransform();
    return true;
  }
  // Without an application the answer is true, where the other yes-or-no queries here say false.
  bool activityFlag() const override { return !g_app || g_app->cameras.activityFlag(); }
  float* cameraDefaults() override { return g_app ? g_app->cameraDefaults : nullptr; }
  std::string cameraMask() const override {
    // Hands over at most the first 127 characters: a mask of 200 is cut, a shorter one passes
    // whole.
    return g_app ? g_app->cameras.cameraMask.substr(0, 127) : std::string();
  }
  bool queueScriptEvent(const ScriptCall& call, const char* label) override {
    return g_app && g_app->world.queueScriptEvent(call, label);
  }
  CameraShotWorld& shotWorld() override { return m_world; }

 private:
  ApplicationShotWorld m_world;
};

ApplicationForSceneCamera g_cameraHost;

}  // namespace

void connectCameraServices() { setSceneCameraHost(&g_cameraHost); }

void disconnectCameraServices() {
  // Withdraws the host only if it is still this one, so a host set later by other code stays in
  // place.
  if (&sceneCameraHost() == &g_cameraHost) setSceneCameraHost(nullptr);
}
