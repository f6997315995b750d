// The lip-sync player of one track on one model: it starts the model's voice
// ("<instance>.morph" on the scene's voice channel), samples the track
// against the game's time into the bone table's viseme key, and stops once
// both the track and the voice are over. The model reaches it through the
// interface objects/ declares (`MorphPlayer`), whose name it cannot take.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "animation/lip_sync_track.h"
#include "objects/model_services.h"
#include "render/resource_item.h"

class DataStream;
class LipSyncResource;
class Model;
class SceneSound;

class LipSyncPlayer : public MorphPlayer, public ResourceReferrer {
 public:
  static constexpr uint32_t kPlaying = 0x2;
  static constexpr uint32_t kPushed = 0x8;
  // The markers of the saved form.
  static constexpr uint32_t kSaveFollows = 256;
  static constexpr uint32_t kSaveNone = 2048;
  // The voice channel of the scene's sound lists.
  static constexpr int32_t kVoiceChannel = 1;

  LipSyncPlayer(LipSyncResource& resource, Model& model) : m_resource(&resource), m_model(&model) {}
  ~LipSyncPlayer() override;
  LipSyncPlayer(const LipSyncPlayer&) = delete;
  LipSyncPlayer& operator=(const LipSyncPlayer&) = delete;

  // MorphPlayer.
  bool push() override;
  bool pop() override;
  bool play() override;
  void stop() override { stopPlayback(); }
  bool playing() const override { return (flags & kPlaying) != 0; }
  float duration() const override;
  const char* getName() const override;
  // The saved form at the game time of now.
  int32_t save(DataStream& stream) override;
  // While the model's tracking bit is set, samples the track at the game
  // time of the frame into the component's viseme key.
  void sample(ModelAnimation& animation, const TimeFrame& frame) override;

  // ResourceReferrer: the speaking model's instance name.
  const char* referrerName() const override { return ownerModelName(); }
  const char* ownerModelName() const;

  // Stops the voice and the playing state; false, logged, when the player
  // is not pushed or not playing.
  bool stopPlayback();
  // The key at game time `now` (seconds); false when the track cannot be had.
  bool sample(VisemeKey& key, double now);
  // The voice, when the scene still has it.
  SceneSound* voice() const;

  // Marker 256 with the track's name (u8 length), the flags and the start as
  // minus the time played at `now`; 2048 alone without a player.
  static int32_t save(DataStream& stream, const LipSyncPlayer* player, double now);
  // Reads what `save` wrote; `out` receives the player (unpushed) or none.
  // -1 with "Morph save is invalid" for an unknown marker or start.
  static int32_t load(DataStream& stream, Model& model, std::unique_ptr<LipSyncPlayer>& out);

  uint32_t flags = 0;
  // 0 or negative: the time already played, taken at the next sample;
  // positive: the game time at which the track started.
  double start = 0.0;

 private:
  std::string voiceName() const;

  LipSyncResource* m_resource;
  Model* m_model;
  // The start has become a game time; kept apart so that a track started at
  // game time 0 is not taken for one still waiting.
  bool m_anchored = false;
};
