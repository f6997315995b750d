// How the animation reads the skeleton of a mesh: the bones' stored word
// (palette slot, parent and viseme-set positions, flag bits) and the rest
// pose the ten extra words of a bone carry.
//
// The bone word, low byte first: the 1-based palette slot (a bone with a
// slot carries a bind matrix); the parent's position in the skeleton plus
// one (0: root); the viseme pose set's position plus one (0: none); then
// flag bits 26 (motion bone), 28 and 29 (key bone).
#pragma once

#include <cstdint>

#include "animation/zelk_anim_data.h"

struct MeshBone;

namespace mesh_skeleton {

constexpr uint32_t kMotionBoneBit = 1u << 26;
constexpr uint32_t kBit28 = 1u << 28;
constexpr uint32_t kKeyBoneBit = 1u << 29;

// -1 for a root.
int32_t parentPosition(const MeshBone& bone);
// -1 for none.
int32_t visemePosition(const MeshBone& bone);
bool hasBindMatrix(const MeshBone& bone);
// The word's bits 26, 28 and 29 as stored.
uint32_t flagBits(const MeshBone& bone);
// The rest local pose: rotation x, y, z, w, position, scale.
PoseTransform restPose(const MeshBone& bone);

// The word for these values (the tools and tests that make skeletons).
uint32_t boneWord(int32_t paletteSlot, int32_t parent, int32_t visemeSet, uint32_t flags);
void setRestPose(MeshBone& bone, const PoseTransform& pose);

}  // namespace mesh_skeleton
