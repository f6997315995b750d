// The sound system's life, device, listener, global sounds and volumes. The
// decoding thread is in sound_decoding_thread.cpp, the settings readers in
// sound_volume_settings.cpp.
#include "sound/sound_system.h"

#include <cstring>
#include <exception>
#include <string>

#include "core/config_store.h"
#include "core/log.h"
#include "objects/model_services.h"
#include "objects/object_repository.h"
#include "platform/clock.h"
#include "render/resource_services.h"
#include "render/video_services.h"
#include "script/script_engine.h"
#include "script/script_services.h"
#include "sound/sound.h"
#include "sound/sound_packages.h"
#include "sound/sound_resource.h"
#include "sound/volume_out_wave.h"
#include "world/scene.h"
#include "world/scene_services.h"

// Set by the application while it owns the sound system.
SoundSystem* g_sound = nullptr;

using namespace platform;

namespace {

// Indexed by the SOUND_CHANNEL value, so the order must follow that enum. "count" fills slot 5 to
// keep "master" at 6.
const char* const kChannelNames[] = {"effect", "voice", "ambient", "ambient_loop",
                                     "music",  "count", "master"};

// Channels, bits per sample and sample rate, one row for each quality from 0 to 2; soundFormatRow
// keeps the index in range.
const SoundFormatRow kFormatRows[] = {{2, 16, 11025}, {2, 16, 22050}, {2, 16, 44100}};

// Holds the sound lock, taken blocking, for a scope.
class SoundBlockingScope {
 public:
  // Waits inside enter() until the section is free, where spinEnter polls instead.
  explicit SoundBlockingScope(CriticalSection& section) : m_section(section) { m_section.enter(); }
  ~SoundBlockingScope() { m_section.leave(); }
  // A copy would leave the section a second time in its destructor, so copying is ruled out.
  SoundBlockingScope(const SoundBlockingScope&) = delete;
  SoundBlockingScope& operator=(const SoundBlockingScope&) = delete;

 private:
  CriticalSection& m_section;
};

D3DVECTOR_DS soundVector(const Vector3& v) { return D3DVECTOR_DS{v.x, v.y, v.z}; }

// Tells start() to open no device in a package build. With no application service connected the
// answer is false and sound starts normally.
bool soundBuildLaunch() {
  ScriptApplicationService* application = scriptServices().application;
  return application && application->isPackageBuild();
}

HWND soundWindow() {
  VideoWindowService* window = videoServices().window;
  return window ? window->windowHandle() : nullptr;
}

}  // namespace

const char* soundChannelName(int32_t channel) {
  // The bound is the master, not kChannels, so 6 gives "master" and 7 or -1 gives an empty string.
  // It never returns null, so the result can go straight into a %s.
  return channel >= 0 && channel <= SOUND_CHANNEL_Master ? kChannelNames[channel] : "";
}

// Returns string literals, so nothing has to be freed. Any code not listed, success included,
// gives the default text.
const char* directSoundErrorName(HRESULT result) {
  switch (result) {
    case DSERR_UNSUPPORTED: return "DSERR_UNSUPPORTED";
    case DSERR_NOAGGREGATION: return "DSERR_NOAGGREGATION";
    case DSERR_OUTOFMEMORY: return "DSERR_OUTOFMEMORY";
    case DSERR_INVALIDPARAM: return "DSERR_INVALIDPARAM";
    case DSERR_ALLOCATED: return "DSERR_ALLOCATED";
    case DSERR_CONTROLUNAVAIL: return "DSERR_CONTROLUNAVAIL";
    case DSERR_INVALIDCALL: return "DSERR_INVALIDCALL";
    case DSERR_BADFORMAT: return "DSERR_BADFORMAT";
    case DSERR_NODRIVER: return "DSERR_NODRIVER";
    case DSERR_UNINITIALIZED: return "DSERR_UNINITIALIZED";
    case DSERR_BUFFERTOOSMALL: return "DSERR_BUFFERTOOSMALL";
    case DSERR_DS8_REQUIRED: return "DSERR_DS8_REQUIRED";
    default: return "Unknown DSound Error";
  }
}

const SoundFormatRow& soundFormatRow(int32_t quality) {
  // An unusable quality falls back to the best row: -1 and 7 both give 16 bit stereo at 44100 Hz.
  if (quality < 0 || quality > 2) quality = 2;
  return kFormatRows[quality];
}

