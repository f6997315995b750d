// Path following on a grid object: the cells near the walker and under the
// goal, the search, the smoothed path, the aim at the path's end, the
// progress along the path, the look-ahead for locked cells and the steering.
#include "characters/grid_object.h"

#include <algorithm>
#include <cmath>

#include "characters/grid_path_settings.h"
#include "characters/grid_resource.h"
#include "characters/path_grid.h"
#include "core/log.h"
#include "world/scene_services.h"

namespace {

// Beyond this many dense points a path is not densified further.
constexpr size_t kMaxDensePoints = 1000000;

// Asked afresh on each call, so a changed setting acts at once. cellPosition and setPathPoints do
// not ask it and work even while pathfinding is switched off.
bool disabled() { return pathfindSettings().disablePathfind; }

// Height is left out, so points on a slope or raised above their cell compare by ground position
// alone.
float horizontalDistance(const Vector3& a, const Vector3& b) {
  const float dx = a.x - b.x, dz = a.z - b.z;
  return std::sqrt(dx * dx + dz * dz);
}

// The vector scaled to unit length; a zero vector stays as it is.
Vector3 normalised(const Vector3& v) {
  const float length = v.length();
  if (length == 0.0f) return v;
  return Vector3(v.x / length, v.y / length, v.z / length);
}

}  // namespace

// Works in two passes: the segments are first cut into dense points, then each dense point is
// averaged with its neighbours. A single input point skips the cutting and still yields one output
// point.
void smoothPath(const std::vector<Vector3>& points, float step, std::vector<Vector3>& out) {
  out.clear();
  if (points.empty()) return;
  const PathfindSettings& settings = pathfindSettings();
  const double details = double(std::max(settings.pathDetails, 1));

  std::vector<Vector3> dense;
  bool capped = false;
  for (size_t i = 0; i + 1 < points.size() && !capped; ++i) {
    const Vector3& a = points[i];
    const Vector3& b = points[i + 1];
    Vector3 d = b;
    d.subtract(a);
    // With 5 details and a step of 1, a segment 2 long gives 10 pieces. One shorter than step /
    // details gives 0, and its start point drops out.
    const double pieces = std::trunc(double(d.length()) * details / double(step));
    // Also catches a step of 0 and values that are not numbers.
    if (!(pieces < double(kMaxDensePoints - dense.size()))) {
      logError("Path of %i points is too long to smooth with step %f: cut", int32_t(points.size()),
               double(step));
      capped = true;
      break;
    }
    const int32_t n = int32_t(pieces);
    for (int32_t t = 0; t < n; ++t) {
      // The share stops short of 1 because the segment's end is added as the start of the next
      // one, or by the push after the loop.
      const float share = float(t) / float(n);
      dense.emplace_back(a.x + share * d.x, a.y + share * d.y, a.z + share * d.z);
    }
  }
  dense.push_back(points.back());

  const std::vector<float>& w = settings.weights;
  const int32_t kernel = int32_t(w.size());
  const int32_t count = int32_t(dense.size());
  out.resize(dense.size());
  for (int32_t j = 0; j < count; ++j) {
    Vector3 sum;
    // Near either end part of the kernel falls outside the path, so the sum is divided by the
    // weights really used. With weights 1 and 0.9, the first point becomes (q0 + 0.9 * q1) / 1.9.
    float weightSum = 0.0f;
    // Starts at 1 because the loop over the following points already counts the point itself at k
    // = 0.
    for (int32_t k = 1; k < kernel && j - k >= 0; ++k) {
      const Vector3& q = dense[size_t(j - k)];
      sum.x += w[size_t(k)] * q.x, sum.y += w[size_t(k)] * q.y, sum.z += w[size_t(k)] * q.z;
      weightSum += w[size_t(k)];
    }
    for (int32_t k = 0; k < kernel && j + k < count; ++k) {
      const Vector3& q = dense[size_t(j + k)];
      sum.x += w[size_t(k)] * q.x, sum.y += w[size_t(k)] * q.y, sum.z += w[size_t(k)] * q.z;
      weightSum += w[size_t(k)];
    }
    // Without weights (an empty table) the dense point stands as it is.
    Vector3 point = dense[size_t(j)];
    if (weightSum != 0.0f) point = Vector3(sum.x / weightSum, sum.y / weightSum, sum.z / weightSum);
    point.y += 0.05f;
    out[size_t(j)] = point;
  }
}

