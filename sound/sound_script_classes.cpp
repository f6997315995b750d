// Script classes "SoundManager" and "Sound". A script keeps a sound by its
// identity, looked up at every call, so a sound deleted while a script
// holds it is a quiet miss instead of freed memory. The functions of
// "SoundManager" ignore the instance they are called on.
#include "sound/sound_script_classes.h"

#include "core/blender_header.h"
#include "core/log.h"
#include "render/render_list_services.h"
#include "script/lua_binding.h"
#include "sound/sound.h"
#include "sound/sound_script.h"
#include "sound/sound_system.h"

namespace {

// Null until setSoundSceneFacade is called, so the functions working on scene sounds test it
// before every use. Global sounds go through g_sound, which is tested in the same way.
SoundSceneFacade* g_soundSceneFacade = nullptr;

// Holds no data: the state lives behind g_soundSceneFacade and g_sound, so one instance is as good
// as another.
struct ScriptSoundManager {};

struct SoundScriptObject {
  // Taken from Sound::identity() wherever a script object is made; copies of the object therefore
  // name the same sound.
  uint32_t identity = 0;

  // Looks the sound up anew and caches nothing. The result is null once the sound is gone, so
  // callers test it before use and must not keep it between calls.
  Sound* sound() const { return findLiveSound(identity); }
};

// Channels 0..4 carry sounds.
bool soundScriptChannel(int32_t channel) {
  // The channel later indexes per-channel arrays and the name table, so script functions call this
  // before touching either. A bad number is logged and makes the caller return its empty value.
  if (channel >= 0 && channel < SoundSystem::kChannels) return true;
  logScriptError("Use valid sound channel");
  return false;
}

// The volume pair also takes the master (6).
bool soundScriptVolumeChannel(int32_t channel) {
  // Value 5 is only the "count" entry between the real channels and the master, so it is refused:
  // 4 passes, 5 fails, 6 passes. The master has no slot in volumes.channels, so callers must
  // branch on it before indexing.
  if ((channel >= 0 && channel < SoundSystem::kChannels) || channel == SOUND_CHANNEL_Master) {
    return true;
  }
  logScriptError("Use valid sound channel");
  return false;
}

// Wraps a found or new sound for Lua. A null pointer and a SceneSound that is not a Sound both
// fail the cast and give an empty object, without a log line; callers that want one write it
// themselves.
luabind::object soundScriptValue(lua_State* state, SceneSound* scene) {
  Sound* sound = dynamic_cast<Sound*>(scene);
  if (!sound) return luabind::object();
  return luabind::object(state, SoundScriptObject{sound->identity()});
}

const char* managerClassOf(const ScriptSoundManager&) { return "SoundManager"; }

// A quiet lookup: unlike managerGet, it logs nothing when the name is not found. A null name is
// searched as the empty string.
bool managerTest(const ScriptSoundManager&, int32_t channel, const char* name) {
  if (!soundScriptChannel(channel)) return false;
  return g_soundSceneFacade && g_soundSceneFacade->findSceneSound(channel, name ? name : "");
}

luabind::object managerGet(lua_State* state, const ScriptSoundManager&, int32_t channel,
                           const char* name) {
  if (!soundScriptChannel(channel)) return luabind::object();
  SceneSound* sound =
      g_soundSceneFacade ? g_soundSceneFacade->findSceneSound(channel, name ? name : "") : nullptr;
  if (!sound) logScriptError("Can't get sound with name [%s]: Not Found", name ? name : "");
  return soundScriptValue(state, sound);
}

luabind::object managerCreate(lua_State* state, const ScriptSoundManager&, int32_t channel,
                              const char* name, const char* alias) {
  // The channel is checked first because the messages below print its name. Name and alias are
  // then refused separately, when null or empty, so the log tells which of the two is absent.
  if (!soundScriptChannel(channel)) return luabind::object();
  if (!name || !*name) {
    logScriptError("Can't create sound on channel [%s]: sound object name is EMPTY!!!",
                   soundChannelName(channel));
    return luabind::object();
  }
  if (!alias || !*alias) {
    logScriptError("Can't create sound [%s] on channel [%s]: ogg resource name is EMPTY!!!", name,
                   soundChannelName(channel));
    return luabind::object();
  }
  SceneSound* sound =
      g_soundSceneFacade ? g_soundSceneFacade->createSceneSound(channel, name, alias, 0) : nullptr;
  return soundScriptValue(state, sound);
}

bool managerDelete(const ScriptSoundManager&, int32_t channel, const char* name) {
  if (!soundScriptChannel(channel)) return false;
  return g_soundSceneFacade && g_soundSceneFacade->deleteSceneSound(channel, name ? name : "");
}

bool managerGTest(const ScriptSoundManager&, int32_t channel, const char* name) {
  if (!soundScriptChannel(channel)) return false;
  return g_sound && g_sound->findGlobalSound(channel, name ? name : "");
}

luabind::object managerGGet(lua_State* state, const ScriptSoundManager&, int32_t channel,
                            const char* name) {
  if (!soundScriptChannel(channel)) return luabind::object();
  SceneSound* sound = g_sound ? g_sound->findGlobalSound(channel, name ? name : "") : nullptr;
  if (!sound) logScriptError("Can't get sound with name [%s]: Not Found", name ? name : "");
  return soundScriptValue(state, sound);
}

// Leaves the name and alias checks to createGlobalSound, where a null name asks for an automatic
// one instead of failing as it does in managerCreate.
luabind::object managerGCreate(lua_State* state, const ScriptSoundManager&, int32_t channel,
                               const char* name, const char* alias) {
  if (!soundScriptChannel(channel) || !g_sound) return luabind::object();
  SoundLock lock;
  return soundScriptValue(state, g_sound->createGlobalSound(channel, name, alias, 0, nullptr));
}

bool managerGDelete(const ScriptSoundManager&, int32_t channel, const char* name) {
  if (!soundScriptChannel(channel) || !g_sound) return false;
  SoundLock lock;
  // Removes every global sound of that name on the channel, not just the first. Passing true makes
  // a name that matches nothing a logged failure.
  return g_sound->deleteGlobalSoundsByName(channel, name ? name : "", true);
}

// Creates and starts the sound in one step; playGlobalOneShot takes the lock itself, so none is
// taken here. The result is empty when no sound could be made, for example when the name is
// already in use on the channel.
luabind::object managerGPlayLabelled(lua_State* state, const ScriptSoundManager&, int32_t channel,
                                     const char* name, const char* alias, const char* label) {
  if (!soundScriptChannel(channel) || !g_sound) return luabind::object();
  return soundScriptValue(state, g_sound->playGlobalOneShot(channel, name, alias, label));
}

luabind::object managerGPlay(lua_State* state, const ScriptSoundManager& manager, int32_t channel,
                             const char* name, const char* alias) {
  return managerGPlayLabelled(state, manager, channel, name, alias, nullptr);
}

// Turns percent into a factor, so 50 stores 0.5. Nothing is clamped: 150 stores 1.5. The lock
// covers only the write and is let go before refreshAllVolumes, which brings the new factor to the
// sounds.
void managerSetVolume(const ScriptSoundManager&, int32_t channel, float percent) {
  if (!soundScriptVolumeChannel(channel) || !g_sound) return;
  {
    SoundLock lock;
    if (channel == SOUND_CHANNEL_Master) {
      g_sound->volumes.master.factor = percent * 0.01f;
    } else {
      g_sound->volumes.channels[channel].factor = percent * 0.01f;
    }
  }
  g_sound->refreshAllVolumes();
}

// Gives back the factor set by managerSetVolume, as percent. The separate volume member that
// channelFactor also multiplies in is left out, so this is not the loudness heard.
float managerGetVolume(const ScriptSoundManager&, int32_t channel) {
  if (!soundScriptVolumeChannel(channel) || !g_sound) return 0.0f;
  if (channel == SOUND_CHANNEL_Master) return g_sound->volumes.master.factor * 100.0f;
  return g_sound->volumes.channels[channel].factor * 100.0f;
}

// -- "Sound" --

const char* soundClassOf(const SoundScriptObject&) { return "Sound"; }

bool soundSetEvent(const SoundScriptObject& object, int event, const char* handler) {
  Sound* sound = object.sound();
  if (!sound) return false;
  const char* eventName = scriptEventName(event);
  if (!handler || !eventName) {
    return logScriptError("Can't set event %s::[%s].%s to [%s]", "Sound", sound->instanceName(),
                          eventName ? eventName : "", handler ? handler : "NULL");
  }
  return sound->script().events.set(event, handler,
                                     EventOwner{SoundScript::kTypeName, sound->instanceName()});
}

void soundClearEvents(const SoundScriptObject& object) {
  if (Sound* sound = object.sound()) sound->script().events.clear();
}

// The text is copied into static storage so that the returned pointer outlives the call; the next
// call overwrites it. Lua makes its own copy of a returned string, so scripts don't notice. A
// sound that is gone gives an empty string.
const char* soundGetEvent(const SoundScriptObject& object, int event) {
  // One buffer shared by every call, as the scripts have always had it.
  static std::string shared;
  Sound* sound = object.sound();
  shared = sound ? sound->script().events.get(event) : std::string();
  return shared.c_str();
}

bool soundPlay(const SoundScriptObject& object) {
  Sound* sound = object.sound();
  if (!sound) return false;
  SoundLock lock;
  return sound->play(false, false);
}

bool soundStop(const SoundScriptObject& object) {
  Sound* sound = object.sound();
  if (!sound) return false;
  SoundLock lock;
  return sound->stopSound(false);
}

bool soundVolume(const SoundScriptObject& object, float percent) {
  Sound* sound = object.sound();
  return sound && sound->script().setVolume(percent);
}

bool soundFreq(const SoundScriptObject&, float) { return false; }

double soundDuration(const SoundScriptObject& object) {
  Sound* sound = object.sound();
  return sound ? sound->length() : 0.0;
}

const char* soundName(const SoundScriptObject& object) {
  Sound* sound = object.sound();
  return sound ? sound->instanceName() : "";
}

// Does not free the sound at once: it marks it for automatic release and starts a fade over the
// given seconds. The flag is set before fadeOut, under the same lock, so it is in place however
// soon the fade ends.
void soundDelete(const SoundScriptObject& object, float seconds) {
  Sound* sound = object.sound();
  if (!sound) return;
  SoundLock lock;
  sound->flags |= Sound::kAutoRelease;
  sound->fadeOut(seconds);
}

// Points into the live Sound rather than at a copy, so changes a script makes reach the envelope
// directly. The pointer is good only as long as the sound is; a sound already gone gives null.
BlenderHeader* soundBlend(const SoundScriptObject& object) {
  Sound* sound = object.sound();
  return sound ? &sound->script().blend : nullptr;
}

}  // namespace

