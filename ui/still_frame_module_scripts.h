// What the item class "Image" asks of the interface modules, which are built
// after the interface: the script object of an item's module and the
// placement of a module layer that a script hands in. The modules implement
// it and the application connects it; without it an item has no module for
// scripts and no value is a layer.
#pragma once

class StillFrameItemModule;
struct lua_State;

// A layer record's main image as the style tween towards a layer reads it.
struct StillFrameLayerPlacement {
  float cx = 0.0f, cy = 0.0f;  // left + width/2 and top + height/2, whole numbers
  float width = 0.0f, height = 0.0f;
  float rx = 0.0f, ry = 0.0f;
  float angle = 0.0f;
};

class StillFrameModuleScripts {
 public:
  virtual ~StillFrameModuleScripts() = default;
  // Pushes the module's script object; nil for null or a module that has
  // none.
  virtual void pushModule(lua_State* state, StillFrameItemModule* module) = 0;
  // The layer behind the script value at `index`; false when the value is
  // no layer.
  virtual bool layerPlacement(lua_State* state, int index, StillFrameLayerPlacement& out) = 0;
};

StillFrameModuleScripts*& stillFrameModuleScripts();
