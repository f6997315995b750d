// The script class "SFModule": an open module's properties, its calls,
// delayed calls, items, children, variables and quest requests. The data
// queries by path are bound from sf_module_data_queries_script.cpp; overloads
// are told apart by the Lua types of their arguments.
#include "modules/sf_module_script_class.h"

#include <string>

#include "logic/quest_logic.h"
#include "modules/sf_module.h"
#include "modules/sf_module_data.h"
#include "modules/sf_module_queries_binding.h"
#include "modules/sf_module_script.h"
#include "modules/sf_module_script_manager.h"
#include "modules/zelk_sf_layer.h"
#include "script/lua_binding.h"
#include "script/script_errors.h"
#include "script/variable_handle.h"
#include "ui/still_frame_script_data_item.h"

namespace {

using luabind::object;

// Child walks stop here: a handle list that names its own owner again
// must not recurse for ever.
constexpr int kSmcMaxDepth = 64;

const char* smcClassOf(const SFModuleScript&) { return "SFModule"; }
// Guards the places that build a std::string or pass a text on, where a null pointer must not
// arrive.
const char* smcText(const char* text) { return text ? text : ""; }

// Names and state.
std::string smcId(const SFModuleScript& m) {
  // The code name is asked for only when the module has data; otherwise the script gets a fixed
  // text instead of an error.
  return m.module().data() ? m.codeName() : std::string("INVALID");
}
std::string smcClass(const SFModuleScript& m) {
  return m.module().data() ? m.className() : std::string("INVALID_CLASS");
}
int32_t smcTag(const SFModuleScript& m) { return m.tag; }
void smcSetTag(SFModuleScript& m, int32_t value) { m.tag = value; }
int32_t smcOrder(const SFModuleScript& m) { return m.orderValue; }
void smcSetOrder(SFModuleScript& m, int32_t value) { m.orderValue = value; }
bool smcMouseTransparent(const SFModuleScript& m) {
  return (m.flags & SFModuleScript::kMouseTransparent) != 0;
}
// Only this one bit changes; the sleeping, hidden and other states in the same word are kept.
void smcSetMouseTransparent(SFModuleScript& m, bool on) {
  if (on) {
    m.flags |= SFModuleScript::kMouseTransparent;
  } else {
    m.flags &= ~SFModuleScript::kMouseTransparent;
  }
}
// The index is a template argument because each bound property needs a function of its own. 0 to 3
// are x, y, width and height, and only the registration below chooses them.
template <int Index>
float smcClip(const SFModuleScript& m) {
  return m.clip[Index];
}
template <int Index>
void smcSetClip(SFModuleScript& m, float value) {
  m.clip[Index] = value;
}
SFModuleScript* smcTop(const SFModuleScript& m) { return m.topModule(); }
void smcSetTop(SFModuleScript& m, SFModuleScript* top) { m.setTopModule(top); }
// There is no separate flag: a module is exclusive while exclusiveChild holds a name, the same
// text that "lock" returns.
bool smcExclusive(const SFModuleScript& m) { return !m.exclusiveChild.empty(); }
void smcSetExclusive(SFModuleScript& m, bool on) { m.setExclusive(on); }
SFModuleScript* smcParent(const SFModuleScript& m) { return m.parent(); }
// Reads the stored box and computes nothing. After items move, the numbers stay old until a script
// calls one of the update_bbox methods.
template <float SFModuleScript::Box::*Field>
float smcBox(const SFModuleScript& m) {
  return m.box.*Field;
}
template <float SFModuleScript::Box::*Field>
int32_t smcBoxOrder(const SFModuleScript& m) {
  return int32_t(m.box.*Field);
}
// Counts the handles, including those that no longer resolve, so it matches the number of places
// that map_childs walks.
int32_t smcChilds(const SFModuleScript& m) { return int32_t(m.children.size()); }
// True for a hidden module as well as for a sleeping one.
bool smcIsSleep(const SFModuleScript& m) { return m.asleep(); }
std::string smcSource(const SFModuleScript& m) { return m.openArgument; }
std::string smcLock(const SFModuleScript& m) { return m.exclusiveChild; }

// Showing, children, boxes.
void smcPush(SFModuleScript& m) { m.show(false, false); }
void smcPop(SFModuleScript& m) { m.hide(false); }
SFModuleScript* smcOpenModule(SFModuleScript& m, const char* name) { return m.openChild(name); }
void smcUpdateBox(SFModuleScript& m) { m.computeBox(false, SFModuleScript::kAnyTag); }
void smcUpdateBoxAll(SFModuleScript& m) { m.computeBox(true, SFModuleScript::kAnyTag); }
// The tagged form also passes true for all, so it is update_bbox_all narrowed to one tag.
void smcUpdateBoxTag(SFModuleScript& m, int32_t tag) { m.computeBox(true, tag); }
void smcUpdateOrder(SFModuleScript& m) { m.updateOrder(); }

// Searches depth first and stops at the first module with the flag. The module's own flag is
// tested before the depth, so a module at depth 64 still counts but its children are not visited.
bool smcActive(const SFModuleScript& m, int depth) {
  if (m.flags & SFModuleScript::kActive) return true;
  if (depth >= kSmcMaxDepth) return false;
  for (SFModuleScript* child : m.resolvedChildren()) {
    if (smcActive(*child, depth + 1)) return true;
  }
  return false;
}
bool smcIsActive(const SFModuleScript& m) { return smcActive(m, 0); }
// Clears the module's own flag before the depth test, so it reaches exactly the depth that
// smcActive looks at.
void smcResetActive(SFModuleScript& m, int depth) {
  m.flags &= ~SFModuleScript::kActive;
  if (depth >= kSmcMaxDepth) return;
  for (SFModuleScript* child : m.resolvedChildren()) smcResetActive(*child, depth + 1);
}
void smcResetActiveAll(SFModuleScript& m) { smcResetActive(m, 0); }

// Calls now ("call" with a text first) and delayed ("call" with a number
// first, "lockcall").
bool smcCall1(SFModuleScript& m, const char* f) { return SFModuleScript::call(&m, f); }
bool smcCall2(SFModuleScript& m, const char* f, const char* a1) {
  return SFModuleScript::call(&m, f, smcText(a1));
}
bool smcCall3(SFModuleScript& m, const char* f, const char* a1, const char* a2) {
  return SFModuleScript::call(&m, f, smcText(a1), smcText(a2));
}
// The lock is fixed when the function is bound: the false versions are registered as "call" and
// the true ones as "lockcall".
template <bool Lock>
bool smcDelay1(SFModuleScript& m, double delay, const char* f) {
  return m.addDelayedCall(Lock, delay, f);
}
template <bool Lock>
bool smcDelay2(SFModuleScript& m, double delay, const char* f, const char* a1) {
  return m.addDelayedCall(Lock, delay, f, smcText(a1));
}
template <bool Lock>
bool smcDelay3(SFModuleScript& m, double delay, const char* f, const char* a1, const char* a2) {
  return m.addDelayedCall(Lock, delay, f, smcText(a1), smcText(a2));
}
bool smcDelayedFunction(const SFModuleScript& m) { return m.hasPendingCalls(); }

// Every delayed call as {time, function, a1, a2, locked}; the locks are
// given back as the calls go.
object smcPopFunctions(lua_State* state, SFModuleScript& m) {
  if (m.delayedCalls.empty()) return object();
  std::vector<SFModuleDelayedCall> calls;
  // The list is taken over whole, so the module has no pending calls from here on and clearing
  // them one by one can't disturb a walk over its own list.
  calls.swap(m.delayedCalls);
  object list = luabind::newtable(state);
  int index = 1;
  for (SFModuleDelayedCall& call : calls) {
    object entry = luabind::newtable(state);
    entry[1] = call.time;
    entry[2] = call.function;
    entry[3] = call.argument1;
    entry[4] = call.argument2;
    entry[5] = call.locked;
    list[index++] = entry;
    // Comes after the fields are copied into the table: clearing gives the lock back, while the
    // fifth value must still tell whether there was one.
    call.clear(&m);
  }
  return list;
}

bool smcSignal(SFModuleScript& m, const char* name, const char* argument) {
  // Without a manager the answer is false and nothing is sent.
  return g_sfModules && g_sfModules->signal(m.codeName().c_str(), name, smcText(argument));
}

// Quests: the action of the code name's object, and a command pushed with
// the module's name.
bool smcAction(SFModuleScript& m, const char* name) {
  // The quest logic and the name are both tested before the code name is read; if either is
  // missing the result is false.
  return g_questLogic && name && g_questLogic->action(m.codeName().c_str(), name);
}
// The shorter forms all end here with empty texts for what they lack, so the code name is always
// the last value of the command. For example, quest_push("f", "a") pushes f, "a", two empty texts
// and the code name.
bool smcQuestPush4(SFModuleScript& m, const char* f, const char* a1, const char* a2,
                   const char* a3) {
  if (!g_questLogic) return false;
  return g_questLogic->stack.pushCommand(f, smcText(a1), smcText(a2), smcText(a3),
                                         m.codeName().c_str());
}
bool smcQuestPush3(SFModuleScript& m, const char* f, const char* a1, const char* a2) {
  return smcQuestPush4(m, f, a1, a2, "");
}
bool smcQuestPush2(SFModuleScript& m, const char* f, const char* a1) {
  return smcQuestPush4(m, f, a1, "", "");
}
bool smcQuestPush1(SFModuleScript& m, const char* f) { return smcQuestPush4(m, f, "", "", ""); }

// Items.
StillFrameScriptDataItem* smcCreate(SFModuleScript& m, const char* name) {
  return m.createItem(name, "", "");
}
// Shares the Lua name "get" with the next function; a text finds an item by its short name, a
// number by its place.
StillFrameScriptDataItem* smcGetName(SFModuleScript& m, const char* name) {
  return m.findItem(name);
}
StillFrameScriptDataItem* smcGetIndex(SFModuleScript& m, int32_t index) { return m.itemAt(index); }
// Uses the default tag, which stands for every tag.
int32_t smcCount(const SFModuleScript& m) { return m.countItems(); }
int32_t smcCountTag(const SFModuleScript& m, int32_t tag) { return m.countItems(tag); }
template <bool Auto>
void smcDeleteAll(SFModuleScript& m) {
  // A null name together with kAnyTag means that neither name nor tag narrows the choice.
  m.deleteItems(Auto, nullptr, SFModuleScript::kAnyTag);
}
template <bool Auto>
void smcDeleteTag(SFModuleScript& m, int32_t tag) {
  m.deleteItems(Auto, nullptr, tag);
}
template <bool Auto>
void smcDeleteName(SFModuleScript& m, const char* name) {
  // The name is turned into a text on purpose: a null one would make this the same call as
  // smcDeleteAll and so reach every item.
  m.deleteItems(Auto, smcText(name), SFModuleScript::kAnyTag);
}
// Passes false for markedOnly and so takes every item, where the next function is limited to the
// marked ones.
void smcDeleteEvery(SFModuleScript& m) { m.deleteAllItems(false); }
void smcDeleteForget(SFModuleScript& m) { m.deleteAllItems(true); }
bool smcTween(const SFModuleScript& m, const char* field) { return m.hasTween(smcText(field)); }

object smcMapChilds(lua_State* state, SFModuleScript& m) {
  object list = luabind::newtable(state);
  int index = 1;
  for (SFModuleScript* child : m.mapChildren()) {
    // A child that no longer resolves leaves a hole, but the index still moves on. With three
    // handles and the second one gone, the table has entries 1 and 3. Lua's length operator is not
    // reliable on such a table; "childs" gives the count.
    if (child) list[index] = child;
    ++index;
  }
  return list;
}

// The patterns as texts: one text, or the values of a table, where a
// number becomes its text and any other value "INVALID", so that every
// value keeps its place.
std::vector<std::string> smcPatterns(const object& patterns) {
  // A value that is neither a text nor a table leaves the list empty, and that includes a single
  // number given outside a table.
  std::vector<std::string> names;
  if (luabind::type(patterns) == LUA_TSTRING) {
    names.push_back(luabind::object_cast<std::string>(patterns));
  } else if (luabind::type(patterns) == LUA_TTABLE) {
    for (luabind::iterator it(patterns), end; it != end; ++it) {
      const object value = *it;
      const int type = luabind::type(value);
      if (type == LUA_TSTRING || type == LUA_TNUMBER) {
        // Lua's own text of a number.
        value.push(value.interpreter());
        size_t length = 0;
        const char* text = lua_tolstring(value.interpreter(), -1, &length);
        // The text belongs to Lua and may vanish after the pop, so it is copied first. Using the
        // length keeps zero bytes inside it. The number 7 becomes "7".
        names.emplace_back(text ? text : "", text ? length : 0);
        lua_pop(value.interpreter(), 1);
      } else {
        // Keeps the place filled, so that later results don't move up against the patterns they
        // belong to.
        names.emplace_back("INVALID");
      }
    }
  }
  return names;
}
// A pattern that selected nothing leaves its entry empty, or gives
// "--UNKNOWN--" for names.
object smcItemTable(lua_State* state, const std::vector<StillFrameScriptDataItem*>& items,
                    bool names) {
  object list = luabind::newtable(state);
  int index = 1;
  for (StillFrameScriptDataItem* item : items) {
    if (names) {
      // Names never leave a hole, so a script can walk this form from 1 to its length. The item
      // form below skips the entry instead.
      list[index] = item ? SFModuleScript::shortName(item->name) : std::string("--UNKNOWN--");
    } else if (item) {
      list[index] = item;
    }
    // Advances for empty entries too; results therefore stay in selection order at the same places
    // as in the list.
    ++index;
  }
  return list;
}
object smcMapSframes(lua_State* state, SFModuleScript& m, const object& patterns) {
  return smcItemTable(state, m.mapItems(smcPatterns(patterns)), false);
}
// Selects exactly as smcMapSframes does, but hands out short names instead of the items.
object smcMapSframesName(lua_State* state, SFModuleScript& m, const object& patterns) {
  return smcItemTable(state, m.mapItems(smcPatterns(patterns)), true);
}
// Prefix and suffix are put around each pattern: with "a_" and "_on" the pattern "door" looks for
// "a_door_on". A null one counts as empty.
object smcMapSframesGroup(lua_State* state, SFModuleScript& m, const object& patterns,
                          const char* prefix, const char* suffix) {
  return smcItemTable(state, m.mapItems(smcPatterns(patterns), smcText(prefix), smcText(suffix)),
                      false);
}

// The module's own variables.
object smcVar(lua_State* state, SFModuleScript& m, const char* name) {
  ScriptVariable* cell = m.variables.get(name);
  // The script gets a handle on the variable's cell instead of its plain value, or nil when there
  // is no cell.
  return cell ? object(state, VariableHandle(cell)) : object();
}
void smcVarRemove(SFModuleScript& m, const char* prefix) {
  m.variables.removeByPrefix(smcText(prefix));
}
void smcDeleteVariables(SFModuleScript& m) { m.variables.clear(); }

// "map_logic": node children as {cmd = name} or {functor = name, ...}.
object smcLogicTable(lua_State* state, const SFModuleDataNode& node) {
  object list = luabind::newtable(state);
  int index = 1;
  for (const SFModuleDataNode& child : node.children) {
    object entry = child.children.empty() ? luabind::newtable(state) : smcLogicTable(state, child);
    entry[child.children.empty() ? "cmd" : "functor"] = child.name;
    list[index++] = entry;
  }
  return list;
}
object smcMapLogic(lua_State* state, SFModuleScript& m, const char* name) {
  const SFModuleDataHeader* data = m.module().data();
  // A module without data gives nil quietly, whereas an unknown name below is also reported.
  if (!data) return object();
  const std::string wanted = smcText(name);
  for (const SFModuleDataNode& child : data->rootNode.children) {
    // Only the root's direct children are compared, by exact spelling, and the first match wins.
    // The result holds the children of that node; its own name is not in it.
    if (child.name == wanted) return smcLogicTable(state, child);
  }
  reportScriptError("Invalid code name %s", wanted.c_str());
  return object();
}

}  // namespace

