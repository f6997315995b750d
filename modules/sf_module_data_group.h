// The tree of a module's data: groups whose leaves are layers, and the
// named nodes of the module's logic.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "modules/zelk_sf_layer.h"

class FieldReader;

struct SFModuleDataGroup {
  // Groups nest at most this deep below the root (deeper files fail).
  static constexpr int32_t kMaxDepth = 64;

  // The group record and everything below it; `depth` 0 for the root. The
  // layers must be sorted by id and the index array must give each layer
  // number once (logged for `moduleName` when not).
  void read(FieldReader& r, const char* moduleName, int32_t depth = 0);
  // Sets the parent links of the layers and groups below this one.
  void linkChildren();

  // Bisection over the layers (sorted by id, byte-wise); null when absent.
  ZelkSFLayer* findLayer(const std::string& layerId) const;
  // True when the layer lies in this group or below it; `out` (128
  // characters) then receives the names of the groups below this one down
  // to the layer's group, each followed by ".", then the layer id.
  bool itemPath(char* out, const ZelkSFLayer& layer) const;
  // The highest main-image order of the layers here and below, at least 0.
  int32_t maxOrder() const;

  std::string name;
  std::vector<std::unique_ptr<ZelkSFLayer>> layers;  // sorted by id
  std::vector<int32_t> indexArray;  // entry k: the layer at position k
  std::vector<std::unique_ptr<SFModuleDataGroup>> children;
  SFModuleDataGroup* parent = nullptr;
  int32_t position = 0;  // among the parent's children
};

struct SFModuleDataNode {
  static constexpr int32_t kMaxDepth = 64;

  void read(FieldReader& r, const char* moduleName, int32_t depth = 0);

  std::string name;
  std::vector<SFModuleDataNode> children;
};
