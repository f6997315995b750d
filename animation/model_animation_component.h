// The animation component every model embeds: its bone table, the head
// tracker's saved state, the body and face layers and the root-motion
// accumulator. It turns the layers' instances into the skeleton pose and the
// body layer's root motion into the model's movement. The model reaches it
// through the interface objects/ declares (`ModelAnimation`), whose name it
// cannot take.
#pragma once

#include <cstdint>
#include <memory>

#include "animation/animation_instance.h"
#include "animation/animation_layer.h"
#include "animation/animation_sequence.h"
#include "animation/bone_table.h"
#include "animation/zelk_anim_data.h"
#include "objects/model_services.h"

class DataStream;
class Model;

// What the head tracker keeps between games: its flags, its look target and
// whether it has one or looks freely (18 bytes in a saved game).
struct HeadTrackerState {
  static constexpr uint32_t kInitialFlags = 2;

  uint32_t flags = kInitialFlags;
  float target[3] = {0.0f, 0.0f, 0.0f};
  bool hasTarget = false;
  bool freeLook = false;
  // The glance rhythm (head_tracker.h); not saved, so a loaded model starts
  // with all three at zero.
  float distance = 0.0f;
  double glanceTimer = 0.0;
  double lookAwayTimer = 0.0;
};

class ModelAnimationComponent : public ModelAnimation, public AnimationBoneBinder {
 public:
  // Component flags.
  static constexpr uint32_t kLayersActive = 0x2;    // a layer holds sequences or instances
  static constexpr uint32_t kPoseChanged = 0x10;    // a layer changed the pose in the last update
  static constexpr uint32_t kTrackerRestart = 0x20;  // the next pose restarts head tracking
  static constexpr uint32_t kKnownFlags = kLayersActive | kPoseChanged | kTrackerRestart;

  // The model's flag bits the component reads and sets.
  static constexpr uint64_t kModelTracking = 1ull << 2;     // layer 1, visemes and tracking
  static constexpr uint64_t kModelFullPose = 1ull << 3;     // every bone, not just the key bones
  static constexpr uint64_t kModelRecompute = 1ull << 6;    // pose even when no layer changed
  static constexpr uint64_t kModelRecompute2 = 1ull << 40;  // the same, second word's 0x100
  static constexpr uint64_t kModelPoseChanged = 1ull << 18;
  static constexpr uint64_t kModelPoseComputing = 1ull << 28;

  // Bytes of the root-motion block of the saved form: the ready byte, three
  // filler bytes and the ten values.
  static constexpr int32_t kRootBlockBytes = 44;

  explicit ModelAnimationComponent(Model& model);
  // Releases the layers' instances (body first, as `stopLayers`), then
  // frees the layers and the bone table; the play state that goes with the
  // component is not reset first.
  ~ModelAnimationComponent() override;
  ModelAnimationComponent(const ModelAnimationComponent&) = delete;
  ModelAnimationComponent& operator=(const ModelAnimationComponent&) = delete;
  // One per model, made and freed by the thousand with every loaded game:
  // the memory comes from a pool of component-sized blocks.
  static void* operator new(size_t size);
  static void operator delete(void* block, size_t size);

  // Hands a compiled sequence to layer 0 or 1 with `sequenceId` as the
  // instances' weight channel (0..4); `startFlag` holds it as the idle,
  // `replace` false appends it, `entryOption` lets entries reuse the last
  // instance. Marks the layers active; the layer's answer.
  bool playSequence(const AnimationSequence& sequence, int32_t layer, int32_t sequenceId,
                    bool startFlag, bool replace, bool entryOption);
  bool isAnyLayerBusy() const;
  // Both layers released and emptied, then the bone records and the order
  // freed (the viseme and tracker arrays stay).
  void stopLayers();
  // The bones of one mesh skeleton enter (or leave) the bone table.
  bool bindSkeleton(const ZelkMesh& skeleton, bool markDirty);
  void releaseSkeleton(const ZelkMesh& skeleton);