// ---------------------------------------------------------------------------
// Life.

SoundSystem::SoundSystem() {
  m_mixer = std::make_unique<CVolumeOutWave>();
  volumes.loaded = 0;
  // With these defaults channelFactor gives 1.0 * 1.0 * 1.0 * 0.8 = 0.8 on every channel until
  // settings or scripts change a value.
  volumes.master = SoundChannelVolume{1.0f, 0.8f};
  for (SoundChannelVolume& channel : volumes.channels) channel = SoundChannelVolume{1.0f, 1.0f};
  m_settings = std::make_unique<SoundSettings>();
  m_packages = std::make_unique<SoundPackages>();
  // DirectSound refuses a listener structure whose dwSize is not filled in. The listener starts
  // facing +z with +y up, and a rolloff of 0.2 makes sounds fade with distance far more slowly
  // than the DirectSound default of 1.0.
  m_listenerParams.dwSize = kDs3DListenerSize;
  m_listenerParams.vOrientFront = D3DVECTOR_DS{0.0f, 0.0f, 1.0f};
  m_listenerParams.vOrientTop = D3DVECTOR_DS{0.0f, 1.0f, 0.0f};
  m_listenerParams.flDistanceFactor = 1.0f;
  m_listenerParams.flRolloffFactor = 0.2f;
  m_listenerParams.flDopplerFactor = 1.0f;
  // Needs m_settings to exist already. These are first values only: createDevice sets both again
  // and may reduce the channels to what the device can do.
  const SoundFormatRow& row = soundFormatRow(m_settings->quality);
  m_sampleRate = row.sampleRate;
  m_channelCount = row.channels;
  if (m_mixer->isAvailable()) {
    logInfo("Use system volume master API feature");
  } else {
    logError("System volume master API not initialized. Disable this feature");
  }
}

// Releases no DirectSound interface itself: shutdown() has to run before, and the messages below
// report what it would have released.
SoundSystem::~SoundSystem() {
  // The thread ends first: the tables it walks go next.
  stopThread();
  m_packages.reset();
  m_mixer.reset();
  if (!resourcesInDebugExit()) {
    if (m_listener) logError("Primary Sound buffer Listener not released");
    if (m_primaryBuffer) logError("Primary Sound buffer not released");
    if (m_device) logError("Sound device not released.");
  }
  // Drops the pointers without deleting the sounds; freeing them is the work of releaseAll.
  for (auto& list : m_globalSounds) list.clear();
}

// Returns only once the section is held, sleeping between tries rather than waiting inside
// enter(). The caller must leave the section afterwards.
void SoundSystem::spinEnter() {
  while (!m_section.tryEnter()) platform::SleepOutsideClock(1);
}

// True does not mean that a device exists: a package build and disabled sound both count as
// success and leave m_device null. Code that needs the device must test for it.
bool SoundSystem::start() {
  if (soundBuildLaunch()) return true;
  m_enabled = !m_settings->disabled;
  if (m_device) return logError("Sound device already initialized");
  if (m_settings->disabled) {
    logSystem("Sound disabled");
    return true;
  }
  if (!createDevice(DSSCL_EXCLUSIVE)) return false;
  const SoundFormatRow& row = soundFormatRow(m_settings->quality);
  // Rate and channel count come from the members because createDevice may have gone down to mono;
  // only the bit depth is taken straight from the row.
  if (!setPrimaryBufferFormat(m_channelCount, m_sampleRate, row.bitsPerSample)) return false;
  // The thread outlives shutdown() and ends in the destructor, so a later start() finds it here
  // and does not make a second one.
  if (!m_thread) {
    m_startEvent = CreateEventA(true, false, nullptr);
    m_stopEvent = CreateEventA(true, false, nullptr);
    m_thread = CreateThread(&SoundSystem::threadProcedure, this);
    SetThreadPriority(m_thread, THREAD_PRIORITY_HIGHEST);
    // Signalled last, when both events, the thread handle and the priority are in place.
    SetEvent(m_startEvent);
  }
  return true;
}

