// The data queries of "SFModule": a path resolved to module data, then
// matched below its root group against group names and layer ids.
#include <cstring>
#include <string>
#include <vector>

#include "core/log.h"
#include "modules/sf_item_patterns.h"
#include "modules/sf_module_data.h"
#include "modules/sf_module_data_group.h"
#include "modules/sf_module_queries_binding.h"
#include "modules/sf_module_script.h"
#include "modules/zelk_sf_layer.h"

namespace {

using luabind::object;

// The root group the request names and the rest of its path, or null.
SFModuleDataGroup* sdqRoot(SFModuleScript& m, const char* path, const char*& rest) {
  // resolvePath works on `rest` itself, and what it leaves there is the pattern that callers match
  // below the root group.
  rest = path;
  SFModuleDataHeader* data = m.resolvePath(rest);
  if (!data || !data->root || !rest) return nullptr;
  return data->root.get();
}

// The first match stands for the whole pattern in the queries that describe a single group. The
// pointer is taken out at once because the match list is reused by later queries.
SFModuleDataGroup* sdqFirstGroup(SFModuleScript& m, const char* path) {
  const char* rest = nullptr;
  SFModuleDataGroup* root = sdqRoot(m, path, rest);
  if (!root) return nullptr;
  const std::vector<SFModuleDataGroup*>& groups = wildcardMatch(root, rest, -1, false);
  return groups.empty() ? nullptr : groups.front();
}

int32_t sdqLayersCount(SFModuleScript& m, const char* path) {
  const char* rest = nullptr;
  SFModuleDataGroup* root = sdqRoot(m, path, rest);
  // A path that resolves to no data and a pattern without matches both give 0, so a script cannot
  // tell them apart.
  return root ? int32_t(wildcardMatchLayers(root, rest, -1, nullptr, false).size()) : 0;
}
// Counts the layers held directly by the first matching group, not those of its subgroups;
// sdqLayersCount instead counts the layers that the pattern itself selects.
int32_t sdqLayers(SFModuleScript& m, const char* path) {
  SFModuleDataGroup* group = sdqFirstGroup(m, path);
  return group ? int32_t(group->layers.size()) : 0;
}
int32_t sdqGroups(SFModuleScript& m, const char* path) {
  SFModuleDataGroup* group = sdqFirstGroup(m, path);
  return group ? int32_t(group->children.size()) : 0;
}
// Covers the subgroups too, through maxOrder. A missing group gives 0, the same as a group whose
// highest order is 0.
int32_t sdqGroupOrder(SFModuleScript& m, const char* path) {
  SFModuleDataGroup* group = sdqFirstGroup(m, path);
  return group ? group->maxOrder() : 0;
}
int32_t sdqGroupPosition(SFModuleScript& m, const char* path) {
  SFModuleDataGroup* group = sdqFirstGroup(m, path);
  // Positions are stored from 0 and handed to scripts from 1, which leaves 0 free to mean "no such
  // group": stored position 2 is returned as 3.
  return group ? group->position + 1 : 0;
}
std::string sdqGroupAt(SFModuleScript& m, const char* path, int32_t n) {
  const char* rest = nullptr;
  // `n` counts from 1. It is checked before the subtraction because 0 would become -1, the value
  // the whole-list queries pass. An index below 1, an unresolved path and a missing match share
  // the "INVALID" answer.
  SFModuleDataGroup* root = n >= 1 ? sdqRoot(m, path, rest) : nullptr;
  if (!root) return "INVALID";
  const std::vector<SFModuleDataGroup*>& groups = wildcardMatch(root, rest, n - 1, false);
  return groups.empty() ? std::string("INVALID") : groups.front()->name;
}

ZelkSFLayer* sdqLayer(SFModuleScript& m, const char* path) {
  const char* rest = nullptr;
  SFModuleDataGroup* root = sdqRoot(m, path, rest);
  if (!root) return nullptr;
  const std::vector<ZelkSFLayer*>& layers = wildcardMatchLayers(root, rest, -1, nullptr, false);
  // A null layer reaches the script as nil.
  return layers.empty() ? nullptr : layers.front();
}
ZelkSFLayer* sdqLayerAt(SFModuleScript& m, const char* path, int32_t n) {
  // Refused before the path is resolved: 0 would turn into -1 below, which the whole-list queries
  // use. Unlike sdqGroupAt, a bad index is logged here.
  if (n < 1) {
    logError("Invalid index in [%s]", path ? path : "");
    return nullptr;
  }
  const char* rest = nullptr;
  SFModuleDataGroup* root = sdqRoot(m, path, rest);
  if (!root) return nullptr;
  const std::vector<ZelkSFLayer*>& layers = wildcardMatchLayers(root, rest, n - 1, nullptr, false);
  return layers.empty() ? nullptr : layers.front();
}

// The texts the last component's star stood for, in selection order; false
// (logged) when the path does not end with a star.
bool sdqValues(SFModuleScript& m, const char* path, std::vector<std::string>& values) {
  values.clear();
  const size_t length = path ? std::strlen(path) : 0;
  // Looks at the last character of the full path, before any module is resolved. A null path
  // counts as empty and is refused the same way.
  if (length == 0 || path[length - 1] != '*') {
    return logError("getLayerValue: expected '*' as layer mask");
  }
  const char* rest = nullptr;
  SFModuleDataGroup* root = sdqRoot(m, path, rest);
  // The layers returned are ignored; only the texts collected in `values` matter. An unresolved
  // path leaves them empty and still counts as success, since only the mask is judged.
  if (root) wildcardMatchLayers(root, rest, -1, &values, false);
  return true;
}
object sdqValue(lua_State* state, SFModuleScript& m, const char* path) {
  std::vector<std::string> values;
  // Both a refused mask and an empty result give an empty object, so the front element is read
  // only when there is one.
  if (!sdqValues(m, path, values) || values.empty()) return object();
  return object(state, values.front());
}
object sdqMapValues(lua_State* state, SFModuleScript& m, const char* path) {
  object list = luabind::newtable(state);
  std::vector<std::string> values;
  // The result can be ignored because `values` is cleared before the mask is checked: a refused
  // path simply yields an empty table.
  sdqValues(m, path, values);
  for (size_t k = 0; k < values.size(); ++k) list[k + 1] = values[k];
  return list;
}
object sdqMapGroups(lua_State* state, SFModuleScript& m, const char* path) {
  object list = luabind::newtable(state);
  const char* rest = nullptr;
  SFModuleDataGroup* root = sdqRoot(m, path, rest);
  // The table is made before the path is resolved, so scripts can iterate over the result even
  // when nothing was found.
  if (!root) return list;
  const std::vector<SFModuleDataGroup*>& groups = wildcardMatch(root, rest, -1, false);
  // Lua lists start at 1, hence the shift. Only the bare group names are copied, without the names
  // of their parents.
  for (size_t k = 0; k < groups.size(); ++k) list[k + 1] = groups[k]->name;
  return list;
}
object sdqMapLayers(lua_State* state, SFModuleScript& m, const char* path) {
  object list = luabind::newtable(state);
  const char* rest = nullptr;
  SFModuleDataGroup* root = sdqRoot(m, path, rest);
  if (!root) return list;
  // A copy: the match list is shared with every later query.
  const std::vector<ZelkSFLayer*> layers = wildcardMatchLayers(root, rest, -1, nullptr, false);
  // The table receives plain pointers: the layers stay owned by their groups in the module data,
  // so the script's values do not keep them alive.
  for (size_t k = 0; k < layers.size(); ++k) list[k + 1] = layers[k];
  return list;
}

}  // namespace

void defineSfModuleDataQueries(luabind::class_<SFModuleScript>& c) {
  // "group" and "layer" are each bound twice and told apart by their arguments. group(path)
  // returns a position as a number, while group(path, n) returns a name. A leading lua_State
  // parameter is filled in by luabind and is not a script argument.
  c.def("layers_count", &sdqLayersCount)
      .def("layers", &sdqLayers)
      .def("groups", &sdqGroups)
      .def("group_order", &sdqGroupOrder)
      .def("group", &sdqGroupPosition)
      .def("group", &sdqGroupAt)
      .def("layer", &sdqLayer)
      .def("layer", &sdqLayerAt)
      .def("value", &sdqValue)
      .def("map_values", &sdqMapValues)
      .def("map_groups", &sdqMapGroups)
      .def("map_layers", &sdqMapLayers);
}
