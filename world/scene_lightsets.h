// The scene's light sets: one default light set per light mode, and the
// light areas (boxes placed by trigger waypoints, or named after a camera)
// with their own light set per mode. Names are resolved through the
// light-set library; a missing set leaves its slot null. The scene holds
// them; of the scene they use its name, sky, screen actions, waypoints and
// refresh marks.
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

  // A mode is 0 morning, 1 day, 2 evening, 3 night, or 5 for the sky's
  // current light mode; any other value is refused with the operation's
  // message. The slot of the mode (5: the sky's), or -1 when out of range.
  int32_t modeSlot(int32_t mode) const;
  // Copies the name (at most 127 characters) into the mode's default slot
  // and resolves it; true when the light set exists.
  bool setDefault(const char* name, int32_t mode);
  LightSet* defaultSet(int32_t mode);
  // The area named like the trigger (appended when new) is placed from the
  // pose's transform and half sizes before the mode is checked.
  bool setArea(const ZelkPose_Trigger& pose, const char* name, int32_t mode);
  // An area named after the camera, placed where no position reaches it.
  bool setCamera(const char* camera, const char* name, int32_t mode);
  LightSet* areaSet(const LightArea* area, int32_t mode);
  // The light set for an object at the position: in 2D play the area of the
  // current screen actions, else the first area holding the position, else
  // the default of the mode.
  LightSet* setAt(const Vector3& position, int32_t mode);
  // The name of the light set setAt would choose; null when it resolves to
  // none.
  const char* setNameAt(const Vector3& centre, int32_t rule);
  // The four default light sets named after the scene ("default" in the
  // early launch modes); false, logged, when a required one is missing.
  bool defaultsFromScene();
  // Places the areas again from their trigger waypoints, resolves all names
  // anew and has the scene relight.
  void reinit();
  // Every default and area name looked up again; false when one is missing.
  bool resolveAll();
  // The areas go and the default slots lose their sets; the names stay.
  void clear();

 private:
  Scene& m_scene;
  std::vector<std::unique_ptr<LightArea>> m_areas;
};
