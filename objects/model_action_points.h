// A model's action points: one per action item of its model data, placed in
// the world at every animation step and offered to the scene camera when
// they are enabled, visible and within their ranges.
#pragma once

#include <cstdint>
#include <vector>

#include "core/text_helpers.h"
#include "core/vector3.h"
#include "objects/intersection_obbox.h"

class DataStream;
class Model;
class ZelkModelDefault;

struct ModelActionPoint {
  static constexpr uint32_t kEnabled = 0x1;

  char name[kNameFieldSize] = {};
  IntersectionOBBox box;
  Vector3 spot;
  // Bit 0 enabled; the quest runtime's other bits are kept as they are.
  uint32_t flags = 0;
  float maxRange3d = 0.0f;
  float minRange3d = 0.0f;
  float minRange2d = 0.0f;
  float maxRange2d = 0.0f;
  float minSize2d = 0.0f;

  bool enabled() const { return (flags & kEnabled) != 0; }
};

// A screen outline: points in pixels with z 0.
using ActionOutline = std::vector<Vector3>;

class ModelActionPoints {
 public:
  // Ray-test object masks of the occlusion step.
  static constexpr uint32_t kRayMask = 0x91;
  static constexpr uint32_t kRayMaskWithInvisible = 0x93;
  // Saved per entry: flags and five ranges.
  static constexpr int32_t kSavedEntryBytes = 24;

  explicit ModelActionPoints(Model& owner) : m_owner(owner) {}

  // Follows the model data's action items: a changed count gives fresh
  // entries with the default ranges; names are copied every time.
  void rebuild();
  // The per-step update; false only when the scene has no camera.
  bool update();
  void updateBox(ModelActionPoint& entry, const ZelkModelDefault& data, Model& model,
                 int32_t index);
  // The visibility test and the entry's outline on the screen.
  bool screenOutline(int32_t index, ActionOutline& out);

  // Whether some triangle of list points holds the point strictly inside.
  static bool outlineContains(const ActionOutline& points, const Vector3& point);
  // The same over triangles without the point at `index` itself.
  static bool isInnerPoint(const ActionOutline& points, size_t index);

  // Bisection over the entries by name (byte-wise; they follow the model
  // data's sorted action items): the index, or -(insert place) - 1 when the
  // name is not there (an empty name never is).
  int32_t find(const char* name) const;

  int32_t save(DataStream& stream) const;
  // Replaces the entries by zeroed ones holding the saved flags and ranges.
  int32_t load(DataStream& stream);

  std::vector<ModelActionPoint> entries;

 private:
  Model& m_owner;
};

