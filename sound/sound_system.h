// The sound system: the one owner of the DirectSound device, its 3D
// listener, the volume record of the five channels and the master, the five
// lists of global sounds (sounds of no scene), the scene whose camera is the
// listener, the sound lock and the decoding thread, the sound resource
// tables and the system mixer's master volume. Sound is optional: without a
// device the game runs silently and every sound operation fails softly.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/game_time.h"
#include "core/matrix34.h"
#include "platform/dsound/dsound.h"
#include "platform/process.h"
#include "render/render_list_services.h"
#include "sound/sound_volume_math.h"
#include "sound/sound_volume_settings.h"

class CVolumeOutWave;
class Scene;
class SceneSound;
class Sound;
class SoundPackages;

// The sound channels of the scripts; 6 names the master only.
enum SOUND_CHANNEL : int32_t {
  SOUND_CHANNEL_Effect = 0,
  SOUND_CHANNEL_Voice = 1,
  SOUND_CHANNEL_Ambient = 2,
  SOUND_CHANNEL_AmbientLoop = 3,
  SOUND_CHANNEL_Music = 4,
  SOUND_CHANNEL_Master = 6,
};

// The names of the channels in messages, then "count" and "master".
const char* soundChannelName(int32_t channel);

// The name of a DirectSound result in messages ("DSERR_NODRIVER"...), or
// "Unknown DSound Error".
const char* directSoundErrorName(platform::HRESULT result);

struct SoundSettings {
  bool disabled = false;
  int32_t second = 2;  // kept, not consulted
  int32_t quality = 2;
};

// One row of the primary formats, by quality index.
struct SoundFormatRow {
  uint32_t channels;
  uint32_t bitsPerSample;
  uint32_t sampleRate;
};
const SoundFormatRow& soundFormatRow(int32_t quality);

// The settings of section sound the sound subsystem reads.
struct SoundConfig {
  bool disableDevice = false;
  int32_t threadPeriod = 25;  // milliseconds
  float duplicateThreadCacheTime = 5.0f;
  // Read and kept; nothing consults them.
  std::string debugSoundName;
  float max3dFootstepsDistance = 15.0f;
  float max3dAnimSoundDistance = 30.0f;
  float max3dVoiceDistance = 30.0f;
};
SoundConfig& soundConfig();
// The eight keys of section sound, read with the volumes' defaults
// (readSoundConfig), and the distance keys of the configuration pass.
void readSoundKeys();
void readSoundDistances();

class SoundSystem : public RenderListSoundService {
 public:
  static constexpr int kChannels = 5;

  SoundSystem();
  ~SoundSystem() override;
  SoundSystem(const SoundSystem&) = delete;
  SoundSystem& operator=(const SoundSystem&) = delete;

  // Creates the device and starts the decoding thread; false (logged by
  // the caller) when the device cannot be made. Build launch modes and the
  // disabled setting start nothing and succeed.
  bool start();
  bool createDevice(uint32_t cooperativeLevel);
  bool setPrimaryBufferFormat(uint32_t channels, uint32_t sampleRate, uint32_t bits);
  bool createListener(platform::IDirectSoundBuffer* primary);
  uint16_t bitsPerSample() const;
  // Per frame, on the main thread: the listener follows the scene camera,
  // the global sounds update and the released ones go.
  bool update(const TimeFrame& frame, int flag);
  // The scene whose camera is the listener and whose sounds take the
  // volumes (null detaches); under the lock.
  void setScene(Scene* scene);
  Scene* scene() const { return m_scene; }

  // Global sounds. Flags: 1 3D, 2 loop, 4 kept out of the channel list, 8 a
  // second sound of the same name allowed, 16 one-shot (the channel's
  // default loop ignored). A null name gets an automatic one. Null when the
  // alias resolves to nothing or the sound cannot be made.
  // `addGlobalSound` lists a made sound on its channel (the list owns it).
  Sound* createGlobalSound(int32_t channel, const char* name, const char* alias,
                                uint32_t flags, const char* label);
  // A one-shot global sound (flag 16) played at once with a forced voice
  // and released after its end; `label` names the caller in the sound
  // log's "NOT found" line. Under the lock.
  Sound* playGlobalOneShot(int32_t channel, const char* name, const char* alias,
                           const char* label);
  bool addGlobalSound(int32_t channel, SceneSound* sound);
  int32_t findGlobalSoundIndex(int32_t channel, const char* name) const;
  SceneSound* findGlobalSound(int32_t channel, const char* name) const;
  bool deleteGlobalSound(int32_t channel, int32_t index, const char* name);
  bool deleteGlobalSoundObject(int32_t channel, SceneSound* sound);
  bool deleteGlobalSoundsByName(int32_t channel, const char* name, bool mustExist);
  int32_t globalSoundCount(int32_t channel) const;
  // The channel list's entry, or null.
  SceneSound* globalSoundAt(int32_t channel, int32_t index) const;

