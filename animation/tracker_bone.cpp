// The tracked-bone table and the making of a tracker record from the
// model's bone-weight map.
#include "animation/tracker_bone.h"

#include <cstring>

#include "animation/bone_map.h"

namespace {

// Holds the fixed settings of the tracked bones, finds a row by bone name and fills a tracker
// record from a row and the model's bone map. The row index is the kind passed between these
// functions, so findTrackerBoneKind's result can go straight to init, which refuses its -1.
constexpr TrackerBoneKind kKinds[kTrackerBoneKinds] = {
    {"bip01 spine", 2, 0.1f, 0.4f, 10.0f, 6, 1.5f, 0.7f},
    {"bip01 spine1", 2, 0.2f, 0.4f, 15.0f, 6, 1.5f, 0.7f},
    {"bip01 spine2", 2, 0.3f, 0.4f, 20.0f, 6, 1.5f, 0.7f},
    {"bip01 head", 1, 1.0f, 0.7f, 60.0f, 3, 0.4f, 0.2f},
    {"eyel", 0, 1.0f, 1.0f, 40.0f, 2, 0.2f, 0.1f},
    {"eyer", 0, 1.0f, 1.0f, 40.0f, 2, 0.2f, 0.1f},
};

}  // namespace

// Does no range check: kind must be 0 to 5, so a -1 from the search has to be caught first.
const TrackerBoneKind& trackerBoneKind(int32_t kind) { return kKinds[kind]; }

int32_t findTrackerBoneKind(const char* name) {
  if (!name) return -1;
  for (int32_t k = 0; k < kTrackerBoneKinds; ++k) {
    if (std::strcmp(kKinds[k].bone, name) == 0) return k;
  }
  return -1;
}

bool TrackerBoneRecord::init(const AnimationMapData& map, int32_t kind, const char* boneName) {
  if (kind < 0 || kind >= kTrackerBoneKinds) return false;
  const BoneMapEntry* entry = map.find(boneName);
  if (!entry) return false;
  const TrackerBoneKind& k = kKinds[kind];
  // A map weight of 0.5 on the first spine row gives 0.5 x 0.1 = 0.05. The fields are assigned
  // only after the checks, so a refused bone leaves the record as it was.
  const float product = entry->weights[BoneMapEntry::kTracker] * k.weightFactor;
  if (product == 0.0f) return false;
  mode = k.mode;
  weight = product;
  rangeFactor = k.rangeFactor;
  spare = k.spare;
  stages = k.stages;
  firstDelay = k.firstDelay;
  delayStep = k.delayStep;
  return true;
}
