// The scene's sounds: five lists, one per channel, of sounds the sound
// system makes; the scene pushes, pops, restores and deletes them.
#include "world/scene_sounds.h"

#include <cstring>

#include "core/log.h"
#include "render/resource_services.h"
#include "world/scene_services.h"

namespace {

constexpr const char* kAutoSoundName = "auto-sound-id";

SceneSound* soundOf(ObjectHandle handle) { return dynamic_cast<SceneSound*>(handle.get()); }

bool validChannel(int32_t channel) { return channel >= 0 && channel < SceneSounds::kChannels; }

// A sound that plays through a voice of its own, which the sound marks as
// allocated while it holds it.
bool holdsVoice(const SceneSound& sound) {
  return sound.hasVoice() && (sound.flags & SceneSound::kVoiceAllocated);
}

// Visits every sound of the five lists in channel order; an empty entry is
// reported and makes the walk's result false. `visit` answers false for a
// sound whose step failed.
template <typename Visit>
bool visitSounds(const std::vector<ObjectHandle> (&lists)[SceneSounds::kChannels],
                 const char* scene, Visit visit) {
  bool ok = true;
  for (int32_t channel = 0; channel < SceneSounds::kChannels; ++channel) {
    const std::vector<ObjectHandle>& list = lists[channel];
    for (size_t i = 0; i < list.size(); ++i) {
      SceneSound* sound = soundOf(list[i]);
      if (!sound) {
        logError("The [%s] sound %i in scene [%s] has NULL ptr", SceneSounds::channelName(channel),
                 int(i), scene);
        ok = false;
      } else if (!visit(channel, *sound)) {
        ok = false;
      }
    }
  }
  return ok;
}

}  // namespace

const char* SceneSounds::channelName(int32_t channel) {
  static const char* const kNames[kChannels] = {"effect", "voice", "ambient", "ambient_loop",
                                                "music"};
  return validChannel(channel) ? kNames[channel] : "";
}

SceneSound* SceneSounds::createSound(int32_t channel, const char* name, const char* source,
                               uint32_t flags) {
  // There is no list outside the five channels to hold such a sound.
  if (!validChannel(channel)) {
    logError("INVALID SOUND INDEX");
    return nullptr;
  }
  const bool named = name && *name;
  const char* text = named ? name : kAutoSoundName;
  if (named && soundIndex(channel, text) >= 0) {
    logError("Scene sound [%s] already exist in scene [%s]", text, m_sceneName.c_str());
    return nullptr;
  }
  SceneSoundMaker* maker = sceneSoundMaker();
  SceneSound* sound =
      maker ? maker->createSound(channel, text, source ? source : "", flags | 4) : nullptr;
  if (!sound) return nullptr;
  lists[channel].push_back(ObjectHandle(sound));
  return sound;
}

bool SceneSounds::deleteSound(int32_t channel, const char* name) {
  const char* text = name ? name : "";
  const int32_t index = soundIndex(channel, text);
  if (index >= 0) return deleteSoundAt(channel, index, text);
  SceneSoundMaker* maker = sceneSoundMaker();
  if (maker && maker->isAudible()) {
    return logError("Can't find scene sound [%s]: Sound Delete failed", text);
  }
  return true;
}

bool SceneSounds::deleteSoundAt(int32_t channel, int32_t index, const char* name) {
  if (!validChannel(channel)) return logError("INVALID SOUND INDEX");
  std::vector<ObjectHandle>& list = lists[channel];
  if (index < 0 || index >= int32_t(list.size())) {
    return logError("Can't delete NULL scene sound %i", index);
  }
  SceneSound* sound = soundOf(list[size_t(index)]);
  if (!sound) return logError("Can't delete NULL scene sound %i", index);
  if (sound->flags & SceneSound::kInOwnHandler) {
    return logError("Sound [%s] try to delete self from our event handler", name ? name : "");
  }
  if (sound->flags & SceneSound::kPlaying) sound->stop(true);
  // The stop event may have changed the list: the sound is looked up again.
  for (size_t i = 0; i < list.size(); ++i) {
    if (list[i].refersTo(sound)) {
      list[i] = list.back();
      list.pop_back();
      break;
    }
  }
  sound->release();
  delete sound;
  return true;
}

