// Reading the group and node trees of module data, and the group queries.
#include "modules/sf_module_data_group.h"

#include <algorithm>

#include "core/field_io.h"
#include "core/log.h"
#include "modules/sf_module_path.h"

namespace {

// The least bytes of the records, against which the counts are checked.
constexpr int32_t kSfGroupMinBytes = 2 + 4 + 4 + 4;
// Three fixed parts add up here: 30 bytes, three image blocks and three 2-byte fields.
constexpr int32_t kSfLayerMinBytes = (4 + 2 + 6 * 4) + 3 * SFLayerImage::kBlockBytes + 3 * 2;
// An empty name and a zero child count, 6 bytes in all.
constexpr int32_t kSfNodeMinBytes = 2 + 4;

}  // namespace

// Expects a fresh group: only the name is cleared, so layers and index entries of an earlier read
// would stay in front of the new ones. Errors travel in the reader, which the whole recursion
// shares.
void SFModuleDataGroup::read(FieldReader& r, const char* moduleName, int32_t depth) {
  const char* module = moduleName ? moduleName : "";
  if (depth > kMaxDepth) {
    logError("Module data [%s]: groups nested deeper than %i", module, int(kMaxDepth));
    r.fail();
    return;
  }
  name.clear();
  readSfName(r, name);
  uint32_t layerCount = 0;
  r.count(layerCount, kSfLayerMinBytes);
  for (uint32_t i = 0; r && i < layerCount; ++i) {
    auto layer = std::make_unique<ZelkSFLayer>();
    layer->read(r);
    if (!r) break;
    // findLayer bisects this list, so an id out of order would make layers unfindable. Equal
    // neighbours pass. The order is byte-wise: "B" then "a" is accepted, "a" then "B" fails.
    if (!layers.empty() && layer->id.compare(layers.back()->id) < 0) {
      logError("Module data [%s]: layers of group [%s] not sorted at [%s]", module, name.c_str(),
               layer->id.c_str());
      r.fail();
      break;
    }
    layers.push_back(std::move(layer));
  }
  uint32_t indexCount = 0;
  r.count(indexCount, 4);
  // Equal counts, together with the range and repeat checks below, make the index array a
  // permutation: no layer is left without a position.
  if (r && indexCount != layerCount) {
    logError("Module data [%s]: group [%s] has %u layers and %u index entries", module,
             name.c_str(), layerCount, indexCount);
    r.fail();
  }
  std::vector<bool> placed(layers.size(), false);
  for (uint32_t k = 0; r && k < indexCount; ++k) {
    int32_t entry = -1;
    r.i32(entry);
    if (!r) break;
    // With three layers the entries 2, 0, 1 pass, while 2, 0, 2 fail at the third because layer 2
    // is already placed.
    if (entry < 0 || size_t(entry) >= layers.size() || placed[size_t(entry)]) {
      logError("Module data [%s]: group [%s] index entry %u is %i", module, name.c_str(), k,
               int(entry));
      r.fail();
      break;
    }
    placed[size_t(entry)] = true;
    indexArray.push_back(entry);
  }
  uint32_t childCount = 0;
  r.count(childCount, kSfGroupMinBytes);
  for (uint32_t i = 0; r && i < childCount; ++i) {
    auto child = std::make_unique<SFModuleDataGroup>();
    // A failure below marks the shared reader, which also ends the loops of the enclosing groups.
    // The half-read child is still attached, so the tree owns and frees it.
    child->read(r, moduleName, depth + 1);
    children.push_back(std::move(child));
  }
  if (!r) return;
  // Inverts the index array: entries 2, 0, 1 give layer 2 index 0, layer 0 index 1 and layer 1
  // index 2.
  for (size_t k = 0; k < indexArray.size(); ++k) layers[size_t(indexArray[k])]->index = int32_t(k);
  for (size_t k = 0; k < children.size(); ++k) children[k]->position = int32_t(k);
}

// Stores plain pointers to this group, so it must stay at its address afterwards. Its own parent
// link is not touched.
void SFModuleDataGroup::linkChildren() {
  for (auto& layer : layers) layer->parent = this;
  for (auto& child : children) {
    child->parent = this;
    child->linkChildren();
  }
}

ZelkSFLayer* SFModuleDataGroup::findLayer(const std::string& layerId) const {
  auto it = std::lower_bound(layers.begin(), layers.end(), layerId,
                             [](const std::unique_ptr<ZelkSFLayer>& layer, const std::string& id) {
                               return layer->id.compare(id) < 0;
                             });
  // The bisection yields the first id not less than the wanted one, which may be a different id,
  // hence the equality test.
  return it != layers.end() && (*it)->id == layerId ? it->get() : nullptr;
}

bool SFModuleDataGroup::itemPath(char* out, const ZelkSFLayer& layer) const {
  SFModulePathBuffer path(layer.id);
  const SFModuleDataGroup* group = layer.parent;
  // Climbs the parent links, so linkChildren must have run. For a layer "x" in group "b" within
  // "a", asked of the parent of "a", the text grows from "x" to "b.x" to "a.b.x". If the climb
  // ends at null, the layer lies elsewhere and `out` stays unwritten.
  for (; group && group != this; group = group->parent) path.prepend(group->name, ".");
  if (group != this) return false;
  path.copyTo(out);
  return true;
}

int32_t SFModuleDataGroup::maxOrder() const {
  int32_t highest = 0;
  for (const auto& layer : layers) highest = std::max(highest, int32_t(layer->mainImage.order));
  for (const auto& child : children) highest = std::max(highest, child->maxOrder());
  return highest;
}

void SFModuleDataNode::read(FieldReader& r, const char* moduleName, int32_t depth) {
  // Depths 0 to 64 are read and 65 fails, which bounds the recursion on a damaged file.
  if (depth > kMaxDepth) {
    logError("Module data [%s]: nodes nested deeper than %i", moduleName ? moduleName : "",
             int(kMaxDepth));
    r.fail();
    return;
  }
  name.clear();
  readSfName(r, name);
  uint32_t count = 0;
  r.count(count, kSfNodeMinBytes);
  for (uint32_t i = 0; r && i < count; ++i) {
    children.emplace_back();
    children.back().read(r, moduleName, depth + 1);
  }
}
