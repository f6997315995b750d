// The layer's life: starting sequences and their entries, the fixed step
// with its idle replay and end notice, and the lists of instances.
#include "animation/animation_layer.h"

#include <cstring>

#include "animation/animation_data_managers.h"
#include "animation/animation_instance.h"
#include "core/game_time.h"
#include "core/log.h"
#include "core/random.h"
#include "objects/model.h"

namespace {

// Shared by all layers; 0 switches the check in update() off.
float g_trackerResetTime = 0.0f;

// Seconds of a fade-in; a rate of -1 is a length of 0.
double fadeInLength(const BlenderHeader& envelope) {
  // The rate is a share per second, so 4.0 means a fade of 0.25 seconds.
  return envelope.fadeIn.rate > 0.0 ? 1.0 / envelope.fadeIn.rate : 0.0;
}

}  // namespace

float trackerResetTime() { return g_trackerResetTime; }
void setTrackerResetTime(float seconds) { g_trackerResetTime = seconds; }

AnimationLayer::AnimationLayer(Model& model) : m_model(&model) {}

AnimationLayer::~AnimationLayer() { destroyAll(); }

// The layer keeps ownership, and the pointer lasts only until the instance finishes or the layer
// is stopped.
AnimationInstance* AnimationLayer::instance(int32_t index) const {
  if (index < 0 || index >= instanceCount()) return nullptr;
  return m_instances[size_t(index)].get();
}

// Resetting stops the envelope and pops the instance, and releasing undoes the initialisation, so
// the destructor finds nothing left to report.
void AnimationLayer::destroyInstance(std::unique_ptr<AnimationInstance>& instance) {
  if (!instance) return;
  instance->resetPlayState();
  instance->release();
  instance.reset();
}

void AnimationLayer::destroyAll() {
  // Each instance is taken down in place before the list is cleared; clearing alone would run only
  // the destructors.
  for (std::unique_ptr<AnimationInstance>& instance : m_instances) destroyInstance(instance);
  m_instances.clear();
}

// The pending sequence and the hold timer go as well, otherwise the next update could replay the
// idle sequence or report an end for something already stopped.
void AnimationLayer::stop() {
  m_pendingSequence.entries.release();
  m_pendingSequence.flags = 0;
  m_pendingChannel = 0;
  m_queueEnd = 0.0;
  m_holdTimer = BlenderHeader();
  m_sequenceId = -1;
  m_trackerReset = false;
  destroyAll();
}

// What follows the sequence is decided by two members: a running hold timer says that something is
// due at its end, and the pending sequence says what. With entries it is replayed, without entries
// the model is notified.
bool AnimationLayer::addSequence(const AnimationSequence& sequence, uint32_t channel, bool hold,
                                 bool append, bool reuse) {
  // The channel picks one of each bone's layer weights.
  if (channel >= kChannelCount) {
    return logError("Animation layer: channel %u out of range [0..%u]", channel,
                    kChannelCount - 1);
  }
  const bool idle = (sequence.flags & AnimationSequence::kIdle) != 0;
  const bool reportsEnd = (sequence.flags & AnimationSequence::kReportsEnd) != 0;
  if (!append) {
    if (!hold && !idle) {
      // An ordinary sequence cancels the idle replay. If it reports its end, the timer is started
      // again for its last entry, and the empty pending list turns that into a notice.
      m_pendingSequence.entries.release();
      m_holdTimer.stop();
      // "^": the end of this sequence is reported to the model.
      if (reportsEnd) hold = true;
    } else {
      m_pendingChannel = channel;
      // The sequence is kept as its own successor: when the timer ends, update() appends it again,
      // and so it repeats.
      m_pendingSequence.entries = sequence.entries;
      hold = true;
    }
  } else if (!hold && reportsEnd) {
    // An appended sequence that reports its end displaces a waiting idle replay, because update()
    // notifies the model only when nothing is pending.
    m_pendingSequence.entries.release();
    hold = true;
  }
  m_sequenceId = int32_t(channel);

  // The idle replay hands in the pending sequence itself: the entries are
  // copied so that a start cannot pull them from under the loop.
  const GrowArray<AnimationSequenceEntry> entries = sequence.entries;
  bool result = true;
  for (int32_t i = 0; i < entries.count(); ++i) {
    const AnimationSequenceEntry* next = i + 1 < entries.count() ? &entries[i + 1] : nullptr;
    // Only the first entry fades out what was playing before, and each entry needs its successor's
    // blend period for its own fade-out. A failed entry does not keep the others from starting.
    if (!startEntry(entries[i], next, i == 0, channel, hold, reuse)) result = false;
  }
  return result;
}

