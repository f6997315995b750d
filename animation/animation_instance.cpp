// An animation instance's life: binding to the model, registering with its
// animation item, the fixed step with its events, and the sounds it starts.
#include "animation/animation_instance.h"

#include <cstdio>
#include <cstring>

#include "animation/animation_resource.h"
#include "core/game_time.h"
#include "core/log.h"
#include "geometry/particle_attachment.h"
#include "objects/model.h"
#include "objects/world_effects.h"

namespace {

// Identities for the sound groups; 0 is never handed out.
uint32_t g_nextSoundGroup = 0;

// The counter is raised before it is returned, so the first group is 1. After 0xFFFFFFFF it wraps
// to 0, which the second increment skips, giving 1 again.
uint32_t nextSoundGroup() {
  if (++g_nextSoundGroup == 0) ++g_nextSoundGroup;
  return g_nextSoundGroup;
}

// Only 64 events have bits in the masks.
bool testBit(uint64_t mask, int32_t bit) {
  if (bit < 0 || bit >= AnimationInstance::kTrackedEvents) {
    logError("Can't set bit %i: out of data range [0..%i]", bit,
             AnimationInstance::kTrackedEvents);
    return false;
  }
  return (mask >> bit) & 1u;
}

// A position outside 0..63 is logged and leaves the mask as it was.
void changeBit(uint64_t& mask, int32_t bit, bool on) {
  if (bit < 0 || bit >= AnimationInstance::kTrackedEvents) {
    logError("Can't set bit %i: out of data range", bit);
    return;
  }
  if (on) {
    // The one is widened to 64 bits before the shift; a plain int could not reach bits 32 to 63.
    mask |= uint64_t(1) << bit;
  } else {
    mask &= ~(uint64_t(1) << bit);
  }
}

// The object name copied here is also the key removeAttachments hands to detachParticle, so the
// two must keep using the same field of the record.
ParticleAttachment particleOf(const AnimationAttachment& record) {
  ParticleAttachment attachment;
  attachment.name = record.objectName;
  attachment.particle = record.particleName;
  attachment.bone = record.boneName;
  attachment.local = record.transform;
  attachment.size = Vector3(record.scale[0], record.scale[1], record.scale[2]);
  return attachment;
}

}  // namespace

void AnimationRootState::clear() {
  valid = false;
  weight = 0.0f;
  cursor = AnimationCursor();
  std::memset(previous.rotation, 0, sizeof(previous.rotation));
  std::memset(previous.position, 0, sizeof(previous.position));
  std::memset(previous.scale, 0, sizeof(previous.scale));
  // An all-zero rotation is not the identity quaternion. Sampling adds weighted differences to
  // delta, so zero in every component means that nothing has moved yet.
  delta = previous;
}

// Construction touches neither the animation data nor the model. The envelope starts stopped, so
// weight() gives 0 until a caller runs it, and the bones are bound later by initialise().
AnimationInstance::AnimationInstance(const char* animationName, Model* model,
                                     AnimationResource* resource, uint32_t initialFlags)
    : flags(initialFlags), m_model(model), m_resource(resource), m_soundGroup(nextSoundGroup()) {
  // A null name becomes an empty one, and a name of more than 127 characters is cut; the buffer is
  // terminated either way.
  std::snprintf(name, sizeof(name), "%s", animationName ? animationName : "");
  time.init();
  envelope.stop();
  envelope.low = 0.0f;
  envelope.high = 1.0f;
  envelope.coefficient = 1.0f;
  root.clear();
}

// Attachments, sounds and the bone map are not undone here. The owner calls release() first, as
// the layer's destroyInstance does; only a registration still in place is taken back.
AnimationInstance::~AnimationInstance() {
  if (initialised()) {
    logError("Animation [%s]->[%s] (%s): Release before desctructor call", name, objectName(),
             modelResourceName());
  }
  if (pushed()) {
    logError("Animation [%s]->[%s] (%s): Pop before desctructor call", name, objectName(),
             modelResourceName());
    // The item would otherwise keep a pointer to a destroyed instance.
    if (m_resource) m_resource->popInstance(*this, flags);
  }
}