int32_t SceneSounds::soundIndex(int32_t channel, const char* name) const {
  if (!validChannel(channel)) {
    logError("INVALID SOUND INDEX");
    return -1;
  }
  const char* text = name ? name : "";
  const std::vector<ObjectHandle>& list = lists[channel];
  for (size_t i = 0; i < list.size(); ++i) {
    const SceneSound* sound = soundOf(list[i]);
    if (sound && std::strcmp(sound->instanceName(), text) == 0) return int32_t(i);
  }
  return -1;
}

SceneSound* SceneSounds::soundAt(int32_t channel, const char* name) const {
  const int32_t index = soundIndex(channel, name);
  return index >= 0 ? soundOf(lists[channel][size_t(index)]) : nullptr;
}

const std::vector<ObjectHandle>& SceneSounds::soundList(int32_t channel) const {
  static const std::vector<ObjectHandle> kNone;
  return validChannel(channel) ? lists[channel] : kNone;
}

bool SceneSounds::restoreSounds(const TimeFrame& frame) {
  for (int32_t channel = 0; channel < kChannels; ++channel) {
    const std::vector<ObjectHandle> list = lists[channel];
    for (size_t i = 0; i < list.size(); ++i) {
      SceneSound* sound = soundOf(list[i]);
      if (!sound) {
        return logError("The [%s] sound [%i] in scene [%s] has NULL ptr", channelName(channel),
                        int(i), m_sceneName.c_str());
      }
      sound->restore(frame);
    }
  }
  return true;
}

bool SceneSounds::reapplySoundVolumes(bool keep) {
  if (keep) return true;
  bool ok = true;
  for (const std::vector<ObjectHandle>& list : lists) {
    for (ObjectHandle handle : list) {
      SceneSound* sound = soundOf(handle);
      if (sound && (sound->flags & SceneSound::kPlaying) && !sound->reapplyVolume()) ok = false;
    }
  }
  return ok;
}

bool SceneSounds::push() {
  return visitSounds(lists, m_sceneName.c_str(), [this](int32_t channel, SceneSound& sound) {
    if (holdsVoice(sound) || (sound.flags & SceneSound::kPushed)) {
      logSystemError("Sound [%s] already allocated and on stack. The sound cannot be pushed",
                     sound.instanceName());
      return true;
    }
    const bool pushed = sound.push();
    if (!pushed) {
      logError("Can't push [%s] sound [%s] in scene [%s] has NULL ptr", channelName(channel),
               sound.instanceName(), m_sceneName.c_str());
    }
    resourceProgressStep(16, 0.0f);
    return pushed;
  });
}

bool SceneSounds::pop() {
  // A sound made while its scene was pushed was never pushed itself, and
  // the sound refuses to pop it with an error of its own: only the pushed
  // ones are popped. Such a sound that still plays keeps its voice until
  // the release, which reports it.
  return visitSounds(lists, m_sceneName.c_str(), [](int32_t, SceneSound& sound) {
    if (sound.flags & SceneSound::kPushed) sound.pop(false);
    return true;
  });
}

void SceneSounds::release() {
  for (std::vector<ObjectHandle>& slot : lists) {
    std::vector<ObjectHandle> list;
    list.swap(slot);
    for (ObjectHandle handle : list) {
      SceneSound* sound = soundOf(handle);
      if (!sound) continue;
      if (holdsVoice(*sound)) {
        logSystemError(
            "Scene [%s] releasing: Sound [%s] not pop from stack at scene objects pop pass",
            m_sceneName.c_str(), sound->instanceName());
        sound->disconnect();
      }
      if (sound->flags & SceneSound::kPushed) sound->pop(false);
      sound->release();
      delete sound;
    }
  }
}
