// The saved record of a grid object: its name, flags, aim pose, cell path,
// progress and directions, and the smoothed path only when there is no cell
// path to rebuild it from.
#include "characters/grid_object.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "core/data_stream.h"
#include "core/log.h"
#include "core/matrix_fields.h"

int32_t Grid::save(DataStream& stream) {
  FieldWriter w(stream);
  const uint16_t nameLength = uint16_t(std::strlen(m_name));
  w.u16(nameLength).bytes(m_name, nameLength).u32(flags);
  writeMatrix34(w, aimPose);
  w.u32(uint32_t(cellPath.size()));
  for (uint32_t id : cellPath) w.u32(id);
  w.i32(progress);
  writeVector3(w, moveDirection);
  writeVector3(w, lookDirection);
  if (cellPath.empty()) {
    w.u32(uint32_t(m_smoothedPath.size()));
    for (const Vector3& point : m_smoothedPath) writeVector3(w, point);
  }
  return w.result();
}

int32_t Grid::load(DataStream& stream) {
  // Everything is read aside first: a record that fails leaves the grid as
  // it was.
  FieldReader r(stream);
  char name[kNameMax + 1] = {};
  uint16_t nameLength = 0;
  r.u16(nameLength);
  // A stored name longer than the field keeps its first 127 bytes.
  const int32_t kept = std::min<int32_t>(nameLength, int32_t(kNameMax));
  r.bytes(name, kept);
  if (nameLength > kNameMax) {
    std::string rest;
    rest.resize(size_t(nameLength - kept));
    r.bytes(&rest[0], int32_t(rest.size()));
    if (r) {
      logWarning("Grid name [%s] in a saved game is longer than %i characters: cut", name,
                 int32_t(kNameMax));
    }
  }
  uint32_t storedFlags = 0;
  Matrix34 pose(1.0f);
  r.u32(storedFlags);
  readMatrix34(r, pose);
  uint32_t cellCount = 0;
  r.count(cellCount, 4);
  std::vector<uint32_t> cells;
  if (r) cells.resize(cellCount);
  for (uint32_t& id : cells) r.u32(id);
  int32_t storedProgress = 0;
  Vector3 move, look;
  r.i32(storedProgress);
  readVector3(r, move);
  readVector3(r, look);
  std::vector<Vector3> points;
  if (r && cells.empty()) {
    uint32_t pointCount = 0;
    r.count(pointCount, 12);
    if (r) points.resize(pointCount);
    for (Vector3& point : points) readVector3(r, point);
  }
  if (!r) return r.result();

  std::memcpy(m_name, name, sizeof m_name);
  // The pushed bit says whether this object stands in its resource's list,
  // which a record cannot make so.
  flags = (storedFlags & ~kPushed) | (flags & kPushed);
  aimPose = pose;
  cellPath.swap(cells);
  // A progress before the path's start is its start.
  progress = storedProgress < 0 ? 0 : storedProgress;
  moveDirection = move;
  lookDirection = look;
  m_smoothedPath.swap(points);
  // The ids are checked against the grid at their first use.
  m_cellPathVerified = cellPath.empty();
  return r.result();
}
