// The game-world facade's poses of named things (the camera, an object or one of
// its bones, a waypoint), the main dialog's aliases, object links and the
// queueing of script events.
#include <cctype>
#include <string>

#include "app/game_world.h"
#include "app/game_world_cameras.h"
#include "core/log.h"
#include "geometry/zelk_pose.h"
#include "objects/game_object.h"
#include "objects/model.h"
#include "objects/model_services.h"
#include "script/script_call.h"
#include "script/script_engine.h"
#include "world/scene.h"

namespace {

// Turns a name into a world pose, links objects to each other and queues script calls. getPose
// lowers the name, answers the camera at once, then looks for an object and, failing that, a
// waypoint; for an object it may go on to one of its bones. Dialog aliases take the place of the
// ordinary object search while the main dialog is active. Both addScriptEvent overloads end in the
// same queue.
constexpr size_t kNameMax = 127;
}  // namespace

// The name may carry a bone after a colon: "Guard:Head" is lowered to "guard:head" and split into
// object "guard" and bone "head". When there is no camera, no such object or waypoint, or no such
// bone without the fallback option, out keeps what the caller had in it.
bool GameWorldCameras::getPose(Matrix34& out, const char* name, const char* bone, uint32_t options) {
  std::string key(name ? name : "");
  if (key.size() > kNameMax) key.resize(kNameMax);
  for (char& c : key) c = char(std::tolower(static_cast<unsigned char>(c)));
  if (key == "%camera%") {
    SceneCameraView* camera = sceneCamera(nullptr);
    if (camera) out = camera->transform();
    return camera != nullptr;
  }
  if (key.empty()) return logError("Can't map entity pose [%s]", key.c_str());

  // The first colon splits, so "a:b:c" gives bone "b:c". Without a colon find answers npos, and
  // substr(0, npos) takes the whole key.
  const size_t colon = key.find(':');
  const std::string objectName = key.substr(0, colon);
  const bool hasBonePart = colon != std::string::npos;
  const std::string bonePart = hasBonePart ? key.substr(colon + 1) : std::string();

  Scene* scene = currentScene();
  const ObjectHandle handle = scene && scene->dialogs().isMainDialogActive()
                                  ? resolveDialogAlias(objectName.c_str(), 0)
                                  : m_world.findObject(objectName.c_str(), false);
  GameObject* object = handle.isNull() ? nullptr : handle.get();
  if (!object) {
    // The waypoint search gets the whole key with its colon part, not objectName.
    ZelkPose* waypoint = m_world.findWaypointPose(key.c_str(), true);
    if (!waypoint) {
      return logError("Can't find object or waypoint position with name [%s]", key.c_str());
    }
    out = waypoint->transform;
    return true;
  }

  if (options & kPoseMarkModel) {
    // The flag is set on the model itself and outlasts this call; nothing here clears it. Objects
    // of other classes are left alone.
    if (auto* model = dynamic_cast<Model*>(object)) model->flags |= Model::kAlwaysEvaluate;
  }
  const bool boneGiven = bone && *bone;
  const char* boneName = nullptr;
  if (boneGiven) {
    // For "guard:head" with bone "Hand" the argument wins, spelled as given; with
    // kPosePreferNamedBone "head" wins.
    boneName = (options & kPosePreferNamedBone) && hasBonePart ? bonePart.c_str() : bone;
  } else if (hasBonePart) {
    boneName = bonePart.c_str();
  }
  if (!boneName) return object->getWorldTransform(out);

  const int32_t index = object->findBone(boneName);
  if (index < 0) {
    // kPoseBoneFallback turns a missing bone into the object's own pose, unless
    // kPoseRefuseFallback is set too, which gives a plain false without a log line.
    if (options & kPoseBoneFallback) {
      if (options & kPoseRefuseFallback) return false;
      return object->getWorldTransform(out);
    }
    return logError("get_pose: Can't find bone [%s] in model [%s]", boneName,
                    objectName.c_str());
  }
  object->getBoneWorldTransform(out, index);
  // A bone's frame is turned a quarter about its first axis against an
  // object's, so the pose reads like an object's.
  const Vector3 second = out.axes.row[1];
  const Vector3 third = out.axes.row[2];
  out.axes.row[1] = Vector3(-third.x, -third.y, -third.z);
  out.axes.row[2] = second;
  return true;
}

ObjectHandle GameWorldCameras::resolveDialogAlias(const char* name, int32_t options) {
  Scene* scene = currentScene();
  return scene ? scene->dialogs().resolveDialogAlias(name ? name : "", options) : ObjectHandle();
}

// A null master unlinks the follower. The transform, when given, must hold twelve floats: three
// axis rows, then the position at 9 to 11.
void GameWorldCameras::linkObjects(ObjectHandle slave, ObjectHandle master, const float* transform,
                              const char* bone) {
  GameObject* follower = slave.isNull() ? nullptr : slave.get();
  if (!follower) {
    logError("Can't link game objects: set slave model first");
    return;
  }
  if (master.isNull()) {
    follower->link().clear();
    return;
  }
  GameObject* target = master.get();
  // Must come before set: the old link stays as it was when the new one is refused.
  if (target && linkWouldLoop(target, follower)) {
    logError("Object [%s] link: Fail link to [%s] bone [%s]", follower->instanceName(),
             target->instanceName(), bone ? bone : "");
    return;
  }
  Matrix34 local(0.0f);
  if (transform) {
    for (int r = 0; r < 3; ++r) {
      local.axes.row[r] = Vector3(transform[3 * r], transform[3 * r + 1], transform[3 * r + 2]);
    }
    local.t = Vector3(transform[9], transform[10], transform[11]);
  }
  follower->link().set(target, local, bone ? bone : "");
}

// Answers true even without a script engine, when the call is logged and goes no further.
bool GameWorldCameras::addScriptEvent(const ScriptCall& call, const char* label) {
  logInfo("%s: Add script event %s", label ? label : "", call.text().c_str());
  if (g_scriptEngine) g_scriptEngine->queueCall(call);
  return true;
}

bool GameWorldCameras::addScriptEvent(const char* function, const char* label) {
  ScriptCall call;
  call.initNoArgs(function, 0.0f);
  return addScriptEvent(call, label);
}
