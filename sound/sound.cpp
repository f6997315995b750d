// The sound object: its life as a game object (push, pop, release, the saved
// record), its voice (connect, play, stop, mute), its volume envelope and
// its place in the world (position, minimum distance, teleport, link).
// Every state change holds the sound lock: the decoding thread works on the
// same voices and buffers.
#include "sound/sound.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>

#include "core/data_stream.h"
#include "core/field_io.h"
#include "core/log.h"
#include "objects/world_effects.h"
#include "render/render_list_services.h"
#include "render/resource_services.h"
#include "sound/sound_buffer.h"
#include "sound/sound_resource.h"
#include "sound/sound_script.h"
#include "sound/sound_system.h"
#include "sound/sound_voice.h"
#include "sound/sound_volume_math.h"

namespace {

bool soundObjectSoftAttenuation() { return !g_sound || g_sound->attenuation.soft; }

// The sounds that exist by identity, and the next identity to hand out.
// Sounds are made, deleted and looked up on the main thread only.
struct SoundObjectIdentities {
  std::unordered_map<uint32_t, Sound*> live;
  uint32_t next = 1;
};

SoundObjectIdentities& soundObjectIdentities() {
  static SoundObjectIdentities identities;
  return identities;
}

uint32_t soundObjectTakeIdentity(Sound* sound) {
  SoundObjectIdentities& ids = soundObjectIdentities();
  // Far fewer sounds live than there are identities: a free one is near.
  while (ids.live.count(ids.next) != 0) ++ids.next;
  const uint32_t id = ids.next++;
  ids.live.emplace(id, sound);
  return id;
}

void soundObjectDropIdentity(uint32_t id) {
  SoundObjectIdentities& ids = soundObjectIdentities();
  ids.live.erase(id);
}

}  // namespace