bool AnimationLayer::startEntry(const AnimationSequenceEntry& entry,
                                const AnimationSequenceEntry* next, bool first, uint32_t channel,
                                bool hold, bool reuse) {
  // Without a blend period the entry is shown in full at once; otherwise it rises from 0.
  float startLevel = entry.blendPeriod == 0.0 ? 1.0f : 0.0f;

  if (first) {
    if (!m_instances.empty()) {
      for (std::unique_ptr<AnimationInstance>& playing : m_instances) {
        BlenderHeader& envelope = playing->envelope;
        if (envelope.isEnabled()) {
          // Fade out from now over this entry's blend period.
          envelope.setLow(0.0f);
          envelope.setStart(0.0, 0.0);
          envelope.setLow(0.0f);
          envelope.setFinish(0.0, entry.blendPeriod);
          envelope.run();
        } else {
          playing->resetPlayState();
        }
      }
    } else {
      // With nothing playing there is no pose to blend from, so the entry starts at full level
      // whatever its blend period.
      startLevel = 1.0f;
    }
    m_queueEnd = 0.0;
  }

  bool reused = false;
  if (reuse && !m_instances.empty() && entry.name[0] != '\0') {
    const AnimationInstance& last = *m_instances.back();
    // The instance stores its speed as a float, so the entry's double is narrowed first; 1.1 would
    // otherwise never compare equal.
    if (std::strcmp(last.name, entry.name) == 0 && last.time.speed == float(entry.speed)) {
      reused = true;
      // The queue time restarts for a lone reused instance, so its new length is not added to the
      // old one.
      if (m_instances.size() == 1) m_queueEnd = 0.0;
    }
  }

  // Compiled and stored entries have a positive duration; one made
  // otherwise starts at the beginning rather than dividing by zero.
  double start = entry.start;
  if (!(entry.flags & AnimationSequenceEntry::kStartRelative)) {
    // Seconds become a share of the duration: 0.5 in an animation of 2 seconds gives 0.25.
    start = entry.duration > 0.0 ? start / entry.duration : 0.0;
  }
  if (entry.flags & AnimationSequenceEntry::kRandomStart) start = randomUnit();

  // Seconds of one play at the entry's speed (speeds are positive once
  // compiled or read).
  const double playSeconds = entry.speed > 0.0 ? entry.duration / entry.speed : entry.duration;
  double length = entry.length;
  // A relative length counts plays: 3 plays of a 2-second animation at speed 2 last 3 seconds.
  if (entry.flags & AnimationSequenceEntry::kLengthRelative) length *= playSeconds;
  if (entry.flags & AnimationSequenceEntry::kRandomStart) {
    const double rest = 1.0 - start * playSeconds;
    if (length - rest >= 0.0) length -= rest;
  }
  m_queueEnd += length;

  double delay = 0.0;
  if (!m_instances.empty()) {
    const BlenderHeader& last = m_instances.back()->envelope;
    // The wait is measured on the last instance's own envelope clock. A partial entry waits for
    // that one's start, another for its end: an end at 4 with the clock at 1 gives 3 seconds. A
    // moment already past gives 0.
    if (entry.flags & AnimationSequenceEntry::kPartial) {
      // Plays together with the entry before it.
      delay = last.start - last.time;
      if (delay < 0.0) delay = 0.0;
    } else {
      delay = last.end - last.time;
      if (!(delay > 0.0)) delay = 0.0;
    }
  }

  bool created = false;
  if (!reused) {
    uint32_t flags = 0;
    if (entry.flags & AnimationSequenceEntry::kBackwards) flags |= AnimationInstance::kBackwards;
    if (entry.flags & AnimationSequenceEntry::kLooping) flags |= AnimationInstance::kLooping;
    // The model is then moved to the animation's root bone once, in the instance's first visible
    // step.
    if (entry.flags & AnimationSequenceEntry::kNoBlend) flags |= AnimationInstance::kPlaceAtRoot;
    // From here on the back of the list is the new instance, so the delay had to be taken from its
    // predecessor above.
    m_instances.emplace_back();
    if (!createInstance(m_instances.back(), entry.name, entry.speed, start, flags, channel)) {
      // The entry is skipped.
      destroyInstance(m_instances.back());
      m_instances.pop_back();
      // An animation that cannot be created does not count as a failure of the sequence.
      return true;
    }
    created = true;
  } else {
    // A reused instance is already playing and has nothing to wait for.
    delay = 0.0;
  }
  AnimationInstance& instance = *m_instances.back();

  BlenderHeader& envelope = instance.envelope;
  envelope.setLow(startLevel);
  envelope.setHigh(1.0f);
  envelope.setStart(delay, entry.blendPeriod);
  // Only an entry with a successor gets a fade-out, and it uses the successor's blend period so
  // that both cross over together. Length 2 after a delay of 1 starts it at 3 seconds. The last
  // entry stays up until a later sequence fades it.
  if (next && length + delay >= 0.0) {
    envelope.setLow(0.0f);
    envelope.setFinish(length + delay, next->blendPeriod);
    // Setting the finish makes the fade-in rise from the fade-out's low
    // level; an instance that starts shown keeps its start level.
    if (!envelope.running) envelope.fadeIn.from = startLevel;
  }
  envelope.run();
  if (!next && hold) {
    // The timer is an envelope used as a clock: it has no fades and ends when the last entry's
    // length and delay have passed. It is separate because that entry's own envelope has no
    // finish.
    m_holdTimer.stop();
    m_holdTimer.setLow(startLevel);
    m_holdTimer.setHigh(1.0f);
    m_holdTimer.setStart(0.0, 0.0);
    m_holdTimer.setFinish(length + delay, 0.0);
    m_holdTimer.run();
  }
  instance.entryWeight = float(entry.weight);

  bool result = true;
  // For a model that is not pushed, binding is left to the instance's own update. Here a failure
  // can still be reported and the instance removed at once.
  if (m_model->pushed() && created && !instance.initialised() && !instance.initialise()) {
    logError("\r\n\r\nCan't use animation [%s] for model [%s] (object [%s]) - bone name's DIFFERENT",
             instance.name, m_model->resourceName(), m_model->instanceName());
    result = false;
  }
  if (!result) {
    destroyInstance(m_instances.back());
    m_instances.pop_back();
  }
  return result;
}