PathGrid* Grid::gridData() {
  PathGrid* grid = m_resource ? m_resource->gridData() : nullptr;
  if (!grid) logError("Can't find grid [%s]", resourceName());
  return grid;
}

bool Grid::verifyCellPath(const PathGrid& grid) {
  if (m_cellPathVerified) return true;
  // Set before the scan, so a loaded path is checked once and a bad one is reported once.
  m_cellPathVerified = true;
  for (uint32_t id : cellPath) {
    if (grid.isValid(id)) continue;
    logError("Grid [%s]: path cell %u is not a cell of grid [%s]: path dropped", m_name, id,
             resourceName());
    cellPath.clear();
    return false;
  }
  return true;
}

uint32_t Grid::findCellNear(const Vector3& point) {
  if (disabled()) return 0;
  PathGrid* grid = gridData();
  if (!grid) return 0;
  const uint32_t cell = grid->findCellAt(point, true, 0.0f);
  Vector3 centre;
  // The cell counts only while the point is less than 2 above its centre: 1.5 above is accepted,
  // 2.5 above goes on to the nearest-free-cell search. A point below the centre passes too.
  if (cell != 0 && grid->cellPosition(cell, centre) && point.y - centre.y < 2.0f) return cell;
  return grid->findNearestFreeCell(point, Vector3(), 0.0f, 3.0f);
}

uint32_t Grid::findCellUnder(const Vector3& other, const Vector3& point) {
  if (disabled()) return 0;
  PathGrid* grid = gridData();
  if (!grid) return 0;
  const uint32_t cell = grid->findCellAt(point, true, 0.0f);
  Vector3 from = point;
  Vector3 centre;
  if (cell != 0 && grid->cellPosition(cell, centre)) {
    if (point.y - centre.y < 2.0f) return cell;
    // The goal hangs too far above its cell, so the search starts at the walker's height instead.
    // A goal at height 8 over a cell at 0, with the walker at 0, is searched from 0.
    from.y = other.y;
  }
  Vector3 d = other;
  d.subtract(from);
  // With no offset there is no direction to search along, so the answer is the cell found above,
  // or 0 if there was none.
  if (d.x == 0.0f && d.y == 0.0f && d.z == 0.0f) return cell;
  const Vector3 direction = normalised(Vector3(d.x, 0.0f, d.z));
  return grid->findNearestFreeCell(from, direction, 0.0f, 10.0f);
}

bool Grid::cellPosition(uint32_t cell, Vector3& out) {
  PathGrid* grid = gridData();
  return grid && grid->cellPosition(cell, out);
}

bool Grid::findPath(uint32_t start, uint32_t goal, float limit) {
  if (disabled()) return false;
  // buildSmoothedPath rebuilds only an empty path, so the old points must go before the new route
  // is built.
  m_smoothedPath.clear();
  PathGrid* grid = gridData();
  if (!grid) return false;
  Vector3 from, to;
  if (!grid->cellPosition(start, from) || !grid->cellPosition(goal, to)) return false;
  to.subtract(from);
  // No route is shorter than the straight line between the centres, so a goal beyond the limit is
  // refused without a search.
  if (to.length() > limit) return false;
  grid->findPath(start, goal, cellPath, limit);
  // The ids have just come from this grid, so the check meant for loaded paths is not needed.
  m_cellPathVerified = true;
  return buildSmoothedPath();
}

// Replaces the smoothed path without touching cellPath. The grid is needed only for a negative
// step; if it is missing then, the old path and flags stay.
void Grid::setPathPoints(const std::vector<Vector3>& points, float step) {
  if (step < 0.0f) {
    PathGrid* grid = gridData();
    if (!grid) return;
    step = grid->cellSize;
  }
  smoothPath(points, step, m_smoothedPath);
  flags |= kPathBuilt;
  // smoothPath yields at least one point for any non-empty input, so testing the input is enough
  // to keep kShown in line with the smoothed path.
  if (points.empty()) {
    flags &= ~kShown;
  } else {
    flags |= kShown;
  }
}

