// The bone table of a model's animation component: the bones of every mesh
// skeleton the model has pushed, merged by name and counted, kept sorted by
// name, ordered parents first, with each face bone's viseme pose set and
// each tracked bone's tracker record. The layers pose its bones; every
// mesh skeleton is mapped onto it, and every animation's tracks are mapped
// onto it through the model's bone-weight map (bone_map.h).
#pragma once

#include <cstdint>
#include <vector>

#include "animation/face_bones.h"
#include "animation/morph_channel_array.h"
#include "animation/tracker_bone.h"
#include "animation/zelk_anim_data.h"
#include "core/grow_array.h"
#include "core/matrix34.h"
#include "objects/object_handle.h"

class AnimationMapData;
class GameObject;
class ZelkMesh;
struct MeshBone;

struct BoneRecord {
  static constexpr int32_t kNameMax = 127;
  enum Flag : uint32_t {
    kPlaced = 0x8,  // during ordering only
    kSkeletonBit28 = 0x100,
    kKeyBone = 0x800,
    kMotionBone = 0x100000,  // the source of root motion
    kTracked = 0x200000,     // one of the tracked bones' names
    kHasBindMatrix = 0x1000000,
  };

  // From a skeleton bone: both poses the rest pose, the model matrix its
  // matrix, the name (cut at 127), no parent yet, the viseme set position,
  // the tracked-bone kind, the flags and the layer weights.
  void init(const MeshBone& bone);
  // The five weights from the name and the viseme set.
  void setLayerWeights();

  char name[kNameMax + 1] = {};
  char parentName[kNameMax + 1] = {};  // empty for a root
  int32_t refCount = 0;                // skeletons that use the bone
  PoseTransform current;
  PoseTransform rest;
  Matrix34 modelMatrix{1.0f};
  Matrix34 bindMatrix{1.0f};  // valid with kHasBindMatrix
  // The weights a layer's instance picks by its channel (0..4): 0 is 1 but
  // for a face bone without a viseme set; 3 is 1 for a face bone.
  float layerWeights[5] = {};
  int16_t parent = -1;
  int16_t visemeSet = -1;
  int16_t trackerRecord = -1;
  uint32_t flags = 0;
  ObjectHandle attached;
};

// The transform of a pose: scale, then rotation, then translation.
Matrix34 poseMatrix(const PoseTransform& pose);

class BoneTable {
 public:
  static constexpr uint32_t kDirty = 2;  // order, mesh maps and track maps are stale
  static constexpr int32_t kVisemes = VisemePoseSet::kVisemes;

  // `model` names the bone-weight map (its resource name) and the
  // model-specific tracks (its instance name); it may be null in tools.
  explicit BoneTable(const GameObject* model);
  ~BoneTable();
  BoneTable(const BoneTable&) = delete;
  BoneTable& operator=(const BoneTable&) = delete;

  // Adds or references every bone of a mesh skeleton. False, with "Expected
  // character tracker data for model [%s]", when neither the model's map
  // nor "default" can be had; then nothing is added.
  bool addSkeleton(const ZelkMesh& skeleton);
  // Adds or references skeleton bone i: the record's index.
  int32_t addBone(const ZelkMesh& skeleton, const AnimationMapData& map, int32_t i);
  // Drops one reference of skeleton bone i; at none the record goes. The
  // record's index, or -1 when the bone is not in the table.
  int32_t releaseBone(const ZelkMesh& skeleton, int32_t i);
  // Releases every bone of the skeleton.
  void releaseSkeleton(const ZelkMesh& skeleton);

  // Parents before children; a parent missing from the table makes a root.
  // Then the rest matrices. The dirty bit is the caller's to clear.
  void order();
  void computeRestMatrices();

  // Entry i of `indexArray` (sized to the skeleton's bone count) becomes
  // the table index of skeleton bone i, 0 when the table lacks it; true
  // when every bone was found. Refused while the table is dirty.
  bool remapMeshSkeleton(const ZelkMesh& skeleton, std::vector<int32_t>& indexArray,
                         const char* elementName);

  // The track-to-bone map of an animation instance of `layer` (0 or 1):
  // entry k (one per bone record, in table order) is the index of the
  // animation's track for bone k, or -1. The plain bone name is looked up
  // first, then "<instance name>:<bone name>"; the bone-weight map then
  // removes bones whose weight for the layer is 0 and, for layer 0, bones
  // whose weight 3 is not 0 (bones the map does not list keep their
  // track). True when some entry holds a track; while the table is dirty
  // the map is emptied and the answer is true (it is rebuilt after the
  // next reorder). False with "Expected character tracker data for model
  // [%s] or [%s]" when no bone-weight map can be had.
  bool buildAnimationMap(const ZelkAnimData& animation, IntList& trackMap, int32_t layer);

  // The record index of that name (bisection), or -1.
  int32_t find(const char* name) const;
  int32_t boneCount() const { return int32_t(bones.size()); }
  bool dirty() const { return (flags & kDirty) != 0; }
  // The bone records and the order freed (the viseme and tracker arrays
  // stay), as when the component stops its layers.
  void releaseBones();

  // The bone-weight map the table uses: the model's, else "default"; null
  // when neither can be had. `usedName` receives the name tried last.
  AnimationMapData* boneMap(const char** usedName = nullptr) const;

  std::vector<int32_t> ordered;  // record indices, parents first
  std::vector<BoneRecord> bones;  // sorted by name
  std::vector<VisemePoseSet> visemePoseSets;
  std::vector<TrackerBoneRecord> trackerRecords;
  float visemeKey[kVisemes] = {};
  const GameObject* model = nullptr;
  uint32_t flags = 0;
  int32_t keyBoneCount = 0;

 private:
  const char* resourceName() const;
  const char* instanceName() const;
};
