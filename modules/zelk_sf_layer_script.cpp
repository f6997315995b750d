// The script class "SFLayer": a layer's names and main-image geometry
// (read-only), the items made and set up from it, and the call of the
// layer's text support function.
#include <cmath>
#include <string>

#include "core/log.h"
#include "modules/sf_module_data_group.h"
#include "modules/sf_module_script.h"
#include "modules/zelk_sf_layer.h"
#include "script/lua_binding.h"
#include "script/script_bool_call.h"
#include "script/script_engine.h"
#include "script/variable_handle.h"
#include "ui/still_frame_item_events.h"
#include "ui/still_frame_script_data_item.h"

namespace {

// Gives Lua access to module layers through luabind as the class "SFLayer". Small free functions
// adapt the layer's fields and methods to script types, and registerSfLayerScriptClass binds them
// under their script names. The properties have getters only, so a script reads the layer and
// changes items with it. Functions that make items or look up variables need a module and give
// null or an empty object without one. callSfLayerTextSupport goes the other way, from C++ into a
// script function.
const char* zslClassOf(const ZelkSFLayer&) { return "SFLayer"; }

std::string zslId(const ZelkSFLayer& l) { return l.id; }
std::string zslText(const ZelkSFLayer& l) { return l.text; }
std::string zslStyle(const ZelkSFLayer& l) { return l.style; }
int32_t zslX(const ZelkSFLayer& l) { return l.mainImage.x; }
int32_t zslY(const ZelkSFLayer& l) { return l.mainImage.y; }
int32_t zslW(const ZelkSFLayer& l) { return l.mainImage.w; }
int32_t zslH(const ZelkSFLayer& l) { return l.mainImage.h; }
// The edge just past the image: x 10 with width 5 gives 15, while the last column is 14.
int32_t zslX1(const ZelkSFLayer& l) { return l.mainImage.x + l.mainImage.w; }
int32_t zslY1(const ZelkSFLayer& l) { return l.mainImage.y + l.mainImage.h; }
// Centres and radius from whole halves of the size.
double zslCx(const ZelkSFLayer& l) { return l.mainImage.x + l.mainImage.w / 2; }
// The division is done in integers before the result becomes a double: y 10 with height 5 gives
// 12, not 12.5.
double zslCy(const ZelkSFLayer& l) { return l.mainImage.y + l.mainImage.h / 2; }
// The distance from the centre to a corner. Size 6 by 8 gives halves 3 and 4 and radius 5; 7 by 9
// gives the same 5, as the odd unit is dropped.
double zslRadius(const ZelkSFLayer& l) {
  const double hw = l.mainImage.w / 2, hh = l.mainImage.h / 2;
  return std::sqrt(hw * hw + hh * hh);
}
// The hit centre is a fraction of the image size, measured from its left edge: x 100, width 50 and
// a centre of 0.5 give 125. Unlike cx, the result keeps its fraction.
double zslHitX(const ZelkSFLayer& l) {
  return l.mainImage.x + double(l.mainImage.w) * l.hitArea.cx;
}
double zslHitY(const ZelkSFLayer& l) {
  return l.mainImage.y + double(l.mainImage.h) * l.hitArea.cy;
}
int32_t zslRx(const ZelkSFLayer& l) { return l.mainImage.rx; }
int32_t zslRy(const ZelkSFLayer& l) { return l.mainImage.ry; }
double zslAngle(const ZelkSFLayer& l) { return l.mainImage.angle; }
double zslFps(const ZelkSFLayer& l) { return l.mainImage.fps; }
// The texture coordinates are not the data's: always the whole texture.
int32_t zslZero(const ZelkSFLayer&) { return 0; }
int32_t zslOne(const ZelkSFLayer&) { return 1; }
int32_t zslOrder(const ZelkSFLayer& l) { return int32_t(l.mainImage.order); }
double zslAlpha(const ZelkSFLayer& l) { return l.mainImage.alpha; }
// Scripts count from 1. A layer that was never given a position has index -1 and reads as 0.
int32_t zslIndex(const ZelkSFLayer& l) { return l.index + 1; }
// The returned string is a copy, so a script's value survives the next groupPath call, which
// overwrites the shared buffer.
std::string zslGroup(const ZelkSFLayer& l) { return l.groupPath(); }

StillFrameScriptDataItem* zslCreate(ZelkSFLayer& l, SFModuleScript* module) {
  return module ? l.createItem(*module) : nullptr;
}
// The place of the module tells the overloads of "create" apart: (prefix, module) here, (module,
// suffix) below, and the module alone above. Changing the order of the parameters would change
// which one a script reaches.
StillFrameScriptDataItem* zslCreatePrefix(ZelkSFLayer& l, const char* prefix,
                                          SFModuleScript* module) {
  return module ? l.createItem(*module, prefix ? prefix : "", "") : nullptr;
}
StillFrameScriptDataItem* zslCreateSuffix(ZelkSFLayer& l, SFModuleScript* module,
                                          const char* suffix) {
  return module ? l.createItem(*module, "", suffix ? suffix : "") : nullptr;
}
// A missing `named` layer gives null here, whereas createItem itself would fall back to this
// layer's own id.
StillFrameScriptDataItem* zslInstance(ZelkSFLayer& l, SFModuleScript* module,
                                      const ZelkSFLayer* named) {
  return module && named ? l.createItem(*module, "", "", named) : nullptr;
}
// No match gives an empty object, which a script sees as nil. A prefix equal to the whole id gives
// an empty string instead, and that counts as true in Lua, so scripts can tell the two apart.
luabind::object zslValue(lua_State* state, const ZelkSFLayer& l, const char* prefix) {
  const char* value = l.valueAfter(prefix ? prefix : "");
  return value ? luabind::object(state, std::string(value)) : luabind::object();
}
// The script receives a VariableHandle around the variable, not a copy of its value.
luabind::object zslVar(lua_State* state, const ZelkSFLayer& l, SFModuleScript* module,
                       const char* name) {
  ScriptVariable* cell = module ? l.variable(*module, name) : nullptr;
  return cell ? luabind::object(state, VariableHandle(cell)) : luabind::object();
}
bool zslHasTexture(const ZelkSFLayer& l) { return l.hasTexture(); }
bool zslSetup(ZelkSFLayer& l, StillFrameScriptDataItem* item) { return l.setup(item, false); }
// True also when the layer was only queued behind a running animation, so the item may not have
// its new placement yet.
bool zslAnimate(ZelkSFLayer& l, StillFrameScriptDataItem* item) { return l.setup(item, true); }
bool zslSetupMask(const ZelkSFLayer& l, StillFrameScriptDataItem* item) { return l.applyTo(item); }
bool zslMoveItem(const ZelkSFLayer& l, StillFrameScriptDataItem* item) { return l.move(item); }
bool zslResizeItem(const ZelkSFLayer& l, StillFrameScriptDataItem* item) { return l.resize(item); }
// Depth 0 is the id and 1 the layer's own group. A depth past the root gives the "INVALID PARENT
// DEPTH" text rather than nil, and so does a negative one.
std::string zslParent(const ZelkSFLayer& l, int32_t depth) { return l.parentName(depth); }

// Carries both pointers through the untyped context of the script call; it lives on the caller's
// stack for that one call.
struct ZslTextArguments {
  StillFrameScriptDataItem* item;
  ZelkSFLayer* layer;
};

// The item is the first argument and the layer the second, and the result has to match these two
// pushes. The layer is passed as a pointer, so the script works on the layer itself; its class
// cannot be copied.
int zslPushText(lua_State* state, const void* context) {
  const auto& a = *static_cast<const ZslTextArguments*>(context);
  pushStillFrameItem(state, a.item);
  luabind::object(state, a.layer).push(state);
  return 2;
}

}  // namespace

