// One animation playing on one model (`AnimationInstance`): its time cursor,
// fade envelope, weights and bone-weight channel, the map from the model's
// bones to the animation's tracks, its events and its root-motion state.
// A layer creates it for a sequence entry, steps it once per fixed step and
// samples it bone by bone while the pose is built; it owns it until its
// envelope has run out.
#pragma once

#include <cstdint>
#include <memory>

#include "animation/animation_time.h"
#include "animation/zelk_anim_data.h"
#include "core/blender_header.h"
#include "core/grow_array.h"
#include "objects/animation_sound_source.h"
#include "render/resource_item.h"

class AnimationResource;
class DataStream;
class Model;
struct TimeFrame;

// What an instance binds its bones through: the model's animation
// component fills, for one weight channel, an entry per skeleton bone with
// the animation's track index or -1. False when the map cannot be had (the
// instance tries again at its next update).
class AnimationBoneBinder {
 public:
  virtual bool buildAnimationMap(const ZelkAnimData& data, IntList& trackMap,
                                 int32_t channel) = 0;

 protected:
  ~AnimationBoneBinder() = default;
};

// The root-motion state: where the root bone was last sampled and what it
// moved since the layer last collected it.
struct AnimationRootState {
  static constexpr int32_t kStreamBytes = 104;

  bool valid = false;
  float weight = 0.0f;
  AnimationCursor cursor;
  PoseTransform previous;
  PoseTransform delta;

  // Cursor unset, both transforms all zeros, not valid.
  void clear();
  // The 104-byte stream form (three filler bytes after the valid byte).
  int32_t write(DataStream& stream) const;
  int32_t read(DataStream& stream);
};

class AnimationInstance : public AnimationSoundSource, public ResourceReferrer {
 public:
  static constexpr int32_t kNameMax = 127;
  static constexpr int32_t kChannels = 5;
  // Events beyond these are not tracked; the last bit serves the sounds.
  static constexpr int32_t kTrackedEvents = 64;
  static constexpr int32_t kSoundsBit = 63;
  // Events fire only while the envelope is above this level.
  static constexpr float kEventLevel = 0.7f;

  // Flags.
  static constexpr uint32_t kLooping = 0x1;
  static constexpr uint32_t kBackwards = 0x8;
  static constexpr uint32_t kChanged = 0x20;
  static constexpr uint32_t kPushed = 0x200;
  static constexpr uint32_t kInitialised = 0x400;
  static constexpr uint32_t kRestored = 0x800;
  static constexpr uint32_t kPlaceAtRoot = 0x2000;
  static constexpr uint32_t kHasEvents = 0x100000;
  static constexpr uint32_t kAttached = 0x200000;
  static constexpr uint32_t kSoundsStarted = 0x400000;
  static constexpr uint32_t kDataMissing = 0x800000;

  // Sampling flags (the layer's): relative to a reference, extract root
  // motion, drop the animated transform.
  static constexpr uint32_t kSampleRelative = 1;
  static constexpr uint32_t kSampleRoot = 2;
  static constexpr uint32_t kSampleDrop = 4;

  // `model` and `resource` may be null (a scratch instance); such an
  // instance never initialises.
  AnimationInstance(const char* name, Model* model, AnimationResource* resource, uint32_t flags);
  // Logs an instance that is still initialised or pushed.
  ~AnimationInstance() override;
  AnimationInstance(const AnimationInstance&) = delete;
  AnimationInstance& operator=(const AnimationInstance&) = delete;

  // The animation item's new instance for the model (named after the item).
  static std::unique_ptr<AnimationInstance> create(AnimationResource& resource, Model* model,
                                                   uint32_t flags);

  bool initialise();
  void release();
  bool push();
  bool pop();
  // Rewinds the time, stops the envelope, clears the root motion and pops
  // an initialised, pushed instance.
  void resetPlayState();
  // One fixed step: envelope, events, time. False only when it could not
  // initialise.
  bool update(const TimeFrame& frame, bool skipEvents);
  // Envelope level (0 while it does not run) x channelWeights[channel] x
  // entry weight, kept as the blend weight. `channelWeights` holds five.
  float weight(const float* channelWeights);
  // The bone's sample at the time cursor into `out` (see the .cpp for the
  // root motion and the flags); false when the instance has nothing for it.
  bool sample(PoseTransform& out, int32_t bone, float weightFactor, uint32_t flags);
  // Initialised, envelope running at a level other than 0, t not 0.
  bool isPlaying() const;
  // Takes another instance's time cursor, envelope and root-motion state.
  void copyState(const AnimationInstance& other);
  // A start position other than t becomes t, and an unset root cursor
  // takes the time cursor's frames and fraction; the speed replaces the
  // cursor's when it differs (a layer starting an entry).
  void setStart(double start);
  void setSpeed(float speed);
  // Rebuilds the bone map from the model's component; called when the
  // component's bone table changed.
  bool bindBones();

  // The instance record; `read` clears the pushed mark and sets the
  // restored one. The pending masks and the bone map are not stored.
  int32_t write(DataStream& stream) const;
  int32_t read(DataStream& stream);
  // The u16-length name and, for a non-empty name, the record.
  int32_t writeNamed(DataStream& stream) const;
  // `out` is null for an empty name and for an animation that cannot have
  // an instance (its record is read and dropped).
  static int32_t readNamed(DataStream& stream, Model* model,
                           std::unique_ptr<AnimationInstance>& out);

  // "%08X" of the instance's identity, unique among live instances, into
  // `out` (nine bytes).
  void soundGroupName(char* out) const;
  uint32_t soundGroup() const { return m_soundGroup; }

  // AnimationSoundSource.
  bool playSound(const char* alias, const Vector3& position) override;
  bool stopSounds() override;

  // ResourceReferrer: the animation name.
  const char* referrerName() const override { return name; }

  // The animation, its header loaded on demand; null without one.
  ZelkAnimData* data();
  bool initialised() const { return (flags & kInitialised) != 0; }
  bool pushed() const { return (flags & kPushed) != 0; }
  Model* model() const { return m_model; }
  AnimationResource* resource() const { return m_resource; }
  const IntList& boneMap() const { return m_boneMap; }

  float blendWeight = 0.0f;
  float entryWeight = 1.0f;
  char name[kNameMax + 1] = {};
  AnimationTime time;
  BlenderHeader envelope;
  uint32_t channel = 0;
  uint32_t flags = 0;
  uint64_t pendingEnter = 0;
  uint64_t pendingLeave = 0;
  uint64_t inside = 0;
  AnimationRootState root;

 private:
  // Events crossed by the last advance (and the sounds' pseudo-event).
  void handleEvents(const TimeFrame& frame, bool skipEvents);
  void sampleAt(const AnimationTrack& track, const ZelkAnimData& data,
                const AnimationCursor& cursor, PoseTransform& out) const;
  void removeAttachments();
  // The model's object and resource names for messages.
  const char* objectName() const;
  const char* modelResourceName() const;

  Model* m_model;
  AnimationResource* m_resource;
  IntList m_boneMap;
  uint32_t m_soundGroup;
};
