// Interface items as pointer limits: the little the pointer needs of an
// interface item and of the registry that finds items by name, and the two
// placements that confine the pointer to an item's mask or run it on a dial
// around an item. The interface implements the item and registry sides.
#pragma once

#include <cstdint>
#include <string>

#include "input/input_virtual_pointer.h"

struct lua_State;

// An interface item as the pointer limits read and change it. Positions and
// sizes are interface units, the rotation angle is in degrees.
class PointerLimitItem {
 public:
  // The flag that marks an item used as a rotation limit.
  static constexpr uint32_t kRotationLimitMark = 1u << 27;
  // The axes of findMaskEdge.
  static constexpr int kHorizontal = 0;
  static constexpr int kVertical = 1;

  virtual ~PointerLimitItem() = default;

  virtual std::string limitName() const = 0;
  virtual float limitX() const = 0;
  virtual float limitY() const = 0;
  virtual float limitWidth() const = 0;
  virtual float limitHeight() const = 0;
  virtual float rotationAngle() const = 0;
  virtual void setRotationAngle(float degrees) = 0;
  virtual uint32_t itemFlags() const = 0;
  virtual void setItemFlags(uint32_t flags) = 0;

  // Walks the item's image from a point along `axis`, one texel per `step`
  // (-1 or +1), while the image passes the item's alpha test (a turned item
  // is walked along the screen axis all the same). `along` is the start on
  // the axis, brought onto the item when it lies off it; `other` holds the
  // coordinate across the axis on input and, when an edge is found, the
  // axis coordinate of the first point that fails on output. False when
  // the walk leaves the item or the item's texture has no size.
  virtual bool findMaskEdge(int axis, int step, float along, float& other) const = 0;
};

// The registry of interface items.
class PointerLimitItemRegistry {
 public:
  virtual ~PointerLimitItemRegistry() = default;
  // Case-insensitive; null when no item has the name.
  virtual PointerLimitItem* findByName(const std::string& name) = 0;
  // The item a script passed at that stack index; null for nil or for a
  // value that is not an interface item.
  virtual PointerLimitItem* itemFromScript(lua_State* state, int index) = 0;
};

// Places the pointer for a requested point by its limit item: each axis of
// the motion is kept only while the pointer's box (minX..maxX, minY..maxY
// around it) stays inside the mask's opaque area and the 0..2000 square. A
// missing item is reported, forgotten, and the pointer stays. True.
bool pointerLimitFromStillFrame(InputVirtualPointer& pointer, PointerLimitItemRegistry* registry,
                                float x, float y);
// Runs the pointer on the circle through the pivot (minX, minY) around the
// rotation-limit item's centre, towards the request, and turns the item by
// the swept angle from its angle at the start (maxX). True.
bool pointerRotationLimitFromStillFrame(InputVirtualPointer& pointer,
                                        PointerLimitItemRegistry* registry, float x, float y);
// Brings an angle in degrees into -180..180 the way the dial always has.
float pointerDialAngle(double degrees);

// The pointer's connection to the registry: the input system owns one and
// the application gives it the interface's registry.
class PointerLimitPlacement : public PointerLimitItems {
 public:
  void setRegistry(PointerLimitItemRegistry* registry) { m_registry = registry; }
  PointerLimitItemRegistry* registry() const { return m_registry; }

  bool placeByLimitItem(InputVirtualPointer& pointer, float x, float y) override;
  bool placeByRotationLimitItem(InputVirtualPointer& pointer, float x, float y) override;
  void unmarkRotationLimitItem(const std::string& name) override;

 private:
  PointerLimitItemRegistry* m_registry = nullptr;
};
