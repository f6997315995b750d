// What controller targets ask of the current scene: waypoint lookups, the
// followed model and the scene's path grid. The default answers come from
// the current scene; tests connect their own.
#pragma once

#include "core/vector3.h"
#include "objects/object_handle.h"

class GameObject;
class ZelkPose;

class ControllerTargetWorld {
 public:
  virtual ~ControllerTargetWorld() = default;

  // The waypoint of exactly that name (a dynamic one first), or null; the
  // scene logs the miss when `report` is set.
  virtual ZelkPose* findWaypointPose(const char* name, bool report);
  // A dynamic waypoint of exactly that name, else the point or model
  // waypoint whose name begins with it that lies nearest to the position.
  virtual ZelkPose* findNearestWaypoint(const char* name, const Vector3& position);
  // The scene object of that name ("Can't find game object with name [%s]"
  // when there is none).
  virtual ObjectHandle findObject(const char* name);
  // Whether the object's scene has its path grid loaded as a grid model.
  virtual bool hasGrid(GameObject& object);
  // Whether the point lies on a free place of that grid; the point then
  // moves onto the place.
  virtual bool placeOnGrid(GameObject& object, Vector3& point);
};

// Null restores the current-scene answers.
void setControllerTargetWorld(ControllerTargetWorld* world);
ControllerTargetWorld& controllerTargetWorld();
