// The camera's walk over the visibility areas and its saved record.
#include "camera/camera_visibility.h"

#include "core/data_stream.h"
#include "core/field_io.h"
#include "core/log.h"
#include "objects/intersection.h"
#include "objects/intersection_sphere.h"
#include "world/pvs_areas.h"

namespace {

struct VisibilityWalk {
  PvsAreas& pvs;
  const Intersection& frustum;
  std::vector<CameraVisibilityState>& areas;
  std::vector<CameraVisibilityState>& portals;
  // Each portal is crossed at most once per walk, so a ring of portals in
  // the data cannot keep the walk going.
  std::vector<uint8_t> crossed;

  // Enters `area`, reached through portal `via` (-1: the camera stands in
  // it), with the areas and portals the way here has blocked.
  void enter(int32_t area, int32_t via, const IntList& blockedAreas,
             const IntList& blockedPortals) {
    if (area < 0 || area >= pvs.areaCount()) return;
    areas[size_t(area)].visible = 1;
    for (int32_t index : pvs.area(area).portals) {
      if (index < 0 || index >= pvs.portalCount() || crossed[size_t(index)]) continue;
      if (blockedPortals.indexOf(index) >= 0) continue;
      const PvsPortal& portal = pvs.portal(index);
      const int32_t next = portal.sideA.area == area ? portal.sideB.area : portal.sideA.area;
      if (blockedAreas.indexOf(next) >= 0) continue;
      if (!frustum.intersects(&portal.box) || !pvs.isAreaVisible(index)) continue;
      crossed[size_t(index)] = 1;
      CameraVisibilityState& state = portals[size_t(index)];
      state.visible = 1;
      if (via >= 0 && state.list.indexOf(via) < 0) state.list.append(via);
      IntList nextAreas = blockedAreas;
      for (int32_t a : portal.blockedAreas) nextAreas.append(a);
      IntList nextPortals = blockedPortals;
      for (int32_t p : portal.blockedPortals) nextPortals.append(p);
      enter(next, index, nextAreas, nextPortals);
    }
  }
};

// The lists keep their blocks, so that a walk every frame does not
// allocate them again and again.
void visibilityClearStates(std::vector<CameraVisibilityState>& states, uint8_t visible) {
  for (CameraVisibilityState& s : states) {
    s.visible = visible;
    s.list.truncate();
  }
}

void visibilityWriteList(FieldWriter& w, const IntList& list) {
  w.i32(list.count());
  for (int32_t v : list) w.i32(v);
}

void visibilityWriteStates(FieldWriter& w, const std::vector<CameraVisibilityState>& states) {
  w.i32(int32_t(states.size()));
  for (const CameraVisibilityState& s : states) {
    if (!w) break;
    w.u8(s.visible);
    visibilityWriteList(w, s.list);
  }
}

// A stored count: refused (logged) when negative or more than the bytes
// left can hold at `minBytes` each.
bool visibilityReadCount(FieldReader& r, int32_t& count, int32_t minBytes, const char* what) {
  r.i32(count);
  if (!r) return false;
  if (count < 0 || int64_t(count) * minBytes > int64_t(r.remaining())) {
    logError("Camera visibility: saved %s count [%d] does not fit the saved data", what, count);
    r.fail();
    return false;
  }
  return true;
}

bool visibilityReadList(FieldReader& r, IntList& list, const char* what) {
  int32_t count = 0;
  if (!visibilityReadCount(r, count, 4, what)) return false;
  if (!list.resize(count)) {
    logError("Camera visibility: saved %s of [%d] values cannot be allocated", what, count);
    r.fail();
    return false;
  }
  for (int32_t& v : list) r.i32(v);
  return bool(r);
}

bool visibilityReadStates(FieldReader& r, std::vector<CameraVisibilityState>& states,
                          const char* what) {
  int32_t count = 0;
  if (!visibilityReadCount(r, count, CameraVisibility::kMinStateBytes, what)) return false;
  states.resize(size_t(count));
  for (CameraVisibilityState& s : states) {
    r.u8(s.visible);
    if (!r || !visibilityReadList(r, s.list, "state list")) return false;
  }
  return true;
}

}  // namespace

void CameraVisibility::resize(int32_t areas, int32_t portals) {
  m_areaStates.resize(size_t(areas > 0 ? areas : 0));
  m_portalStates.resize(size_t(portals > 0 ? portals : 0));
  m_sized = 1;
}

void CameraVisibility::releaseLists() {
  for (CameraVisibilityState& s : m_areaStates) s.list.release();
  for (CameraVisibilityState& s : m_portalStates) s.list.release();
}

void CameraVisibility::clear() {
  std::vector<CameraVisibilityState>().swap(m_areaStates);
  std::vector<CameraVisibilityState>().swap(m_portalStates);
  m_cameraAreas.release();
  m_sized = 0;
  m_allVisible = 1;
}

void CameraVisibility::update(PvsAreas& pvs, const IntersectionSphere& viewSphere,
                              const Intersection& frustum) {
  const int32_t areas = pvs.areaCount();
  if (areaCount() != areas || portalCount() != pvs.portalCount()) {
    resize(areas, pvs.portalCount());
  }
  visibilityClearStates(m_portalStates, 0);

  IntList found;
  for (int32_t a = 0; a < areas; ++a) {
    if (pvs.area(a).anyVisible(viewSphere)) found.append(a);
  }
  if (found.empty()) {
    // A camera that steps out of every area keeps the ones it was in last,
    // less any the scene no longer has.
    for (int32_t a : m_cameraAreas) {
      if (a >= 0 && a < areas) found.append(a);
    }
  }
  m_cameraAreas = found;
  m_allVisible = m_cameraAreas.empty() ? 1 : 0;

  if (m_allVisible) {
    visibilityClearStates(m_areaStates, 1);
  } else {
    visibilityClearStates(m_areaStates, 0);
    VisibilityWalk walk{pvs, frustum, m_areaStates, m_portalStates,
                        std::vector<uint8_t>(size_t(pvs.portalCount()), 0)};
    const IntList none;
    for (int32_t a : m_cameraAreas) walk.enter(a, -1, none, none);
  }

  PvsView& view = pvs.viewForCamera();
  view.areaVisible.resize(size_t(areas));
  for (int32_t a = 0; a < areas; ++a) view.areaVisible[size_t(a)] = m_areaStates[size_t(a)].visible;
  view.cameraAreas = m_cameraAreas;
  view.noAreaInfo = m_allVisible;
  pvs.registry().refreshAll(view);
}

int32_t CameraVisibility::write(DataStream& stream) const {
  FieldWriter w(stream);
  w.u8(m_allVisible).u8(m_sized);
  visibilityWriteStates(w, m_areaStates);
  visibilityWriteStates(w, m_portalStates);
  visibilityWriteList(w, m_cameraAreas);
  return w.result();
}

int32_t CameraVisibility::read(DataStream& stream) {
  clear();
  FieldReader r(stream);
  uint8_t allVisible = 1, sized = 0;
  r.u8(allVisible).u8(sized);
  if (r && visibilityReadStates(r, m_areaStates, "area state") &&
      visibilityReadStates(r, m_portalStates, "portal state") &&
      visibilityReadList(r, m_cameraAreas, "camera area")) {
    m_allVisible = allVisible;
    m_sized = sized;
  }
  if (!r) clear();
  return r.result();
}