// Opens the device, checks what it can do and sets the cooperative level. It replaces a device
// that is already open, and settles m_sampleRate and m_channelCount, so it must come before
// setPrimaryBufferFormat.
bool SoundSystem::createDevice(uint32_t level) {
  logSystem("%s", std::string(100, '-').c_str());
  logSystem("Initialize sound:");
  if (m_device) {
    m_device->Release();
    m_device = nullptr;
  }
  IDirectSound8* device = nullptr;
  HRESULT result = DirectSoundCreate8(nullptr, &device, nullptr);
  // The setting imitates a machine without a sound driver: the device just made is given back and
  // the ordinary failure path below runs with DSERR_NODRIVER.
  if (soundConfig().disableDevice) {
    if (device) device->Release();
    device = nullptr;
    result = DSERR_NODRIVER;
  }
  if (FAILED(result) || !device) {
    return logError("Can't create DirectSound8 interface: [%s]", directSoundErrorName(result));
  }
  m_device = device;

  // GetCaps needs dwSize filled in. If it fails, the structure is cleared again, so no
  // half-written values are read; the highest rate is then 0, and the rate check below turns the
  // device down.
  m_caps = DSCAPS();
  m_caps.dwSize = kDsCapsSize;
  if (FAILED(m_device->GetCaps(&m_caps))) {
    m_caps = DSCAPS();
    logError("Sound: can't get current device CAPS");
  }
  const SoundFormatRow& row = soundFormatRow(m_settings->quality);
  m_sampleRate = row.sampleRate;
  m_channelCount = row.channels;

  // Most missing abilities are only logged. Missing stereo, in the primary or the secondary
  // buffers, also brings the channel count down to 1.
  const uint32_t f = m_caps.dwFlags;
  if (f & DSCAPS_EMULDRIVER) {
    logWarning(
        "Sound: The device does not have a DirectSound driver installed, so it is being emulated "
        "through the waveform-audio functions. Performance degradation should be expected");
  }
  if (!(f & DSCAPS_PRIMARYMONO)) logError("Sound: Device not support primary mono buffer");
  if (!(f & DSCAPS_PRIMARYSTEREO)) {
    logError("Sound: Device not support primary stereo buffer");
    m_channelCount = 1;
  }
  if (!(f & DSCAPS_SECONDARYMONO)) logError("Sound: Device not support secondary mono buffer");
  if (!(f & DSCAPS_SECONDARYSTEREO)) {
    logError("Sound: Device not support secondary stereo buffer");
    m_channelCount = 1;
  }
  if (!(f & DSCAPS_SECONDARY16BIT)) logError("Sound: Device not support secondary 16 bit buffer");
  if (!(f & DSCAPS_PRIMARY16BIT)) logError("Sound: Device not support primary 16 bit buffer");
  // The one missing ability that stops the start: a device limited to 22050 Hz is refused at
  // quality 2, which wants 44100. No lower rate is tried.
  if (m_caps.dwMaxSecondarySampleRate < m_sampleRate) {
    return logError("Sound: Default sound frequency not supported: %i (max=%i). Disable sound",
                    int(m_sampleRate), int(m_caps.dwMaxSecondarySampleRate));
  }
  if (m_caps.dwFreeHwMixingAllBuffers != 0) {
    logSystem("Sound: Found hardware sound memory: Try use hardware sound card");
  } else {
    logSystem("Sound: Use S/W sound");
  }
  logSystem(
      "Total HW 3d buffers: %i\nTotal HW 3d streaming buffers: %i\nFree HW mem bytes: %i\nFree HW "
      "mixing all buffers: %i\nPlay CPU overhead SW buffers: %i\nTotal HW memory: %i\n",
      int(m_caps.dwFreeHw3DAllBuffers), int(m_caps.dwFreeHw3DStreamingBuffers),
      int(m_caps.dwFreeHwMemBytes), int(m_caps.dwFreeHwMixingAllBuffers),
      int(m_caps.dwPlayCpuOverheadSwBuffers), int(m_caps.dwTotalHwMemBytes));

  const HWND window = soundWindow();
  // The requested level is tried first, then exclusive, normal and priority; the first one
  // accepted ends the search. The device needs some level before its buffers can play.
  if (SUCCEEDED(m_device->SetCooperativeLevel(window, level))) return true;
  logError("Can't set DirectSound8 device cooperative level");
  if (SUCCEEDED(m_device->SetCooperativeLevel(window, DSSCL_EXCLUSIVE))) return true;
  logError("Can't set DirectSound8 device EXCLUSIVE cooperative level");
  if (SUCCEEDED(m_device->SetCooperativeLevel(window, DSSCL_NORMAL))) return true;
  logError("Can't set DirectSound8 device NORMAL cooperative level");
  if (SUCCEEDED(m_device->SetCooperativeLevel(window, DSSCL_PRIORITY))) return true;
  return logError("Can't set DirectSound8 device NORMAL cooperative level");
}

