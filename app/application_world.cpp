// The application's re-creation of scene objects for the saved-game loader,
// the scene cameras by name and the trigger removal.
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

Light* Application::createLightForLoading(const char* resource, ObjectHandle owner) {
  Scene* scene = dynamic_cast<Scene*>(owner.get());
  if (!scene) scene = currentScene();
  if (!scene) {
    logError("Can't create light [%s] for loading", resource ? resource : "");
    return nullptr;
  }
  return scene->createLightForLoading(resource);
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

bool Application::deleteTrigger(GameObject* trigger) {
  Scene* scene = currentScene();
  if (!scene) return logError("Can't find trigger to delete");
  return scene->removeTrigger(trigger);
}
