// The component's steps: the layers' advance with the root motion of the
// motion bone, the pose of the ordered bones (body layer, face layer,
// visemes, head tracking) with their model-space matrices, and the
// tracker's step.
#include <cmath>

#include "animation/head_tracker.h"
#include "animation/model_animation_component.h"
#include "core/quaternion.h"
#include "objects/model.h"

namespace {

// Twice the arc cosine of the dot product above this: the two rotations lie
// in opposite hemispheres.
constexpr float kHalfTurn = 3.1415927f;

float dot4(const float* a, const float* b) {
  return a[0] * b[0] + a[1] * b[1] + a[2] * b[2] + a[3] * b[3];
}

bool oppositeHemispheres(const float* a, const float* b) {
  float d = dot4(a, b);
  if (d > 1.0f) d = 1.0f;
  if (d < -1.0f) d = -1.0f;
  return 2.0f * std::acos(d) > kHalfTurn;
}

Quaternion quaternionOf(const float* q) { return Quaternion(q[0], q[1], q[2], q[3]); }

// Scale, then rotation, then translation.
void poseMatrix(const PoseTransform& pose, Matrix34& out) {
  const Matrix33 turn = quaternionToMatrix3(quaternionOf(pose.rotation));
  for (int i = 0; i < 3; ++i) {
    // Each scale factor multiplies a whole row rather than a column, which is what puts the scale
    // ahead of the rotation.
    out.axes.row[i] = Vector3(turn.row[i].x * pose.scale[i], turn.row[i].y * pose.scale[i],
                              turn.row[i].z * pose.scale[i]);
  }
  out.t = Vector3(pose.position[0], pose.position[1], pose.position[2]);
}

}  // namespace

bool ModelAnimationComponent::recomputeWanted() const {
  return (m_model.flags & (kModelRecompute | kModelRecompute2)) != 0;
}

bool ModelAnimationComponent::update(const TimeFrame& frame, bool outOfView) {
  return advance(frame, outOfView, false);
}

bool ModelAnimationComponent::advance(const TimeFrame& frame, bool quiet, bool noRootMotion) {
  // The map has to be current before the code below picks the first ordered bone and blends it by
  // index.
  rebuildBoneMap();
  // Leaving here keeps kPoseChanged and m_rootMotionReady as the last full pass set them.
  if (!(m_flags & kLayersActive) && !recomputeWanted()) return true;
  // These two bits are worked out afresh from the layers. kTrackerRestart is left out because it
  // has to last until computeBones has used it.
  m_flags &= ~(kLayersActive | kPoseChanged);
  for (auto& layer : m_layers) {
    if (layer.update(frame, quiet)) m_flags |= kPoseChanged;
    if (layer.takeTrackerReset()) m_flags |= kTrackerRestart;
    // Pending entries count as well, so a sequence that has no instance yet still gets the next
    // advance.
    if (layer.instanceCount() > 0 || layer.pendingSequence().entries.count() > 0) {
      m_flags |= kLayersActive;
    }
    if (layer.collectChanged()) m_model.flags |= kModelPoseChanged;
  }
  if (m_boneTable.boneCount() == 0) return true;
  // Reset ahead of the checks below, so that leaving through one of them reports no root motion
  // for this step.
  m_rootMotionReady = false;
  if (m_boneTable.ordered.empty()) return true;
  const int32_t first = m_boneTable.ordered.front();
  if (first < 0 || first >= m_boneTable.boneCount()) return true;
  BoneRecord& bone = m_boneTable.bones[size_t(first)];
  if (!noRootMotion && (bone.flags & BoneRecord::kMotionBone)) {
    // This is the one blend that passes kBlendRootMotion; computeBones hands over the same
    // accumulator without that flag.
    m_rootMotionReady = m_layers[0].blend(
        bone.current, m_rootMotion, bone.rest, first, bone.parent, bone.layerWeights, 0,
        AnimationLayer::kBlendRelative | AnimationLayer::kBlendRootMotion);
  }
  return true;
}