bool SoundSystem::setPrimaryBufferFormat(uint32_t channels, uint32_t rate, uint32_t bits) {
  logSystem("Set sound primary buffer quality to %iHz/%iBit/%iCh", int(rate), int(bits),
            int(channels));
  if (!m_device) return logError("Can't set DirectSound8 format: Initialize first");
  DSBUFFERDESC desc;
  desc.dwSize = kDsBufferDescSize;
  // The 3D flag is what lets createListener get a listener interface from this buffer. The
  // description carries no wave format, because DirectSound takes the format of a primary buffer
  // only through SetFormat.
  desc.dwFlags = DSBCAPS_PRIMARYBUFFER | DSBCAPS_CTRL3D;
  IDirectSoundBuffer* primary = nullptr;
  if (FAILED(m_device->CreateSoundBuffer(&desc, &primary, nullptr)) || !primary) {
    return logError("SetPrimaryBufferFormat: Can't access primary sound buffer");
  }
  WAVEFORMATEX format;
  format.wFormatTag = WAVE_FORMAT_PCM;
  format.nChannels = uint16_t(channels);
  format.nSamplesPerSec = rate;
  format.wBitsPerSample = uint16_t(bits);
  // Bytes for one sample across the channels: 2 * 16 / 8 = 4 for 16 bit stereo, which at 44100 Hz
  // makes 176400 bytes a second. PCM formats with other values here are rejected.
  format.nBlockAlign = uint16_t(channels * bits / 8);
  format.nAvgBytesPerSec = rate * format.nBlockAlign;
  format.cbSize = 0;
  if (FAILED(primary->SetFormat(&format))) {
    primary->Release();
    return logError("SetPrimaryBufferFormat: Can't set format");
  }
  // SetFormat may settle for the nearest format the hardware has, so the one really in use is read
  // back.
  primary->GetFormat(&m_primaryFormat, sizeof m_primaryFormat, nullptr);
  // Looping the primary buffer keeps the mixer running while no sound plays, which avoids
  // restarting it for every short sound.
  primary->Play(0, 0, DSBPLAY_LOOPING);
  const bool listened = createListener(primary);
  // Released whether or not the listener was made. The listener interface holds its own reference
  // to the buffer object.
  primary->Release();
  if (!listened) return logError("SetPrimaryBufferFormat: Can't set 3d listener");
  return true;
}

bool SoundSystem::createListener(IDirectSoundBuffer* primary) {
  if (!primary) return logError("Can't set DirectSound8 format: Initialize first");
  void* listener = nullptr;
  if (FAILED(primary->QueryInterface(IID_IDirectSound3DListener, &listener)) || !listener) {
    return logError("Get3DListenerInterface: Can't get 3d interface");
  }
  // The old listener goes only after the new one has been obtained, so a failed query leaves the
  // old one in place. The remembered parameters are applied at once, and a listener made anew
  // keeps its last position and orientation.
  if (m_listener) m_listener->Release();
  m_listener = static_cast<IDirectSound3DListener*>(listener);
  m_listener->SetAllParameters(&m_listenerParams, DS3D_IMMEDIATE);
  return true;
}

// Reads the quality setting at each call, unlike the sample rate and channel count, which are kept
// in members.
uint16_t SoundSystem::bitsPerSample() const {
  return uint16_t(soundFormatRow(m_settings->quality).bitsPerSample);
}

// ---------------------------------------------------------------------------
// The frame.

