// The watch entry of bound instances: "__towatch" on the metatable that the
// binding layer gives a class's instances, answering a snapshot table of the
// instance's class name and the current values of its properties.
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "script/lua_binding.h"
#include "script/script_bindings.h"

#include <luabind/detail/class_registry.hpp>
#include <luabind/detail/class_rep.hpp>
#include <luabind/detail/object_rep.hpp>

namespace {

using luabind::detail::class_rep;

// Property names of a class and of its bases. A property is a member whose
// entry in the class table is the binding layer's property closure.
void collectProperties(lua_State* L, const class_rep* crep, std::set<std::string>& names,
                       int depth) {
  // Class hierarchies here are shallow; the bound keeps a malformed cycle finite.
  if (!crep || depth > 16) return;
  crep->get_table(L);
  lua_pushnil(L);
  while (lua_next(L, -2)) {
    if (lua_type(L, -2) == LUA_TSTRING &&
        lua_tocfunction(L, -1) == &luabind::detail::property_tag) {
      names.insert(lua_tostring(L, -2));
    }
    lua_pop(L, 1);
  }
  lua_pop(L, 1);
  for (const class_rep* base : crep->bases()) collectProperties(L, base, names, depth + 1);
}

// (instance, name) -> instance[name], run protected so that a getter that
// raises leaves its field out of the snapshot instead of failing the watch.
int readField(lua_State* L) {
  lua_gettable(L, 1);
  return 1;
}

int objectWatchTable(lua_State* L) {
  if (lua_type(L, 1) != LUA_TUSERDATA) return 0;
  luabind::detail::object_rep* instance = luabind::detail::get_instance(L, 1);
  if (!instance) return 0;  // some other userdata: nothing to show
  const class_rep* crep = instance->crep();
  lua_settop(L, 1);
  lua_newtable(L);
  const int table = lua_gettop(L);
  lua_pushstring(L, crep && crep->name() ? crep->name() : "Unknown");
  lua_setfield(L, table, "ClassName");
  std::set<std::string> names;
  collectProperties(L, crep, names, 0);
  for (const std::string& name : names) {
    lua_pushcfunction(L, readField);
    lua_pushvalue(L, 1);
    lua_pushlstring(L, name.data(), name.size());
    if (lua_pcall(L, 2, 1, 0) != 0) {
      lua_pop(L, 1);
      continue;
    }
    lua_setfield(L, table, name.c_str());
  }
  return 1;
}

void addWatchEntry(lua_State* L, int metatableRef) {
  lua_rawgeti(L, LUA_REGISTRYINDEX, metatableRef);
  if (lua_istable(L, -1)) {
    lua_getfield(L, -1, "__towatch");
    const bool present = !lua_isnil(L, -1);
    lua_pop(L, 1);
    if (!present) {
      lua_pushliteral(L, "__towatch");
      lua_pushcfunction(L, objectWatchTable);
      lua_rawset(L, -3);
    }
  }
  lua_pop(L, 1);
}

}  // namespace

void installObjectWatch(lua_State* state) {
  luabind::detail::class_registry* registry = luabind::detail::class_registry::get_registry(state);
  if (!registry) return;
  for (const auto& entry : registry->get_classes()) {
    if (entry.second) addWatchEntry(state, entry.second->metatable_ref());
  }
}