bool ModelAnimationComponent::rootMotion(Vector3& translation, Quaternion& rotation) const {
  if (!m_rootMotionReady) return false;
  translation = Vector3(m_rootMotion.position[0], m_rootMotion.position[1],
                        m_rootMotion.position[2]);
  // The accumulator holds summed differences of the root's rotation: the
  // step it makes is the identity moved by them.
  rotation = Quaternion(m_rootMotion.rotation[0], m_rootMotion.rotation[1],
                        m_rootMotion.rotation[2], 1.0f + m_rootMotion.rotation[3]);
  // dot4 reads four floats starting at x, so this relies on Quaternion holding x, y, z and w next
  // to each other in that order.
  const float length = std::sqrt(dot4(&rotation.x, &rotation.x));
  // The comparison is negated so that a NaN length also takes this branch. A stored rotation of
  // (0, 0, 0, -1) gives length 0, which can't be normalized, and becomes the identity.
  if (!(length > 1e-6f) || !std::isfinite(length)) {
    rotation = identityQuaternion();
  } else {
    rotation.normalize();
  }
  return true;
}

void ModelAnimationComponent::clearRootMotion() {
  clearPoseTransform(m_rootMotion);
  m_rootMotionReady = false;
}

void ModelAnimationComponent::applyVisemes(BoneRecord& bone) const {
  // The set index isn't checked here; computeBones calls this only after testing it against the
  // table.
  const VisemePoseSet& set = m_boneTable.visemePoseSets[size_t(bone.visemeSet)];
  float rotationSum[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float positionSum[3] = {0.0f, 0.0f, 0.0f};
  bool any = false;
  // This refers to the live pose, not a copy. The sums are therefore applied only after the loop,
  // so that each viseme is measured from the same starting pose.
  const PoseTransform& p = bone.current;
  for (int32_t i = 0; i < BoneTable::kVisemes; ++i) {
    const float w = m_boneTable.visemeKey[i];
    if (w == 0.0f) continue;
    any = true;
    // The weight's size says how far to go toward the viseme, its sign whether the difference is
    // added or taken away. With a position of 2, a viseme at 6 and a weight of -0.25, the blend
    // gives 3, the difference is 1 and the position ends at 1.
    const float a = std::fabs(w);
    const float sign = w < 0.0f ? -1.0f : 1.0f;
    const PoseTransform& v = set.poses[i];
    Quaternion blended;
    blended.slerp(quaternionOf(p.rotation), quaternionOf(v.rotation), a);
    const float* b = &blended.x;
    // A quaternion and its negative are the same rotation. When the blend comes out in the other
    // hemisphere it is negated before the subtraction, and -b - p is the -(b + p) below; otherwise
    // a small turn would look like a large difference.
    const bool flip = oppositeHemispheres(b, p.rotation);
    for (int c = 0; c < 4; ++c) {
      const float delta = flip ? -(b[c] + p.rotation[c]) : b[c] - p.rotation[c];
      rotationSum[c] += sign * delta;
    }
    for (int c = 0; c < 3; ++c) {
      const float position = (1.0f - a) * p.position[c] + a * v.position[c];
      positionSum[c] += sign * (position - p.position[c]);
    }
  }
  if (any) {
    for (int c = 0; c < 4; ++c) bone.current.rotation[c] += rotationSum[c];
    for (int c = 0; c < 3; ++c) bone.current.position[c] += positionSum[c];
  }
  // Scale isn't blended from the visemes: it becomes 1 whatever the layers or the rest pose gave.
  for (float& s : bone.current.scale) s = 1.0f;
}

bool ModelAnimationComponent::computePose(const TimeFrame& frame, bool full, bool mainCharacter) {
  return computeBones(frame, full, mainCharacter);
}

bool ModelAnimationComponent::computeBones(const TimeFrame& frame, bool partialOnly, bool force) {
  rebuildBoneMap();
  // Set before the early return and taken back below only when the pose is limited to the key
  // bones or to none.
  m_model.flags |= kModelPoseComputing;
  // force plays no part here: with no changed layer and no recompute flag, the matrices of the
  // last pose stay.
  if (!(m_flags & kPoseChanged) && !recomputeWanted()) return true;

  const bool face = force || (m_model.flags & kModelTracking);
  bool visemes = face;
  if (visemes) {
    visemes = false;
    for (float w : m_boneTable.visemeKey) visemes = visemes || w != 0.0f;
  }
  const bool tracking = face && !m_boneTable.trackerRecords.empty();

  int32_t count = int32_t(m_boneTable.ordered.size());
  if (!(m_model.flags & kModelFullPose) && !force) {
    // The loop takes entries from the front of the order, so a partial pose covers its first
    // keyBoneCount bones, and without partialOnly nothing is posed.
    count = partialOnly ? m_boneTable.keyBoneCount : 0;
    m_model.flags &= ~kModelPoseComputing;
  }
  if (count > int32_t(m_boneTable.ordered.size())) count = int32_t(m_boneTable.ordered.size());

  const int32_t bones = m_boneTable.boneCount();
  // A parent has to stand ahead of its children in the order, because each child is multiplied by
  // the modelMatrix its parent received earlier in this loop.
  for (int32_t k = 0; k < count; ++k) {
    const int32_t index = m_boneTable.ordered[size_t(k)];
    if (index < 0 || index >= bones) continue;
    BoneRecord& bone = m_boneTable.bones[size_t(index)];
    const bool root = bone.parent < 0 || bone.parent >= bones;
    uint32_t sampling = root ? AnimationLayer::kBlendRelative : 0u;
    if (bone.flags & BoneRecord::kMotionBone) sampling |= AnimationLayer::kBlendDropBone;

    // When the body layer gives nothing for this bone, the rest pose replaces whatever the last
    // pose left in current.
    if (!m_layers[0].blend(bone.current, m_rootMotion, bone.rest, index, bone.parent,
                            bone.layerWeights, 0, sampling)) {
      bone.current = bone.rest;
    }
    if (face) {
      // The answer needs no fallback, since current was filled just above by the body layer or
      // from the rest pose.
      m_layers[1].blend(bone.current, m_rootMotion, bone.rest, index, bone.parent,
                         bone.layerWeights, 1, sampling);
      // Visemes come before tracking, because the hands' weight below is measured from the
      // position they may have moved.
      if (visemes && bone.visemeSet >= 0 &&
          size_t(bone.visemeSet) < m_boneTable.visemePoseSets.size()) {
        applyVisemes(bone);
      }
      if (tracking && bone.trackerRecord >= 0 &&
          size_t(bone.trackerRecord) < m_boneTable.trackerRecords.size()) {
        // The head tracker restarts from this bone's first stage.
        TrackerBoneRecord& record = m_boneTable.trackerRecords[size_t(bone.trackerRecord)];
        if (m_flags & kTrackerRestart) record.flags &= ~TrackerBoneRecord::kSmoothingStarted;
        // The hands' fade is measured at the bone's place in this pose.
        Vector3 place(bone.current.position[0], bone.current.position[1],
                      bone.current.position[2]);
        // The position is relative to the parent, whose matrix takes it into model space; a root's
        // position is there already.
        if (!root) m_boneTable.bones[size_t(bone.parent)].modelMatrix.transformPoint(place);
        const float hands = handsDistanceWeight(m_boneTable, place);
        solveTracking(*this, record, bone.current, bone.rest, index, frame, hands);
      }
    }

    Matrix34 local;
    // Built after the layers, visemes and tracking have all had current, so that the matrix, and
    // the children that use it, include their changes.
    poseMatrix(bone.current, local);
    if (!root) m_boneTable.bones[size_t(bone.parent)].modelMatrix.transform(local);
    bone.modelMatrix = local;
  }
  // Cleared only after the loop, so that every tracked bone of this pass sees the restart. The
  // early return above leaves it set for a later pose.
  m_flags &= ~kTrackerRestart;
  return true;
}

bool ModelAnimationComponent::trackerStep(const TimeFrame& frame, bool force) {
  if (!force && !(m_model.flags & kModelTracking)) return false;
  if (m_boneTable.trackerRecords.empty()) return true;
  // The tracker object lives for this call only; what it must remember between steps is in
  // m_tracker.
  HeadTracker(m_model, m_tracker).update(frame);
  return false;
}

void ModelAnimationComponent::updateTracker(const TimeFrame& frame, bool mainCharacter) {
  trackerStep(frame, mainCharacter);
}
