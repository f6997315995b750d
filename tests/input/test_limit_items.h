// Interface items for the pointer-limit tests: an item whose mask is opaque
// on one rectangle inside it (1-unit texels) and a registry that finds items
// by name without regard to case. Scripts pass an item as a table whose
// field "item" holds its name.
#pragma once

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "input/pointer_limit_items.h"
#include "platform/text.h"

extern "C" {
#include <lua.h>
}

class TestLimitItem : public PointerLimitItem {
 public:
  TestLimitItem(std::string itemName, float left, float top, float w, float h)
      : name(std::move(itemName)), x(left), y(top), width(w), height(h) {
    // Opaque everywhere unless a test narrows it.
    areaLeft = left;
    areaTop = top;
    areaRight = left + w;
    areaBottom = top + h;
  }

  std::string limitName() const override { return name; }
  float limitX() const override { return x; }
  float limitY() const override { return y; }
  float limitWidth() const override { return width; }
  float limitHeight() const override { return height; }
  float rotationAngle() const override { return angle; }
  void setRotationAngle(float degrees) override { angle = degrees; }
  uint32_t itemFlags() const override { return flags; }
  void setItemFlags(uint32_t value) override { flags = value; }

  // The texel walk of an item mask over the rectangle: the first texel that
  // is not opaque is the edge; leaving the item (or starting outside it)
  // finds none.
  bool findMaskEdge(int axis, int step, float along, float& other) const override {
    probes.push_back(Probe{axis, step, along, other});
    if (width <= 0.0f || height <= 0.0f) return false;
    const float px = std::floor(axis == kHorizontal ? along : other);
    const float py = std::floor(axis == kHorizontal ? other : along);
    if (!inside(px, py, x, y, x + width, y + height)) return false;
    float u = axis == kHorizontal ? px : py;
    const float lo = axis == kHorizontal ? x : y;
    const float hi = axis == kHorizontal ? x + width : y + height;
    for (; u >= lo && u < hi; u += float(step)) {
      const float tx = axis == kHorizontal ? u : px;
      const float ty = axis == kHorizontal ? py : u;
      if (!inside(tx, ty, areaLeft, areaTop, areaRight, areaBottom)) {
        other = u;
        return true;
      }
    }
    return false;
  }

  struct Probe {
    int axis, step;
    float along, other;
  };

  std::string name;
  float x, y, width, height;
  float areaLeft, areaTop, areaRight, areaBottom;
  float angle = 0.0f;
  uint32_t flags = 0;
  mutable std::vector<Probe> probes;

 private:
  static bool inside(float px, float py, float l, float t, float r, float b) {
    return px >= l && px < r && py >= t && py < b;
  }
};

class TestLimitRegistry : public PointerLimitItemRegistry {
 public:
  TestLimitItem& add(const std::string& name, float x, float y, float w, float h) {
    items.push_back(std::make_unique<TestLimitItem>(name, x, y, w, h));
    return *items.back();
  }
  void remove(const std::string& name) {
    for (auto it = items.begin(); it != items.end(); ++it) {
      if ((*it)->name == name) {
        items.erase(it);
        return;
      }
    }
  }

  PointerLimitItem* findByName(const std::string& name) override {
    ++lookups;
    for (auto& item : items) {
      if (platform::compareNoCase(item->name, name) == 0) return item.get();
    }
    return nullptr;
  }
  PointerLimitItem* itemFromScript(lua_State* state, int index) override {
    if (!lua_istable(state, index)) return nullptr;
    lua_getfield(state, index, "item");
    const char* name = lua_tostring(state, -1);
    PointerLimitItem* item = name ? findByName(name) : nullptr;
    lua_pop(state, 1);
    return item;
  }

  std::vector<std::unique_ptr<TestLimitItem>> items;
  int lookups = 0;
};
