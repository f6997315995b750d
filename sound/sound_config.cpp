// The sound keys of section sound: the soft 3D attenuation curve, the
// device switch and the decoding thread's period (read with the volumes'
// defaults at every configuration pass), and the distances that are read and
// kept.
#include "core/config_store.h"
#include "sound/sound_system.h"

SoundConfig& soundConfig() {
  static SoundConfig config;
  return config;
}

// Called by the volume settings reader at every configuration pass.
void readSoundKeys() {
  if (!g_config) return;
  ConfigStore& c = *g_config;
  SoundConfig& s = soundConfig();
  SoundSystem::Attenuation a;
  a.minDistance = c.readFloat("sound", "atten_min_sound_distance", -2.0f);
  a.maxDistance = c.readFloat("sound", "atten_max_sound_distance", 100.0f);
  a.minValue = c.readFloat("sound", "atten_min_sound_value", 0.01f);
  a.maxValue = c.readFloat("sound", "atten_max_sound_value", 1.0f);
  a.soft = c.readBool("sound", "use_soft_3d_attenuation", true);
  s.duplicateThreadCacheTime = c.readFloat("sound", "duplicate_thread_cache_time", 5.0f);
  s.disableDevice = c.readBool("sound", "disable_sound_device", false);
  s.threadPeriod = c.readInt("sound", "sound_thread_update_period", 25);
  if (g_sound) g_sound->attenuation = a;
}

void readSoundDistances() {
  if (!g_config) return;
  ConfigStore& c = *g_config;
  SoundConfig& s = soundConfig();
  s.debugSoundName = c.readString("debug", "debug_sound_name", "");
  s.max3dFootstepsDistance = c.readFloat("sound", "max3d_footsteps_distance", 15.0f);
  s.max3dAnimSoundDistance = c.readFloat("sound", "max3d_anim_sound_distance", 30.0f);
  s.max3dVoiceDistance = c.readFloat("sound", "max3d_voice_distance", 30.0f);
}
