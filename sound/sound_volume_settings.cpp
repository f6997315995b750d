// The volume record's options keys and the default volumes of the sound
// settings reader.
#include "sound/sound_volume_settings.h"

#include <cmath>

#include "core/config_store.h"
#include "core/setting_rows.h"
#include "sound/sound_system.h"

namespace {

// Indexed by the channel numbers of `SoundChannel`, so the order must match that enum.
const char* const kChannelKeys[kSoundChannelCount] = {"effect", "voice", "ambient",
                                                      "ambient_loop", "music"};


// While the system mixer holds the master volume, the record's master has to be 1, or the master
// would be applied twice.
bool systemMixerInUse() { return g_sound && g_sound->hasSystemVolume(); }

// Volumes come from a file the player can edit: whatever it says, a volume
// stays a number in 0..1.
float unitRange(float value, float fallback) {
  // The sign is dropped, not clamped: -0.3 becomes 0.3, -5 becomes 1, and NaN or infinity gives
  // the fallback, which is returned unchecked.
  if (!std::isfinite(value)) return fallback;
  value = std::fabs(value);
  return value > 1.0f ? 1.0f : value;
}

// The options object owns these keys: looked up unlocked so that they can
// be written back.
ConfigVariable& option(const char* section, const char* key) {
  return g_config->category(section).variable(key, 0);
}

// The current volume serves both as the default of the read and as the fallback for a value that
// is not finite, so a bad entry leaves the volume as it was.
void readVolume(const char* section, const char* key, float& volume) {
  float value = volume;
  option(section, key).readFloat(value, volume);
  volume = unitRange(value, volume);
}

// The row's correction hook: a value that is not finite goes back to that row's own default, for
// example 0.6 for the effect volume.
float keepUnitVolume(float value, const SettingRow& row) {
  return unitRange(value, row.floatDefault());
}

// The one list of keys and defaults, used by the constructor to set the defaults and by
// `readSoundConfig` to read the file. Its rows point into `d`, so the table must not outlive it.
SettingTable defaultVolumesTable(SoundDefaultVolumes& d) {
  return {{"setup-defaults",
           {{&d.effect, "def_volume_efect", 0.6f, keepUnitVolume},
            {&d.ambient, "def_volume_ambient", 0.6f, keepUnitVolume},
            {&d.voice, "def_volume_voice", 0.7f, keepUnitVolume},
            {&d.music, "def_volume_music", 0.4f, keepUnitVolume},
            {&d.master, "def_volume_master", 0.8f, keepUnitVolume}}}};
}

// Built on first use, so `soundDefaultVolumes` gives the code defaults even before any
// configuration was read.
SoundDefaultVolumes& defaults() {
  static SoundDefaultVolumes volumes;
  return volumes;
}

}  // namespace

SoundDefaultVolumes::SoundDefaultVolumes() { setSettingDefaults(defaultVolumesTable(*this)); }

const char* soundChannelKey(int channel) {
  return channel >= 0 && channel < kSoundChannelCount ? kChannelKeys[channel] : "";
}

void SoundVolumeSettings::read(const char* section) {
  if (!g_config) return;
  readVolume(section, "master", master.volume);
  // Overrides what was just read, since the mixer already applies the master.
  if (systemMixerInUse()) master.volume = 1.0f;
  for (int c = 0; c < kSoundChannelCount; ++c) {
    readVolume(section, kChannelKeys[c], channels[c].volume);
  }
  // From here on `readSoundConfig` leaves the volumes alone. Without a configuration store the
  // flag stays unset and the defaults may still come in.
  loaded = 1;
}

void SoundVolumeSettings::write(const char* section) const {
  if (!g_config) return;
  option(section, "master").writeFloat(systemMixerInUse() ? 1.0f : master.volume);
  for (int c = 0; c < kSoundChannelCount; ++c) {
    option(section, kChannelKeys[c]).writeFloat(channels[c].volume);
  }
  g_config->category(section).writeComment("Set sound channels volumes in range 0..1");
  g_config->saveRequest = 1;
}

// Floats are compared exactly and the loaded flag counts too, so a record holding the same volumes
// but not yet loaded is unequal.
bool SoundVolumeSettings::operator==(const SoundVolumeSettings& o) const {
  if (loaded != o.loaded || master.factor != o.master.factor || master.volume != o.master.volume) {
    return false;
  }
  for (int c = 0; c < kSoundChannelCount; ++c) {
    if (channels[c].factor != o.channels[c].factor || channels[c].volume != o.channels[c].volume) {
      return false;
    }
  }
  return true;
}

const SoundDefaultVolumes& soundDefaultVolumes() { return defaults(); }

void readSoundConfig() {
  if (!g_config) return;
  readSoundKeys();
  SoundDefaultVolumes& d = defaults();
  readSettingTable(*g_config, defaultVolumesTable(d));
  // The defaults are refreshed either way; only the copy into the sound system stops once the
  // options have loaded its record.
  if (!g_sound || g_sound->volumes.loaded) return;
  SoundVolumeSettings& v = g_sound->volumes;
  v.channels[SOUND_CHANNEL_EFFECT].volume = d.effect;
  v.channels[SOUND_CHANNEL_VOICE].volume = d.voice;
  v.channels[SOUND_CHANNEL_AMBIENT].volume = d.ambient;
  // There is no separate default for looped ambient sounds, so both ambient channels take the same
  // one.
  v.channels[SOUND_CHANNEL_AMBIENT_LOOP].volume = d.ambient;
  v.channels[SOUND_CHANNEL_MUSIC].volume = d.music;
  v.master.volume = d.master;
}