SoundSceneFacade* soundSceneFacade() { return g_soundSceneFacade; }
// Stores the pointer without owning it. Whoever connects a facade must set null here before
// destroying it.
void setSoundSceneFacade(SoundSceneFacade* facade) { g_soundSceneFacade = facade; }

void pushSoundScriptObject(lua_State* state, void* sound) {
  if (!sound) {
    lua_pushnil(state);
    return;
  }
  // The void pointer must have been made from a Sound*, not from a SceneSound*, because
  // static_cast from void* adjusts no base class offset.
  luabind::object(state, SoundScriptObject{static_cast<Sound*>(sound)->identity()}).push(state);
}

// Call once for each Lua state, before scripts that use these classes run. The pusher is not kept
// per state; the classes and the global are.
void registerSoundScriptClasses(lua_State* state) {
  using namespace luabind;
  // Sound events hand their handlers the sound's script object.
  setSoundScriptPusher(&pushSoundScriptObject);
  // "gPlay" is bound twice, and luabind picks the overload by the arguments: three call
  // managerGPlay, four add the label. The enum values become constants of the class, as in
  // SoundManager.Voice. "blend" has a getter only, so a script can change the envelope but not
  // replace it.
  module(state)[class_<ScriptSoundManager>("SoundManager")
                    .enum_("SOUND_CHANNEL")[value("Effect", SOUND_CHANNEL_Effect),
                                            value("Voice", SOUND_CHANNEL_Voice),
                                            value("Ambient", SOUND_CHANNEL_Ambient),
                                            value("AmbientLoop", SOUND_CHANNEL_AmbientLoop),
                                            value("Music", SOUND_CHANNEL_Music),
                                            value("Master", SOUND_CHANNEL_Master)]
                    .def("classof", &managerClassOf)
                    .def("test", &managerTest)
                    .def("get", &managerGet)
                    .def("create", &managerCreate)
                    .def("delete", &managerDelete)
                    .def("gTest", &managerGTest)
                    .def("gGet", &managerGGet)
                    .def("gCreate", &managerGCreate)
                    .def("gDelete", &managerGDelete)
                    .def("gPlay", &managerGPlay)
                    .def("gPlay", &managerGPlayLabelled)
                    .def("set_volume", &managerSetVolume)
                    .def("get_volume", &managerGetVolume),
                class_<SoundScriptObject>("Sound")
                    .def("classof", &soundClassOf)
                    .def("setEvent", &soundSetEvent)
                    .def("clearEvents", &soundClearEvents)
                    .def("getEvent", &soundGetEvent)
                    .def("play", &soundPlay)
                    .def("stop", &soundStop)
                    .def("volume", &soundVolume)
                    .def("freq", &soundFreq)
                    .def("duration", &soundDuration)
                    .def("name", &soundName)
                    .def("delete", &soundDelete)
                    .property("blend", &soundBlend)];
  // Scripts call the manager through this instance, as in soundManager:gPlay(...), and need not
  // construct one.
  globals(state)["soundManager"] = ScriptSoundManager();
}