bool Grid::buildSmoothedPath() {
  if (disabled()) return false;
  if (m_smoothedPath.empty()) {
    PathGrid* grid = gridData();
    if (!grid) return false;
    // The result can be ignored: a dropped path is empty, so no centres are passed on and
    // setPathPoints clears kShown.
    verifyCellPath(*grid);
    std::vector<Vector3> centres(cellPath.size());
    for (size_t i = 0; i < cellPath.size(); ++i) grid->cellPosition(cellPath[i], centres[i]);
    setPathPoints(centres, grid->cellSize);
  }
  return (flags & kShown) != 0;
}

void Grid::startPath(const Matrix34& pose) {
  if (disabled()) return;
  progress = 0;
  // The order matters: setAim looks up the cell under aimPose.t and compares it with the end of
  // the smoothed path, so both must be in place before it runs.
  aimPose = pose;
  buildSmoothedPath();
  setAim(pose.t);
}

bool Grid::setAim(const Vector3& target) {
  if (disabled()) return false;
  if (cellPath.empty() || m_smoothedPath.empty()) return true;
  PathGrid* grid = gridData();
  if (!grid) return false;
  const Vector3& last = m_smoothedPath.back();
  const uint32_t cell = grid->findCellAt(aimPose.t, true, 0.0f);
  Vector3 centre;
  // The aim stays where it is while its cell's centre lies within one cell size of the path's end.
  // Otherwise it moves to that end and turns toward the target.
  const bool keep = cell != 0 && grid->cellPosition(cell, centre) &&
                    horizontalDistance(centre, last) < grid->cellSize;
  if (!keep) {
    aimPose.t = last;
    Vector3 facing = normalised(Vector3(target.x - last.x, 0.0f, target.z - last.z));
    // A target straight above or below the end keeps the old facing.
    if (facing.x == 0.0f && facing.z == 0.0f) {
      const Vector3& old = aimPose.axes.row[0];
      facing = normalised(Vector3(old.x, 0.0f, old.z));
      if (facing.x == 0.0f && facing.z == 0.0f) facing = Vector3(1.0f, 0.0f, 0.0f);
    }
    aimPose.axes.row[0] = facing;
    aimPose.axes.row[1] = Vector3(0.0f, 1.0f, 0.0f);
    // A quarter turn of the facing in the horizontal plane, which keeps the three rows
    // perpendicular: facing (1, 0, 0) gives (0, 0, 1).
    aimPose.axes.row[2] = normalised(Vector3(-facing.z, 0.0f, facing.x));
  }
  // The aim stands on what the world's ray meets below it.
  float ground = 2.0f;
  sceneRayCaster().castRay(aimPose.t, Vector3(0.0f, -1.0f, 0.0f), 2.0f, 0x81, ground, nullptr);
  if (ground < 2.0f) aimPose.t.y -= ground;
  return true;
}

// The reference is to the member itself, so the next search, rebuild or release changes what the
// caller sees.
const std::vector<Vector3>& Grid::smoothedPath() {
  if (m_smoothedPath.empty() && !cellPath.empty() && !disabled()) buildSmoothedPath();
  return m_smoothedPath;
}

void Grid::updateProgress(const Vector3& walker) {
  if (disabled()) return;
  const int64_t count = int64_t(m_smoothedPath.size());
  const int64_t p = std::max<int64_t>(progress, 0);
  // Covers an empty path as well as a progress that lies beyond the end, as after the path was
  // shortened.
  if (p >= count) return;
  auto distance = [&](int64_t k) {
    const Vector3& s = m_smoothedPath[size_t(k)];
    const float dx = walker.x - s.x, dz = walker.z - s.z;
    return dx * dx + dz * dz;
  };
  // Used when the distance never starts to grow, and leaves the last point still ahead of the
  // walker.
  int64_t candidate = count - 2;
  for (int64_t k = p + 1; k < count; ++k) {
    const float before = distance(k - 1);
    // The first growth means the nearest point was just passed, and progress goes to the one
    // before it. Squared distances 4, 1, 0.25, 2 grow at k = 3 and give 1. Stopping at the first
    // growth keeps a path that later loops back near the walker from being cut short.
    if (before > 0.0f && distance(k) > before) {
      candidate = k - 2;
      break;
    }
  }
  // Progress only moves forward, even if the walker is pushed back.
  if (candidate > progress) progress = int32_t(candidate);
}

