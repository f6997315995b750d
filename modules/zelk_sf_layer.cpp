// A module layer's record and its name queries.
#include "modules/zelk_sf_layer.h"

#include <cstring>

#include "core/field_io.h"
#include "modules/sf_module_data_group.h"
#include "modules/sf_module_path.h"

// Reads a layer record and answers name queries from its id and its chain of enclosing groups; the
// calls follow the order of the stored fields, so they cannot be rearranged.
void ZelkSFLayer::read(FieldReader& r) {
  if (r) r.add(hitArea.read(r.stream()));
  mainImage.read(r);
  overlayImage.read(r);
  maskImage.read(r);
  readSfName(r, id);
  readSfName(r, text);
  readSfName(r, style);
}

const char* ZelkSFLayer::groupPath() const {
  static char shared[SFModulePathBuffer::kSize];
  SFModulePathBuffer path("");
  for (const SFModuleDataGroup* group = parent; group; group = group->parent) {
    const bool root = group->parent == nullptr;
    // The walk goes from the inside out: groups b, a and root r build "b", "a.b", then "ra.b".
    path.prepend(group->name, root || *path.c_str() == '\0' ? "" : ".");
  }
  path.copyTo(shared);
  return shared;
}

const char* ZelkSFLayer::parentName(int32_t depth) const {
  if (depth == 0) return id.c_str();
  const SFModuleDataGroup* group = parent;
  for (int32_t n = 1; group && n < depth; ++n) group = group->parent;
  return depth > 0 && group ? group->name.c_str() : "INVALID PARENT DEPTH";
}

const char* ZelkSFLayer::valueAfter(const char* prefix) const {
  size_t n = prefix ? std::strlen(prefix) : 0;
  // "btn_*" on id "btn_ok" gives "ok"; a null, empty or "*" prefix gives the whole id.
  if (n > 0 && prefix[n - 1] == '*') --n;
  if (id.compare(0, n, prefix ? prefix : "", n) != 0 || id.size() < n) return nullptr;
  return id.c_str() + n;
}
