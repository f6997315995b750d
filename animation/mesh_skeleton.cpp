// Reading a mesh bone's word and rest pose.
#include "animation/mesh_skeleton.h"

#include <cstring>

#include "geometry/mesh_parts.h"

namespace mesh_skeleton {

namespace {

// Converts between a bone's packed storage and usable values: the getters undo what boneWord
// packs, and restPose undoes setRestPose, with positions stored plus one so that a zero byte can
// mean none.
constexpr uint32_t kFlagBits = kMotionBoneBit | kBit28 | kKeyBoneBit;

// memcpy keeps the bit pattern as it is, where a cast of the value would convert the number
// instead.
float wordFloat(uint32_t word) {
  float v = 0.0f;
  std::memcpy(&v, &word, sizeof v);
  return v;
}

uint32_t floatWord(float v) {
  uint32_t word = 0;
  std::memcpy(&word, &v, sizeof word);
  return word;
}

}  // namespace

// A stored byte of 0 gives -1 and 5 gives position 4, so 254 is the highest position that fits.
int32_t parentPosition(const MeshBone& bone) { return int32_t((bone.paletteSlot >> 8) & 0xFFu) - 1; }

int32_t visemePosition(const MeshBone& bone) { return int32_t((bone.paletteSlot >> 16) & 0xFFu) - 1; }

bool hasBindMatrix(const MeshBone& bone) { return (bone.paletteSlot & 0xFFu) != 0; }

uint32_t flagBits(const MeshBone& bone) { return bone.paletteSlot & kFlagBits; }

PoseTransform restPose(const MeshBone& bone) {
  PoseTransform pose;
  for (int k = 0; k < 4; ++k) pose.rotation[k] = wordFloat(bone.extra[k]);
  for (int k = 0; k < 3; ++k) pose.position[k] = wordFloat(bone.extra[4 + k]);
  for (int k = 0; k < 3; ++k) pose.scale[k] = wordFloat(bone.extra[7 + k]);
  return pose;
}

uint32_t boneWord(int32_t paletteSlot, int32_t parent, int32_t visemeSet, uint32_t flags) {
  // Each value is cut to its byte before the shift, so it can't spill into its neighbour. Slot 3,
  // parent 1 and viseme set -1 without flags give 0x203.
  return (uint32_t(paletteSlot) & 0xFFu) | ((uint32_t(parent + 1) & 0xFFu) << 8) |
         ((uint32_t(visemeSet + 1) & 0xFFu) << 16) | (flags & kFlagBits);
}

void setRestPose(MeshBone& bone, const PoseTransform& pose) {
  for (int k = 0; k < 4; ++k) bone.extra[k] = floatWord(pose.rotation[k]);
  for (int k = 0; k < 3; ++k) bone.extra[4 + k] = floatWord(pose.position[k]);
  for (int k = 0; k < 3; ++k) bone.extra[7 + k] = floatWord(pose.scale[k]);
}

}  // namespace mesh_skeleton
