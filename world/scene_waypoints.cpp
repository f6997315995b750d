// The scene's waypoints and its triggers: the waypoint set's life with the
// scene, the general waypoint lookups (dynamic waypoints first, see
// scene_dynamic_waypoints.cpp), and the trigger operations, which the
// trigger set answers.
#include <algorithm>
#include <memory>
#include <string>

#include "core/log.h"
#include "geometry/zelk_pose.h"
#include "world/scene.h"
#include "world/scene_triggers.h"
#include "world/seam_waypoints.h"

bool Scene::allocateWaypoints() {
  if (m_waypointsAllocated) return true;
  m_waypointsAllocated = true;
  auto set = std::make_unique<SeamWaypoints>(m_name.c_str());
  if (!set->load()) return true;
  m_waypoints = std::move(set);
  bool ok = m_waypoints->allocate(!m_restoredFromSave);
  if (pushed() && !m_waypoints->push()) ok = false;
  return ok;
}

bool Scene::findWaypoint(const char* name, Matrix34& out) {
  const ZelkPose* pose = findWaypointByKind(PoseType_ANY, name, false);
  if (!pose) return false;
  out = pose->transform;
  return true;
}

ZelkPose* Scene::findWaypointPose(const char* name, int32_t kind, bool report) {
  return findWaypointByKind(kind, name, report);
}

ObjectHandle Scene::findTrigger(const char* key) const { return m_triggers->find(key); }

std::string Scene::triggerKey(const char* name) const { return makeTriggerKey(name); }

GameObject* Scene::objectForModelPose(const ZelkPose_Model& pose) {
  return m_triggers->addModelTrigger(pose);
}

GameObject* Scene::objectForTriggerPose(const ZelkPose_Trigger& pose) {
  return m_triggers->addTrigger(pose);
}

