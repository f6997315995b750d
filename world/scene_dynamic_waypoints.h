// The scene's waypoint lookups: its dynamic waypoints - named point poses
// made at run time, kept sorted by name (exact byte order) and searched by
// bisection - which it owns, seen before the static waypoints of the
// scene's waypoint set. Its context is what a model asks of its scene (the
// name, the models by name, the main character) and the waypoint set once
// loaded.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "core/matrix34.h"
#include "core/vector3.h"

class ModelScene;
class SceneWaypoints;
class ZelkPose;
class ZelkPose_Point;

class SceneDynamicWaypoints {
 public:
  SceneDynamicWaypoints(ModelScene& scene, std::function<SceneWaypoints*()> waypointSet);
  ~SceneDynamicWaypoints();
  SceneDynamicWaypoints(const SceneDynamicWaypoints&) = delete;
  SceneDynamicWaypoints& operator=(const SceneDynamicWaypoints&) = delete;

  // The static waypoint of that name (whatever its type: the caller checks
  // it); "Can't find waypoint [%s] in scene [%s]" when `report` and none.
  ZelkPose* findTriggerWaypoint(const char* name, bool report);
  // A dynamic waypoint of that exact name, else the static waypoint of that
  // name (any type).
  ZelkPose* findWaypointByName(const char* name, bool report);
  // For kind 0 (point) or 7 (any) a dynamic waypoint first; otherwise, or
  // when none, the static waypoint of that name (the set does not filter
  // by kind).
  ZelkPose* findWaypointByKind(int32_t kind, const char* name, bool report);
  // A dynamic waypoint of that exact name, else the static point or model
  // waypoint whose name begins with `name` nearest to the position (the
  // first by name among equals).
  ZelkPose* findNearestWaypointTo(const char* name, const Vector3& position);
  // The dynamic waypoint of that exact name, or null.
  ZelkPose_Point* findDynamicWaypoint(const char* name) const;
  // Makes (or moves) the dynamic waypoint `name` so that it faces the
  // target of `targetSpec` ("+", "-" offsets of half a unit, "~" facing
  // away, then the target's name) from `fromName` (null or empty: the
  // main character, else the origin). False, logged where the name is taken by
  // a static waypoint, when the target or origin is missing or they share
  // their horizontal place.
  bool createDynamicWaypoint(const char* name, const char* targetSpec, const char* fromName);
  // Steps 1 and 2 of a dynamic waypoint's creation: null, logged, when a
  // static point or model waypoint has the name; else the existing or a
  // new (identity) dynamic waypoint.
  ZelkPose_Point* dynamicWaypointFor(const char* name);
  // Deletes every dynamic waypoint (the scene's release does it).
  void releaseDynamicWaypoints();

  // The dynamic waypoints by name, which the saved form writes and reads.
  std::vector<std::unique_ptr<ZelkPose_Point>> poses;

 private:
  // A target or origin: the model's world transform, else the waypoint's.
  bool namedTransform(const char* name, Matrix34& out);

  ModelScene& m_scene;
  std::function<SceneWaypoints*()> m_waypointSet;
};
