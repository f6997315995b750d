// What an interface item reads and sets of the interface module that owns
// it. Modules are built after the interface; they implement this.
#pragma once

#include <cstdint>

#include "core/matrix34.h"

class DataStream;
class StillFrameScriptDataItem;
class StillFrameTransform;

class StillFrameItemModule {
 public:
  // State bit: the module's items update and draw while a game loads.
  static constexpr uint32_t kStateLoaded = 4;
  // State bit: the module's items are never hit by the mouse.
  static constexpr uint32_t kStateNoHit = 1u << 20;

  virtual ~StillFrameItemModule() = default;

  // The module's name, as messages and sound labels show it.
  virtual const char* moduleName() const { return ""; }

  // Added to the order of every item of the module.
  virtual int32_t order() const = 0;
  virtual float alpha() const = 0;
  virtual float cameraAlpha() const = 0;
  virtual uint32_t stateFlags() const = 0;
  // The module's world transform, applied after the items' own.
  virtual void worldMatrix(Matrix34& out) const = 0;
  // An item with "module_camera" hands the module its transform and alpha.
  virtual void setCamera(const StillFrameTransform& transform, float alpha) = 0;
  // An item with "update_clip" hands the module its rectangle.
  virtual void setClip(float x, float y, float width, float height) = 0;
  // The module's rectangle on screen (left, top, right, bottom).
  virtual void screenRect(float& x0, float& y0, float& x1, float& y1) const = 0;
  // What the items' module tween fields drive: the module's own transform,
  // its clip rectangle (x, y, w, h) and its own alpha. Null, nothing.
  virtual StillFrameTransform* tweenTransform() { return nullptr; }
  virtual float* tweenClip() { return nullptr; }
  virtual void setTweenAlpha(float value) {}
  // A reference to another item in the item's record: written by name, read
  // into a queue that resolves `target` once every item of the load is in.
  virtual int32_t writeItemLink(DataStream& stream, const StillFrameScriptDataItem* item) = 0;
  virtual int32_t readItemLink(DataStream& stream, StillFrameScriptDataItem** target) = 0;
  // Resolves the references read since the last call.
  virtual void restoreItemLinks() {}
  // A new item of the module under that short name (a clone's target).
  virtual StillFrameScriptDataItem* createModuleItem(const char* /*name*/) { return nullptr; }
};