// The result is neither initialised nor registered, which leaves the caller time to set the
// channel before bindBones uses it.
std::unique_ptr<AnimationInstance> AnimationInstance::create(AnimationResource& resource,
                                                             Model* model, uint32_t flags) {
  return std::make_unique<AnimationInstance>(resource.holder.name(), model, &resource, flags);
}

const char* AnimationInstance::objectName() const {
  return m_model ? m_model->instanceName() : "";
}

const char* AnimationInstance::modelResourceName() const {
  return m_model ? m_model->resourceName() : "";
}

// A header that fails to load gives null without being remembered here, so a later call tries
// again. initialise() is what turns such a failure into a lasting mark.
ZelkAnimData* AnimationInstance::data() {
  if (!m_resource) return nullptr;
  ResourceHolder<ZelkAnimData>& holder = m_resource->holder;
  if (!holder.headerLoaded() && !holder.loadHeader()) return nullptr;
  return m_resource->data();
}

// The map is built for the current channel, so a channel changed afterwards needs another call. A
// model without an animation component, or with one that is no AnimationBoneBinder, gives false.
bool AnimationInstance::bindBones() {
  ZelkAnimData* animation = data();
  if (!animation || !m_model) return false;
  auto* binder = dynamic_cast<AnimationBoneBinder*>(m_model->animation());
  if (!binder) return false;
  return binder->buildAnimationMap(*animation, m_boneMap, int32_t(channel));
}

// kInitialised is set only after the data and the bone map are there, so an early return leaves no
// attachment to undo.
bool AnimationInstance::initialise() {
  if (flags & kDataMissing) return false;
  if (initialised()) {
    return logError("Animation [%s]->[%s] (%s): Can't initialize twice: already initialized",
                    name, objectName(), modelResourceName());
  }
  ZelkAnimData* animation = data();
  if (!animation) {
    // Missing data is remembered, so that later steps return at once instead of trying the load
    // again. A failed bone binding below is not, and is retried.
    flags |= kDataMissing;
    return false;
  }
  if (!bindBones()) return false;
  time.setFrameCount(animation->frameCount);
  time.start(flags, true);
  if (animation->attachments.count() > 0) {
    flags |= kAttached;
    if (m_model) {
      // The particles are attached with the placement the model has at this moment.
      const Matrix34 placement = m_model->worldTransform();
      for (const AnimationAttachment& record : animation->attachments) {
        m_model->attachments.attachParticle(particleOf(record), placement);
      }
    }
  }
  flags |= kInitialised;
  if (animation->events.count() > 0) {
    flags |= kHasEvents;
  } else {
    // The bit is cleared explicitly because flags taken from a saved record may already carry it.
    flags &= ~kHasEvents;
  }
  return true;
}

// When the data cannot be had, kAttached stays set, so a later call can still detach the
// particles.
void AnimationInstance::removeAttachments() {
  if (!(flags & kAttached)) return;
  ZelkAnimData* animation = data();
  if (!animation) return;
  if (m_model) {
    for (const AnimationAttachment& record : animation->attachments) {
      m_model->attachments.detachParticle(record.objectName);
    }
  }
  flags &= ~kAttached;
}

// A second call does nothing. Undoing runs from the item's registration to the bone map, and
// kInitialised goes last, after which the destructor has nothing to report.
void AnimationInstance::release() {
  if (!initialised()) return;
  if (pushed()) pop();
  removeAttachments();
  stopSounds();
  m_boneMap.release();
  flags &= ~kInitialised;
}

// An instance that is not ready is initialised on the way. Registering twice is an error, so a
// caller that cannot tell should test pushed() first.
bool AnimationInstance::push() {
  if (!initialised() && !initialise()) {
    return logError("Animation [%s]->[%s] (%s): Can't push animation on stack: Initialize first",
                    name, objectName(), modelResourceName());
  }
  if (pushed()) {
    return logError("Animation [%s]->[%s] (%s): Can't push animation on stack: Already registered",
                    name, objectName(), modelResourceName());
  }
  return m_resource && m_resource->pushInstance(*this, flags);
}

