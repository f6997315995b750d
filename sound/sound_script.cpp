// The script side of a sound: the volume as DirectSound gets it (soft
// distance attenuation, channel and master factors, automatic mute), the
// firing of its events and the saved form of its envelope and handlers.
#include "sound/sound_script.h"

#include <cmath>

#include "core/data_stream.h"
#include "core/field_io.h"
#include "core/log.h"
#include "render/render_list_services.h"
#include "sound/sound.h"
#include "sound/sound_buffer.h"
#include "sound/sound_system.h"
#include "sound/sound_voice.h"

extern "C" {
#include <lua.h>
}

namespace {

PushScriptObject g_soundScriptPusher = nullptr;

void soundScriptPushNil(lua_State* state, void*) { lua_pushnil(state); }

}  // namespace

void setSoundScriptPusher(PushScriptObject push) { g_soundScriptPusher = push; }
PushScriptObject soundScriptPusher() { return g_soundScriptPusher; }

SoundScript::SoundScript(Sound& owner) : m_owner(owner) {}

bool SoundScript::setVolume(float percent) {
  SoundLock lock;
  Sound& sound = m_owner;
  sound.setRequestedVolume(percent);
  float x = percent;
  if ((sound.flags & Sound::kAttenuate) && g_sound && g_sound->attenuation.soft) {
    const float d = soundDistance(sound.params3d().vPosition, g_sound->listenerPosition);
    x *= softAttenuationFactor(d, g_sound->attenuation);
  }
  if (std::fabs(sound.volume() - x) < 0.001f) return true;
  sound.setVolumeValue(x);

  const float master = g_sound ? g_sound->channelFactor(sound.channel()) : 0.0f;
  const int32_t e = sound.directVolume();

  // A playing sound that would be silent lets its voice go (kNoAutoMute
  // keeps it unless no volume of the channel is left); a muted one that
  // would be heard again plays again, whatever muted it: with kNoAutoMute
  // alone a sound muted by a zero master would stay silent for good.
  const bool muted = (sound.flags & Sound::kMuted) != 0;
  if (muted && e >= -9999) {
    sound.setMute(false);
  } else if (!muted && (sound.flags & Sound::kPlaying) && e <= -10000 &&
             (master == 0.0f || !(sound.flags & Sound::kNoAutoMute))) {
    sound.setMute(true);
  }
  if (sound.flags & Sound::kMuted) return true;
  if (!sound.voice()) {
    return logError("Can't set volume for sound [%s]: Not allocated", sound.instanceName());
  }
  if (!sound.voice()->buffer().setVolume(e)) {
    return logError("Can't set sound [%s] volume", sound.instanceName());
  }
  return true;
}

bool SoundScript::fireEvent(int event) { return fireEvent(event, &m_owner); }

bool SoundScript::fireEvent(int event, void* object) {
  const EventOwner owner{kTypeName, m_owner.instanceName()};
  PushScriptObject push = g_soundScriptPusher ? g_soundScriptPusher : soundScriptPushNil;
  return fireScriptEvent(events, event, nullptr, object, push, owner);
}

int32_t SoundScript::write(DataStream& stream) const {
  FieldWriter w(stream);
  w.add(blend.write(stream));
  if (w) w.add(events.write(stream));
  return w.result();
}

int32_t SoundScript::read(DataStream& stream) {
  // Into copies: a record cut short leaves the envelope and handlers alone.
  BlenderHeader envelope = blend;
  ScriptEventTable handlers;
  FieldReader r(stream);
  r.add(envelope.read(stream));
  if (r) r.add(handlers.read(stream));
  if (!r) return r.result();
  blend = envelope;
  events = handlers;
  return r.result();
}
