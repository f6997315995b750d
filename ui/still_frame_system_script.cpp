// The interface's script classes, and the development global "sf_seam" that
// builds items by name until interface modules make them: create(name, x,
// y, w, h), delete(name), attach(child, parent), count() and get(name), the
// item as an "Image".
#include "script/lua_binding.h"
#include "script/script_events.h"
#include "ui/still_frame_class_script.h"
#include "ui/still_frame_data.h"
#include "ui/still_frame_item_script.h"
#include "ui/still_frame_script_data_item.h"
#include "ui/still_frame_system.h"
#include "ui/still_frame_texture_script.h"
#include "ui/unicode_input_box.h"

namespace {

StillFrameData* seamData() { return StillFrameData::current(); }

// The item named by the argument at `index`, or null.
StillFrameScriptDataItem* seamItem(lua_State* state, int index) {
  StillFrameData* data = seamData();
  const char* name = luaL_optstring(state, index, nullptr);
  return data && name ? data->findByName(name) : nullptr;
}

int seamCreate(lua_State* state) {
  StillFrameData* data = seamData();
  const char* name = luaL_optstring(state, 1, nullptr);
  StillFrameScriptDataItem* item = data && name ? data->create(name) : nullptr;
  if (item) {
    item->setItemRect(float(luaL_optnumber(state, 2, 0.0)), float(luaL_optnumber(state, 3, 0.0)),
                      float(luaL_optnumber(state, 4, 64.0)), float(luaL_optnumber(state, 5, 64.0)));
  }
  lua_pushboolean(state, item != nullptr);
  return 1;
}

int seamDelete(lua_State* state) {
  StillFrameData* data = seamData();
  const char* name = luaL_optstring(state, 1, nullptr);
  lua_pushboolean(state, data && name && data->deleteByName(name));
  return 1;
}

int seamAttach(lua_State* state) {
  StillFrameData* data = seamData();
  const char* child = luaL_optstring(state, 1, nullptr);
  const char* parent = luaL_optstring(state, 2, nullptr);
  StillFrameScriptDataItem* item = data && child ? data->findByName(child) : nullptr;
  lua_pushboolean(state, item && item->link.attachByName(parent));
  return 1;
}

// get(name): the item as an "Image", or nil.
int seamGet(lua_State* state) {
  StillFrameScriptDataItem* item = seamItem(state, 1);
  if (item) {
    luabind::object(state, item).push(state);
  } else {
    lua_pushnil(state);
  }
  return 1;
}

int seamCount(lua_State* state) {
  StillFrameData* data = seamData();
  lua_pushinteger(state, data ? lua_Integer(data->itemCount()) : 0);
  return 1;
}

void registerSeam(lua_State* state) {
  static const luaL_Reg functions[] = {{"create", seamCreate},
                                       {"delete", seamDelete},
                                       {"attach", seamAttach},
                                       {"count", seamCount},
                                       {"get", seamGet},
                                       {nullptr, nullptr}};
  lua_newtable(state);
  luaL_register(state, nullptr, functions);
  lua_setglobal(state, "sf_seam");
}

}  // namespace

bool StillFrameSystem::registerScriptClasses(lua_State* state) {
  if (!state) return true;
  // The items' own class comes with "StillFrame"; the development global
  // after the three.
  registerStillFrameClass(state, *m_data);
  registerUnicodeEditClass(state, dynamic_cast<UnicodeInputBox*>(m_inputBox.get()));
  registerTextureClass(state);
  registerSeam(state);
  return true;
}

StillFrameItemView* StillFrameSystem::itemFromScript(lua_State* state, int index) {
  return scriptItemAt(state, index);
}