// Popping an unregistered instance is logged as an error, which is why release() and
// resetPlayState() check pushed() beforehand.
bool AnimationInstance::pop() {
  if (!pushed()) {
    return logError("Animation [%s]->[%s] (%s): Can't pop animation from stack: Push first", name,
                    objectName(), modelResourceName());
  }
  return m_resource && m_resource->popInstance(*this, flags);
}

// The bone map, attachments and started sounds survive this; release() is what gives them up. The
// instance can therefore be started again without binding its bones anew.
void AnimationInstance::resetPlayState() {
  time.reset();
  envelope.stop();
  root.clear();
  if (initialised() && pushed()) pop();
}

bool AnimationInstance::update(const TimeFrame& frame, bool skipEvents) {
  const float level = envelope.value;
  envelope.update(frame);
  // A finished envelope still returns true. The layer recognises the instance by envelope.running
  // being false and destroys it after the whole list has been stepped.
  if (!envelope.running) {
    envelope.value = 0.0f;
    resetPlayState();
    return true;
  }
  if (envelope.value != level) flags |= kChanged;
  if (!initialised() && !initialise()) {
    resetPlayState();
    return false;
  }
  // Before its fade-in the instance stands still and fires nothing.
  if (envelope.value == 0.0f) return true;
  // The flag is dropped before the attempt, so the model is placed at most once, in the first step
  // with a level above 0, and a failure is not repeated.
  if (flags & kPlaceAtRoot) {
    flags &= ~kPlaceAtRoot;
    Matrix34 placement;
    ZelkAnimData* animation = data();
    if (animation && animation->rootBoneTransform(placement, true) && m_model) {
      m_model->placeAt(placement, frame);
    }
  }
  // Events come before the advance and so report the movement of the previous step. This also lets
  // an event on the starting frame fire before the time has moved.
  if (flags & kHasEvents) handleEvents(frame, skipEvents);

  flags &= ~kRestored;
  const double before = time.t;
  TimeFrame limited;
  limited.limitToBlend(frame, envelope);
  const bool first = time.cursor().unset();
  // The root cursor takes the position before this advance, so root motion includes the step. On
  // the very first advance there is no earlier position, and the line after the advance takes the
  // new one, from which motion then counts.
  if (!first && root.cursor.unset()) root.cursor = time.cursor();
  time.advance(limited, (flags & kLooping) != 0);
  if (first && root.cursor.unset()) root.cursor = time.cursor();
  if (time.t != before) flags |= kChanged;
  return true;
}

