// The trajectory target: walks a model waypoint's trajectory from the
// segment nearest to the walker, towards its end or back to the waypoint.
#include <cstdlib>

#include "characters/controller_target.h"
#include "characters/controller_target_world.h"
#include "characters/grid_path_settings.h"
#include "core/field_io.h"
#include "core/log.h"
#include "geometry/zelk_pose.h"

namespace {

// Segments this far or farther do not count as near the trajectory.
constexpr float kOutOfTrajectory = 1000.0f;

}  // namespace

// The target starts pending, so the first buildPath makes a path without waiting for an earlier
// one to run down.
ControllerTarget_TRAJECTORY::ControllerTarget_TRAJECTORY(const char* name, bool randomStart)
    : m_name(name ? name : ""),
      m_flags(kPending | (randomStart ? kRandomAsked | kRandomUnused : 0u)) {
  if (m_name.size() > kNameMax) m_name.resize(kNameMax);
}

bool ControllerTarget_TRAJECTORY::buildPath(std::vector<Vector3>& points, const Matrix34& current,
                                            const Vector3& heading, Matrix34& destination,
                                            int32_t pathCount, int32_t pathProgress) {
  (void)heading;
  if (!(m_flags & kPending)) {
    const PathfindSettings& path = pathfindSettings();
    // The number of remaining path points below which the next path is prepared. With a lookup of
    // 2 and details of 5 it is 30, so a path of 100 points asks for renewal from progress 71 on.
    const int64_t lowWater = (int64_t(path.pathLockLookup) + 4) * int64_t(path.pathDetails);
    // The path being walked is nearly used up.
    if (pathCount != 0 && int64_t(pathCount) - int64_t(pathProgress) < lowWater) {
      m_flags |= kPending;
    }
    if (!(m_flags & kPending)) return false;
  }
  // Cleared before the lookups, so a failure is not repeated on every call; only a walked path
  // running low sets it again.
  m_flags &= ~kPending;
  if (m_name.empty()) return false;

  ZelkPose* pose = controllerTargetWorld().findWaypointPose(m_name.c_str(), false);
  if (!pose || pose->poseType() != PoseType_MODEL) {
    return logError("Trajectory target: expected waypoint [%s] with trajectory", m_name.c_str());
  }
  if (!pose->hasTrajectory()) {
    return logError("Trajectory target: expected trajectory on waypoint [%s]", m_name.c_str());
  }
  // The cast relies on the pose type check above.
  const Vector3Array& p = static_cast<ZelkPose_Model*>(pose)->trajectory;
  const int32_t n = p.count();
  const Vector3& start = pose->transform.t;

  int32_t nearest = -1;
  float best = kOutOfTrajectory;
  for (int32_t j = 0; j < n; ++j) {
    // Segment j ends at point j, and segment 0 begins at the waypoint itself. On equal distances
    // the earlier segment stays chosen.
    const float d = distanceToSegment(j == 0 ? start : p[j - 1], p[j], current.t);
    if (d < best) {
      best = d;
      nearest = j;
    }
  }
  if (nearest < 0) return logError("controller [%s] out of trajectory", m_name.c_str());

  // The walk takes the longer way: of 10 points, nearest 3 leads through points 3 to 9, while
  // nearest 7 leads back through 6 to 0 and on to the waypoint. Renewal near either end therefore
  // turns the model round.
  bool towardsEnd = nearest < n / 2;
  if (m_flags & kRandomUnused) {
    // The random choice is used up by the first path found, even if the model stands too near an
    // end for it to apply.
    m_flags &= ~kRandomUnused;
    if (nearest >= 2 && nearest <= n - 2) {
      m_index = std::rand() % n;
      if (std::rand() % 100 > 50) towardsEnd = !towardsEnd;
    }
  }

  points.clear();
  points.push_back(current.t);
  if (towardsEnd) {
    for (int32_t j = nearest; j < n; ++j) points.push_back(p[j]);
  } else {
    for (int32_t j = nearest - 1; j >= 0; --j) points.push_back(p[j]);
    points.push_back(start);
  }
  // Only the position comes from the trajectory; the waypoint's own rotation is not passed on.
  destination = Matrix34(1.0f);
  destination.t = points.back();
  return true;
}

int32_t ControllerTarget_TRAJECTORY::save(DataStream& stream) {
  FieldWriter w(stream);
  w.text16(m_name).u32(m_flags).i32(m_index);
  return w.result();
}

int32_t ControllerTarget_TRAJECTORY::load(DataStream& stream) {
  FieldReader r(stream);
  std::string name;
  uint32_t flags = 0;
  int32_t index = 0;
  // The order must match save: name, flags, index. Locals keep the target unchanged when a read
  // fails.
  readControllerTargetName(r, name, kNameMax).u32(flags).i32(index);
  if (!r) return r.result();
  m_name = std::move(name);
  m_flags = flags;
  m_index = index;
  return r.result();
}
