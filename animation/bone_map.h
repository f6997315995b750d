// The bone-weight map of a model (".amap"): for every listed bone, how much
// each animation layer and the head tracker may move it. Items of the
// tracker-map manager (animation_data_managers.h), named after the model
// resource, with "default" for models without a map of their own.
#pragma once

#include <cstdint>
#include <vector>

#include "render/resource_holder.h"
#include "render/resource_item.h"
#include "render/resource_object.h"

class DataStream;

// One bone's weights. 0: layer 0 may animate the bone; 1: layer 1 may;
// 2: carried, unused; 3: when not 0, layer 0 never animates the bone;
// 4: the head tracker's weight.
struct BoneMapEntry {
  static constexpr int32_t kNameMax = 127;
  static constexpr int32_t kWeights = 5;
  enum Weight : int32_t { kLayer0 = 0, kLayer1 = 1, kUnused = 2, kNoLayer0 = 3, kTracker = 4 };

  char name[kNameMax + 1] = {};
  float weights[kWeights] = {};
};

class AnimationMapData : public ResourceObject {
 public:
  // A stored record: the zero-filled name field and five f32.
  static constexpr int32_t kRecordBytes = 128 + 4 * BoneMapEntry::kWeights;

  // The kind's header reader: creates the map in `holder.resource` and
  // reads it; on a short or malformed file logs "Failed read animation
  // map [%s] data" and answers a negative value.
  static int32_t readHeader(const char* name, DataStream& stream,
                            ResourceHolder<AnimationMapData>& holder);

  // An i32 count, then count records sorted by name (little-endian, no
  // header). The count is checked against the bytes left; names are cut at
  // 127 characters. The bytes read or a negative error; the map is empty
  // after an error.
  int32_t read(DataStream& stream);
  int32_t write(DataStream& stream) const;

  // Bisection by name (byte-wise); null when the bone is not listed.
  const BoneMapEntry* find(const char* bone) const;

  std::vector<BoneMapEntry> entries;
};

inline constexpr ResourceKind kAnimationMapResourceKind{"anim map data", "anim map", ".amap", "",
                                                        "",              ".xls",     ""};

class AnimationMapResource : public ResourceItem<AnimationMapData> {
 public:
  explicit AnimationMapResource(const char* name) : ResourceItem(kAnimationMapResourceKind, name) {}

  // Names the holder and looks its ".amap" up: a missing file marks the
  // holder unavailable for good, logged as "Fail while create ..." when
  // `report`. False when the file is missing.
  bool create(const char* name, bool report);

  // The map, once its header is loaded; null before.
  AnimationMapData* data() const { return holder.headerLoaded() ? holder.resource : nullptr; }
};