// The class is kept in a variable so that other functions can add to it before it is handed to Lua
// in one piece.
void registerSfModuleScriptClass(lua_State* state) {
  using namespace luabind;
  using Box = SFModuleScript::Box;
  class_<SFModuleScript> c("SFModule");
  // A property given one function can only be read by scripts; one given two can also be written.
  // Names that appear several times are overloads, so a new one must differ from the others in the
  // number or the Lua types of its arguments.
  c.def("classof", &smcClassOf)
      .property("tag", &smcTag, &smcSetTag)
      .property("order", &smcOrder, &smcSetOrder)
      .property("mouse_transparent", &smcMouseTransparent, &smcSetMouseTransparent)
      .property("clip_x", &smcClip<0>, &smcSetClip<0>)
      .property("clip_y", &smcClip<1>, &smcSetClip<1>)
      .property("clip_w", &smcClip<2>, &smcSetClip<2>)
      .property("clip_h", &smcClip<3>, &smcSetClip<3>)
      .property("top_module", &smcTop, &smcSetTop)
      .property("exclusive", &smcExclusive, &smcSetExclusive)
      .property("id", &smcId)
      .property("class", &smcClass)
      .property("parent", &smcParent)
      .property("x", &smcBox<&Box::x>)
      .property("y", &smcBox<&Box::y>)
      .property("w", &smcBox<&Box::w>)
      .property("h", &smcBox<&Box::h>)
      .property("r", &smcBox<&Box::r>)
      .property("cx", &smcBox<&Box::cx>)
      .property("cy", &smcBox<&Box::cy>)
      .property("min", &smcBoxOrder<&Box::minOrder>)
      .property("max", &smcBoxOrder<&Box::maxOrder>)
      .property("top", &smcBoxOrder<&Box::topOrder>)
      .property("childs", &smcChilds)
      .property("isSleep", &smcIsSleep)
      .property("source", &smcSource)
      .property("lock", &smcLock)
      .def("push", &smcPush)
      .def("pop", &smcPop)
      .def("open_module", &smcOpenModule)
      .def("update_bbox", &smcUpdateBox)
      .def("update_bbox_all", &smcUpdateBoxAll)
      .def("update_bbox_tag", &smcUpdateBoxTag)
      .def("update_order", &smcUpdateOrder)
      .def("is_active", &smcIsActive)
      .def("reset_active", &smcResetActiveAll)
      .def("call", &smcCall1)
      .def("call", &smcCall2)
      .def("call", &smcCall3)
      .def("call", &smcDelay1<false>)
      .def("call", &smcDelay2<false>)
      .def("call", &smcDelay3<false>)
      .def("lockcall", &smcDelay1<true>)
      .def("lockcall", &smcDelay2<true>)
      .def("lockcall", &smcDelay3<true>)
      .def("delayed_function", &smcDelayedFunction)
      .def("pop_functions_stack", &smcPopFunctions)
      .def("signal", &smcSignal)
      .def("action", &smcAction)
      .def("quest_push", &smcQuestPush1)
      .def("quest_push", &smcQuestPush2)
      .def("quest_push", &smcQuestPush3)
      .def("quest_push", &smcQuestPush4)
      .def("create", &smcCreate)
      .def("get", &smcGetName)
      .def("get", &smcGetIndex)
      .def("count", &smcCount)
      .def("count", &smcCountTag)
      .def("delete", &smcDeleteAll<false>)
      .def("delete", &smcDeleteTag<false>)
      .def("delete", &smcDeleteName<false>)
      .def("auto_delete", &smcDeleteAll<true>)
      .def("auto_delete", &smcDeleteTag<true>)
      .def("auto_delete", &smcDeleteName<true>)
      .def("delete_all", &smcDeleteEvery)
      .def("delete_all_forget", &smcDeleteForget)
      .def("tween", &smcTween)
      .def("map_childs", &smcMapChilds)
      .def("map_sframes", &smcMapSframes)
      .def("map_sframes_name", &smcMapSframesName)
      .def("map_sframes_group", &smcMapSframesGroup)
      .def("var", &smcVar)
      .def("var_remove", &smcVarRemove)
      .def("delete_variables", &smcDeleteVariables)
      .def("map_logic", &smcMapLogic);
  // Both calls add methods to the same class object and must stay ahead of the next step, which
  // does the actual registration in the Lua state.
  defineSfModuleDataQueries(c);
  defineSfModuleAnimationMethods(c);
  module(state)[c];
  // The layer and manager classes are registered from here too, so a caller needs only this one
  // function for all three.
  registerSfLayerScriptClass(state);
  registerSfModuleManagerScriptClass(state);
}

// Leaves exactly one value on the Lua stack, nil for a null module, and returns that count, so a C
// function called from Lua can return the result directly.
int pushSfModuleScript(lua_State* state, SFModuleScript* module) {
  if (!module) {
    lua_pushnil(state);
    return 1;
  }
  // luabind wraps a plain pointer without taking ownership, so Lua's garbage collector does not
  // delete the module.
  luabind::object(state, module).push(state);
  return 1;
}
