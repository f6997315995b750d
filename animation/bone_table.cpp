// Merging mesh skeletons into the bone table, ordering it, and mapping mesh
// skeletons and animation tracks onto it.
#include "animation/bone_table.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "animation/animation_data_managers.h"
#include "animation/bone_map.h"
#include "animation/mesh_skeleton.h"
#include "core/log.h"
#include "core/quaternion.h"
#include "geometry/zelk_mesh.h"
#include "objects/game_object.h"

namespace {

// The indices are i16: a table never holds more records or sets than that.
constexpr size_t kMaxRecords = 32767;

// The zero fill supplies the terminator that strncpy leaves out when the name has 127 characters
// or more. A null name gives an empty one. Names that agree in their first 127 characters end up
// as the same bone, since the table compares the cut names.
void copyBoneName(char (&out)[BoneRecord::kNameMax + 1], const char* name) {
  std::memset(out, 0, sizeof out);
  if (name) std::strncpy(out, name, BoneRecord::kNameMax);
}

// The pointer refers to the skeleton's own array, so a caller that keeps the set must copy it.
// Null when the channels are of another type or the position is out of range.
const VisemePoseSet* skeletonVisemeSet(const ZelkMesh& skeleton, int32_t position) {
  const auto* sets = dynamic_cast<const MorphChannelArray*>(skeleton.morphChannels.get());
  if (!sets || position < 0 || position >= int32_t(sets->records.size())) return nullptr;
  return &sets->records[size_t(position)];
}

}  // namespace

Matrix34 poseMatrix(const PoseTransform& pose) {
  Matrix33 scale(1.0f);
  scale.at(0, 0) = pose.scale[0];
  scale.at(1, 1) = pose.scale[1];
  scale.at(2, 2) = pose.scale[2];
  const Quaternion q(pose.rotation[0], pose.rotation[1], pose.rotation[2], pose.rotation[3]);
  Matrix34 out;
  out.axes = scale.multiply(quaternionToMatrix3(q));
  out.t = Vector3(pose.position[0], pose.position[1], pose.position[2]);
  return out;
}

void BoneRecord::init(const MeshBone& bone) {
  copyBoneName(name, bone.name.c_str());
  copyBoneName(parentName, nullptr);
  rest = mesh_skeleton::restPose(bone);
  current = rest;
  modelMatrix = poseMatrix(rest);
  refCount = 0;
  parent = -1;
  attached = ObjectHandle();
  // A position among the skeleton's own sets for now; addBone replaces it with an index into
  // visemePoseSets, or -1.
  visemeSet = int16_t(mesh_skeleton::visemePosition(bone));
  // Holds the tracked-bone kind until addBone turns it into an index into trackerRecords. The
  // kTracked flag below is set from the kind, so it stays set even when no tracker record can be
  // made.
  trackerRecord = int16_t(findTrackerBoneKind(name));
  const uint32_t bits = mesh_skeleton::flagBits(bone);
  flags = 0;
  if (bits & mesh_skeleton::kBit28) flags |= kSkeletonBit28;
  if (bits & mesh_skeleton::kKeyBoneBit) flags |= kKeyBone;
  if (bits & mesh_skeleton::kMotionBoneBit) flags |= kMotionBone;
  if (trackerRecord >= 0) flags |= kTracked;
  setLayerWeights();
}

// A "jaw" with a viseme set gets 1, 0, 0, 1, 0 and without one 0, 0, 0, 1, 0; a bone that is no
// face bone gets 1, 0, 0, 0, 0. The result depends on visemeSet, so it must be worked out again
// whenever that changes between none and some.
void BoneRecord::setLayerWeights() {
  const bool face = isFaceBone(name);
  std::fill(std::begin(layerWeights), std::end(layerWeights), 0.0f);
  layerWeights[0] = face && visemeSet < 0 ? 0.0f : 1.0f;
  layerWeights[3] = face ? 1.0f : 0.0f;
}

BoneTable::BoneTable(const GameObject* owner) : model(owner) {}

BoneTable::~BoneTable() = default;

const char* BoneTable::resourceName() const { return model ? model->resourceName() : ""; }

const char* BoneTable::instanceName() const {
  const char* name = model ? model->instanceName() : nullptr;
  return name ? name : "";
}

