// The scene's waypoints and its triggers: the waypoint set's life with the
// scene (the set itself: world/scene_waypoints.h), the general waypoint
// lookups (dynamic waypoints first, see scene_dynamic_waypoints.cpp), and
// the trigger operations, which the trigger set answers.
#include "world/scene_waypoints.h"

#include <algorithm>
#include <memory>
#include <string>

#include "core/log.h"
#include "geometry/zelk_pose.h"
#include "render/world_data_managers.h"
#include "world/scene.h"
#include "world/scene_services.h"
#include "world/scene_triggers.h"

// Connects the scene with its waypoint set and its trigger set. The waypoint set is made over the
// resource of the scene's name, filled by allocateWaypoints and ended by releaseWaypoints.
// m_waypointsAllocated keeps the filling from running twice and decides whether the release also
// deallocates. Lookups by name go to m_dynamicWaypoints, and the trigger calls pass straight on to
// m_triggers.
void Scene::createWaypointSet() {
  WaypointDataManager* manager = sceneDataManagers().waypoints;
  if (!manager) return;
  WaypointResource* resource = manager->request(m_name.c_str());
  if (resource) m_waypoints.reset(manager->createSceneWaypoints(*resource, *this));
}

bool Scene::allocateWaypoints() {
  if (m_waypointsAllocated) return true;
  m_waypointsAllocated = true;
  if (!m_waypoints) return true;
  if (!m_waypoints->available()) {
    // The scene still counts as allocated, and the null checks elsewhere then treat it as one
    // without waypoints.
    m_waypoints.reset();
    return true;
  }
  bool ok = m_restoredFromSave ? m_waypoints->adoptRestoredObjects() : m_waypoints->load();
  if (pushed() && !m_waypoints->push()) ok = false;
  return ok;
}

void Scene::releaseWaypoints() {
  if (!m_waypoints) return;
  // Pops a set that is still pushed, which has to happen before deallocate releases the poses'
  // objects.
  m_waypoints->releaseCheck();
  if (m_waypointsAllocated) m_waypoints->deallocate();
  m_waypoints.reset();
}

bool Scene::findWaypoint(const char* name, Matrix34& out) {
  const ZelkPose* pose = m_dynamicWaypoints.findWaypointByKind(PoseType_ANY, name, false);
  // The caller's matrix stays untouched when no pose is found.
  if (!pose) return false;
  out = pose->transform;
  return true;
}

ZelkPose* Scene::findWaypointPose(const char* name, int32_t kind, bool report) {
  return m_dynamicWaypoints.findWaypointByKind(kind, name, report);
}

ObjectHandle Scene::findTrigger(const char* key) const { return m_triggers->find(key); }

std::string Scene::triggerKey(const char* name) const { return makeTriggerKey(name); }

GameObject* Scene::objectForModelPose(const ZelkPose_Model& pose) {
  return m_triggers->addModelTrigger(pose);
}

GameObject* Scene::objectForTriggerPose(const ZelkPose_Trigger& pose) {
  return m_triggers->addTrigger(pose);
}