  // One fixed motion step: the layers advance (`quiet`: without events,
  // the pose marked as changed) and, unless `noRootMotion`, the first
  // ordered bone, when it is the motion bone, feeds the root motion.
  bool advance(const TimeFrame& frame, bool quiet, bool noRootMotion);
  // The pose of the ordered bones (see the .cpp for how many).
  bool computeBones(const TimeFrame& frame, bool partialOnly, bool force);
  // False when neither forced nor tracking; true when there is nothing to
  // track; otherwise the head tracker chooses its target (false).
  bool trackerStep(const TimeFrame& frame, bool force);

  // ModelAnimation.
  int32_t findBone(const char* name) const override;
  int32_t boneCount() const override;
  bool boneMatrix(int32_t bone, Matrix34& out, bool second) const override;
  bool boneRestHeight(int32_t bone, float& height) const override;
  int32_t boneParent(int32_t bone) const override;
  // `outOfView` is the layers' quiet flag; root motion is always taken.
  bool update(const TimeFrame& frame, bool outOfView) override;
  // `full` asks for the key bones while the full pose is not wanted;
  // `mainCharacter` forces the whole pose with the face.
  bool computePose(const TimeFrame& frame, bool full, bool mainCharacter) override;
  bool prepareLayers() override;
  bool finishLayers() override;
  // The text is compiled (a bare name plays as "[x* name]"); the body
  // channel plays on layer 0 with weight channel 0, the face channel on
  // layer 1 with weight channel 3; the idle mode holds the sequence.
  bool playSequence(const char* text, int32_t channel, int32_t mode) override;
  bool isPlaying() const override { return isAnyLayerBusy(); }
  // The accumulated position and the accumulated rotation change taken as
  // a step from the identity; false until an update produced root motion.
  bool rootMotion(Vector3& translation, Quaternion& rotation) const override;
  void clearRootMotion() override;
  void applyLayerSettings(const ModelAnimation& other) override;
  void updateTracker(const TimeFrame& frame, bool mainCharacter) override;
  bool bindMesh(ZelkMesh& mesh, bool fixedFunction) override;
  void unbindMesh(ZelkMesh& mesh) override;
  // Nothing unless the bone set changed: the order, the pushed meshes'
  // bone indices and every instance's track map are rebuilt.
  void rebuildBoneMap() override;
  // Entry k is the k-th bone of the order.
  int32_t mappedBone(int32_t entry) const override;
  const char* boneName(int32_t bone) const override;
  // The instances of both layers, body first.
  int32_t animationCount() const override;
  const char* animationName(int32_t index) const override;
  // The body layer's time until its last entry ends.
  float bodyPeriod() const override;
  float activeSpeed(int32_t key) const override;
  float activeDirection(int32_t key) const override;
  float blendedPosition(int32_t key) const override;
  // Flags, root block, bone-table flags, tracker, then the two layers.
  int32_t save(DataStream& stream) override;
  int32_t load(DataStream& stream) override;

  // AnimationBoneBinder.
  bool buildAnimationMap(const ZelkAnimData& data, IntList& trackMap, int32_t channel) override;

  uint32_t flags() const { return m_flags; }
  bool rootMotionReady() const { return m_rootMotionReady; }
  const PoseTransform& rootMotionValues() const { return m_rootMotion; }
  BoneTable& boneTable() { return m_boneTable; }
  const BoneTable& boneTable() const { return m_boneTable; }
  const HeadTrackerState& tracker() const { return m_tracker; }
  HeadTrackerState& tracker() { return m_tracker; }
  AnimationLayer& layer(int32_t index) { return m_layers[index & 1]; }
  const AnimationLayer& layer(int32_t index) const { return m_layers[index & 1]; }
  Model& model() const { return m_model; }

 private:
  bool recomputeWanted() const;
  // The pushed level-of-detail meshes' bone indices onto the ordered table.
  void remapPushedMeshes();
  // Adds the eight visemes of the current key to the bone's pose.
  void applyVisemes(BoneRecord& bone) const;

  Model& m_model;
  uint32_t m_flags = 0;
  bool m_rootMotionReady = false;
  PoseTransform m_rootMotion;
  BoneTable m_boneTable;
  HeadTrackerState m_tracker;
  // Held in place: a model's creation and release allocate no layer.
  AnimationLayer m_layers[2];
};

// Zero in all ten values (the accumulator's empty state).
void clearPoseTransform(PoseTransform& pose);

// The factory the application connects (setModelAnimationFactory).
std::unique_ptr<ModelAnimation> createModelAnimationComponent(Model& model);
