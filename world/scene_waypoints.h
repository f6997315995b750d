// The waypoint set of one scene: a view of its waypoint resource (the
// poses of the scene's ".wp") that creates the poses' live objects, pushes
// and pops them with the scene, answers lookups by name and by distance,
// and now and then re-creates the models of "$" waypoints (randomised
// extras) under the sound lock. The scene owns it; the resource is the
// waypoint data manager's.
#pragma once

#include <cstdint>
#include <string>

#include "core/vector3.h"
#include "render/resource_item.h"

class Scene;
class WaypointList;
class WaypointResource;
class ZelkPose;

class SceneWaypoints : public ResourceReferrer {
 public:
  static constexpr uint32_t kPushed = 0x2;

  SceneWaypoints(WaypointResource& resource, Scene* scene);
  ~SceneWaypoints();
  SceneWaypoints(const SceneWaypoints&) = delete;
  SceneWaypoints& operator=(const SceneWaypoints&) = delete;

  // The resource's name.
  const char* referrerName() const override;

  // Scene initialisation: the data loaded when needed and every pose's live
  // object made; false ("Waypoints initialize: Can't load WP [%s] data")
  // when the data can't be loaded or a pose failed.
  bool load();
  // A scene restored from a saved game: its objects came back with the
  // saved game, so the data is loaded and counted allocated without making
  // any (the push finds them by name, the deallocation releases them).
  // False when the data can't be loaded.
  bool adoptRestoredObjects();
  // Scene release: every pose releases its live object.
  void deallocate();
  // Whether there is data to load: it is loaded, or the file database has
  // the resource's ".wp" file.
  bool available() const;
  bool push();
  bool pop();
  // Scene destruction: a set still pushed is reported and popped.
  void releaseCheck();
  // The loaded list (loading it when needed), or null.
  WaypointList* data();

  // The pose of that exact name, whatever its type (the kind only names the
  // message "Can't find [%s] with name [%s]" given with `report`).
  ZelkPose* find(int32_t kind, const char* name, bool report);
  // The camera pose of that name: as find, and null when the pose of that
  // name is no camera.
  ZelkPose* findCamera(const char* name, bool report);
  // The Point or Model pose nearest to `point` whose name begins with
  // `prefix` (any name for null); the first by name among equals.
  ZelkPose* findNearest(const char* prefix, const Vector3& point);
  // Re-creates the models of "$" model waypoints that the player has seen
  // and does not see now (with `allowVisible` also those on screen; with
  // `force` every shown one), keeping their handles and action ranges.
  bool updateModelLinks(bool allowVisible, bool force);

  bool pushed() const { return (flags & kPushed) != 0; }
  WaypointResource& resource() const { return m_resource; }
  Scene* scene() const { return m_scene; }

  uint32_t flags = 0;

 private:
  WaypointResource& m_resource;
  Scene* m_scene;
};