bool SoundSystem::update(const TimeFrame& frame, int flag) {
  publishFrame(frame);
  Scene* scene = m_scene;
  // Decided once for the whole update, so that the commit at the end matches the deferred settings
  // made here even if m_scene changes meanwhile.
  const bool listening = m_listener && scene;
  if (listening) {
    DS3DLISTENER params = m_listenerParams;
    params.dwSize = kDs3DListenerSize;
    m_listener->GetAllParameters(&params);
    if (SceneCameraView* camera = scene->currentCamera()) {
      const Matrix34& pose = camera->transform();
      // The camera looks along its negative z row, and its y row is negated as well: a z row of
      // (0, 0, 1) gives the front (0, 0, -1). Both vectors must stay at right angles to each other
      // for DirectSound.
      const Vector3& z = pose.axes.row[2];
      const Vector3& y = pose.axes.row[1];
      params.vPosition = soundVector(pose.t);
      params.vOrientFront = D3DVECTOR_DS{-z.x, -z.y, -z.z};
      params.vOrientTop = D3DVECTOR_DS{-y.x, -y.y, -y.z};
      // A listener velocity of zero means that camera movement, including sudden cuts, adds no
      // Doppler shift.
      params.vVelocity = D3DVECTOR_DS{};
      listenerPosition = pose.t;
    }
    m_listenerParams = params;
    // Deferred, so the new pose takes effect only with the commit at the end of the update,
    // together with other 3D settings deferred until then.
    m_listener->SetAllParameters(&params, DS3D_DEFERRED);
  }
  for (auto& list : m_globalSounds) {
    // The sounds may add or remove global sounds while they update.
    for (size_t i = 0; i < list.size(); ++i) {
      SceneSound* sound = list[i];
      // Reading by index and asking for the size at each turn keeps the loop valid when push_back
      // moves the storage; iterators would not survive that.
      if (!sound) continue;
      sound->animateStep(frame, 0);
      // Only bit 0 of the flag is passed on, as the value 2: flag 3 gives 2, flag 2 gives 0.
      sound->updateStep(frame, (flag & 1) ? 2u : 0u);
    }
  }
  // Released sounds are deleted after all have been updated, so none is freed during its own step.
  // A deletion moves the last sound into the freed slot, so the search starts over from the front
  // of the channel.
  for (int32_t channel = 0; channel < kChannels; ++channel) {
    bool again = true;
    while (again) {
      again = false;
      auto& list = m_globalSounds[channel];
      for (size_t i = 0; i < list.size(); ++i) {
        SceneSound* sound = list[i];
        if (sound && (sound->flags & SceneSound::kReleased)) {
          deleteGlobalSound(channel, int32_t(i), sound->instanceName());
          again = true;
          break;
        }
      }
    }
  }
  if (listening) m_listener->CommitDeferredSettings();
  return true;
}

void SoundSystem::setScene(Scene* scene) {
  // refreshVolumes reads m_scene under the same section, so the scene can't change in the middle
  // of its walk. The scene is not owned; set null here before it is destroyed.
  SoundBlockingScope lock(m_section);
  m_scene = scene;
}

// ---------------------------------------------------------------------------
// Global sounds.

Sound* SoundSystem::createGlobalSound(int32_t channel, const char* name, const char* alias,
                                      uint32_t flags, const char* label) {
  if (channel < 0 || channel >= kChannels) return nullptr;
  const bool automatic = name == nullptr;
  // Names are unique within a channel unless bit 8 of the flags allows a duplicate. A null name
  // skips the test, because the sound gets its own name after it is made.
  if (!automatic && !(flags & 8u) && findGlobalSoundIndex(channel, name) >= 0) {
    logError("Global sound [%s] already exist", name);
    return nullptr;
  }
  SoundSectionLock lock(&m_section);
  SoundResource* resource = m_packages->get(channel, alias, true);
  if (!resource) return nullptr;
  // With bit 4 set, the sound stays out of m_globalSounds: update, the name search and releaseAll
  // don't see it, and the caller has to look after it.
  const bool listed = !(flags & 4u);
  // Global sounds live outside the object repository.
  if (listed && g_objects) g_objects->setRequestedIndex(-1);
  Sound* sound = resource->createSound(flags, automatic ? "AUTO" : name, true, false, label);
  // If the request of -1 is still pending after the creation, it is put back to 0; otherwise the
  // next object made would pick it up.
  if (listed && g_objects && g_objects->requestedIndex() == -1) g_objects->setRequestedIndex(0);
  if (!sound) return nullptr;
  if (automatic) sound->autoName();
  if (listed) m_globalSounds[channel].push_back(sound);
  return sound;
}

