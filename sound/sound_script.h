// The script side of a sound: its 26 event handler names, its volume
// envelope (the "blend" the scripts set up) and the volume in percent as
// DirectSound hears it, after the channel and master volumes, the soft
// distance attenuation and the automatic mute.
#pragma once

#include <cstdint>

#include "core/blender_header.h"
#include "script/script_events.h"

class DataStream;
class Sound;

class SoundScript {
 public:
  // The class name in event messages.
  static constexpr const char* kTypeName = "SoundScript";

  explicit SoundScript(Sound& owner);

  // Sets the volume in percent; true when nothing changed or it was applied.
  bool setVolume(float percent);
  // Calls the handler of the event with the sound's script object; true for
  // an empty slot or while events are blocked. `object` is what the pusher
  // gets (the owning Sound; null is reported as a missing object).
  bool fireEvent(int event);
  bool fireEvent(int event, void* object);

  // The envelope and the handler names, as saved games hold them.
  int32_t write(DataStream& stream) const;
  int32_t read(DataStream& stream);

  Sound& owner() { return m_owner; }
  ScriptEventTable events;
  BlenderHeader blend;

 private:
  Sound& m_owner;
};

// Supplied by the script binding unit: pushes the sound's script object.
void pushSoundScriptObject(struct lua_State* state, void* sound);

// The push that SoundScript::fireEvent hands its Sound to; the binding unit
// installs pushSoundScriptObject at registration. Null (the start) pushes
// nil in place of the object.
void setSoundScriptPusher(PushScriptObject push);
PushScriptObject soundScriptPusher();
