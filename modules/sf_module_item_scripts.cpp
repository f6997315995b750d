// The item class's view of the modules: the module script object that owns
// an item, and the main image of a layer record handed in by a script.
#include "modules/sf_module_item_scripts.h"

#include "modules/sf_module_script.h"
#include "modules/sf_module_script_class.h"
#include "modules/zelk_sf_layer.h"
#include "script/lua_binding.h"
#include "ui/still_frame_module_scripts.h"

namespace {

class SFModuleItemScripts : public StillFrameModuleScripts {
 public:
  void pushModule(lua_State* state, StillFrameItemModule* module) override {
    pushSfModuleScript(state, dynamic_cast<SFModuleScript*>(module));
  }

  bool layerPlacement(lua_State* state, int index, StillFrameLayerPlacement& out) override {
    if (lua_type(state, index) != LUA_TUSERDATA) return false;
    luabind::object value(luabind::from_stack(state, index));
    const ZelkSFLayer* layer =
        luabind::object_cast_nothrow<ZelkSFLayer*>(value).get_value_or(nullptr);
    if (!layer) return false;
    const SFLayerImage& image = layer->mainImage;
    // Whole numbers, as the record stores them.
    out.cx = float(image.x + image.w / 2);
    out.cy = float(image.y + image.h / 2);
    out.width = float(image.w);
    out.height = float(image.h);
    out.rx = float(image.rx);
    out.ry = float(image.ry);
    out.angle = image.angle;
    return true;
  }
};

SFModuleItemScripts g_sfModuleItemScripts;

}  // namespace

void connectSfModuleItemScripts() { stillFrameModuleScripts() = &g_sfModuleItemScripts; }

void disconnectSfModuleItemScripts() {
  if (stillFrameModuleScripts() == &g_sfModuleItemScripts) stillFrameModuleScripts() = nullptr;
}