Sound* SoundSystem::playGlobalOneShot(int32_t channel, const char* name, const char* alias,
                                      const char* label) {
  // Held across creation and start, so no other holder of the section sees the sound between the
  // two. createGlobalSound takes the same section again, so it must let its own thread in more
  // than once.
  SoundSectionLock lock(&m_section);
  // 16 has neither bit 8 nor bit 4, so the sound is listed and a name already in use gives null.
  // Passing a null name lets several copies play side by side.
  Sound* sound = createGlobalSound(channel, name, alias, 16u, label);
  if (sound) sound->play(true, true);
  return sound;
}

// The list takes over the sound: deleteGlobalSound and releaseAll will delete it. Names are not
// compared and the pointer is not looked for, so the caller must not add the same sound twice.
bool SoundSystem::addGlobalSound(int32_t channel, SceneSound* sound) {
  if (channel < 0 || channel >= kChannels || !sound) return false;
  SoundSectionLock lock(&m_section);
  m_globalSounds[channel].push_back(sound);
  return true;
}

// Returns the first match, comparing case, and -1 for a bad channel, a null name or no match. The
// index holds only until the next deletion, which may move another sound into that slot.
int32_t SoundSystem::findGlobalSoundIndex(int32_t channel, const char* name) const {
  if (channel < 0 || channel >= kChannels || !name) return -1;
  const auto& list = m_globalSounds[channel];
  for (size_t i = 0; i < list.size(); ++i) {
    if (list[i] && std::strcmp(list[i]->instanceName(), name) == 0) return int32_t(i);
  }
  return -1;
}

SceneSound* SoundSystem::findGlobalSound(int32_t channel, const char* name) const {
  const int32_t index = findGlobalSoundIndex(channel, name);
  return index >= 0 ? m_globalSounds[channel][size_t(index)] : nullptr;
}

int32_t SoundSystem::globalSoundCount(int32_t channel) const {
  return channel >= 0 && channel < kChannels ? int32_t(m_globalSounds[channel].size()) : 0;
}

SceneSound* SoundSystem::globalSoundAt(int32_t channel, int32_t index) const {
  // A bad channel has a count of 0, so this one test turns away every index on it too.
  if (index < 0 || index >= globalSoundCount(channel)) return nullptr;
  return m_globalSounds[channel][size_t(index)];
}

// The index picks the sound; the name serves only the messages. On success the sound is stopped if
// it plays, released and freed, and pointers to it are no longer valid.
bool SoundSystem::deleteGlobalSound(int32_t channel, int32_t index, const char* name) {
  const char* shown = name ? name : "";
  if (channel < 0 || channel >= kChannels || index < 0 ||
      size_t(index) >= m_globalSounds[channel].size()) {
    return logError("Can't find global sound [%s]: Sound Delete failed", shown);
  }
  auto& list = m_globalSounds[channel];
  SceneSound* sound = list[size_t(index)];
  if (!sound) return logError("Can't delete sound [%s]: already released", shown);
  // Deleting a sound from inside its own event handler would free the object while its code is
  // still running, so it is refused and the sound stays in the list.
  if (sound->flags & SceneSound::kInOwnHandler) {
    return logError("Global Sound [%s] try to delete self from our event handler", shown);
  }
  try {
    if (sound->flags & SceneSound::kPlaying) sound->stop(true);
    sound->release();
    delete sound;
  } catch (...) {
    return logError("Exception: cant delete sound [%s] %s", shown, soundChannelName(channel));
  }
  // The last sound fills the gap, so nothing else moves but the order changes: deleting index 0 of
  // A, B, C leaves C, B. Loops that delete must search again instead of stepping on.
  list[size_t(index)] = list.back();
  list.pop_back();
  return true;
}

// Finds the sound by address and lets deleteGlobalSound do the rest; when it is not in the list,
// -1 goes on and ends in the not-found message. The sound must still be alive, since its name is
// read for that message.
bool SoundSystem::deleteGlobalSoundObject(int32_t channel, SceneSound* sound) {
  int32_t index = -1;
  if (channel >= 0 && channel < kChannels) {
    const auto& list = m_globalSounds[channel];
    for (size_t i = 0; i < list.size(); ++i) {
      if (list[i] == sound) index = int32_t(i);
    }
  }
  return deleteGlobalSound(channel, index, sound ? sound->instanceName() : "");
}

