// An interface item as the pointer's limit items see it: the item's own
// rectangle, angle and flags, and the walk over its mask.
#pragma once

#include <cstdint>
#include <string>

#include "input/pointer_limit_items.h"
#include "render/still_frame_services.h"
#include "ui/item_mask.h"

struct StillFrameLimitItem : StillFrameScriptDataItem, PointerLimitItem {
  static_assert(kFlagRotationLimit == kRotationLimitMark, "one rotation-limit mark");

  std::string limitName() const override { return name; }
  float limitX() const override { return x; }
  float limitY() const override { return y; }
  float limitWidth() const override { return width; }
  float limitHeight() const override { return height; }
  float rotationAngle() const override { return rotation; }
  void setRotationAngle(float degrees) override { rotation = degrees; }
  uint32_t itemFlags() const override { return flags; }
  void setItemFlags(uint32_t value) override { flags = value; }
  bool findMaskEdge(int axis, int step, float along, float& other) const override {
    return ::findMaskEdge(mask, x, y, width, height, axis, step, along, other);
  }

  // Without texels nothing is opaque to walk through, so no edge is found.
  ItemMask mask;
};
