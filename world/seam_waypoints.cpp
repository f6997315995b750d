// The scene's waypoint set: reading its text source and running the
// poses through their life with the scene.
#include "world/seam_waypoints.h"

#include <algorithm>
#include <cstring>

#include "core/log.h"
#include "core/memory_stream.h"
#include "files/file_database.h"
#include "geometry/zelk_pose.h"

// Loads a scene's poses from its text source and passes each life step on to every pose. Loading
// hands the text to the reader, which replaces the old set and sorts the new one by name; lookups
// bisect and so depend on that order. A null scene name is stored as empty, which makes loading
// answer false.
SeamWaypoints::SeamWaypoints(const char* sceneName) : m_sceneName(sceneName ? sceneName : "") {}

SeamWaypoints::~SeamWaypoints() {
  release();
  clear();
}

void SeamWaypoints::clear() { m_poses.clear(); }

int32_t SeamWaypoints::read(DataStream& stream, const char* context) {
  release();
  clear();
  readPoses(stream, m_poses, context);
  // The sort uses the same strcmp order as find, and being stable it keeps poses of equal name in
  // source order.
  std::stable_sort(m_poses.begin(), m_poses.end(),
                   [](const std::unique_ptr<ZelkPose>& a, const std::unique_ptr<ZelkPose>& b) {
                     return std::strcmp(a->name(), b->name()) < 0;
                   });
  return int32_t(m_poses.size());
}

bool SeamWaypoints::load() {
  if (!g_fileDatabase || m_sceneName.empty()) return false;
  const char* name = m_sceneName.c_str();
  // A scene without the file returns quietly; only a file that is found but fails to load is
  // logged.
  if (g_fileDatabase->findFile(".txt", name, kGroup) == 0) return false;
  MemoryStream source;
  if (!g_fileDatabase->loadResource(source, ".txt", name, kGroup)) {
    return logError("Can't read waypoints [%s] source", name);
  }
  source.seekTo(0);
  const std::string context = m_sceneName + ".txt";
  read(source, context.c_str());
  return true;
}

bool SeamWaypoints::allocate(bool createObjects) {
  bool ok = true;
  int32_t created = 0;
  if (createObjects) {
    for (const std::unique_ptr<ZelkPose>& pose : m_poses) {
      if (pose->create(0)) {
        // Counts only poses that hold an object after create, so the logged number can be below
        // the number of poses.
        if (pose->hasObject()) ++created;
      } else {
        logError("Can't initialize waypoint %s", pose->name());
        ok = false;
      }
    }
  }
  // Set even when some poses failed or no objects were asked for; the result alone tells of a
  // failure.
  m_allocated = true;
  logSystem("Waypoints [%s]: %i created", m_sceneName.c_str(), created);
  return ok;
}

bool SeamWaypoints::push() {
  if (m_pushed) return true;
  bool ok = true;
  for (const std::unique_ptr<ZelkPose>& pose : m_poses) {
    if (!pose->push()) ok = false;
  }
  // One refusal neither stops the other poses nor leaves the set unpushed, so a second push does
  // nothing until pop.
  m_pushed = true;
  return ok;
}

bool SeamWaypoints::pop() {
  if (!m_pushed) return true;
  bool ok = true;
  for (const std::unique_ptr<ZelkPose>& pose : m_poses) {
    if (!pose->pop(0)) ok = false;
  }
  m_pushed = false;
  return ok;
}

void SeamWaypoints::release() {
  for (const std::unique_ptr<ZelkPose>& pose : m_poses) pose->release();
  m_allocated = false;
}

bool SeamWaypoints::updateModelLinks(bool, bool) {
  ++m_linkUpdates;
  return true;
}

ZelkPose* SeamWaypoints::find(const char* name, int32_t kind) const {
  if (!name) return nullptr;
  auto at = std::lower_bound(
      m_poses.begin(), m_poses.end(), name,
      [](const std::unique_ptr<ZelkPose>& pose, const char* key) {
        return std::strcmp(pose->name(), key) < 0;
      });
  // The bisection lands on the first pose of that name, and the scan goes on through its equals:
  // with two poses "a" of kinds 1 and 2, asking for kind 2 passes the first and returns the
  // second.
  for (; at != m_poses.end() && std::strcmp((*at)->name(), name) == 0; ++at) {
    if (kind == PoseType_ANY || (*at)->poseType() == kind) return at->get();
  }
  return nullptr;
}
