// The scene's sounds: five lists, one per channel (effect, voice, ambient,
// ambient loop, music), of sounds the sound system makes. The scene holds
// one and pushes, pops, restores and deletes them with itself; its name,
// for the messages, is all it knows of the scene.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/game_time.h"
#include "objects/object_handle.h"

class SceneSound;

class SceneSounds {
 public:
  static constexpr int32_t kChannels = 5;

  explicit SceneSounds(const std::string& sceneName) : m_sceneName(sceneName) {}
  // "effect", "voice", "ambient", "ambient_loop", "music"; empty outside
  // 0..4.
  static const char* channelName(int32_t channel);
  SceneSounds(const SceneSounds&) = delete;
  SceneSounds& operator=(const SceneSounds&) = delete;

  // A sound made on the channel (unnamed: "auto-sound-id", duplicates
  // allowed) and listed, not pushed; null, logged, for a channel outside
  // 0..4 or a name the list holds, and null when none is made.
  SceneSound* createSound(int32_t channel, const char* name, const char* source,
                          uint32_t flags);
  // The first sound of that name deleted; a missing one is an error only
  // while sound is audible.
  bool deleteSound(int32_t channel, const char* name);
  // Refused ("Sound [%s] try to delete self from our event handler") while
  // the sound runs its own event handler; a playing sound is stopped first.
  bool deleteSoundAt(int32_t channel, int32_t index, const char* name);
  // The index of the first sound of that name, -1 when none; "INVALID
  // SOUND INDEX" for a channel outside 0..4.
  int32_t soundIndex(int32_t channel, const char* name) const;
  SceneSound* soundAt(int32_t channel, const char* name) const;
  // An empty list for a channel outside 0..4.
  const std::vector<ObjectHandle>& soundList(int32_t channel) const;
  // After a load every sound restores its playback; false at the first
  // null entry.
  bool restoreSounds(const TimeFrame& frame);
  // With `keep` false every playing sound applies its volume again.
  bool reapplySoundVolumes(bool keep);

  // The scene's push, pop and release: false, logged, when an entry is
  // null or refused; each push steps the loading progress. The push
  // leaves out (reported) a sound already pushed or playing through its
  // own voice; the pop pops the pushed ones; the release reports and
  // disconnects a sound that still holds its voice.
  bool push();
  bool pop();
  void release();

  // The lists by channel, which the scene's phases walk and its saved form
  // writes and reads.
  std::vector<ObjectHandle> lists[kChannels];

 private:
  const std::string& m_sceneName;
};
