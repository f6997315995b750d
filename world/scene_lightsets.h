// The scene's light sets: one default light set per light mode, and the
// light areas (boxes placed by trigger waypoints, or named after a camera)
// with their own light set per mode. Names are resolved through the
// light-set library; a missing set leaves its slot null.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "objects/intersection_obbox.h"

class LightSet;
class Scene;
class ZelkPose_Trigger;

// One name (at most 127 characters) and the light set it resolved to.
struct LightSetSlot {
  static constexpr size_t kNameMax = 127;
  char name[kNameMax + 1] = {};
  LightSet* set = nullptr;  // the library's, not owned

  void setName(const char* text);
  // Looks the name up again; false when it names no light set.
  bool resolve();
};

class LightArea {
 public:
  static constexpr int32_t kModes = 4;

  explicit LightArea(Scene* scene);

  // The trigger's name, transform and half sizes.
  void placeFromTrigger(const ZelkPose_Trigger& pose);
  // Named after the camera, with a unit box far outside the world.
  void placeForCamera(const char* camera);
  // Whether the position lies in the box.
  bool contains(const Vector3& position) const;
  const char* name() const { return m_name.name; }
  // Zero-fills the name and keeps at most 127 characters.
  void setName(const char* text) { m_name.setName(text); }

  Scene* scene;
  IntersectionOBBox box;
  LightSetSlot slots[kModes];

 private:
  LightSetSlot m_name;  // only the name part is used
};

class SceneLightsets {
 public:
  static constexpr int32_t kModes = 4;

  explicit SceneLightsets(Scene& scene) : m_scene(scene) {}

  LightSetSlot defaults[kModes];

  // The first area of exactly that name, or null.
  LightArea* findArea(const char* name) const;
  // The position of that area, or -1.
  int32_t indexOfArea(const char* name) const;
  // The first area whose box holds the position, or null.
  LightArea* areaAt(const Vector3& position) const;
  // The area of that name, appended when there is none.
  LightArea& areaNamed(const char* name);
  int32_t areaCount() const { return int32_t(m_areas.size()); }
  LightArea& areaAtIndex(int32_t index) { return *m_areas[size_t(index)]; }
  // A new, unnamed area appended to the list (the saved form reads it).
  LightArea& addArea() {
    m_areas.push_back(std::make_unique<LightArea>(&m_scene));
    return *m_areas.back();
  }

  // Every default and area name looked up again; false when one is missing.
  bool resolveAll();
  // The areas go and the default slots lose their sets; the names stay.
  void clear();

 private:
  Scene& m_scene;
  std::vector<std::unique_ptr<LightArea>> m_areas;
};
