// The scene's dynamic waypoints - named point poses made at run time, kept
// sorted by name and searched by bisection - and the waypoint lookups that
// see them before the static waypoints of the waypoint set.
#include "world/scene_dynamic_waypoints.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "core/log.h"
#include "geometry/zelk_pose.h"
#include "objects/model.h"
#include "objects/model_services.h"
#include "world/scene_waypoints.h"

namespace {

// Pose names keep at most 127 characters, so a longer name is looked up by
// the part a pose made of it keeps.
std::string poseKey(const char* name) {
  std::string key = name ? name : "";
  // Without the cut a long name would never equal the shortened one its pose carries, and the
  // lookup would miss it.
  if (key.size() > ZelkPose::kNameMax) key.resize(ZelkPose::kNameMax);
  return key;
}

// Compares bytes, so case counts. Searches and insertion must share this order, or the bisection
// would miss poses that are there.
bool nameBefore(const std::unique_ptr<ZelkPose_Point>& pose, const std::string& key) {
  return std::strcmp(pose->name(), key.c_str()) < 0;
}

// The horizontal part of the vector, normalised; false when it has (next
// to) no length or is not a number.
bool flatDirection(const Vector3& v, Vector3& out) {
  // Height is dropped, so a target straight above or below has no direction.
  const Vector3 flat(v.x, 0.0f, v.z);
  const float length = flat.length();
  // Written as a negated `>=` because each comparison with a NaN is false, so a NaN length is
  // refused too; `isfinite` stops an infinite one.
  if (!(length >= 0.0001f) || !std::isfinite(length)) return false;
  out = Vector3(flat.x / length, 0.0f, flat.z / length);
  return true;
}

}  // namespace

SceneDynamicWaypoints::SceneDynamicWaypoints(ModelScene& scene,
                                             std::function<SceneWaypoints*()> waypointSet)
    : m_scene(scene), m_waypointSet(std::move(waypointSet)) {}

SceneDynamicWaypoints::~SceneDynamicWaypoints() = default;

ZelkPose_Point* SceneDynamicWaypoints::findDynamicWaypoint(const char* name) const {
  const std::string key = poseKey(name);
  auto it = std::lower_bound(poses.begin(), poses.end(), key, nameBefore);
  // The bisection gives the first name not before the key, which need not be the key: looking for
  // "b" among "a" and "c" lands on "c".
  if (it == poses.end() || key != (*it)->name()) return nullptr;
  return it->get();
}

// Deletes the poses, so pointers handed out by the lookups and by `dynamicWaypointFor` are invalid
// afterwards.
void SceneDynamicWaypoints::releaseDynamicWaypoints() { poses.clear(); }

ZelkPose* SceneDynamicWaypoints::findTriggerWaypoint(const char* name, bool report) {
  // The set is asked for on each call and may be null, which counts as not found. Dynamic
  // waypoints are points, so they are not searched for a trigger.
  SceneWaypoints* set = m_waypointSet();
  ZelkPose* pose = set ? set->find(PoseType_TRIGGER, name, false) : nullptr;
  if (!pose && report) {
    logError("Can't find waypoint [%s] in scene [%s]", name ? name : "", m_scene.name());
  }
  return pose;
}

ZelkPose* SceneDynamicWaypoints::findWaypointByName(const char* name, bool report) {
  if (ZelkPose* pose = findDynamicWaypoint(name)) return pose;
  SceneWaypoints* set = m_waypointSet();
  ZelkPose* pose = set ? set->find(PoseType_POINT, name, false) : nullptr;
  if (!pose && report) {
    logError("Can't find waypoint [%s] in scene [%s]", name ? name : "", m_scene.name());
  }
  return pose;
}

ZelkPose* SceneDynamicWaypoints::findWaypointByKind(int32_t kind, const char* name, bool report) {
  // Dynamic poses are all points, so they can answer only for that kind or for any kind.
  if (kind == PoseType_POINT || kind == PoseType_ANY) {
    if (ZelkPose* pose = findDynamicWaypoint(name)) return pose;
  }
  SceneWaypoints* set = m_waypointSet();
  ZelkPose* pose = set ? set->find(kind, name, false) : nullptr;
  if (!pose && report) {
    logError("Can't find waypoint [%s] in scene [%s]", name ? name : "", m_scene.name());
  }
  return pose;
}

