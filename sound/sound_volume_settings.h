// The sound system's volume record (a master and five channels, each a
// factor and a volume in 0..1) with its reader and writer of an options
// section, and the default volumes of section setup-defaults that the
// sound settings reader keeps for the options object.
#pragma once

#include <cstdint>

// The channels in record order; the master is kept apart.
enum SoundChannel : int32_t {
  SOUND_CHANNEL_EFFECT = 0,
  SOUND_CHANNEL_VOICE = 1,
  SOUND_CHANNEL_AMBIENT = 2,
  SOUND_CHANNEL_AMBIENT_LOOP = 3,
  SOUND_CHANNEL_MUSIC = 4,
};
constexpr int kSoundChannelCount = 5;

struct SoundChannelVolume {
  float factor = 1.0f;
  float volume = 1.0f;
};

class SoundVolumeSettings {
 public:
  // Reads "master" and the channel keys of `section` with the current
  // values as defaults; the master stays 1 while the system mixer holds the
  // master volume. Sets the loaded flag.
  void read(const char* section);
  // Writes the same keys, gives the section its comment and marks the
  // configuration store to be written.
  void write(const char* section) const;

  bool operator==(const SoundVolumeSettings& other) const;
  bool operator!=(const SoundVolumeSettings& other) const { return !(*this == other); }

  uint32_t loaded = 0;
  SoundChannelVolume master{1.0f, 0.8f};
  SoundChannelVolume channels[kSoundChannelCount];
};

// The key of a channel in an options section ("effect", "voice", "ambient",
// "ambient_loop", "music").
const char* soundChannelKey(int channel);

// The def_volume_* values of section setup-defaults as last read.
struct SoundDefaultVolumes {
  // Every setting at its code default (the rows of the reader).
  SoundDefaultVolumes();

  float effect;
  float ambient;
  float voice;
  float music;
  float master;
};
const SoundDefaultVolumes& soundDefaultVolumes();

// The sound settings reader of the configuration pass. Until the options
// loaded the sound system's volume record, the defaults become its volumes.
void readSoundConfig();
