// The current scene's answers to controller targets.
#include "characters/controller_target_world.h"

#include "core/log.h"
#include "geometry/zelk_pose.h"
#include "objects/model.h"
#include "world/scene.h"

namespace {

ControllerTargetWorld g_defaultWorld;
ControllerTargetWorld* g_world = nullptr;

// The scene that holds the object: a model's own, else the current one.
Scene* sceneOf(GameObject& object) {
  if (Model* model = dynamic_cast<Model*>(&object)) {
    if (Scene* scene = dynamic_cast<Scene*>(model->owner())) return scene;
  }
  return currentScene();
}

}  // namespace

ZelkPose* ControllerTargetWorld::findWaypointPose(const char* name, bool report) {
  Scene* scene = currentScene();
  if (!scene) {
    logError("Can't search waypoints: Create scene first");
    return nullptr;
  }
  return scene->dynamicWaypoints().findWaypointByName(name, report);
}

ZelkPose* ControllerTargetWorld::findNearestWaypoint(const char* name, const Vector3& position) {
  Scene* scene = currentScene();
  if (!scene) {
    logError("Can't search nearest waypoints: Create scene first");
    return nullptr;
  }
  // A dynamic waypoint of that name first, then the nearest static point
  // or model whose name begins with it.
  if (!name) return nullptr;
  return scene->dynamicWaypoints().findNearestWaypointTo(name, position);
}

ObjectHandle ControllerTargetWorld::findObject(const char* name) {
  if (Scene* scene = currentScene()) return scene->findObject(name, true);
  logError("Can't find game object with name [%s]", name ? name : "");
  return ObjectHandle();
}

bool ControllerTargetWorld::hasGrid(GameObject& object) {
  Scene* scene = sceneOf(object);
  return scene && scene->grids().loadedResource() != nullptr;
}

bool ControllerTargetWorld::placeOnGrid(GameObject& object, Vector3& point) {
  Scene* scene = sceneOf(object);
  return scene && scene->grids().heightAt(point);
}

void setControllerTargetWorld(ControllerTargetWorld* world) { g_world = world; }

ControllerTargetWorld& controllerTargetWorld() { return g_world ? *g_world : g_defaultWorld; }