ZelkPose* SceneDynamicWaypoints::findNearestWaypointTo(const char* name, const Vector3& position) {
  // A dynamic waypoint of that name wins whatever its distance; the position matters only among
  // the static ones.
  if (ZelkPose* pose = findDynamicWaypoint(name)) return pose;
  SceneWaypoints* set = m_waypointSet();
  return set ? set->findNearest(name, position) : nullptr;
}

ZelkPose_Point* SceneDynamicWaypoints::dynamicWaypointFor(const char* name) {
  const std::string key = poseKey(name);
  SceneWaypoints* set = m_waypointSet();
  // Dynamic waypoints are found before static ones, so a shared name would hide the static point.
  if (set && set->find(PoseType_POINT, key.c_str(), false)) {
    logError("Can't create dynamic waypoint [%s]: Already used in static waypoints",
             name ? name : "");
    return nullptr;
  }
  auto it = std::lower_bound(poses.begin(), poses.end(), key, nameBefore);
  if (it != poses.end() && key == (*it)->name()) return it->get();
  // Inserting where the bisection ended keeps the list sorted. The vector holds pointers, so later
  // insertions move those and not the poses, and the returned pointer stays good.
  it = poses.insert(it, std::make_unique<ZelkPose_Point>(key.c_str(), Matrix34(1.0f)));
  return it->get();
}

bool SceneDynamicWaypoints::namedTransform(const char* name, Matrix34& out) {
  // A model comes before a waypoint of the same name. Neither lookup reports here, and `out` is
  // left alone when both fail.
  if (Model* model = m_scene.findModel(name)) {
    out = model->worldTransform();
    return true;
  }
  if (const ZelkPose* pose = findWaypointByKind(PoseType_ANY, name, false)) {
    out = pose->transform;
    return true;
  }
  return false;
}

bool SceneDynamicWaypoints::createDynamicWaypoint(const char* name, const char* targetSpec, const char* fromName) {
  // The transform is written only at the very end, so a later failure leaves an existing waypoint
  // where it was.
  ZelkPose_Point* waypoint = dynamicWaypointFor(name);
  if (!waypoint) return false;

  const char* text = targetSpec ? targetSpec : "";
  float offset = 0.0f;
  // Each sign counts half a unit: "++bob" gives 1.0 and "+-bob" gives 0. The signs must come
  // before the "~".
  for (; *text == '+' || *text == '-'; ++text) offset += *text == '+' ? 0.5f : -0.5f;
  const bool faceAway = *text == '~';
  if (faceAway) ++text;

  Matrix34 target;
  if (!namedTransform(text, target)) return false;
  Matrix34 origin(1.0f);
  if (fromName && *fromName) {
    // Without a start name the main character is the start, and without a character the world's
    // origin.
    if (!namedTransform(fromName, origin)) return false;
  } else if (Model* character = m_scene.mainCharacter()) {
    origin = character->worldTransform();
  }

  Vector3 towards = target.t;
  towards.subtract(origin.t);
  if (faceAway) towards.scaleVector3(-1.0f);
  Vector3 d;
  if (!flatDirection(towards, d)) return false;

  Matrix34 placed;
  placed.axes.row[0] = d;
  placed.axes.row[1] = Vector3(0.0f, 1.0f, 0.0f);
  // This is row 0 crossed with the up axis, so the three rows are at right angles and of unit
  // length. For d = (0.6, 0, 0.8) it is (-0.8, 0, 0.6).
  placed.axes.row[2] = Vector3(-d.z, 0.0f, d.x);
  placed.t = origin.t;
  // With "~" d points away from the target, so the sign flips and a plus still moves towards it.
  // From the origin with the target at (3, 0, 4), "++bob" and "++~bob" both end at (0.6, 0, 0.8),
  // facing opposite ways.
  placed.t.addVector3(Vector3(d).scaleVector3(faceAway ? -offset : offset));
  waypoint->transform = placed;
  return true;
}
