// The camera's walk through the portals of its scene's visibility areas.
// Out of each area that holds the camera it steps through every portal the
// view frustum meets and the door lets through; beyond the first portal the
// view is narrowed to the pyramid from the camera through each portal
// passed, and a portal none of whose corners lies inside one of those
// planes is not seen. Exclusion lists gathered on the way cut the loops the
// data knows of; a portal is never passed twice on one way.
#include <algorithm>
#include <cmath>

#include "camera/camera_visibility.h"
#include "objects/intersection.h"
#include "objects/intersection_obbox.h"
#include "world/pvs_areas.h"

struct CameraVisibility::Walk {
  const PvsAreas& pvs;
  const Intersection& frustum;
  Vector3 eye;
  // Left to this update; when it is spent, the walk stops where it is.
  int32_t stepsLeft;
};

namespace {

Vector3 visibilityWalkScaled(const Vector3& v, float s) {
  return Vector3(v.x * s, v.y * s, v.z * s);
}

Vector3 visibilityWalkSum(const Vector3& a, const Vector3& b) {
  return Vector3(a.x + b.x, a.y + b.y, a.z + b.z);
}

Vector3 visibilityWalkDifference(const Vector3& a, const Vector3& b) {
  return Vector3(a.x - b.x, a.y - b.y, a.z - b.z);
}

Vector3 visibilityWalkNegated(const Vector3& v) { return Vector3(-v.x, -v.y, -v.z); }

// The area on the other side of the portal from `from`.
int32_t visibilityWalkBeyond(const PvsPortal& portal, int32_t from) {
  return portal.sideA.area == from ? portal.sideB.area : portal.sideA.area;
}

void visibilityWalkAppendAll(std::vector<int32_t>& to, const IntList& values) {
  to.insert(to.end(), values.begin(), values.end());
}

bool visibilityWalkHolds(const std::vector<int32_t>& list, int32_t value) {
  return std::find(list.begin(), list.end(), value) != list.end();
}

}  // namespace

void CameraVisibility::walkAll(const PvsAreas& pvs, const Intersection& frustum) {
  const Matrix34& placement = frustum.transform();
  Walk walk{pvs, frustum, placement.t, kMaxWalkSteps};
  m_path.clear();
  m_excludedAreas.clear();
  m_excludedPortals.clear();
  m_planes.clear();
  // The first plane: everything in front of the camera.
  const Vector3 ahead = visibilityWalkNegated(placement.axes.row[2]);
  const float length = ahead.length();
  if (length > 0.0f) {
    m_planes.push_back(CameraViewPlane{visibilityWalkScaled(ahead, 1.0f / length), Vector3(),
                                       Vector3(), walk.eye});
  }
  for (int32_t a : m_cameraAreas) walkFrom(walk, a);
  m_walkSteps = kMaxWalkSteps - walk.stepsLeft;
}

void CameraVisibility::walkFrom(Walk& walk, int32_t area) {
  const PvsAreas& pvs = walk.pvs;
  for (int32_t p : pvs.area(area).portals) {
    if (p < 0 || p >= pvs.portalCount()) continue;
    const PvsPortal& portal = pvs.portal(p);
    const int32_t next = visibilityWalkBeyond(portal, area);
    if (next < 0) continue;
    // The portal's own exclusions start the lists of this way out.
    visibilityWalkAppendAll(m_excludedAreas, portal.blockedAreas);
    visibilityWalkAppendAll(m_excludedPortals, portal.blockedPortals);
    stepThrough(walk, p, next);
    m_excludedAreas.clear();
    m_excludedPortals.clear();
  }
}

