// What the controllers and the animation component ask of a model: the
// trajectory named after it and a direct target, given by waypoint name or
// played from a waypoint model pose's animation.
#include <string>

#include "core/log.h"
#include "geometry/zelk_pose.h"
#include "objects/model.h"
#include "objects/world_effects.h"

bool Model::notifyControllerName() {
  if (m_controller) m_controller->go2trajectory(m_instanceName, true);
  return true;
}

bool Model::setDirectControlTarget(const char* name, bool fromWaypoint) {
  if (!m_controller || m_controller->kind() != ModelControllerType_CHARACTER) return false;
  const char* target = name ? name : "";
  if (!fromWaypoint) {
    m_controller->setWaypointTarget(target, true);
    return true;
  }
  ZelkPose* pose = worldEffects().findWaypointPose(target, true);
  if (!pose || pose->poseType() != PoseType_MODEL) {
    logError("Model [%s]: Expected model waypoint destination (%s) for direct control target",
             m_instanceName, target);
    return true;
  }
  // The body sequence "^" and the pose's animation text, 127 characters in
  // all.
  std::string sequence = std::string("^") + pose->getAnimation();
  if (sequence.size() > kNameMax) sequence.resize(kNameMax);
  playSequence(sequence.c_str());
  return true;
}
