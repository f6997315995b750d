// The camera's visibility: locating the camera in the areas, sizing the
// states to the scene, the view the registered objects read, and the saved
// record. The walk through the portals is camera_visibility_walk.cpp.
#include "camera/camera_visibility.h"

#include <utility>

#include "core/data_stream.h"
#include "core/field_io.h"
#include "core/log.h"
#include "objects/intersection_sphere.h"
#include "world/pvs_areas.h"

namespace {

// The lists keep their blocks, so that a walk every frame does not
// allocate them again and again.
void visibilityClearStates(std::vector<CameraVisibilityState>& states, uint8_t visible) {
  for (CameraVisibilityState& s : states) {
    s.visible = visible;
    s.list.truncate();
  }
}

// Drops the values outside 0..count-1, keeping the order of the rest.
void visibilityKeepBelow(IntList& list, int32_t count) {
  int32_t kept = 0;
  for (int32_t v : list) {
    if (v >= 0 && v < count) list[kept++] = v;
  }
  list.resize(kept);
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
  areas = areas > 0 ? areas : 0;
  portals = portals > 0 ? portals : 0;
  m_areaStates.resize(size_t(areas));
  m_portalStates.resize(size_t(portals));
  for (CameraVisibilityState& s : m_areaStates) visibilityKeepBelow(s.list, portals);
  for (CameraVisibilityState& s : m_portalStates) visibilityKeepBelow(s.list, portals);
  // The camera's areas are a set in area order: each is kept once.
  std::vector<uint8_t> seen(size_t(areas), 0);
  int32_t kept = 0;
  for (int32_t a : m_cameraAreas) {
    if (a < 0 || a >= areas || seen[size_t(a)]) continue;
    seen[size_t(a)] = 1;
    m_cameraAreas[kept++] = a;
  }
  m_cameraAreas.resize(kept);
  m_sized = 1;
  m_fitPending = false;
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

bool CameraVisibility::locateCamera(const PvsAreas& pvs, const IntersectionSphere& viewSphere) {
  const int32_t areas = pvs.areaCount();
  std::swap(m_previousAreas, m_cameraAreas);
  m_cameraAreas.truncate();
  for (int32_t a = 0; a < areas; ++a) {
    if (pvs.area(a).anyVisible(viewSphere)) m_cameraAreas.append(a);
  }
  m_allVisible = areas == 0 ? 1 : 0;
  // A camera that steps out of every area keeps the ones it was in last.
  if (m_cameraAreas.empty()) std::swap(m_previousAreas, m_cameraAreas);
  if (m_cameraAreas.empty()) m_allVisible = 1;
  if (m_allVisible) {
    visibilityClearStates(m_areaStates, 1);
    return false;
  }
  visibilityClearStates(m_areaStates, 0);
  for (int32_t a : m_cameraAreas) m_areaStates[size_t(a)].visible = 1;
  return true;
}

void CameraVisibility::update(PvsAreas& pvs, const IntersectionSphere& viewSphere,
                              const Intersection& frustum) {
  const int32_t areas = pvs.areaCount();
  if (m_fitPending || !m_sized || areaCount() != areas || portalCount() != pvs.portalCount()) {
    resize(areas, pvs.portalCount());
  }
  visibilityClearStates(m_portalStates, 0);
  m_walkSteps = 0;
  if (locateCamera(pvs, viewSphere)) walkAll(pvs, frustum);

  PvsView& view = pvs.viewForCamera();
  view.areaVisible.resize(size_t(areas));
  for (int32_t a = 0; a < areas; ++a) view.areaVisible[size_t(a)] = m_areaStates[size_t(a)].visible;
  view.cameraAreas.truncate();
  for (int32_t a : m_cameraAreas) view.cameraAreas.append(a);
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
  m_fitPending = true;
  return r.result();
}
