// Reading and writing bone-weight maps, and their resource items.
#include "animation/bone_map.h"

#include <algorithm>
#include <cstring>

#include "core/field_io.h"
#include "core/log.h"
#include "core/text_helpers.h"
#include "world/scene_holders.h"

namespace {

// The name field takes 128 bytes, 127 characters and a terminator; with five 4-byte weights that
// makes the 148 bytes of kRecordBytes.
constexpr int32_t kNameField = BoneMapEntry::kNameMax + 1;

bool nameLess(const BoneMapEntry& a, const BoneMapEntry& b) { return std::strcmp(a.name, b.name) < 0; }

}  // namespace

int32_t AnimationMapData::read(DataStream& stream) {
  entries.clear();
  FieldReader r(stream);
  int32_t count = 0;
  r.i32(count).check(count >= 0);
  // Checked before the vector is sized, so a corrupt count fails here instead of causing a huge
  // allocation. Ten records need 1480 bytes left; the product is taken in 64 bits because a large
  // count would overflow 32.
  if (r) r.check(int64_t(count) * kRecordBytes <= int64_t(r.remaining()));
  if (!r) return r.result();
  std::vector<BoneMapEntry> read(static_cast<size_t>(count));
  for (BoneMapEntry& entry : read) {
    r.bytes(entry.name, kNameField);
    // A stored name may fill the whole field without a terminator, and strcmp would then run past
    // it.
    entry.name[BoneMapEntry::kNameMax] = '\0';
    for (float& weight : entry.weights) r.f32(weight);
  }
  if (!r) return r.result();
  // Lookups bisect: a map stored out of order is put in order rather than
  // left to miss its bones.
  if (!std::is_sorted(read.begin(), read.end(), nameLess)) {
    std::stable_sort(read.begin(), read.end(), nameLess);
  }
  // Replaced only after a full read, so a failure leaves the map empty, as cleared above, and not
  // half filled.
  entries = std::move(read);
  return r.result();
}

int32_t AnimationMapData::write(DataStream& stream) const {
  FieldWriter w(stream);
  w.i32(int32_t(entries.size()));
  for (const BoneMapEntry& entry : entries) {
    char name[kNameField];
    copyToNameBuffer(name, entry.name);
    w.bytes(name, kNameField);
    for (float weight : entry.weights) w.f32(weight);
  }
  return w.result();
}

const BoneMapEntry* AnimationMapData::find(const char* bone) const {
  if (!bone) return nullptr;
  size_t low = 0;
  size_t high = entries.size();
  while (low < high) {
    const size_t middle = (low + high) / 2;
    // Relies on the same strcmp order as nameLess, so code that changes entries directly must keep
    // them sorted.
    const int order = std::strcmp(entries[middle].name, bone);
    if (order == 0) return &entries[middle];
    if (order < 0) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  return nullptr;
}

int32_t AnimationMapData::readHeader(const char* name, DataStream& stream,
                                     ResourceHolder<AnimationMapData>& holder) {
  delete holder.resource;
  // Cleared before the read, so that a failure leaves null in the holder and not a pointer to the
  // deleted map.
  holder.resource = nullptr;
  auto* map = new AnimationMapData();
  const int32_t result = map->read(stream);
  if (result < 0) {
    delete map;
    logResourceError("Failed read animation map [%s] data", name ? name : "");
    return result;
  }
  holder.resource = map;
  return result;
}

bool AnimationMapResource::create(const char* name, bool report) {
  delete holder.resource;
  holder.resource = nullptr;
  return initSceneHolder(holder, name, report);
}
