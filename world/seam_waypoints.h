// The waypoint set of the scene: the poses of the scene's waypoint
// source, kept sorted by name, and their life with the scene - created when
// the set is allocated, pushed and popped with the scene, released when the
// set is deallocated and deleted when it is freed.
//
// The source is the text pose form in the file "<scene name>.txt" of the
// group "waypoints" (key ".txt@waypoints"): packages carry it from the
// source folder ".waypoints" (see sample/source/extra_kinds.txt). A scene
// without such a file has no waypoints.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/matrix34.h"

class DataStream;
class ZelkPose;

class SeamWaypoints {
 public:
  static constexpr const char* kGroup = "waypoints";

  explicit SeamWaypoints(const char* sceneName);
  // Releases the poses' objects first (the poses are freed with the set).
  ~SeamWaypoints();
  SeamWaypoints(const SeamWaypoints&) = delete;
  SeamWaypoints& operator=(const SeamWaypoints&) = delete;

  // Reads every text record of the stream into the set (which it replaces;
  // the poses of the old one release their objects first), getting past
  // lines that no record accepts. The number of poses read.
  int32_t read(DataStream& stream, const char* context);
  // Reads the scene's source from the file database; false when there is
  // none (a scene without waypoints) or it cannot be read.
  bool load();

  // Allocation: with `createObjects` every pose makes its live object
  // (`create(0)`; a refusal is logged as "Can't initialize waypoint %s" and
  // makes the result false); a set restored with a saved game instead
  // leaves that to the push, which finds the objects by name.
  bool allocate(bool createObjects);
  bool push();
  bool pop();
  // Deallocation: every pose releases its object.
  void release();

  // Moves the models linked to "$" waypoints; this set keeps no such links
  // (its source has no link data), so it moves nothing and answers true.
  bool updateModelLinks(bool force, bool always);
  // How many link updates the set was asked for.
  int32_t linkUpdates() const { return m_linkUpdates; }

  // The pose of exactly that name (of that kind; 7 any kind), or null.
  ZelkPose* find(const char* name, int32_t kind = 7) const;
  const std::vector<std::unique_ptr<ZelkPose>>& poses() const { return m_poses; }
  const std::string& sceneName() const { return m_sceneName; }
  bool allocated() const { return m_allocated; }
  bool pushed() const { return m_pushed; }

 private:
  // Deletes the poses after their release.
  void clear();

  std::string m_sceneName;
  std::vector<std::unique_ptr<ZelkPose>> m_poses;
  bool m_allocated = false;
  bool m_pushed = false;
  int32_t m_linkUpdates = 0;
};
