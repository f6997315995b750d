// The application's game-world operations on the current scene: the seam
// scene until scenes load from their data.
#include "app/application.h"

#include <algorithm>
#include <string>

#include "app/world_connections.h"
#include "camera/scene_camera_seam.h"
#include "core/log.h"
#include "geometry/zelk_pose.h"
#include "objects/light.h"
#include "objects/model.h"
#include "objects/particle.h"
#include "objects/sprite.h"
#include "world/scene.h"
#include "world/scene_services.h"

Model* Application::createModel(const char* resource, const char* instanceName,
                                const Matrix34& placement, uint32_t flags) {
  Scene* scene = currentScene();
  return scene ? scene->createModel(resource, instanceName, placement, flags) : nullptr;
}

ObjectHandle Application::findObject(const char* name, bool report) {
  if (Scene* scene = currentScene()) return scene->findObject(name, report);
  if (report) logError("Can't find game object with name [%s]", name ? name : "");
  return ObjectHandle();
}

GameObject* Application::createSceneForLoading(const char* name) {
  return makeSceneForLoading(name);
}

Model* Application::createModelForLoading(const char* resource, ObjectHandle owner) {
  Scene* scene = dynamic_cast<Scene*>(owner.get());
  if (!scene) scene = currentScene();
  if (!scene) {
    logError("Can't create model [%s] for loading", resource ? resource : "");
    return nullptr;
  }
  return scene->createModelForLoading(resource);
}

Light* Application::createLight(const char* resource, const char* instanceName,
                                const Matrix34& placement) {
  Scene* scene = currentScene();
  return scene ? static_cast<Light*>(scene->createLight(resource, instanceName, placement))
               : nullptr;
}

ObjectHandle Application::findLight(const char* name, bool report) {
  if (Scene* scene = currentScene()) return scene->findLightHandle(name, report);
  if (report) logError("Can't find game light with name [%s]", name ? name : "");
  return ObjectHandle();
}

Light* Application::createLightForLoading(const char* resource, ObjectHandle owner) {
  Scene* scene = dynamic_cast<Scene*>(owner.get());
  if (!scene) scene = currentScene();
  if (!scene) {
    logError("Can't create light [%s] for loading", resource ? resource : "");
    return nullptr;
  }
  return scene->createLightForLoading(resource);
}

Particle* Application::createParticleAt(const char* resource, const char* instanceName,
                                        const Matrix34& placement) {
  Scene* scene = currentScene();
  return scene ? scene->createParticleAt(resource, instanceName, placement) : nullptr;
}

ObjectHandle Application::findParticle(const char* name, bool report) {
  if (Scene* scene = currentScene()) return scene->findParticleHandle(name, report);
  if (report) logError("Can't find particle with name [%s]", name ? name : "");
  return ObjectHandle();
}

// A particle saved without an owner belonged to an interface item, which
// cannot be re-created yet: it is refused rather than made into a scene
// particle it never was.
Particle* Application::createParticleForLoading(const char* resource, ObjectHandle owner) {
  // The no-owner value is all bits of the handle, not an index to resolve.
  const bool ownerless = owner.isNull() || owner == ObjectHandle(0xFFFFFFFFu);
  Scene* scene = ownerless ? nullptr : dynamic_cast<Scene*>(owner.get());
  if (!scene) {
    logError("Can't create particle [%s] for loading", resource ? resource : "");
    return nullptr;
  }
  return scene->createParticleForLoading(resource);
}

SceneCamera* Application::sceneCamera(const char* name) {
  Scene* scene = currentScene();
  if (!scene) return nullptr;
  SceneCamera* current = scene->currentCamera();
  if (!name || !*name) return current;
  for (int32_t i = 0; i < scene->cameraCount(); ++i) {
    SceneCameraObject* camera = scene->cameraAt(i);
    if (camera && std::string(camera->name()) == name) return camera->camera();
  }
  // A camera given to the scene from outside answers to its own name.
  const auto* seam = dynamic_cast<const SceneCameraSeam*>(current);
  return seam && std::string(seam->name()) == name ? current : nullptr;
}

// Only models and particles can be hidden by the current screen sprite.
bool Application::isObjectInScreen(const GameObject& object) {
  Scene* scene = currentScene();
  const Sprite* screen = scene ? scene->currentScreen() : nullptr;
  if (!screen) return true;
  const std::vector<ObjectHandle>* hidden = nullptr;
  if (object.objectType() == GameObjectType_MODEL) hidden = &screen->hiddenObjects;
  if (object.objectType() == GameObjectType_PARTICLE) hidden = &screen->hiddenParticles;
  const ObjectHandle handle = object.handle();
  return !hidden || std::find(hidden->begin(), hidden->end(), handle) == hidden->end();
}

const char* Application::currentSceneName() const {
  const Scene* scene = currentScene();
  return scene ? scene->name() : "";
}

int32_t Application::countObjectsOfType(int32_t type) const {
  const Scene* scene = currentScene();
  return scene ? scene->countObjectsOfType(type) : 0;
}

std::string Application::objectNameAt(int32_t type, int32_t index) const {
  if (const Scene* scene = currentScene()) return scene->objectNameAt(type, index);
  // Without a scene every list is empty, so no index is valid.
  const bool listed = type == GameObjectType_PARTICLE || type == GameObjectType_MODEL ||
                      type == GameObjectType_SPRITE;
  if (listed) logError("Can't enum  obj name for index [%i]: INDEX IS INVALID", index);
  else logError("Can't enum  obj name for index [%i]", index);
  return "INVALID";
}

ZelkPose* Application::findWaypoint(int32_t kind, const char* name, bool report) {
  Scene* scene = currentScene();
  return scene ? scene->findWaypointPose(name, kind, report) : nullptr;
}

ZelkPose* Application::findWaypointPose(const char* name, bool report) {
  Scene* scene = currentScene();
  if (!scene) {
    logError("Can't search waypoints: Create scene first");
    return nullptr;
  }
  return scene->findWaypointPose(name, PoseType_ANY, report);
}

ObjectHandle Application::findModelTrigger(const char* key) {
  Scene* scene = currentScene();
  return scene ? scene->findTrigger(key) : ObjectHandle();
}

// The key stays valid until the next call.
const char* Application::triggerKey(const char* name) {
  static std::string key;
  Scene* scene = currentScene();
  key = scene ? scene->triggerKey(name) : std::string();
  return key.c_str();
}

GameObject* Application::objectForModelPose(ZelkPose_Model& pose) {
  Scene* scene = currentScene();
  return scene ? scene->objectForModelPose(pose) : nullptr;
}

GameObject* Application::objectForTriggerPose(ZelkPose_Trigger& pose) {
  Scene* scene = currentScene();
  return scene ? scene->objectForTriggerPose(pose) : nullptr;
}

bool Application::deleteTrigger(GameObject* trigger) {
  Scene* scene = currentScene();
  if (!scene) return logError("Can't find trigger to delete");
  return scene->removeTrigger(trigger);
}
