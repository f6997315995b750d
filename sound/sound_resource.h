// One sound file of one channel: its Ogg source, the sounds made from it
// (its instances) and the voices that play them. Made on the first request
// of the file and kept in the channel's table of the SoundPackages until
// shutdown; the decoding thread releases the source 30 s after the last
// voice and instance went away, and the next use opens it again.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sound/ogg_sound_source.h"

class Sound;
class SoundPackages;
class SoundVoice;
struct TimeFrame;

// The file database group of a channel's sound files ("effect", "voice",
// "ambient" for both ambient channels, "music"); "" outside 0..4.
const char* soundResourceGroup(int32_t channel);

class SoundResource {
 public:
  static constexpr size_t kFileNameMax = 127;
  static constexpr size_t kAliasPathMax = 511;
  // The file name differs from the name that was asked for.
  static constexpr uint32_t kNameDiffers = 0x1;

  SoundResource(SoundPackages& packages, int32_t channel, const char* fileName,
                const char* aliasPath);
  ~SoundResource();
  SoundResource(const SoundResource&) = delete;
  SoundResource& operator=(const SoundResource&) = delete;

  // The file database has fileName + ".ogg" in the channel's group.
  bool exists() const;
  bool createSource();
  // Seconds; opens the source when needed; 0 when it cannot be opened.
  double length();
  double lengthOfSound() { return length(); }
  // A sound of this resource, pushed when asked; without an audible device
  // a silent, unpushed sound when `makeSilent`, else null. `label` names
  // the caller in the sound log's "NOT found" line.
  Sound* createSound(uint32_t flags, const char* name, bool push, bool makeSilent,
                     const char* label);
  // A voice for a play: a duplicate of the first voice's static buffer, or
  // a voice of its own (allocated when forced or when the packages are
  // ready). Null when the source cannot be opened or the voice not made.
  SoundVoice* connectVoice(bool is3D, bool forceAllocation);
  bool pushInstance(Sound* sound);
  bool popInstance(Sound* sound);
  bool releaseVoice(SoundVoice* voice);
  // Every voice's buffer released (the voices stay).
  bool releaseVoices();
  bool allocateVoices();
  // Thread side: the voices kept playing, the cache decoded one chunk on.
  void updateVoices(const TimeFrame& frame);
  bool releaseSource();

  const std::string& aliasPath() const { return m_aliasPath; }
  const std::string& fileName() const { return m_fileName; }
  int32_t channel() const { return m_channel; }
  const std::vector<Sound*>& instances() const { return m_instances; }
  int32_t voiceCount() const { return int32_t(m_voices.size()); }
  SoundVoice* voice(int32_t index) const;
  OggSoundSource& source() { return m_source; }
  const OggSoundSource& source() const { return m_source; }
  SoundPackages& packages() const { return m_packages; }

  uint32_t flags = 0;
  // World-clock seconds of the thread's last voice update; 0 when opened.
  float lastUse = 0.0f;

 private:
  SoundPackages& m_packages;
  std::string m_aliasPath;
  std::string m_fileName;
  std::vector<Sound*> m_instances;
  int32_t m_channel;
  std::vector<std::unique_ptr<SoundVoice>> m_voices;
  OggSoundSource m_source;
};
