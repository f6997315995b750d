// An animation instance's pose sampling: one bone at the time cursor, with
// the root motion of the root-motion bone gathered across loop wraps.
#include <cmath>
#include <cstring>

#include "animation/animation_instance.h"
#include "core/quaternion.h"

namespace {

// delta += w x (a - b); the rotation difference of two quaternions in
// opposite hemispheres is -(a + b).
void addWeightedDifference(PoseTransform& delta, const PoseTransform& a, const PoseTransform& b,
                           float w) {
  for (int i = 0; i < 3; ++i) {
    delta.position[i] += w * (a.position[i] - b.position[i]);
    delta.scale[i] += w * (a.scale[i] - b.scale[i]);
  }
  const float dot = a.rotation[0] * b.rotation[0] + a.rotation[1] * b.rotation[1] +
                    a.rotation[2] * b.rotation[2] + a.rotation[3] * b.rotation[3];
  const bool opposite = 2.0f * std::acos(dot) > 3.1415927f;
  for (int i = 0; i < 4; ++i) {
    const float d = opposite ? -(a.rotation[i] + b.rotation[i]) : a.rotation[i] - b.rotation[i];
    delta.rotation[i] += w * d;
  }
}

}  // namespace

void AnimationInstance::sampleAt(const AnimationTrack& track, const ZelkAnimData& animation,
                                 const AnimationCursor& cursor, PoseTransform& out) const {
  if (cursor.fraction == 0.0 || cursor.frame0 == cursor.frame1) {
    animation.sampleTrack(track, cursor.frame0, out);
    return;
  }
  if (cursor.fraction == 1.0) {
    animation.sampleTrack(track, cursor.frame1, out);
    return;
  }
  // Both frames start from what `out` holds with the identity rotation, so
  // a position or scale the track lacks stays as it was.
  PoseTransform a = out;
  const float identity[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  std::memcpy(a.rotation, identity, sizeof(identity));
  PoseTransform b = a;
  animation.sampleTrack(track, cursor.frame0, a);
  animation.sampleTrack(track, cursor.frame1, b);
  const float f = float(cursor.fraction);
  for (int i = 0; i < 3; ++i) {
    out.position[i] = a.position[i] * (1.0f - f) + b.position[i] * f;
    out.scale[i] = a.scale[i] * (1.0f - f) + b.scale[i] * f;
  }
  Quaternion q;
  q.slerp(Quaternion(a.rotation[0], a.rotation[1], a.rotation[2], a.rotation[3]),
          Quaternion(b.rotation[0], b.rotation[1], b.rotation[2], b.rotation[3]), f);
  out.rotation[0] = q.x;
  out.rotation[1] = q.y;
  out.rotation[2] = q.z;
  out.rotation[3] = q.w;
}

bool AnimationInstance::sample(PoseTransform& out, int32_t bone, float weightFactor,
                               uint32_t sampleFlags) {
  blendWeight *= weightFactor;
  if (bone < 0 || bone >= m_boneMap.count()) return false;
  const int32_t trackIndex = m_boneMap[bone];
  if (trackIndex < 0) return false;
  const ZelkAnimData* animation = data();
  if (!animation || trackIndex >= animation->tracks.count()) return false;
  const AnimationTrack& track = animation->tracks[trackIndex];
  sampleAt(track, *animation, time.cursor(), out);

  if ((sampleFlags & kSampleRoot) && root.cursor.unset()) {
    if (root.valid) root.clear();
  } else if (sampleFlags & kSampleRoot) {
    if (!root.valid) {
      // Absent channels of the root track then move nothing.
      root.previous = out;
      sampleAt(track, *animation, root.cursor, root.previous);
      root.valid = true;
      root.weight = blendWeight;
    }
    if (time.hasWrapped(root.cursor)) {
      // The motion up to the end of the pass, then on from its start.
      PoseTransform end = out;
      AnimationCursor edge;
      time.endCursor(edge);
      sampleAt(track, *animation, edge, end);
      addWeightedDifference(root.delta, end, root.previous, blendWeight);
      root.previous = end;
      time.startCursor(root.cursor);
      sampleAt(track, *animation, root.cursor, root.previous);
    }
    addWeightedDifference(root.delta, out, root.previous, blendWeight);
    root.previous = out;
    root.weight = blendWeight;
    root.cursor = time.cursor();
  }

  if (sampleFlags & (kSampleRoot | kSampleDrop)) {
    std::memset(out.rotation, 0, sizeof(out.rotation));
    std::memset(out.position, 0, sizeof(out.position));
    std::memset(out.scale, 0, sizeof(out.scale));
  }
  return true;
}