void CameraVisibility::stepThrough(Walk& walk, int32_t portal, int32_t area) {
  const PvsAreas& pvs = walk.pvs;
  if (area < 0 || area >= pvs.areaCount() || visibilityWalkHolds(m_path, portal)) return;
  if (walk.stepsLeft <= 0 || m_path.size() >= size_t(kMaxWalkDepth)) return;
  --walk.stepsLeft;
  const PvsPortal& through = pvs.portal(portal);
  if (!walk.frustum.intersects(&through.box) || !pvs.isAreaVisible(portal) ||
      visibilityWalkHolds(m_excludedAreas, area)) {
    return;
  }
  m_portalStates[size_t(portal)].visible = 1;
  m_areaStates[size_t(area)].visible = 1;
  m_path.push_back(portal);
  const size_t planesBefore = m_planes.size();
  pushPortalPlanes(through.box, walk.eye);

  for (int32_t q : pvs.area(area).portals) {
    if (q == portal || q < 0 || q >= pvs.portalCount()) continue;
    const PvsPortal& next = pvs.portal(q);
    const int32_t beyond = visibilityWalkBeyond(next, area);
    if (beyond < 0) continue;
    const size_t areasBefore = m_excludedAreas.size();
    const size_t portalsBefore = m_excludedPortals.size();
    visibilityWalkAppendAll(m_excludedAreas, next.blockedAreas);
    visibilityWalkAppendAll(m_excludedPortals, next.blockedPortals);
    if (!visibilityWalkHolds(m_excludedPortals, q) &&
        !visibilityWalkHolds(m_excludedAreas, beyond) && !culledByPlanes(next.box)) {
      IntList& reachedThrough = m_portalStates[size_t(q)].list;
      if (reachedThrough.indexOf(portal) < 0) reachedThrough.append(portal);
      stepThrough(walk, q, beyond);
    }
    m_excludedAreas.resize(areasBefore);
    m_excludedPortals.resize(portalsBefore);
  }

  m_planes.resize(planesBefore);
  m_path.pop_back();
}

void CameraVisibility::pushPortalPlanes(const IntersectionOBBox& box, const Vector3& eye) {
  // The two axes whose half sizes give the largest face span the portal;
  // the third is its normal.
  const Vector3& h = box.halfSizes();
  const float spans[3] = {h.y * h.z, h.x * h.z, h.x * h.y};
  int32_t normalAxis = 0;
  for (int32_t k = 1; k < 3; ++k) {
    if (spans[k] > spans[normalAxis]) normalAxis = k;
  }
  const int32_t first = normalAxis == 0 ? 1 : 0;
  const int32_t second = normalAxis == 2 ? 1 : 2;
  const float half[3] = {h.x, h.y, h.z};
  const Vector3 e1 = visibilityWalkScaled(box.axis(first), half[first]);
  const Vector3 e2 = visibilityWalkScaled(box.axis(second), half[second]);
  const Vector3& centre = box.centre();
  const Vector3 towards = visibilityWalkDifference(centre, eye);
  Vector3 normal = box.axis(normalAxis);
  if (dot(normal, towards) < 0.0f) normal = visibilityWalkNegated(normal);
  m_planes.push_back(CameraViewPlane{normal, e1, e2, centre});

  // One plane through the camera and each edge of the face.
  const Vector3 edges[4][2] = {
      {e1, e2}, {visibilityWalkNegated(e1), e2}, {e2, e1}, {visibilityWalkNegated(e2), e1}};
  for (const auto& edge : edges) {
    const Vector3 middle = visibilityWalkSum(centre, edge[0]);
    const Vector3 toStart =
        visibilityWalkDifference(visibilityWalkDifference(middle, edge[1]), eye);
    const Vector3 toEnd = visibilityWalkDifference(visibilityWalkSum(middle, edge[1]), eye);
    Vector3 side = cross(toStart, toEnd);
    const float length = side.length();
    // The camera on the line of the edge: the edge narrows nothing.
    if (!(length > 0.0f) || !std::isfinite(length)) continue;
    side = visibilityWalkScaled(side, 1.0f / length);
    if (dot(side, visibilityWalkDifference(centre, middle)) < 0.0f) {
      side = visibilityWalkNegated(side);
    }
    m_planes.push_back(CameraViewPlane{side, toStart, toEnd, middle});
  }
}

bool CameraVisibility::culledByPlanes(const IntersectionOBBox& box) const {
  for (const CameraViewPlane& plane : m_planes) {
    bool open = false;
    for (int32_t c = 0; c < 8 && !open; ++c) open = plane.isOpen(box.corner(c));
    if (!open) return true;
  }
  return false;
}
