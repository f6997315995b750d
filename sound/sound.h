// The sound object (object kind 7): one named sound of a global channel
// list or of a scene's channel list, made from a SoundResource. It connects
// a voice when it plays, turns its volume in percent into DirectSound units
// through the channel and master volumes (and, for 3D sounds, the soft
// distance attenuation), and is driven over time by its volume envelope,
// which can start, fade and stop it. Its script side is the SoundScript.
#pragma once

#include <cstdint>
#include <memory>

#include "core/game_time.h"
#include "core/matrix34.h"
#include "platform/dsound/dsound.h"
#include "render/movie_texture_instance.h"
#include "world/scene_services.h"

class DataStream;
class SoundResource;
class SoundScript;
class SoundVoice;

class Sound : public SceneSound, public MovieSoundService {
 public:
  static constexpr size_t kNameMax = 127;
  // Flag bits beyond those of SceneSound.
  static constexpr uint32_t kLoop = 0x1;
  static constexpr uint32_t kMuted = 0x20;
  static constexpr uint32_t k3D = 0x40;
  static constexpr uint32_t kPositionSet = 0x80;
  static constexpr uint32_t kMinDistanceSet = 0x100;
  static constexpr uint32_t kPositionPending = 0x200;
  static constexpr uint32_t kMinDistancePending = 0x400;
  static constexpr uint32_t kRestorePending = 0x800;
  static constexpr uint32_t kNoAutoMute = 0x1000;
  static constexpr uint32_t kAutoRelease = 0x2000;
  static constexpr uint32_t kAutoReleaseArmed = 0x4000;
  static constexpr uint32_t kAttenuate = 0x100000;
  static constexpr uint32_t kOneShot = 0x2000000;
  // The size of the saved 3D parameters.
  static constexpr int32_t kParams3dBytes = 64;

  Sound(SoundResource& resource, const char* name, bool loop, bool is3D);
  ~Sound() override;

  // -- GameObject --
  uint32_t creationParameter() const override;
  const char* instanceName() const override { return m_name; }
  ObjectHandle ownerHandle() const override { return ObjectHandle(); }
  bool push() override;
  bool pop(bool flag) override;
  int32_t save(DataStream& stream) override;
  int32_t load(DataStream& stream) override;
  bool validate() override { return true; }
  bool updateStep(const TimeFrame& frame, uint32_t mode) override { return update(frame, mode); }
  bool animateStep(const TimeFrame& frame, uint32_t stagger) override;
  bool beginFrame(const TimeFrame&, uint32_t) override { return true; }
  bool prepareRender(const TimeFrame&, uint32_t) override { return true; }
  bool refreshLighting() override { return true; }
  bool release() override;

  // -- SceneSound --
  bool play(bool forceAllocation, bool autoRelease) override;
  void stop(bool withEvent) override { stopSound(withEvent); }
  bool reapplyVolume() override;
  bool restore(const TimeFrame& frame) override { return resume(frame); }
  double length() const override;
  bool teleport(const char* destination, float distance) override;

  // -- MovieSoundService --
  void fadeOut(float seconds) override;
  void addFlags(uint32_t bits) override { flags |= bits; }

  // name := "AUTO-<channel>-<identity>"; the identity is unique among the
  // sounds that exist.
  void autoName();
  void setName(const char* name);
  bool connect(bool forceAllocation);
  bool disconnect() override;
  bool stopSound(bool withEvent);
  // A sound marked playing without a voice (after a load or a device
  // restore) starts again; a muted one waits for its volume to return.
  bool resume(const TimeFrame& frame);
  bool setMute(bool mute);
  // The volume in percent (under the lock).
  bool setVolumeLocked(float percent);
  void scheduleFade(float fadeIn, float start);
  bool setPosition(const Vector3& position, bool explicitly);
  bool setMinDistance(float distance, bool explicitly);
  void apply3D(bool deferred);
  bool teleportTo(const char* waypoint);
  bool updateLink();
  bool update(const TimeFrame& frame, uint32_t mode);
  bool hasVoice() const override { return m_voice != nullptr; }
  int32_t channel() const;

  float volume() const { return m_volume; }
  // The DirectSound volume of `volume()` under the channel's and the
  // master's factors (-10000 without a sound system).
  int32_t directVolume() const;
  void setVolumeValue(float volume) { m_volume = volume; }
  // The percent last asked of SoundScript::setVolume, before the distance
  // attenuation: what reapplyVolume hands over again.
  float requestedVolume() const { return m_requestedVolume; }
  void setRequestedVolume(float percent) { m_requestedVolume = percent; }
  SoundVoice* voice() const { return m_voice; }
  SoundResource& resource() const { return m_resource; }
  SoundScript& script() const { return *m_script; }
  const platform::DS3DBUFFER& params3d() const { return m_params3d; }
  uint32_t identity() const { return m_identity; }

 private:
  // Fires the event with kInOwnHandler set for the handler's duration.
  bool fireOwnEvent(int event);

  float m_volume = 100.0f;
  float m_requestedVolume = 100.0f;
  char m_name[kNameMax + 1] = {};
  SoundVoice* m_voice = nullptr;
  SoundResource& m_resource;
  platform::DS3DBUFFER m_params3d;
  std::unique_ptr<SoundScript> m_script;
  uint32_t m_identity = 0;
};

// The distance between a sound's position and a point.
float soundDistance(const platform::D3DVECTOR_DS& position, const Vector3& point);

// The identity the next sound takes (tests set it to reach the wrap).
void setNextSoundIdentity(uint32_t identity);
// The live sound of that identity, or null once it is gone (scripts keep
// sounds by identity).
Sound* findLiveSound(uint32_t identity);