bool Grid::checkObstacles() {
  if (disabled()) return false;
  const PathfindSettings& settings = pathfindSettings();
  if (settings.pathObstaclesLookup == 0 || cellPath.empty()) return true;
  // Turns a dense point index into a cell index, taking `details` points per cell: with 5 details,
  // progress 12 is cell 2.
  const int64_t reached = int64_t(progress) / std::max(settings.pathDetails, 1);
  if (reached < 0 || reached >= int64_t(cellPath.size())) return false;
  PathGrid* grid = gridData();
  if (!grid) return false;
  if (!verifyCellPath(*grid)) return false;
  const int64_t end =
      std::min<int64_t>(int64_t(cellPath.size()), reached + settings.pathObstaclesLookup);
  for (int64_t j = reached; j < end; ++j) {
    if (!grid->cell(cellPath[size_t(j)]).locked()) continue;
    // The cell before the locked one goes too: the walker stops short of it.
    cellPath.resize(size_t(std::max<int64_t>(j - 1, 0)));
    // Emptied so that buildSmoothedPath runs on the shortened cells. With cell 6 locked, cells 0
    // to 4 remain.
    m_smoothedPath.clear();
    buildSmoothedPath();
    if (!m_smoothedPath.empty()) {
      aimPose.t = m_smoothedPath.back();
      setAim(aimPose.t);
    }
    return true;
  }
  return true;
}

float Grid::steer(const Vector3& walker) {
  if (disabled()) return 0.0f;
  const PathfindSettings& settings = pathfindSettings();
  const int64_t details = std::max(settings.pathDetails, 1);
  // Progress comes first because the obstacle search starts from it, and the path is fetched last
  // because that search may rebuild it.
  updateProgress(walker);
  checkObstacles();
  const std::vector<Vector3>& path = smoothedPath();
  const int64_t count = int64_t(path.size());
  const int64_t p = progress;

  PathGrid* grid = gridData();
  if (!grid) return 0.0f;

  const int64_t eye = std::min<int64_t>(p + details * settings.pathEyeLookup, count - 1);
  float result = 0.0f;
  // Follows the path only while points lie ahead and the end is farther than the lock distance.
  // With 5 details, a lock lookup of 2 and 100 points, progress 89 still follows and 90 heads for
  // the aim. An empty path or a progress beyond the end also lands in the aim branch.
  if (p + 1 < eye && p + details * settings.pathLockLookup < count) {
    // Estimated from the points left, not measured: 90 points at 5 per cell of size 1 give 18.
    result = float(count - p) * grid->cellSize / float(details);
    Vector3 sum;
    // Each farther point weighs 1.5 times the one before (0.1, 0.15, 0.225), so the walker leans
    // into coming bends. The starting value cancels out when the sum is normalised.
    float weight = 0.1f;
    for (int64_t k = std::max<int64_t>(p + 1, 0); k < eye; ++k) {
      const Vector3& s = path[size_t(k)];
      sum.x += weight * (s.x - walker.x);
      sum.z += weight * (s.z - walker.z);
      weight *= 1.5f;
    }
    moveDirection = normalised(sum);
  } else {
    const Vector3& aim = aimPose.t;
    const Vector3 offset(aim.x - walker.x, 0.0f, aim.z - walker.z);
    result = std::sqrt(offset.x * offset.x + offset.z * offset.z);
    // Standing exactly on the aim gives a zero direction instead of a division by zero.
    moveDirection = result == 0.0f
                        ? offset
                        : Vector3(offset.x / result, 0.0f, offset.z / result);
  }

  // Once the look-ahead runs past the last point, the walker turns to the aim's facing, and so
  // arrives already looking that way.
  const int64_t head = p + settings.pathHeadLookup * details;
  Vector3 look;
  if (head >= 0 && head < count) {
    look = Vector3(path[size_t(head)].x - walker.x, 0.0f, path[size_t(head)].z - walker.z);
  } else {
    look = Vector3(aimPose.axes.row[0].x, 0.0f, aimPose.axes.row[0].z);
  }
  lookDirection = normalised(look);
  return result;
}
