// One animation layer of a model (body or face): it turns compiled sequences
// into overlapping animation instances, replays an idle sequence, reports
// the end of a sequence to the model and, bone by bone, blends the samples
// of its instances into the bone's transform.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "animation/animation_sequence.h"
#include "core/blender_header.h"

class AnimationInstance;
class DataStream;
class Model;
struct PoseTransform;
struct TimeFrame;

// The setting "tracker_reset_time" of section "tracker" (0 by default): a
// cross-fade shorter than this restarts the head tracking. The tracker's
// settings reader sets it at the configuration pass.
float trackerResetTime();
void setTrackerResetTime(float seconds);

class AnimationLayer {
 public:
  // Each bone carries five layer weights; a channel picks one of them.
  static constexpr uint32_t kChannelCount = 5;

  // Flags of `blend`.
  static constexpr uint32_t kBlendRelative = 1;    // the sample is relative to the reference
  static constexpr uint32_t kBlendRootMotion = 2;  // extract root motion into the accumulator
  static constexpr uint32_t kBlendDropBone = 4;    // drop the bone's animated transform

  explicit AnimationLayer(Model& model);
  // Releases every initialised instance, then destroys them all.
  ~AnimationLayer();
  AnimationLayer(const AnimationLayer&) = delete;
  AnimationLayer& operator=(const AnimationLayer&) = delete;

  // Starts a sequence: its instances use the bones' layer weight `channel`;
  // `hold` keeps it as the idle sequence (or arms the end notice of a "^"
  // sequence); `append` queues it after what plays; `reuse` lets an entry
  // continue the last instance of the same animation and speed. False when
  // an entry failed to start.
  bool addSequence(const AnimationSequence& sequence, uint32_t channel, bool hold, bool append,
                   bool reuse);
  // Starts one entry; `next` is the entry after it or null.
  bool startEntry(const AnimationSequenceEntry& entry, const AnimationSequenceEntry* next,
                  bool first, uint32_t channel, bool hold, bool reuse);
  // Makes the instance of an animation into an empty slot, rewound and set
  // to the start position and speed. False (logged) for a used slot or when
  // no instance can be made.
  bool createInstance(std::unique_ptr<AnimationInstance>& slot, const char* name, double speed,
                      double start, uint32_t flags, uint32_t channel);

  // One fixed step: the queue end and the hold timer run down, the idle
  // restarts or the model hears of the sequence's end, the instances
  // advance (quiet: without events) and the finished ones at the head of
  // the list go. True when any instance changed.
  bool update(const TimeFrame& frame, bool quiet);
  // Blends one bone into `out` from its instances, weighted by their
  // levels, the bone's `channelWeights` (five values) and the entry
  // weights. False, with `out` unchanged, when no instance has weight for
  // it. `parent` and `layerIndex` are not used.
  bool blend(PoseTransform& out, PoseTransform& rootAccumulator, const PoseTransform& reference,
             int32_t bone, int32_t parent, const float* channelWeights, int32_t layerIndex,
             uint32_t flags);
  // Whether the model's skeleton, controller or main-character marks are
  // set or any instance changed since the last call; clears the instances'
  // changed marks.
  bool collectChanged();
  bool pushAll();
  // Pops the pushed instances.
  bool popAll();
  // Whether any instance plays.
  bool isBusy() const;

  // For one channel: the speed and direction of its first initialised
  // instance (0 when none), and the sum of blend weight x time over its
  // initialised instances.
  float activeSpeed(uint32_t channel) const;
  float activeDirection(uint32_t channel) const;
  float blendedPosition(uint32_t channel) const;

  // Queue end, hold timer, pending channel, pending sequence, then the
  // instances by name. The bytes, or the first negative result. A read
  // first empties the layer; a broken stream leaves it empty.
  int32_t write(DataStream& stream) const;
  int32_t read(DataStream& stream);

  // When both layers hold the same non-zero number of instances, each
  // instance takes the time, envelope and root motion of the other's
  // instance at its index when their flags are equal.
  void copyState(const AnimationLayer& other);

  // Empties the layer: no pending sequence, timers at zero, no sequence id,
  // every instance released and destroyed.
  void stop();
  // Every instance released and destroyed, in start order, and nothing else
  // touched: all that a layer about to be freed needs.
  void destroyAll();

  // True once after an update found a cross-fade short enough to restart
  // the head tracking ("tracker_reset_time").
  bool takeTrackerReset();

  int32_t instanceCount() const { return int32_t(m_instances.size()); }
  AnimationInstance* instance(int32_t index) const;
  double queueEnd() const { return m_queueEnd; }
  const BlenderHeader& holdTimer() const { return m_holdTimer; }
  uint32_t pendingChannel() const { return m_pendingChannel; }
  const AnimationSequence& pendingSequence() const { return m_pendingSequence; }
  // The channel of the last started sequence; -1 before one and after stop.
  int32_t sequenceId() const { return m_sequenceId; }

 private:
  // Reset, released and destroyed.
  static void destroyInstance(std::unique_ptr<AnimationInstance>& instance);

  // What the destructor reads comes first: the instances and the pending
  // entries are all a released model's layer has to free.
  // In start order; the layer owns them.
  std::vector<std::unique_ptr<AnimationInstance>> m_instances;
  AnimationSequence m_pendingSequence;
  Model* m_model;
  double m_queueEnd = 0.0;
  BlenderHeader m_holdTimer;
  uint32_t m_pendingChannel = 0;
  int32_t m_sequenceId = -1;
  bool m_trackerReset = false;
};
