// Blending one bone: the weighted differences of the instances' samples
// from the bone's current transform, each rotation first brought into the
// hemisphere of the current one.
#include <algorithm>
#include <cmath>

#include "animation/animation_instance.h"
#include "animation/animation_layer.h"

namespace {

void zero(PoseTransform& pose) {
  for (float& c : pose.rotation) c = 0.0f;
  for (float& c : pose.position) c = 0.0f;
  for (float& c : pose.scale) c = 0.0f;
}

// Twice the angle between the two rotations passes half a turn: the
// difference is taken against the other hemisphere.
bool oppositeHemisphere(const float* a, const float* b) {
  const float dot = a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3];
  // Unnormalised sums may leave the cosine's range.
  const float clamped = std::clamp(dot, -1.0f, 1.0f);
  return 2.0f * std::acos(clamped) > 3.1415927f;
}

}  // namespace

bool AnimationLayer::blend(PoseTransform& out, PoseTransform& rootAccumulator,
                           const PoseTransform& reference, int32_t bone, int32_t parent,
                           const float* channelWeights, int32_t layerIndex, uint32_t flags) {
  (void)parent;
  (void)layerIndex;
  if (m_instances.empty() || !channelWeights) return false;
  const PoseTransform base = out;

  float weightSum = 0.0f;
  for (std::unique_ptr<AnimationInstance>& instance : m_instances) {
    weightSum += instance->weight(channelWeights);
  }
  if (weightSum == 0.0f) return false;

  // The target is not reset between instances: a channel one track lacks
  // keeps the previous instance's value.
  PoseTransform target;
  target.reset();
  float rotationSum[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float positionSum[3] = {0.0f, 0.0f, 0.0f};
  bool contributed = false;

  for (std::unique_ptr<AnimationInstance>& instance : m_instances) {
    const BlenderHeader& envelope = instance->envelope;
    if (!envelope.running) continue;
    const double started = envelope.time - (envelope.start > 0.0 ? envelope.start : 0.0);
    if (started < 0.0) continue;
    if (!instance->sample(target, bone, 1.0f / weightSum, flags)) continue;

    if (flags & kBlendRootMotion) {
      PoseTransform& delta = instance->root.delta;
      for (int i = 0; i < 4; ++i) rootAccumulator.rotation[i] += delta.rotation[i];
      for (int i = 0; i < 3; ++i) rootAccumulator.position[i] += delta.position[i];
      for (int i = 0; i < 3; ++i) rootAccumulator.scale[i] += delta.scale[i];
      zero(delta);
    }
    if (flags & kBlendRelative) {
      for (int i = 0; i < 4; ++i) target.rotation[i] += reference.rotation[i];
      for (int i = 0; i < 3; ++i) target.position[i] += reference.position[i];
      for (int i = 0; i < 3; ++i) target.scale[i] += reference.scale[i];
    }

    const float w = instance->blendWeight;
    const bool flip = oppositeHemisphere(base.rotation, target.rotation);
    for (int i = 0; i < 4; ++i) {
      const float d = flip ? -(target.rotation[i] + base.rotation[i])
                           : target.rotation[i] - base.rotation[i];
      rotationSum[i] += d * w;
    }
    for (int i = 0; i < 3; ++i) positionSum[i] += (target.position[i] - base.position[i]) * w;
    // The scale differences are not applied: the result has unit scale.
    contributed = true;
  }

  if (contributed) {
    for (int i = 0; i < 4; ++i) out.rotation[i] += rotationSum[i];
    for (int i = 0; i < 3; ++i) out.position[i] += positionSum[i];
  }
  for (float& s : out.scale) s = 1.0f;

  const float* q = out.rotation;
  const float length = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
  // A zero rotation has no direction to keep: it is left as it is rather
  // than turned into values that are not numbers.
  if (length > 0.0f && std::isfinite(length)) {
    const float k = 1.0f / length;
    if (!(k >= -1.1920929e-07f && k <= 1.1920929e-07f) && std::isfinite(k)) {
      for (float& c : out.rotation) c *= k;
    }
  }
  return contributed;
}