bool SoundSystem::deleteGlobalSoundsByName(int32_t channel, const char* name, bool mustExist) {
  bool deleted = false;
  while (true) {
    // Searches again after each deletion because indexes shift. With "a", "b", "a", the first pass
    // leaves "a", "b", the second "b", and the third finds nothing and returns true. No match at
    // all is a failure only when mustExist is set.
    const int32_t index = findGlobalSoundIndex(channel, name);
    if (index < 0) {
      if (!deleted && mustExist) {
        return logError("Can't find global sound [%s]: Sound Delete failed", name ? name : "");
      }
      return true;
    }
    // A refused deletion ends the loop, since the same sound would be found again forever. Sounds
    // of that name further on stay in place.
    if (!deleteGlobalSound(channel, index, name)) return false;
    deleted = true;
  }
}

// ---------------------------------------------------------------------------
// Volumes.

float SoundSystem::channelFactor(int32_t channel) const {
  // A bad channel is silent. Otherwise the four values multiply: master volume 1.0, channel volume
  // 0.5, master factor 0.8 and channel factor 1.0 give 0.4. One zero among them mutes the channel.
  if (channel < 0 || channel >= kChannels) return 0.0f;
  const SoundChannelVolume& c = volumes.channels[channel];
  return volumes.master.volume * c.volume * volumes.master.factor * c.factor;
}

// Has global and scene sounds apply their volume again, needed after a change to any value
// channelFactor uses. One failure does not stop the walk: the remaining sounds are still done and
// the result is false.
bool SoundSystem::refreshVolumes() {
  SoundBlockingScope lock(m_section);
  ++volumeRefreshes;
  bool ok = true;
  for (auto& list : m_globalSounds) {
    for (SceneSound* sound : list) {
      if (sound && !sound->reapplyVolume()) ok = false;
    }
  }
  if (m_scene && !m_scene->sounds().reapplySoundVolumes(false)) ok = false;
  return ok;
}

bool SoundSystem::hasSystemVolume() const { return m_mixer && m_mixer->isAvailable(); }

// Reports full volume when the system mixer is not available, so callers need no special case;
// setSystemVolume then does nothing.
float SoundSystem::getSystemVolume() const {
  return hasSystemVolume() ? volumeFactor(*m_mixer) : 1.0f;
}

void SoundSystem::setSystemVolume(float factor) {
  if (hasSystemVolume()) setVolumeFactor(*m_mixer, factor);
}

// ---------------------------------------------------------------------------
// Release.

void SoundSystem::releaseAll() {
  // Stop events reach the scripts meanwhile.
  const bool blocked = g_scriptEngine && g_scriptEngine->disabled();
  // The engine is switched on for the stopping and put back to its earlier state at the end,
  // whatever that was.
  if (g_scriptEngine) g_scriptEngine->setDisabled(false);
  for (auto& list : m_globalSounds) {
    // Stop handlers may add or remove global sounds, which would upset a walk over the list
    // itself, so this pass goes over a copy.
    const std::vector<SceneSound*> copy = list;
    for (SceneSound* sound : copy) {
      if (sound && (sound->flags & SceneSound::kPlaying)) {
        sound->stop(true);
        // Runs the calls that the stop has made due now, before the second pass frees the sounds.
        if (g_scriptEngine) g_scriptEngine->runDueCalls();
      }
    }
    for (SceneSound* sound : list) {
      if (!sound) continue;
      // Catches sounds that a handler of the first pass has started again.
      if (sound->flags & SceneSound::kPlaying) sound->stop(true);
      sound->release();
      delete sound;
    }
    list.clear();
  }
  if (g_scriptEngine) g_scriptEngine->setDisabled(blocked);
}

// Goes from user to provider: sounds first, then the packages whose resources made them, then the
// listener, and the device last. Pointers are set to null, so a later start() can open a new
// device. The decoding thread is left running.
bool SoundSystem::shutdown() {
  releaseAll();
  m_packages->releaseAll();
  if (m_listener) {
    m_listener->Release();
    m_listener = nullptr;
  }
  if (m_primaryBuffer) {
    m_primaryBuffer->Stop();
    m_primaryBuffer->Release();
    m_primaryBuffer = nullptr;
  }
  if (m_device) {
    m_device->Release();
    m_device = nullptr;
  }
  return true;
}