// The slot must be empty, and on failure it stays so; the caller then removes it from the list.
bool AnimationLayer::createInstance(std::unique_ptr<AnimationInstance>& slot, const char* name,
                                    double speed, double start, uint32_t flags,
                                    uint32_t channel) {
  if (slot) return logError("Can't initialize animation [%s]: Already used", name);
  AnimationResource* resource = g_animation && g_animation->animations
                                    ? g_animation->animations->findOrCreate(name)
                                    : nullptr;
  if (resource) slot = AnimationInstance::create(*resource, m_model, flags);
  if (!slot) return logError("Fail create animation [%s]", name);

  AnimationInstance& instance = *slot;
  // Set before anything binds the bones, since the map is built for this channel.
  instance.channel = channel;
  instance.resetPlayState();
  instance.time.start(flags, false);
  // A start other than t also seeds an unset root cursor, so that root motion counts from the
  // start position.
  if (start != instance.time.t) {
    instance.time.t = start;
    if (instance.root.cursor.unset()) instance.root.cursor = instance.time.cursor();
  }
  if (float(speed) != instance.time.speed) instance.time.speed = float(speed);
  return true;
}

bool AnimationLayer::update(const TimeFrame& frame, bool quiet) {
  // The remaining queue time runs down with game time and stops at 0.
  m_queueEnd -= frame.game().delta;
  if (m_queueEnd < 0.0) m_queueEnd = 0.0;

  if (m_holdTimer.running) {
    m_holdTimer.update(frame);
    if (!m_holdTimer.running) {
      if (!m_pendingSequence.entries.empty()) {
        // Appending with hold set restarts the timer for the last entry, which keeps the idle
        // sequence going round.
        addSequence(m_pendingSequence, m_pendingChannel, true, true, false);
      } else {
        m_model->notifyControllerName();
      }
    }
  }

  // Tested only after the timer, so an end notice or a replay still happens on a layer with no
  // instances.
  if (m_instances.empty()) return false;
  if (quiet) m_model->flags |= Model::kSkinningDue;

  const float resetTime = trackerResetTime();
  if (resetTime > 0.0f && m_instances.size() >= 2) {
    const BlenderHeader& second = m_instances[1]->envelope;
    const double fadeIn = fadeInLength(second);
    // A quick but real blend into the second instance asks for a reset once it is visible: with a
    // reset time of 0.3, a fade-in of 0.2 seconds does, one of 0.5 does not, and neither does an
    // instant switch.
    if (fadeIn > 0.0 && fadeIn < double(resetTime) && second.running && second.value > 0.0f) {
      m_trackerReset = true;
    }
  }

  // An event handler may start a sequence on this layer while the
  // instances step: the list is walked by index, so that what it appends
  // is stepped too and nothing is read through a stale iterator.
  bool changed = false;
  for (size_t i = 0; i < m_instances.size(); ++i) {
    if (m_instances[i]->update(frame, quiet)) changed = true;
  }

  // The instances before the first running one have finished.
  size_t firstRunning = 0;
  // Only finished instances at the front are removed; one that ended behind a running instance
  // waits its turn. Erasing after the stepping loop keeps its indexes valid.
  while (firstRunning < m_instances.size() && !m_instances[firstRunning]->envelope.running) {
    ++firstRunning;
  }
  if (firstRunning > 0) {
    for (size_t i = 0; i < firstRunning; ++i) destroyInstance(m_instances[i]);
    m_instances.erase(m_instances.begin(), m_instances.begin() + std::ptrdiff_t(firstRunning));
  }
  return changed;
}

