// The scene's waypoints and its trigger set: the waypoint set's life
// with the scene, the waypoint lookups, and the trigger set that holds no
// trigger and makes none.
#include <algorithm>
#include <memory>
#include <string>

#include "core/log.h"
#include "geometry/zelk_pose.h"
#include "world/scene.h"
#include "world/seam_waypoints.h"

bool Scene::allocateWaypoints() {
  if (m_waypointsAllocated) return true;
  m_waypointsAllocated = true;
  auto set = std::make_unique<SeamWaypoints>(m_name.c_str());
  if (!set->load()) return true;
  m_waypoints = std::move(set);
  bool ok = m_waypoints->allocate(!m_restoredFromSave);
  if (m_pushed && !m_waypoints->push()) ok = false;
  return ok;
}

bool Scene::findWaypoint(const char* name, Matrix34& out) {
  const ZelkPose* pose = findWaypointPose(name, PoseType_ANY, false);
  if (!pose) return false;
  out = pose->transform;
  return true;
}

ZelkPose* Scene::findWaypointPose(const char* name, int32_t kind, bool report) {
  ZelkPose* pose = m_waypoints ? m_waypoints->find(name, kind) : nullptr;
  if (!pose && report) {
    logError("Can't find waypoint [%s] in scene [%s]", name ? name : "", m_name.c_str());
  }
  return pose;
}

ObjectHandle Scene::findTrigger(const char* key) const {
  if (!key) return ObjectHandle();
  for (ObjectHandle handle : m_triggers) {
    const GameObject* trigger = handle.get();
    if (trigger && std::string(trigger->instanceName()) == key) return handle;
  }
  return ObjectHandle();
}

GameObject* Scene::objectForModelPose(const ZelkPose_Model& pose) {
  if (!findTrigger(triggerKey(pose.name()).c_str()).isNull()) {
    logError("Can't add new model trigger with name [%s]: this name already used", pose.name());
  } else {
    logError("Can't create model trigger: Expected action mode");
  }
  return nullptr;
}

GameObject* Scene::objectForTriggerPose(const ZelkPose_Trigger& pose) {
  if (!findTrigger(pose.name()).isNull()) {
    logError("Can't add new trigger with name [%s]: this name already used", pose.name());
  }
  return nullptr;
}

bool Scene::deleteTrigger(GameObject* trigger) {
  const ObjectHandle handle(trigger);
  auto at = std::find(m_triggers.begin(), m_triggers.end(), handle);
  if (!trigger || handle.isNull() || at == m_triggers.end()) {
    return logError("Can't find trigger to delete");
  }
  *at = m_triggers.back();
  m_triggers.pop_back();
  trigger->release();
  delete trigger;
  return true;
}
