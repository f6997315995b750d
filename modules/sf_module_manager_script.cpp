// The script class "SFModuleManager" and its global "sfmanager": opening
// modules by name (with an open argument after "="), signals, the shared
// module variables, releases and the per-module statistics.
#include <string>

#include "modules/sf_module.h"
#include "modules/sf_module_script.h"
#include "modules/sf_module_script_class.h"
#include "modules/sf_module_script_manager.h"
#include "script/lua_binding.h"
#include "script/script_errors.h"
#include "script/variable_handle.h"

namespace {

using luabind::object;

const char* smmClassOf(const SFModuleScriptManager&) { return "SFModuleManager"; }
const char* smmText(const char* text) { return text ? text : ""; }

// The name (at most 127 characters) before its first "=" that is not its
// first character, and what follows that "=".
void smmSplit(const char* name, std::string& base, std::string& argument) {
  // `name` must not be null; callers pass it through smmText or hand over a string's own text. The
  // cut comes before the search, so name, "=" and argument share the 127 characters.
  base = name;
  if (base.size() > SFModuleScript::kNameMax) base.resize(SFModuleScript::kNameMax);
  argument.clear();
  // Starting at 1 keeps a leading "=" as part of the name. "shop=3=4" splits at index 4 into
  // "shop" and "3=4", while "=shop" stays whole with no argument.
  const size_t equals = base.find('=', 1);
  if (equals == std::string::npos) return;
  // The argument has to be copied out before the resize below drops it from `base`.
  argument = base.substr(equals + 1);
  base.resize(equals);
}

std::string smmScene(const SFModuleScriptManager& m) { return m.scene(); }
// A nil scene name from a script is stored as an empty one.
void smmSetScene(SFModuleScriptManager& m, const char* name) { m.setScene(smmText(name)); }

// Takes a general Lua value so that a wrong argument is reported here and answered with an empty
// object. The type must be a string: a number is refused too, although Lua could convert it.
object smmOpen(lua_State* state, SFModuleScriptManager& m, const object& name) {
  if (!name.is_valid() || luabind::type(name) != LUA_TSTRING) {
    reportScriptError("SFModuleManager: try open module with NULL name arg");
    return object();
  }
  std::string base, argument;
  smmSplit(luabind::object_cast<std::string>(name).c_str(), base, argument);
  SFModule* module = m.open(base.c_str(), true);
  if (!module) return object();
  // Set only after the module is open, so code that runs inside open does not see this argument
  // yet. A name without an argument, or one ending in "=", leaves the module's current
  // openArgument as it is.
  if (!argument.empty()) module->script().openArgument = argument;
  // The script gets a pointer to the object inside the module, which the module continues to own.
  return object(state, &module->script());
}
// Lets a script call open() with no argument and get the same report as for nil, in place of
// luabind's overload error.
object smmOpenNothing(lua_State* state, SFModuleScriptManager& m) {
  return smmOpen(state, m, object());
}

bool smmCheckpoint(SFModuleScriptManager& m) { return m.applyCheckpoint(); }
bool smmTest(SFModuleScriptManager& m, const char* name) {
  std::string base, argument;
  // The argument part is split off and dropped, so "shop=3" tests the same module as "shop".
  smmSplit(smmText(name), base, argument);
  return m.open(base.c_str(), false) != nullptr;
}
bool smmSignal(SFModuleScriptManager& m, const char* name, const char* argument) {
  return m.signal("", name, smmText(argument));
}
bool smmUpdate(SFModuleScriptManager& m) { return m.dispatchSignals(0); }
object smmVar(lua_State* state, SFModuleScriptManager& m, const char* name) {
  ScriptVariable* cell = m.variables().get(name);
  // An absent cell becomes an empty object, so no handle is ever built around null.
  return cell ? object(state, VariableHandle(cell)) : object();
}
void smmVarRemove(SFModuleScriptManager& m, const char* prefix) {
  m.variables().removeByPrefix(smmText(prefix));
}
// The text goes on as it is: unlike open and test, an "=" and what follows are not split off here.
bool smmRelease(SFModuleScriptManager& m, const char* name) { return m.deleteByName(name); }
void smmDbgRelease(SFModuleScriptManager& m) { m.deleteAll(); }
void smmReleaseGameModules(SFModuleScriptManager& m) { m.releaseModules(false); }

// Per open module, by code name: items, forgotten items, animations,
// delayed calls, variables and child modules.
object smmStatistic(lua_State* state, SFModuleScriptManager& m) {
  object table = luabind::newtable(state);
  for (SFModule* module : m.modules()) {
    // The module list can hold null slots, which are skipped here.
    if (!module) continue;
    const SFModuleScript& script = module->script();
    object counts = luabind::newtable(state);
    counts["sframes"] = int32_t(script.items().size());
    counts["killed"] = int32_t(script.forgottenItems().size());
    counts["anims"] = int32_t(script.animations.size());
    counts["calls"] = int32_t(script.delayedCalls.size());
    counts["vars"] = script.variables.count();
    counts["childs"] = int32_t(script.children.size());
    // The code name is the key, so if two listed modules shared one, the later would replace the
    // counts of the earlier.
    table[module->codeName()] = counts;
  }
  return table;
}

}  // namespace

void registerSfModuleManagerScriptClass(lua_State* state) {
  using namespace luabind;
  // "open" is bound twice, with and without an argument; both end in smmOpen.
  module(state)[class_<SFModuleScriptManager>("SFModuleManager")
                    .def("classof", &smmClassOf)
                    .property("scene", &smmScene, &smmSetScene)
                    .def("open", &smmOpen)
                    .def("open", &smmOpenNothing)
                    .def("checkpoint", &smmCheckpoint)
                    .def("test", &smmTest)
                    .def("signal", &smmSignal)
                    .def("update", &smmUpdate)
                    .def("var", &smmVar)
                    .def("var_remove", &smmVarRemove)
                    .def("release", &smmRelease)
                    .def("dbg_release", &smmDbgRelease)
                    .def("release_game_modules", &smmReleaseGameModules)
                    .def("get_statistic", &smmStatistic)];
  // Comes after the class registration, which luabind needs to turn the pointer into a script
  // object. The manager must already exist at this point, otherwise "sfmanager" is not set. Lua
  // receives a plain pointer and does not own the manager.
  if (g_sfModules) globals(state)["sfmanager"] = g_sfModules;
}