// The request is handed out once and then forgotten.
bool AnimationLayer::takeTrackerReset() {
  const bool wanted = m_trackerReset;
  m_trackerReset = false;
  return wanted;
}

bool AnimationLayer::collectChanged() {
  bool changed =
      (m_model->flags & (Model::kHasSkeleton | Model::kHasController | Model::kMainCharacter)) != 0;
  for (std::unique_ptr<AnimationInstance>& instance : m_instances) {
    if (instance->flags & AnimationInstance::kChanged) changed = true;
    // The loop does not stop at the first change, because each instance's mark has to be cleared
    // for the next collection.
    instance->flags &= ~AnimationInstance::kChanged;
  }
  return changed;
}

// A failure does not stop the rest, and an instance already registered counts as one.
bool AnimationLayer::pushAll() {
  bool result = true;
  for (std::unique_ptr<AnimationInstance>& instance : m_instances) {
    if (!instance->push()) result = false;
  }
  return result;
}

bool AnimationLayer::popAll() {
  bool result = true;
  for (std::unique_ptr<AnimationInstance>& instance : m_instances) {
    // Unregistered instances are passed over and do not make the result false.
    if (instance->pushed() && !instance->pop()) result = false;
  }
  return result;
}

bool AnimationLayer::isBusy() const {
  for (const std::unique_ptr<AnimationInstance>& instance : m_instances) {
    if (instance->isPlaying()) return true;
  }
  return false;
}

// The first match in list order is the oldest instance on the channel; 0 means none is initialised
// there.
float AnimationLayer::activeSpeed(uint32_t channel) const {
  for (const std::unique_ptr<AnimationInstance>& instance : m_instances) {
    if (instance->initialised() && instance->channel == channel) return instance->time.speed;
  }
  return 0.0f;
}

float AnimationLayer::activeDirection(uint32_t channel) const {
  for (const std::unique_ptr<AnimationInstance>& instance : m_instances) {
    if (instance->initialised() && instance->channel == channel) return instance->time.direction;
  }
  return 0.0f;
}

// The sum is not divided by the total weight, so it is an average only when the weights add up to
// 1: 0.25 at 0.4 and 0.75 at 0.8 give 0.7. The weights are those left by the last weight() and
// sample() calls.
float AnimationLayer::blendedPosition(uint32_t channel) const {
  double sum = 0.0;
  for (const std::unique_ptr<AnimationInstance>& instance : m_instances) {
    if (instance->initialised() && instance->channel == channel) {
      sum += double(instance->blendWeight) * instance->time.t;
    }
  }
  return float(sum);
}