  // Every sound's volume applied again, then the current scene's; false
  // when a sound refused.
  bool refreshVolumes();
  bool refreshAllVolumes() { return refreshVolumes(); }
  // Every global sound stopped (its stop event reaching the scripts),
  // released and deleted.
  void releaseAll();
  bool shutdown();

  // The system mixer's wave-out volume as the master.
  bool hasSystemVolume() const;
  float getSystemVolume() const;
  void setSystemVolume(float factor);

  // The lock of all sound state.
  platform::CriticalSection& soundSection() override { return m_section; }
  // The lock taken with the spin: a try every millisecond until it holds.
  void spinEnter();
  void leave() { m_section.leave(); }

  // The master factor of a channel (setup master x setup volume x script
  // master x script volume).
  float channelFactor(int32_t channel) const;

  // -- the decoding thread --
  // One cycle of the thread, as the thread runs it (under the crash guard);
  // false when the sound system is no longer enabled.
  bool runDecodingCycle();
  int64_t decodingCycles() const { return m_cycles.load(); }
  bool threadRunning() const { return m_thread != nullptr; }
  platform::ThreadHandle thread() const { return m_thread; }
  // The world clock the main thread last published for the thread.
  TimeFrame publishedFrame();

  // -- state --
  platform::IDirectSound8* device() const { return m_device; }
  platform::IDirectSound3DListener* listener() const { return m_listener; }
  bool enabled() const { return m_enabled.load(); }
  uint32_t sampleRate() const { return m_sampleRate; }
  uint32_t channelCount() const { return m_channelCount; }
  const platform::DSCAPS& caps() const { return m_caps; }
  const platform::WAVEFORMATEX& primaryFormat() const { return m_primaryFormat; }
  const platform::DS3DLISTENER& listenerParameters() const { return m_listenerParams; }
  SoundSettings& settings() { return *m_settings; }
  SoundPackages& packages() { return *m_packages; }
  CVolumeOutWave* mixer() const { return m_mixer.get(); }
  // Statistics of the buffers: allocated streaming 2D, streaming 3D,
  // static 2D, static 3D; playing streaming 2D, static 2D, streaming 3D,
  // static 3D.
  int32_t bufferCounts[8] = {};

  SoundVolumeSettings volumes;
  // How many times the volumes were applied again.
  int volumeRefreshes = 0;
  // The soft 3D attenuation curve of the sound settings and the listener it
  // measures from.
  struct Attenuation : SoundAttenuationCurve {
    bool soft = true;
  };
  Attenuation attenuation;
  Vector3 listenerPosition;

 private:
  platform::IDirectSound8* m_device = nullptr;
  platform::IDirectSoundBuffer* m_primaryBuffer = nullptr;
  platform::IDirectSound3DListener* m_listener = nullptr;
  std::atomic<bool> m_enabled{false};
  std::vector<SceneSound*> m_globalSounds[kChannels];
  Scene* m_scene = nullptr;
  platform::ThreadHandle m_thread = nullptr;
  platform::EventHandle m_startEvent = nullptr;
  // Signalled to end the thread's wait between cycles.
  platform::EventHandle m_stopEvent = nullptr;
  platform::CriticalSection m_section;
  std::unique_ptr<CVolumeOutWave> m_mixer;
  uint32_t m_sampleRate = 44100;
  uint32_t m_channelCount = 2;
  platform::DSCAPS m_caps;
  platform::WAVEFORMATEX m_primaryFormat;
  std::unique_ptr<SoundSettings> m_settings;
  std::unique_ptr<SoundPackages> m_packages;
  platform::DS3DLISTENER m_listenerParams;
  std::atomic<int64_t> m_cycles{0};
  // The world clock as `update` last saw it, for the thread.
  platform::CriticalSection m_frameSection;
  TimeFrame m_publishedFrame;

  static uint32_t threadProcedure(void* argument);
  void stopThread();
  void publishFrame(const TimeFrame& frame);
};

extern SoundSystem* g_sound;

// The sound lock of the sound system for the scope, taken with the spin;
// nothing without a sound system.
class SoundLock : public SoundSectionLock {
 public:
  SoundLock() : SoundSectionLock(g_sound ? &g_sound->soundSection() : nullptr) {}
};