float soundDistance(const platform::D3DVECTOR_DS& position, const Vector3& point) {
  const float dx = position.x - point.x;
  const float dy = position.y - point.y;
  const float dz = position.z - point.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

Sound* findLiveSound(uint32_t identity) {
  SoundObjectIdentities& ids = soundObjectIdentities();
  const auto found = ids.live.find(identity);
  return found != ids.live.end() ? found->second : nullptr;
}

void setNextSoundIdentity(uint32_t identity) {
  SoundObjectIdentities& ids = soundObjectIdentities();
  ids.next = identity;
}

Sound::Sound(SoundResource& resource, const char* name, bool loop, bool is3D)
    : SceneSound(resource.fileName().c_str()),
      m_resource(resource),
      m_script(std::make_unique<SoundScript>(*this)),
      m_identity(soundObjectTakeIdentity(this)) {
  flags = loop ? kLoop : 0u;
  if (is3D) flags |= k3D | kAttenuate;
  setName(name);
  m_params3d.dwSize = platform::kDs3DBufferSize;
  m_params3d.flMinDistance = soundObjectSoftAttenuation() ? 1e9f : 1.0f;
  m_params3d.flMaxDistance = 1e9f;
  // A 3D sound's position is a world position (its link's, a waypoint's),
  // so the device places it against the listener: the normal mode. Head-
  // relative would take the world position as an offset from the camera.
  m_params3d.dwMode = is3D ? platform::DS3DMODE_NORMAL : platform::DS3DMODE_DISABLE;
}

Sound::~Sound() {
  release();
  m_script.reset();
  soundObjectDropIdentity(m_identity);
}

void Sound::setName(const char* name) {
  std::memset(m_name, 0, sizeof m_name);
  if (name) std::strncpy(m_name, name, kNameMax);
}

void Sound::autoName() {
  std::snprintf(m_name, sizeof m_name, "AUTO-%s-%08X", soundChannelName(channel()),
                unsigned(m_identity));
}

int32_t Sound::channel() const { return m_resource.channel(); }

uint32_t Sound::creationParameter() const { return uint32_t(channel()); }

double Sound::length() const { return m_resource.lengthOfSound(); }

bool Sound::fireOwnEvent(int event) {
  const uint32_t held = flags & kInOwnHandler;
  flags |= kInOwnHandler;
  const bool fired = m_script->fireEvent(event);
  flags = (flags & ~kInOwnHandler) | held;
  return fired;
}

// -- GameObject --

bool Sound::push() {
  if (flags & kPushed) return logError("Sound [%s] already registered: Cant push twice", m_name);
  if (!m_resource.pushInstance(this)) return false;
  flags |= kPushed;
  return true;
}

bool Sound::pop(bool) {
  if (m_voice) disconnect();
  if (!(flags & kPushed)) return logError("Sound [%s] not registered: Can't pop", m_name);
  m_resource.popInstance(this);
  flags &= ~(kPushed | kVoiceAllocated);
  return true;
}

bool Sound::release() {
  SoundLock lock;
  if (m_voice) {
    if (!resourcesInDebugExit()) {
      logSystemError(
          "Sound Release: The sound instance [%s] is allocated. Deallocate before releasing",
          m_name);
    }
    disconnect();
  }
  if (flags & kPushed) pop(false);
  return true;
}

bool Sound::animateStep(const TimeFrame&, uint32_t) {
  if ((flags & kReleased) || link().target().isNull()) return true;
  return updateLink();
}

int32_t Sound::save(DataStream& stream) {
  const platform::DS3DBUFFER& p = m_params3d;
  FieldWriter w(stream);
  w.u32(p.dwSize);
  w.f32(p.vPosition.x).f32(p.vPosition.y).f32(p.vPosition.z);
  w.f32(p.vVelocity.x).f32(p.vVelocity.y).f32(p.vVelocity.z);
  w.u32(p.dwInsideConeAngle).u32(p.dwOutsideConeAngle);
  w.f32(p.vConeOrientation.x).f32(p.vConeOrientation.y).f32(p.vConeOrientation.z);
  w.i32(p.lConeOutsideVolume).f32(p.flMinDistance).f32(p.flMaxDistance).u32(p.dwMode);
  w.u32(flags).f32(m_volume).text8(m_name);
  if (w) w.add(m_script->write(stream));
  return w.result();
}

int32_t Sound::load(DataStream& stream) {
  platform::DS3DBUFFER p;
  uint32_t loadedFlags = 0;
  float loadedVolume = 0.0f;
  std::string name;
  FieldReader r(stream);
  r.u32(p.dwSize);
  r.f32(p.vPosition.x).f32(p.vPosition.y).f32(p.vPosition.z);
  r.f32(p.vVelocity.x).f32(p.vVelocity.y).f32(p.vVelocity.z);
  r.u32(p.dwInsideConeAngle).u32(p.dwOutsideConeAngle);
  r.f32(p.vConeOrientation.x).f32(p.vConeOrientation.y).f32(p.vConeOrientation.z);
  r.i32(p.lConeOutsideVolume).f32(p.flMinDistance).f32(p.flMaxDistance).u32(p.dwMode);
  // Any length a byte can state is read; a name longer than the field
  // keeps its first 127 bytes.
  r.u32(loadedFlags).f32(loadedVolume).text8(name, 255);
  if (r) r.add(m_script->read(stream));
  if (!r) return r.result();

  SoundLock lock;
  m_params3d = p;
  m_volume = loadedVolume;
  m_requestedVolume = loadedVolume;
  std::memset(m_name, 0, sizeof m_name);
  std::memcpy(m_name, name.data(), name.size() < kNameMax ? name.size() : kNameMax);
  // The voice and the resource's count are this object's own, not the
  // saved game's.
  const uint32_t held = flags & (kVoiceAllocated | kPushed);
  flags = (loadedFlags & ~(kVoiceAllocated | kPushed | kInOwnHandler | kMuted)) |
          kRestorePending | held;
  return r.result();
}

// -- the voice --

bool Sound::connect(bool forceAllocation) {
  if (m_voice) return logError("Sound [%s] already connected: Try to connect twice", m_name);
  SoundLock lock;
  m_voice = m_resource.connectVoice((flags & k3D) != 0, forceAllocation);
  if (!m_voice) return logError("Can't connect sound [%s]", m_name);
  flags |= kVoiceAllocated;
  return true;
}

bool Sound::disconnect() {
  if (!m_voice) {
    if (flags & kVoiceAllocated) {
      return logError("Sound [%s] not connected: Try to disconnect", m_name);
    }
    return false;
  }
  SoundLock lock;
  m_resource.releaseVoice(m_voice);
  m_voice = nullptr;
  flags &= ~(kVoiceAllocated | k3D);
  return true;
}

bool Sound::play(bool forceAllocation, bool autoRelease) {
  if (flags & kAutoReleaseArmed) {
    return logError("Can't play sound [%s]: This sound in AUTORELEASE mode", m_name);
  }
  SoundLock lock;
  if (autoRelease) flags |= kAutoRelease;
  if (flags & kAutoRelease) flags |= kAutoReleaseArmed;
  flags &= ~kRestorePending;
  if (!m_voice && !connect(forceAllocation)) {
    return logError("Can't play sound [%s]: Delete this sound object from script", m_name);
  }
  if ((flags & kPlaying) && m_voice->buffer().is(SoundBuffer::kPlaying)) m_voice->buffer().stop();
  flags |= kPlaying;
  flags &= ~kMuted;
  fireOwnEvent(ON_PLAY);
  // The handler may have stopped the sound.
  if (!m_voice) return logError("Can't play sound buffer [%s]: not allocated", m_name);
  if (flags & kNoAutoMute) {
    reapplyVolume();
  } else {
    // A new buffer starts at full volume and a duplicate at none: either
    // takes the sound's volume under its channel's and the master's.
    m_voice->buffer().setVolume(directVolume());
  }
  if (flags & k3D) apply3D(false);
  if (!m_voice) return logError("Can't play sound buffer [%s]: not allocated", m_name);
  if (!m_voice->buffer().play((flags & kLoop) != 0)) {
    return logError("Can't play sound [%s]", m_name);
  }
  return true;
}

int32_t Sound::directVolume() const {
  return directSoundVolume(m_volume * (g_sound ? g_sound->channelFactor(channel()) : 0.0f));
}

bool Sound::stopSound(bool withEvent) {
  SoundLock lock;
  if (!m_voice && !(flags & kMuted)) return false;
  if (!(flags & kPlaying)) return logError("The sound [%s] is not played. Can't stop", m_name);
  if (m_voice && !disconnect()) return logError("Can't stop sound [%s]", m_name);
  flags &= ~(kPlaying | kMuted);
  if (withEvent && !m_script->events.isEmpty(ON_STOP)) fireOwnEvent(ON_STOP);
  fadeOut(0.0f);
  return true;
}

bool Sound::resume(const TimeFrame& frame) {
  // A muted sound waits for its volume to come back, which restarts it.
  if (!(flags & kPlaying) || m_voice || (flags & kMuted)) return true;
  if (m_script->blend.running) {
    flags &= ~kPlaying;
    return update(frame, 0);
  }
  return play(false, false);
}

bool Sound::setMute(bool mute) {
  if (mute && (flags & kMuted)) return logError("Sound [%s] already muted", m_name);
  if (!mute && !(flags & kMuted)) return logError("Sound [%s] NOT muted", m_name);
  SoundLock lock;
  if (mute) {
    if (!m_voice) return logError("The sound [%s] is not allocated. Can't MUTE", m_name);
    if (!(flags & kPlaying)) return logError("The sound [%s] is not played. Can't MUTE", m_name);
    if (!disconnect()) return logError("Can't MUTE sound [%s]", m_name);
    flags |= kMuted;
    return true;
  }
  flags &= ~kMuted;
  if (!m_voice && !connect(false)) {
    return logError("Can't unMUTE sound [%s]: Delete this sound object from script", m_name);
  }
  if (flags & kPlaying) {
    if (!m_voice) return logError("Can't play unMUTED sound buffer [%s]: not allocated", m_name);
    if (!m_voice->buffer().play((flags & kLoop) != 0)) {
      return logError("Can't play unMUTED sound [%s]", m_name);
    }
  }
  return true;
}

// -- the volume and the envelope --

bool Sound::setVolumeLocked(float percent) {
  SoundLock lock;
  return m_script->setVolume(percent);
}

bool Sound::reapplyVolume() {
  if (!(flags & kPlaying)) return true;
  SoundLock lock;
  // Whatever the volume was, the change test passes. The request is handed
  // over, not the attenuated volume, which would be attenuated twice.
  m_volume = -1.0f;
  return setVolumeLocked(m_requestedVolume);
}

void Sound::fadeOut(float seconds) {
  SoundLock lock;
  BlenderHeader& blend = m_script->blend;
  if (!(seconds > 0.0f)) {
    blend.stop();
    return;
  }
  if (blend.running && blend.end >= 0.0) {
    const double fade = blend.fadeOut.rate > 0.0 ? 1.0 / blend.fadeOut.rate : 0.0;
    if (blend.end + fade <= blend.time + double(seconds)) return;
  }
  blend.setLow(0.0f);
  blend.setFinish(0.0, double(seconds));
}

void Sound::scheduleFade(float fadeIn, float start) {
  SoundLock lock;
  BlenderHeader& blend = m_script->blend;
  const bool idle = !blend.running || blend.value == 0.0f;
  if (idle) blend.setStart(double(start), double(fadeIn));
  if (!(flags & kLoop)) blend.setFinish(double(start) + length() + 0.2, 0.0);
  if (idle) blend.run();
}

// -- the place in the world --

bool Sound::setPosition(const Vector3& position, bool explicitly) {
  SoundLock lock;
  if (explicitly) flags |= kPositionSet;
  if (soundDistance(m_params3d.vPosition, position) < 0.05f &&
      !(flags & kPositionPending)) {
    return false;
  }
  m_params3d.vPosition = {position.x, position.y, position.z};
  flags |= kPositionPending;
  return true;
}

bool Sound::setMinDistance(float distance, bool explicitly) {
  if (soundObjectSoftAttenuation()) return true;
  SoundLock lock;
  if (explicitly) flags |= kMinDistanceSet;
  if (std::fabs(distance - m_params3d.flMinDistance) < 0.5f && !(flags & kMinDistancePending)) {
    return false;
  }
  m_params3d.flMinDistance = distance;
  flags |= kMinDistancePending;
  return true;
}

void Sound::apply3D(bool deferred) {
  SoundLock lock;
  if (!m_voice || !(flags & (kPositionSet | kMinDistanceSet))) return;
  SoundBuffer& buffer = m_voice->buffer();
  if (!buffer.allocated() || !buffer.ds3dBuffer) return;
  buffer.set3DPosition(m_params3d, deferred);
  flags &= ~(kPositionPending | kMinDistancePending);
}

bool Sound::teleport(const char* destination, float) { return teleportTo(destination); }

bool Sound::teleportTo(const char* waypoint) {
  if (!waypoint || !*waypoint) {
    return logScriptError("Fail teleport sound to empty destination: [%s]->NULL", m_name);
  }
  Matrix34 place(1.0f);
  if (!worldEffects().findPointWaypoint(waypoint, place)) {
    return logError("Required waypoint with name [%s] to execute TELEPORT for Sound object [%s]",
                    waypoint, m_name);
  }
  setPosition(place.t, true);
  return true;
}

bool Sound::updateLink() {
  if (link().target().isNull()) {
    return logError("Can't update sound link [%s]: link not initialized", m_name);
  }
  Matrix34 world(1.0f);
  // A hidden target leaves the sound where it is; one that is gone or
  // cannot be placed has cleared the link (reported) and fails.
  if (!link().evaluate(world)) return !link().target().isNull();
  setPosition(world.t, true);
  return true;
}

// -- the frame --

bool Sound::update(const TimeFrame& frame, uint32_t mode) {
  if (flags & kReleased) return true;
  // Armed at its play, or asked for after it (a script's delete of a sound
  // its envelope played): either way it goes once it neither plays nor has
  // an envelope to start it again.
  const bool releaseAsked = (flags & kAutoReleaseArmed) ||
                            ((flags & kAutoRelease) && !m_script->blend.running);
  if (releaseAsked && !(flags & kPlaying)) {
    flags &= ~kAutoReleaseArmed;
    flags |= kReleased;
    release();
    return true;
  }
  const bool forceAllocation = (mode & 0x2) != 0;
  SoundLock lock;
  BlenderHeader& blend = m_script->blend;
  if (!blend.running && !(flags & kPlaying)) return true;

  if (flags & kPlaying) {
    if (flags & k3D) apply3D(false);
    if (m_voice && !m_voice->buffer().is(SoundBuffer::kPlaying)) {
      stopSound(true);
      return true;
    }
    if (flags & kRestorePending) {
      flags &= ~kPlaying;
      if (!play(forceAllocation, false)) return logError("Can't restore sound [%s]", m_name);
    }
  }

  double delta = frame.real().delta;
  if (blend.running && blend.value == 0.0f && !(flags & kPlaying) && delta > 0.1) delta = 0.01;
  TimeFrame step = frame;
  step.setDeltas(delta);
  const float before = blend.value;
  if (!blend.update(step)) {
    return logError("Scene sound [%s] can't be updated: blender not initialized", m_name);
  }

  if (blend.running) {
    const float level = blend.value;
    if (level == 0.0f) return true;
    if ((level != before || (flags & kRestorePending)) && (m_voice || (flags & kMuted))) {
      m_script->setVolume(level * 100.0f);
    }
    if ((flags & kMuted) || ((flags & kPlaying) && m_voice)) return true;
    if (play(forceAllocation, false)) {
      // The new voice starts at the envelope's level, not the last volume.
      if (m_voice) m_script->setVolume(level * 100.0f);
      blend.restartFromCurrent();
    } else {
      blend.stop();
    }
    return true;
  }

  if (flags & kPlaying) {
    const int32_t ch = channel();
    const bool heldByChannel =
        !(flags & kOneShot) && (ch == SOUND_CHANNEL_Ambient || ch == SOUND_CHANNEL_Music);
    const bool stopIt = heldByChannel || !m_voice || m_voice->buffer().is(SoundBuffer::kLooping) ||
                        !m_voice->buffer().is(SoundBuffer::kPlaying);
    if (stopIt) stopSound(true);
  }
  return true;
}