AnimationMapData* BoneTable::boneMap(const char** usedName) const {
  // Set first so that callers have a name to log even when the managers do not exist yet.
  if (usedName) *usedName = resourceName();
  if (!g_animation || !g_animation->trackerMaps) return nullptr;
  return g_animation->trackerMaps->mapForModel(resourceName(), usedName);
}

// Works on a dirty table too, because addBone and releaseBone keep the records sorted by name;
// only the parent indices and the order go stale.
int32_t BoneTable::find(const char* name) const {
  if (!name) return -1;
  size_t low = 0;
  size_t high = bones.size();
  while (low < high) {
    const size_t middle = (low + high) / 2;
    const int order = std::strcmp(bones[middle].name, name);
    if (order == 0) return int32_t(middle);
    if (order < 0) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  return -1;
}

bool BoneTable::addSkeleton(const ZelkMesh& skeleton) {
  const char* used = resourceName();
  const AnimationMapData* map = boneMap(&used);
  if (!map) return logError("Expected character tracker data for model [%s]", used);
  for (int32_t i = 0; i < int32_t(skeleton.bones.size()); ++i) addBone(skeleton, *map, i);
  return true;
}

// The first skeleton to bring a bone in decides its rest pose, parent name, viseme set and tracker
// record; later ones raise the count and may replace the bind matrix. The returned index holds
// only until the next insertion or removal, which shifts the records behind it.
int32_t BoneTable::addBone(const ZelkMesh& skeleton, const AnimationMapData& map, int32_t i) {
  if (i < 0 || i >= int32_t(skeleton.bones.size())) return -1;
  const MeshBone& bone = skeleton.bones[size_t(i)];
  char name[BoneRecord::kNameMax + 1];
  copyBoneName(name, bone.name.c_str());
  int32_t index = find(name);
  if (index < 0) {
    if (bones.size() >= kMaxRecords) return -1;
    BoneRecord record;
    record.init(bone);
    const int32_t parent = mesh_skeleton::parentPosition(bone);
    // A parent position outside the skeleton is taken as none.
    if (parent >= 0 && parent < int32_t(skeleton.bones.size())) {
      // The parent is kept by name, since indices move with every insertion; order() turns the
      // name into an index.
      copyBoneName(record.parentName, skeleton.bones[size_t(parent)].name.c_str());
    }
    if (record.visemeSet >= 0) {
      // A position outside the skeleton's sets gives the bone no set.
      const VisemePoseSet* set = skeletonVisemeSet(skeleton, record.visemeSet);
      if (set && visemePoseSets.size() < kMaxRecords) {
        // Each record gets its own copy, even if two bones name the same set, and releaseBone
        // relies on that single owner when it removes the set. A bone with position 4 in its
        // skeleton gets index 0 if it is the first to add a set.
        visemePoseSets.push_back(*set);
        record.visemeSet = int16_t(visemePoseSets.size() - 1);
      } else {
        record.visemeSet = -1;
      }
      // init() worked the weights out from the unchecked position. A face bone that has just lost
      // its set must drop from 1 to 0 in weight 0.
      record.setLayerWeights();
    }
    if (record.trackerRecord >= 0) {
      TrackerBoneRecord tracker;
      if (trackerRecords.size() < kMaxRecords && tracker.init(map, record.trackerRecord, name)) {
        tracker.smoother.resize(tracker.stages, tracker.firstDelay, tracker.delayStep);
        trackerRecords.push_back(std::move(tracker));
        record.trackerRecord = int16_t(trackerRecords.size() - 1);
      } else {
        record.trackerRecord = -1;
      }
    }
    // The name is known to be absent, so the lower bound is the one place that keeps the table
    // sorted for find().
    const auto at = std::lower_bound(bones.begin(), bones.end(), name,
                                     [](const BoneRecord& r, const char* n) { return std::strcmp(r.name, n) < 0; });
    index = int32_t(at - bones.begin());
    bones.insert(at, record);
    flags |= kDirty;
  }
  // Taken only after the insertion, which may move the whole vector and would leave an earlier
  // reference dangling.
  BoneRecord& record = bones[size_t(index)];
  // Done for known bones as well, so the last skeleton added that has a bind matrix decides it.
  if (mesh_skeleton::hasBindMatrix(bone)) {
    record.bindMatrix = bone.bind;
    skeleton.transform.transform(record.bindMatrix);
    record.flags |= BoneRecord::kHasBindMatrix;
  }
  ++record.refCount;
  return index;
}

int32_t BoneTable::releaseBone(const ZelkMesh& skeleton, int32_t i) {
  if (i < 0 || i >= int32_t(skeleton.bones.size())) return -1;
  char name[BoneRecord::kNameMax + 1];
  copyBoneName(name, skeleton.bones[size_t(i)].name.c_str());
  const int32_t index = find(name);
  if (index < 0) return -1;
  // A bone held by three skeletons survives two releases, which only count down and leave the
  // table's order valid; the third removes the record.
  if (--bones[size_t(index)].refCount > 0) return index;

  // Both indices are copied out first, because after the erase this position holds another record
  // or none.
  const int16_t set = bones[size_t(index)].visemeSet;
  const int16_t tracker = bones[size_t(index)].trackerRecord;
  bones.erase(bones.begin() + index);
  if (set >= 0 && set < int16_t(visemePoseSets.size())) {
    const int16_t last = int16_t(visemePoseSets.size() - 1);
    if (set != last) {
      // The last set fills the gap, so only its owner needs a new index: removing set 1 of 4 moves
      // set 3 into slot 1, and the record that held 3 now holds 1. The tracker records below are
      // removed in the same way.
      visemePoseSets[size_t(set)] = visemePoseSets[size_t(last)];
      for (BoneRecord& r : bones) {
        if (r.visemeSet == last) r.visemeSet = set;
      }
    }
    visemePoseSets.pop_back();
  }
  if (tracker >= 0 && tracker < int16_t(trackerRecords.size())) {
    const int16_t last = int16_t(trackerRecords.size() - 1);
    trackerRecords[size_t(tracker)].smoother.release();
    if (tracker != last) {
      trackerRecords[size_t(tracker)] = std::move(trackerRecords[size_t(last)]);
      for (BoneRecord& r : bones) {
        if (r.trackerRecord == last) r.trackerRecord = tracker;
      }
    }
    trackerRecords.pop_back();
  }
  // The erase shifted later records, so the parent indices and `ordered` are wrong until order()
  // has run.
  flags |= kDirty;
  return index;
}

void BoneTable::releaseSkeleton(const ZelkMesh& skeleton) {
  // Each release looks its bone up by name, so the shrinking table does not disturb the loop over
  // the skeleton.
  for (int32_t i = 0; i < int32_t(skeleton.bones.size()); ++i) releaseBone(skeleton, i);
}

// Passes over the table repeat, each placing the bones whose parent is already placed. With a
// under b, b under c and c a root, the first pass places c, the second b and the third a. A child
// that sorts after its parent can be placed in the same pass.
void BoneTable::order() {
  for (BoneRecord& record : bones) {
    record.flags &= ~BoneRecord::kPlaced;
    // Looked up anew each time, as records may have moved, and a parent may have come or gone,
    // since the last ordering.
    record.parent = int16_t(record.parentName[0] ? find(record.parentName) : -1);
  }
  ordered.clear();
  ordered.reserve(bones.size());
  keyBoneCount = 0;
  auto place = [this](int32_t k) {
    BoneRecord& record = bones[size_t(k)];
    ordered.push_back(k);
    record.flags |= BoneRecord::kPlaced;
    // This is the length of the shortest front part of `ordered` that holds every key bone, not
    // the number of key bones: key bones at positions 0, 1 and 4 give 5.
    if (record.flags & BoneRecord::kKeyBone) keyBoneCount = int32_t(ordered.size());
  };
  while (ordered.size() < bones.size()) {
    const size_t before = ordered.size();
    for (int32_t k = 0; k < int32_t(bones.size()); ++k) {
      const BoneRecord& record = bones[size_t(k)];
      if (record.flags & BoneRecord::kPlaced) continue;
      if (record.parent < 0 || (bones[size_t(record.parent)].flags & BoneRecord::kPlaced)) place(k);
    }
    if (ordered.size() != before) continue;
    // The parent names left form a cycle: nothing more can be placed by
    // them, so the rest become roots rather than loop for ever.
    logError("Bone parents of model [%s] form a cycle: %i bones ordered as roots", resourceName(),
             int(bones.size() - ordered.size()));
    for (int32_t k = 0; k < int32_t(bones.size()); ++k) {
      if (bones[size_t(k)].flags & BoneRecord::kPlaced) continue;
      // Applies to bones that merely hang below the cycle as well. Without the cut,
      // computeRestMatrices would multiply by the matrix of a parent that it has not yet reached.
      bones[size_t(k)].parent = -1;
      place(k);
    }
  }
  computeRestMatrices();
}

// Needs the sequence from order(): a parent's matrix must already be in model space when its child
// is multiplied by it.
void BoneTable::computeRestMatrices() {
  for (int32_t k : ordered) {
    if (k < 0 || k >= int32_t(bones.size())) continue;
    BoneRecord& record = bones[size_t(k)];
    record.modelMatrix = poseMatrix(record.rest);
    if (record.parent >= 0 && record.parent < int32_t(bones.size())) {
      bones[size_t(record.parent)].modelMatrix.transform(record.modelMatrix);
    }
  }
}

bool BoneTable::remapMeshSkeleton(const ZelkMesh& skeleton, std::vector<int32_t>& indexArray,
                                  const char*) {
  if (dirty()) return logError("break mesh skeleton remap: re-order model skeleton first");
  indexArray.resize(skeleton.bones.size(), 0);
  bool all = true;
  for (size_t i = 0; i < skeleton.bones.size(); ++i) {
    char name[BoneRecord::kNameMax + 1];
    copyBoneName(name, skeleton.bones[i].name.c_str());
    const int32_t index = find(name);
    // A missing bone falls back to record 0, which a bone that was found may also have, so only
    // the return value tells the two apart.
    indexArray[i] = index < 0 ? 0 : index;
    all = all && index >= 0;
  }
  return all;
}

bool BoneTable::buildAnimationMap(const ZelkAnimData& animation, IntList& trackMap, int32_t layer) {
  if (dirty()) {
    trackMap.release();
    return true;
  }
  const char* used = resourceName();
  const AnimationMapData* map = boneMap(&used);
  if (!map) {
    return logError("Expected character tracker data for model [%s] or [%s]", resourceName(), used);
  }
  if (!trackMap.resize(int32_t(bones.size()))) {
    trackMap.release();
    return false;
  }
  bool any = false;
  for (size_t k = 0; k < bones.size(); ++k) {
    const BoneRecord& record = bones[k];
    // Written first, so that every early `continue` below leaves the bone without a track.
    trackMap[int32_t(k)] = -1;
    int32_t track = animation.findTrackIndex(record.name);
    if (track < 0) {
      // The buffer has 258 bytes: a full 127-character bone name, the colon and the terminator
      // leave room for 129 characters of instance name. snprintf cuts anything longer.
      char qualified[2 * (BoneRecord::kNameMax + 1) + 2];
      std::snprintf(qualified, sizeof qualified, "%s:%s", instanceName(), record.name);
      track = animation.findTrackIndex(qualified);
    }
    if (track < 0) continue;
    if (const BoneMapEntry* entry = map->find(record.name)) {
      // With weights 1, 0, 0, 1, 0 a bone is refused to layer 1 by its weight 1, and to layer 0 by
      // weight 3, although weight 0 would allow it. The range test keeps other layer numbers from
      // indexing outside the weights.
      const bool layerOff =
          layer >= 0 && layer < BoneMapEntry::kWeights && entry->weights[layer] == 0.0f;
      const bool bodyBarred = layer == 0 && entry->weights[BoneMapEntry::kNoLayer0] != 0.0f;
      if (layerOff || bodyBarred) continue;
    }
    trackMap[int32_t(k)] = track;
    any = true;
  }
  // False also when no track fits any bone, in which case the map is full size and holds only -1.
  return any;
}

// clear() alone would keep the memory, so shrink_to_fit asks for it back. The dirty bit is left as
// it was.
void BoneTable::releaseBones() {
  ordered.clear();
  ordered.shrink_to_fit();
  bones.clear();
  bones.shrink_to_fit();
  keyBoneCount = 0;
}
