// The seam camera's walk over the visibility areas: the areas that hold the
// camera, then every area reached through portals that the view frustum
// meets and that let the view through.
#include <vector>

#include "camera/scene_camera_seam.h"
#include "objects/intersection_sphere.h"
#include "world/pvs_areas.h"

namespace {

// The radius of the sphere at the camera's position that finds its areas.
constexpr float kPositionRadius = 0.2f;

struct Walk {
  PvsAreas& pvs;
  PvsView& view;
  const Intersection& frustum;
  // Each portal is crossed at most once per walk, so a ring of portals in
  // the data cannot keep the walk going.
  std::vector<uint8_t> crossed;

  void enter(int32_t area, const IntList& blockedAreas, const IntList& blockedPortals) {
    if (area < 0 || area >= pvs.areaCount()) return;
    view.areaVisible[size_t(area)] = 1;
    for (int32_t index : pvs.area(area).portals) {
      if (index < 0 || index >= pvs.portalCount() || crossed[size_t(index)]) continue;
      if (blockedPortals.indexOf(index) >= 0) continue;
      const PvsPortal& portal = pvs.portal(index);
      const int32_t next = portal.sideA.area == area ? portal.sideB.area : portal.sideA.area;
      if (blockedAreas.indexOf(next) >= 0) continue;
      if (!frustum.intersects(&portal.box) || !pvs.isAreaVisible(index)) continue;
      crossed[size_t(index)] = 1;
      IntList areas = blockedAreas;
      for (int32_t a : portal.blockedAreas) areas.append(a);
      IntList portals = blockedPortals;
      for (int32_t p : portal.blockedPortals) portals.append(p);
      enter(next, areas, portals);
    }
  }
};

}  // namespace

void SceneCameraSeam::updateVisibility(PvsAreas& pvs) const {
  PvsView& view = pvs.viewForCamera();
  const int32_t areas = pvs.areaCount();
  view.areaVisible.assign(size_t(areas), 0);

  IntersectionSphere sphere;
  sphere.setupAt(m_transform.t, kPositionRadius);
  IntList found;
  for (int32_t a = 0; a < areas; ++a) {
    if (pvs.area(a).anyVisible(sphere)) found.append(a);
  }
  if (!found.empty()) {
    view.cameraAreas = found;
  } else {
    // The previous list stays, less any area the scene no longer has.
    IntList kept;
    for (int32_t a : view.cameraAreas) {
      if (a >= 0 && a < areas) kept.append(a);
    }
    view.cameraAreas = kept;
  }

  if (view.cameraAreas.empty()) {
    view.noAreaInfo = 1;
    view.areaVisible.assign(size_t(areas), 1);
  } else {
    view.noAreaInfo = 0;
    Walk walk{pvs, view, m_frustum, std::vector<uint8_t>(size_t(pvs.portalCount()), 0)};
    const IntList none;
    for (int32_t a : view.cameraAreas) walk.enter(a, none, none);
  }
  pvs.registry().refreshAll(view);
}