void registerSfLayerScriptClass(lua_State* state) {
  using namespace luabind;
  // No constructor is bound, so scripts can use layers handed to them but cannot make new ones.
  module(state)[class_<ZelkSFLayer>("SFLayer")
                    .def("classof", &zslClassOf)
                    .property("id", &zslId)
                    .property("text", &zslText)
                    .property("style", &zslStyle)
                    .property("x", &zslX)
                    .property("y", &zslY)
                    .property("w", &zslW)
                    .property("h", &zslH)
                    .property("x1", &zslX1)
                    .property("y1", &zslY1)
                    .property("cx", &zslCx)
                    .property("cy", &zslCy)
                    .property("radius", &zslRadius)
                    .property("chitx", &zslHitX)
                    .property("chity", &zslHitY)
                    .property("rx", &zslRx)
                    .property("ry", &zslRy)
                    .property("angle", &zslAngle)
                    .property("fps", &zslFps)
                    .property("u", &zslZero)
                    .property("v", &zslZero)
                    .property("du", &zslOne)
                    .property("dv", &zslOne)
                    .property("order", &zslOrder)
                    .property("alpha", &zslAlpha)
                    .property("index", &zslIndex)
                    .property("group", &zslGroup)
                    .def("create", &zslCreate)
                    .def("create", &zslCreatePrefix)
                    .def("create", &zslCreateSuffix)
                    .def("instance", &zslInstance)
                    .def("value", &zslValue)
                    .def("var", &zslVar)
                    .def("has_texture", &zslHasTexture)
                    .def("setup", &zslSetup)
                    .def("animate", &zslAnimate)
                    .def("setup_mask", &zslSetupMask)
                    .def("move", &zslMoveItem)
                    .def("resize", &zslResizeItem)
                    .def("parent", &zslParent)];
}

// The script function may itself create items from layers with text, and finishItem would then
// come back here. The static flag, shared by all layers, stops that recursion: the inner item is
// still made, but its text support call is skipped.
void callSfLayerTextSupport(StillFrameScriptDataItem* item, ZelkSFLayer* layer) {
  static bool running = false;
  if (running || !g_scriptEngine) return;
  const char* name = "__sys_support_texture_text";
  running = true;
  ZslTextArguments arguments{item, layer};
  const ScriptBoolOutcome outcome =
      callScriptBoolFunction(g_scriptEngine->context(), name, &zslPushText, &arguments);
  // Must be cleared whatever the outcome was; left set, it would turn off text support for every
  // later item.
  running = false;
  // Only an error inside it is an exception: what it answers, nil
  // included, is of no matter.
  if (outcome.status == ScriptBoolOutcome::kFailed) {
    logScriptError("SF Function Exception %s: Unknown", name);
  }
}