void AnimationInstance::handleEvents(const TimeFrame& frame, bool skipEvents) {
  ZelkAnimData* animation = data();
  if (!animation) return;
  // The movement of the last advance, in whole frames.
  const int32_t f0 = int32_t(time.previousTime * double(time.lastFrame));
  const int32_t f1 = int32_t(time.t * double(time.lastFrame));
  // A step that did not move the time (a one-shot held at its end, a
  // paused one) crosses nothing: its events would fire again every step.
  // The first step, before any advance, meets the frame it starts on.
  const bool moved = time.previousTime != time.t || time.cursor().unset();
  // Both ends count: with lastFrame 20 and a move from 0.5 to 0.75, frames 10 to 15 are crossed. A
  // frame may thus be met in two neighbouring steps, and the inside mask keeps an open event from
  // entering twice.
  auto crossed = [f0, f1, moved](int32_t k) {
    return moved && k >= f0 && (k <= f1 || f1 < f0);
  };
  const bool allowed = !skipEvents && envelope.running && envelope.value > kEventLevel;

  for (int32_t i = 0; i < animation->events.count(); ++i) {
    // The handler may reach the layer, so the event is copied first.
    const AnimationEvent event = animation->events[i];
    bool enter = crossed(event.from);
    bool leave = crossed(event.to);
    // Crossings met while events are held back are remembered, and the later kind replaces the
    // earlier. An event entered and left in that time keeps only its leave, which fires nothing
    // unless the event was already open.
    if (!allowed) {
      if (enter) {
        changeBit(pendingLeave, i, false);
        changeBit(pendingEnter, i, true);
      }
      if (leave) {
        changeBit(pendingEnter, i, false);
        changeBit(pendingLeave, i, true);
      }
      continue;
    }
    if (testBit(pendingEnter, i)) {
      changeBit(pendingEnter, i, false);
      enter = true;
    }
    if (testBit(pendingLeave, i)) {
      changeBit(pendingLeave, i, false);
      leave = true;
    }
    // Enter is handled before leave, so a short event whose two frames fall in one step fires
    // both, in that order.
    if (enter && !testBit(inside, i)) {
      if (m_model) m_model->handleAnimationEvent(this, name, event.name, frame, false, true);
      changeBit(inside, i, true);
    }
    if (leave && testBit(inside, i)) {
      if (m_model) m_model->handleAnimationEvent(this, name, event.name, frame, true, true);
      changeBit(inside, i, false);
    }
  }

  if (!(flags & kSoundsStarted)) return;
  // The sounds an instance started stop when it passes its last frame.
  const uint64_t bit = uint64_t(1) << kSoundsBit;
  // The sounds behave like an event that begins at the last frame and ends at frame 0. Unlike the
  // real events, this part does not ask whether events are allowed.
  bool enter = crossed(time.lastFrame);
  bool leave = crossed(0);
  if (pendingEnter & bit) {
    pendingEnter &= ~bit;
    enter = true;
  }
  if (pendingLeave & bit) {
    pendingLeave &= ~bit;
    leave = true;
  }
  if (enter && !(inside & bit)) {
    if (m_model) m_model->handleAnimationEvent(this, name, "release_sounds", frame, false, true);
    inside |= bit;
  }
  if (leave && (inside & bit)) {
    if (m_model) m_model->handleAnimationEvent(this, name, "release_sounds", frame, true, true);
    inside &= ~bit;
  }
}

// sample() multiplies blendWeight by its own factor, so this must be called afresh before each
// sample or the factors pile up. Level 0.5, channel weight 0.8 and entry weight 0.5 give 0.2; null
// weights or a channel above 4 give 0.
float AnimationInstance::weight(const float* channelWeights) {
  const float level = envelope.running ? envelope.value : 0.0f;
  const float channelWeight =
      channelWeights && channel < uint32_t(kChannels) ? channelWeights[channel] : 0.0f;
  blendWeight = level * channelWeight * entryWeight;
  return blendWeight;
}

bool AnimationInstance::isPlaying() const {
  return initialised() && envelope.running && envelope.value != 0.0f && time.t != 0.0;
}

// Channel, flags, event masks and bone map stay this instance's own.
void AnimationInstance::copyState(const AnimationInstance& other) {
  time = other.time;
  envelope = other.envelope;
  root = other.root;
}

// When start equals t, even an unset root cursor is left alone; update() fills it at the first
// advance.
void AnimationInstance::setStart(double start) {
  if (start == time.t) return;
  time.t = start;
  if (root.cursor.unset()) root.cursor = time.cursor();
}

void AnimationInstance::setSpeed(float speed) {
  if (speed != time.speed) time.speed = speed;
}

void AnimationInstance::soundGroupName(char* out) const {
  // Nine bytes hold eight hex digits and the terminator: group 26 becomes "0000001A".
  std::snprintf(out, 9, "%08X", m_soundGroup);
}

bool AnimationInstance::playSound(const char* alias, const Vector3& position) {
  const bool played = worldEffects().play3dSound(alias ? alias : "", position, m_soundGroup);
  // The mark is set even when nothing played, so a later stop may find no sound in the group.
  flags |= kSoundsStarted;
  return played;
}

// Both flags are needed: an instance without events returns here and keeps its sound mark.
bool AnimationInstance::stopSounds() {
  constexpr uint32_t kBoth = kHasEvents | kSoundsStarted;
  if ((flags & kBoth) != kBoth) return true;
  char group[9];
  soundGroupName(group);
  worldEffects().stopSoundEffects(group);
  flags &= ~kSoundsStarted;
  return true;
}
