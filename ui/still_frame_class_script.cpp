// The script class "StillFrame" over the item registry, its globals
// "stillframe" (the registry) and "window" (the root item "camera"), and
// the item method "text_symbol_rect".
#include "ui/still_frame_class_script.h"

#include "core/log.h"
#include "core/matrix34.h"
#include "script/lua_binding.h"
#include "script/script_errors.h"
#include "ui/still_frame_class_binding.h"
#include "ui/still_frame_data.h"
#include "ui/still_frame_item_script.h"
#include "ui/still_frame_script_data_item.h"

namespace {

using luabind::object;

// Like the other small functions here, a free function taking the registry first, which luabind
// binds as if it were a method of the class.
const char* sfClassOf(const StillFrameData&) { return "StillFrame"; }
bool sfLeftHeld(const StillFrameData& data) { return data.isMouseHeld(0); }
bool sfRightHeld(const StillFrameData& data) { return data.isMouseHeld(1); }
void sfResetDblClick(StillFrameData& data, float seconds) { data.resetDblClick(seconds); }
int sfCount(const StillFrameData& data) { return int(data.itemCount()); }

// Physics is not part of this program, whatever the arguments.
bool sfNoGravity() { return logScriptError("This EXE not support physics"); }
// One overload for each argument count from 0 to 3, because luabind picks an overload by its
// arguments. The untyped object parameters accept any Lua value, so these calls all end in the
// same script error rather than in a failed overload match.
bool sfSetGravity0(StillFrameData&) { return sfNoGravity(); }
bool sfSetGravity1(StillFrameData&, const object&) { return sfNoGravity(); }
bool sfSetGravity2(StillFrameData&, const object&, const object&) { return sfNoGravity(); }
bool sfSetGravity3(StillFrameData&, const object&, const object&, const object&) {
  return sfNoGravity();
}

void sfLockMouseEvents(StillFrameData& data, bool lock) { data.lockMouseEvents(lock); }
bool sfTestMouseEvents(const StillFrameData& data) { return data.mouseEventsLocked(); }
// A value that is not an item reaches updateSelection as null, not as an error.
void sfUpdateSelection(StillFrameData& data, const object& item) {
  data.updateSelection(stillFrameItemOf(item));
}

// Builds a fresh table on each call, so a script that changes it does not alter the registry's
// bounds.
object sfCursorItemsBounds(lua_State* state, const StillFrameData& data) {
  const StillFrameData::Bounds box = data.cursorItemsBounds();
  object table = luabind::newtable(state);
  table["x"] = box.x;
  table["y"] = box.y;
  table["w"] = box.w;
  table["h"] = box.h;
  return table;
}

}  // namespace

// Only userdata can hold an item, so other Lua types are turned away before the cast. The
// non-throwing cast yields an empty optional for userdata of another class, which becomes null
// here; sfItemOwner then has to accept that null.
StillFrameScriptDataItem* stillFrameItemOf(const luabind::object& value) {
  if (luabind::type(value) != LUA_TUSERDATA) return nullptr;
  return sfItemOwner(
      luabind::object_cast_nothrow<StillFrameScriptDataItem*>(value).get_value_or(nullptr));
}

luabind::object readRectTable(lua_State* state, const StillFrameScriptDataItem& item, int n) {
  // An item with an owner is only part of a whole, so both the text and the world matrix come from
  // the owner.
  const StillFrameScriptDataItem& whole = item.owner ? *item.owner : item;
  const std::vector<ParticleQuad>& symbols = whole.text.symbols;
  // Testing n < 1 first keeps 0 and negative numbers from becoming huge unsigned indices.
  if (n < 1 || size_t(n) > symbols.size()) {
    // The object keeps its own reference to the nil, so the pop leaves the Lua stack as it was
    // found.
    lua_pushnil(state);
    object nil(luabind::from_stack(state, -1));
    lua_pop(state, 1);
    return nil;
  }
  const ParticleQuad& symbol = symbols[size_t(n - 1)];
  Matrix34 world;
  whole.link.worldMatrix(0, world);
  // Only two opposite corners, at z = 0, go through the matrix. x0 and y0 belong to the first
  // corner and x1 and y1 to the second, so under a mirroring matrix x0 can be greater than x1. The
  // centre is their midpoint: corners (10, 20) and (30, 24) give cx = 20 and cy = 22.
  Vector3 first(symbol.left, symbol.firstY, 0.0f);
  Vector3 second(symbol.right, symbol.secondY, 0.0f);
  world.transformPoint(first);
  world.transformPoint(second);
  object table = luabind::newtable(state);
  table["x0"] = first.x;
  table["x1"] = second.x;
  table["y0"] = first.y;
  table["y1"] = second.y;
  table["cx"] = (first.x + second.x) * 0.5f;
  table["cy"] = (first.y + second.y) * 0.5f;
  return table;
}

void registerStillFrameClass(lua_State* state, StillFrameData& data) {
  using namespace luabind;
  registerImageClass(state);
  // Scripts find members by these exact, case-sensitive strings, so "resetDblCLick" must keep its
  // spelling. The two mouse properties have a getter only and are read-only to scripts, while the
  // def_readwrite fields can be assigned.
  module(state)[class_<StillFrameData>("StillFrame")
                    .def("classof", &sfClassOf)
                    .property("lmouse_hold", &sfLeftHeld)
                    .property("rmouse_hold", &sfRightHeld)
                    .def("resetDblCLick", &sfResetDblClick)
                    .def("count", &sfCount)
                    .def_readwrite("event_debug", &StillFrameData::eventDebug)
                    .def("setGravity", &sfSetGravity0)
                    .def("setGravity", &sfSetGravity1)
                    .def("setGravity", &sfSetGravity2)
                    .def("setGravity", &sfSetGravity3)
                    .def_readwrite("onTriggerEnter", &StillFrameData::onTriggerEnter)
                    .def_readwrite("onTriggerLeave", &StillFrameData::onTriggerLeave)
                    .def("lockMouseEvents", &sfLockMouseEvents)
                    .def("testMouseEvents", &sfTestMouseEvents)
                    .def("update_selection", &sfUpdateSelection)
                    .def("get_cursor_items_aabb", &sfCursorItemsBounds)];
  object globals = luabind::globals(state);
  // Stored as a raw pointer, which luabind does not own: the registry has to outlive any script
  // use of this global.
  globals["stillframe"] = &data;
  StillFrameScriptDataItem* window = data.window();
  // Both branches must have one type, hence the explicit object around the pointer.
  globals["window"] = window ? object(state, window) : object();
}
