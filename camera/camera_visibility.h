// What a scene camera sees of its scene's visibility areas: the areas that
// hold it, and every area and portal reached from them through portals that
// the view frustum meets and that let the view through. After each walk
// the scene's registered objects update themselves from the result.
#pragma once

#include <cstdint>
#include <vector>

#include "core/grow_array.h"

class DataStream;
class Intersection;
class IntersectionSphere;
class PvsAreas;
class SceneCamera;

// One area or portal: whether it is visible, and a list (for a portal, the
// portals through which the walk reached it).
struct CameraVisibilityState {
  uint8_t visible = 0;
  IntList list;
};

class CameraVisibility {
 public:
  // The fewest bytes a stored state takes (visible byte, list count).
  static constexpr int32_t kMinStateBytes = 5;

  explicit CameraVisibility(SceneCamera* owner = nullptr) : m_owner(owner) {}

  // Sizes the states to the scene's counts (a negative count counts as 0);
  // states kept keep their values, new ones are zeroed. Marks the states
  // sized.
  void resize(int32_t areas, int32_t portals);
  // Frees the list of every state (the scene is popped).
  void releaseLists();

  // Finds the areas the view sphere meets (or keeps the last ones when it
  // meets none), walks out of them through the portals, fills the states
  // and the scene's camera view and refreshes the scene's registered
  // objects from it. States of another size than the scene's are sized to
  // it first.
  void update(PvsAreas& pvs, const IntersectionSphere& viewSphere, const Intersection& frustum);

  // The saved record: all-visible and sized bytes, the area states, the
  // portal states, the camera's areas. The bytes moved, or the first
  // negative result.
  int32_t write(DataStream& stream) const;
  // Frees both state arrays, then reads them in the stored sizes. A
  // negative count, or one that the bytes left cannot hold, is refused
  // (logged) before anything is sized; after any failure the visibility is
  // empty (no states, not sized, no camera areas, all visible) and the
  // result is negative.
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

 private:
  // No states, not sized, no camera areas, all visible.
  void clear();

  SceneCamera* m_owner;
  uint8_t m_allVisible = 1;
  uint8_t m_sized = 0;
  std::vector<CameraVisibilityState> m_areaStates;
  std::vector<CameraVisibilityState> m_portalStates;
  IntList m_cameraAreas;
};
