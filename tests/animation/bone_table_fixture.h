// Mesh skeletons for the bone table tests: bones by name with their parent,
// viseme set, flag bits, palette slot and rest pose, and the skeleton's
// viseme pose sets.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "animation/mesh_skeleton.h"
#include "animation/morph_channel_array.h"
#include "geometry/mesh_parts.h"
#include "geometry/zelk_mesh.h"

namespace bone_table_fixture {

struct BoneSpec {
  std::string name;
  int32_t parent = -1;     // position in the skeleton
  int32_t visemeSet = -1;  // position in the skeleton's sets
  uint32_t flags = 0;      // the word's bits 26, 28, 29
  int32_t palette = 0;     // 1-based; 0: no bind matrix
  float x = 0.0f;          // rest position x
};

// A set whose every pose has position x = marker.
inline VisemePoseSet markedSet(float marker) {
  VisemePoseSet set;
  for (PoseTransform& pose : set.poses) pose.position[0] = marker;
  return set;
}

inline std::unique_ptr<ZelkMesh> skeleton(const std::vector<BoneSpec>& bones,
                                          const std::vector<VisemePoseSet>& sets = {}) {
  auto mesh = std::make_unique<ZelkMesh>();
  for (const BoneSpec& spec : bones) {
    MeshBone bone;
    bone.name = spec.name;
    bone.paletteSlot = mesh_skeleton::boneWord(spec.palette, spec.parent, spec.visemeSet, spec.flags);
    PoseTransform rest;
    rest.position[0] = spec.x;
    mesh_skeleton::setRestPose(bone, rest);
    bone.bind.t = Vector3(spec.x, 0.0f, 0.0f);
    mesh->bones.push_back(bone);
  }
  auto channels = std::make_unique<MorphChannelArray>();
  channels->records = sets;
  mesh->morphChannels = std::move(channels);
  return mesh;
}

}  // namespace bone_table_fixture
