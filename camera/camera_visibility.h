// What a scene camera sees of its scene's visibility areas: the areas that
// hold it, and every area and portal reached from them through portals that
// the view frustum meets, that let the view through and that lie in the
// view narrowed by the portals before them. After each walk the scene's
// registered objects update themselves from the result.
#pragma once

#include <cstdint>
#include <vector>

#include "core/grow_array.h"
#include "core/vector3.h"

class DataStream;
class Intersection;
class IntersectionOBBox;
class IntersectionSphere;
class PvsAreas;
class SceneCamera;

// One area or portal: whether it is visible, and a list (for a portal, the
// portals through which the walk reached it).
struct CameraVisibilityState {
  uint8_t visible = 0;
  IntList list;
};

// A plane of the view the walk narrows: a point x lies on its open side when
// normal . (x - point) > 0. The edges are the portal face's half extents for
// a portal's own plane, and the vectors from the camera to the two ends of
// the portal edge for a side plane.
struct CameraViewPlane {
  Vector3 normal;
  Vector3 edge1;
  Vector3 edge2;
  Vector3 point;

  bool isOpen(const Vector3& x) const {
    return normal.x * (x.x - point.x) + normal.y * (x.y - point.y) + normal.z * (x.z - point.z) >
           0.0f;
  }
};

class CameraVisibility {
 public:
  // The fewest bytes a stored state takes (visible byte, list count).
  static constexpr int32_t kMinStateBytes = 5;
  // Portals crossed on one way out of the camera's areas at most, so that a
  // long chain in the data cannot run the stack dry.
  static constexpr int32_t kMaxWalkDepth = 256;
  // Steps of one update at most, so that data whose portals make
  // countless ways (no exclusion list cuts them) cannot stall a frame.
  static constexpr int32_t kMaxWalkSteps = 1 << 16;

  explicit CameraVisibility(SceneCamera* owner = nullptr) : m_owner(owner) {}

  // Sizes the states to the scene's counts (a negative count counts as 0):
  // states kept keep their values, new ones are zeroed, and list values and
  // camera areas that the new counts do not hold are dropped (a camera area
  // named twice is kept once). Marks the states sized.
  void resize(int32_t areas, int32_t portals);
  // Frees the list of every state (the scene is popped).
  void releaseLists();

  // Finds the areas the view sphere meets (or keeps the last ones when it
  // meets none), walks out of them through the portals, fills the states
  // and the scene's camera view and refreshes the scene's registered
  // objects from it. The camera stands at the frustum's placement and looks
  // along minus its z axis. States of another size than the scene's, and
  // states just read, are sized to the scene first.
  void update(PvsAreas& pvs, const IntersectionSphere& viewSphere, const Intersection& frustum);

  // The saved record: all-visible and sized bytes, the area states, the
  // portal states, the camera's areas. The bytes moved, or the first
  // negative result.
  int32_t write(DataStream& stream) const;
  // Frees both state arrays, then reads them in the stored sizes. A
  // negative count, or one that the bytes left cannot hold, is refused
  // (logged) before anything is sized; after any failure the visibility is
  // empty (no states, not sized, no camera areas, all visible) and the
  // result is negative. The scene's visibility areas are read after its
  // cameras, so what was read is sized to the scene by the next update,
  // before anything indexes it by the scene's counts.
  int32_t read(DataStream& stream);

  SceneCamera* owner() const { return m_owner; }
  bool allVisible() const { return m_allVisible != 0; }
  bool sized() const { return m_sized != 0; }
  int32_t areaCount() const { return int32_t(m_areaStates.size()); }
  int32_t portalCount() const { return int32_t(m_portalStates.size()); }
  // 0 <= i < areaCount() / portalCount().
  const CameraVisibilityState& areaState(int32_t i) const { return m_areaStates[size_t(i)]; }
  const CameraVisibilityState& portalState(int32_t i) const { return m_portalStates[size_t(i)]; }
  const IntList& cameraAreas() const { return m_cameraAreas; }
  // The steps the last update's walk took (each attempt to pass a portal).
  int32_t lastWalkSteps() const { return m_walkSteps; }

 private:
  struct Walk;

  // No states, not sized, no camera areas, all visible.
  void clear();
  // Fills cameraAreas and the area states; true when a walk follows.
  bool locateCamera(const PvsAreas& pvs, const IntersectionSphere& viewSphere);
  // The walk out of every camera area in order, from the frustum's
  // placement.
  void walkAll(const PvsAreas& pvs, const Intersection& frustum);
  // The walk out of one of the camera's areas, and one step of it through
  // portal `portal` into area `area` with the exclusions, path and planes
  // gathered on the scratch stacks below.
  void walkFrom(Walk& walk, int32_t area);
  void stepThrough(Walk& walk, int32_t portal, int32_t area);
  // Appends the portal's own plane and its four side planes.
  void pushPortalPlanes(const IntersectionOBBox& box, const Vector3& eye);
  // Whether some plane gathered so far has none of the box's corners on its
  // open side.
  bool culledByPlanes(const IntersectionOBBox& box) const;

  SceneCamera* m_owner;
  uint8_t m_allVisible = 1;
  uint8_t m_sized = 0;
  // Set by a read: the next update sizes the states to the scene.
  bool m_fitPending = false;
  std::vector<CameraVisibilityState> m_areaStates;
  std::vector<CameraVisibilityState> m_portalStates;
  IntList m_cameraAreas;
  int32_t m_walkSteps = 0;

  // Scratch kept from one update to the next, so that a walk every frame
  // does not allocate: the previous camera areas, and as stacks the walk
  // grows on the way out and cuts back on the way in, the path, the area
  // and portal exclusions and the view planes.
  IntList m_previousAreas;
  std::vector<int32_t> m_path;
  std::vector<int32_t> m_excludedAreas;
  std::vector<int32_t> m_excludedPortals;
  std::vector<CameraViewPlane> m_planes;
};
