// The "Image" class: an item's name for scripts, and items from script
// values.
#include "ui/still_frame_item_script.h"

#include "script/lua_binding.h"
#include "ui/still_frame_script_data_item.h"

namespace {

std::string imageName(const StillFrameScriptDataItem& item) { return item.name; }
const char* imageClassOf(const StillFrameScriptDataItem&) { return "Image"; }

}  // namespace

void registerImageClass(lua_State* state) {
  using namespace luabind;
  module(state)[class_<StillFrameScriptDataItem>("Image")
                    .def("classof", &imageClassOf)
                    .property("name", &imageName)];
}

StillFrameScriptDataItem* scriptItemAt(lua_State* state, int index) {
  if (!state || lua_type(state, index) != LUA_TUSERDATA) return nullptr;
  luabind::object value(luabind::from_stack(state, index));
  try {
    return sfItemOwner(luabind::object_cast<StillFrameScriptDataItem*>(value));
  } catch (const luabind::cast_failed&) {
    return nullptr;  // a userdata of some other class
  }
}
