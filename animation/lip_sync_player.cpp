// The lip-sync player: its entry registration, the voice, the sampling and
// its saved form.
#include "animation/lip_sync_player.h"

#include <algorithm>
#include <cmath>

#include "animation/animation_data_managers.h"
#include "animation/lip_sync_resource.h"
#include "animation/model_animation_component.h"
#include "core/field_io.h"
#include "core/game_time.h"
#include "core/log.h"
#include "objects/model.h"
#include "render/resource_referrers.h"
#include "world/scene.h"
#include "world/scene_services.h"

namespace {

// Runs one track on one model and keeps the face's clock beside the scene's voice. The order is
// push, play, repeated sampling, then stopPlayback and pop, with the bits in flags deciding which
// step is allowed. play opens the voice and resets the clock, the first sample after it fixes the
// start as a game time, and sampling past the track's end stops the player once the voice is
// silent. save turns the start back into time played, and load makes an unpushed player that
// resumes from it.
Scene* sceneOf(Model* model) { return model ? dynamic_cast<Scene*>(model->owner()) : nullptr; }

}  // namespace

LipSyncPlayer::~LipSyncPlayer() {
  // A player must not stay listed with its entry once it is gone.
  if (flags & kPushed) pop();
}

const char* LipSyncPlayer::ownerModelName() const { return m_model ? m_model->instanceName() : ""; }

const char* LipSyncPlayer::getName() const { return m_resource->holder.name(); }

std::string LipSyncPlayer::voiceName() const { return std::string(ownerModelName()) + ".morph"; }

bool LipSyncPlayer::push() {
  if (flags & kPushed) return logError("Can't push morph [%s] twice", ownerModelName());
  const ReferrerList list(m_resource->referrers, m_resource->holder, ReferrerWording::kInstance);
  return list.push(*this, flags, kPushed);
}

bool LipSyncPlayer::pop() {
  // A player that is not pushed has no voice to stop (a loaded one keeps
  // its playing bit until it is pushed again).
  if (!(flags & kPushed)) return true;
  // Stopping comes before leaving the list: stopPlayback refuses a player without kPushed, and the
  // voice would stay in the scene.
  if (flags & kPlaying) stopPlayback();
  const ReferrerList list(m_resource->referrers, m_resource->holder, ReferrerWording::kInstance);
  if (list.pop(*this, flags, kPushed)) return true;
  // The bit is dropped even when the list refuses, so that the destructor does not try the pop
  // again; the caller still gets the failure.
  flags &= ~kPushed;
  return false;
}

// Looks the sound up by name on each call and keeps no pointer, so a voice the scene has dropped
// in the meantime cannot dangle here.
SceneSound* LipSyncPlayer::voice() const {
  Scene* scene = sceneOf(m_model);
  return scene ? scene->sounds().soundAt(kVoiceChannel, voiceName().c_str()) : nullptr;
}

// Without a scene or a sound the call still succeeds and the track plays silently.
bool LipSyncPlayer::play() {
  if (!(flags & kPushed)) return logError("Can't play morph [%s]: push first", ownerModelName());
  if (flags & kPlaying) return logError("Morph [%s] already played", ownerModelName());
  Scene* scene = sceneOf(m_model);
  // The voice and its track share their name.
  SceneSound* sound =
      scene ? scene->sounds().createSound(kVoiceChannel, voiceName().c_str(), getName(), 0) : nullptr;
  if (sound) {
    sound->play(false, false);
    ZelkMorphAnimationDataInstance* track = m_resource->track();
    if (!track) return false;
    const double trackLength = track->duration();
    const double voiceLength = sound->length();
    // A mismatch is only logged. With a track of 3.0 seconds and a voice of 3.5 the face rests for
    // the last half second while the player stays active.
    if (std::fabs(voiceLength - trackLength) > 0.1) {
      logError("The [%s] Lip file (%3.1f sec) and Voice file (%3.1f sec) has DIFFERENT durations",
               getName(), trackLength, voiceLength);
    }
  }
  start = 0.0;
  m_anchored = false;
  flags |= kPlaying;
  return true;
}

bool LipSyncPlayer::stopPlayback() {
  if (!(flags & kPushed)) {
    return logError("Can't stop morph [%s]: push and play first", ownerModelName());
  }
  if (!(flags & kPlaying)) return logError("Can't stop morph [%s]: not played", ownerModelName());
  if (SceneSound* sound = voice()) {
    // A voice that has run out by itself skips the stop but is still deleted from the channel.
    if (sound->flags & SceneSound::kPlaying) sound->stop(false);
    if (Scene* scene = sceneOf(m_model)) scene->sounds().deleteSound(kVoiceChannel, voiceName().c_str());
  }
  flags &= ~kPlaying;
  return true;
}

float LipSyncPlayer::duration() const {
  ZelkMorphAnimationDataInstance* track = m_resource->track();
  return track ? float(track->duration()) : 0.0f;
}

bool LipSyncPlayer::sample(VisemeKey& key, double now) {
  // Until here start is minus the time already played: with start -2.5 and now 10 it becomes 7.5,
  // and elapsed is 2.5. This must happen once per play, as a second pass would shift the start
  // again.
  if (!m_anchored) {
    start = now + start;
    m_anchored = true;
  }
  const double elapsed = std::max(now - start, 0.0);
  ZelkMorphAnimationDataInstance* track = m_resource->track();
  if (!track) return false;
  double a = elapsed * track->inverseDuration;
  // The negated test also catches a value that is not a number, which would pass a plain "less
  // than 0".
  if (!(a >= 0.0)) a = 0.0;
  a = std::min(a, 1.0);
  const size_t n = track->keys.size();
  if (a < 1.0) {
    // Without keys there is nothing to say: the face stays at rest.
    if (n == 0) {
      key.clear();
      return true;
    }
    const double last = double(n - 1);
    // Picks the key at or before the position, and t is the way to the next one. With 4 keys, a
    // step of 0.25 and a = 0.6, i is 2, j is 3 and t is 4 * (0.6 - 0.5) = 0.4. On the last key j
    // equals i, so that key is held.
    const size_t i = size_t(std::min(last, a * double(n)));
    const size_t j = std::min(i + 1, n - 1);
    const float t = float(double(n) * (a - track->keyStep * double(i)));
    key.lerp(t, track->keys[i], track->keys[j]);
    if (m_model) m_model->flags |= ModelAnimationComponent::kModelPoseChanged;
    return true;
  }
  // The track is over, but the player ends only with its voice. A loaded player not yet pushed is
  // left alone, since stopPlayback would refuse it.
  if ((flags & kPlaying) && (flags & kPushed)) {
    SceneSound* sound = voice();
    if (!sound || !(sound->flags & SceneSound::kPlaying)) stopPlayback();
  }
  key.clear();
  return true;
}

void LipSyncPlayer::sample(ModelAnimation& animation, const TimeFrame& frame) {
  if (!m_model || !(m_model->flags & ModelAnimationComponent::kModelTracking)) return;
  auto* component = dynamic_cast<ModelAnimationComponent*>(&animation);
  if (!component) return;
  VisemeKey key;
  float* target = component->boneTable().visemeKey;
  std::copy(target, target + kVisemeCount, key.weights);
  // When the track cannot be had, the bone table keeps its former weights.
  if (sample(key, frame.game().total)) std::copy(key.weights, key.weights + kVisemeCount, target);
}

int32_t LipSyncPlayer::save(DataStream& stream, const LipSyncPlayer* player, double now) {
  FieldWriter w(stream);
  if (!player) {
    w.u32(kSaveNone);
    return w.result();
  }
  // Minus the time played, so that a load at any game time resumes there.
  const double played = player->m_anchored ? player->start - now : player->start;
  // A track started at game time 100 and saved at 102.5 stores -2.5. The stored value stays below
  // 0 even for a player not sampled yet.
  w.u32(kSaveFollows).text8(player->getName()).u32(player->flags).f64(std::min(played, -0.0001));
  return w.result();
}

int32_t LipSyncPlayer::save(DataStream& stream) {
  TimeFrame frame;
  if (g_gameTime) frame.capture(*g_gameTime);
  return save(stream, this, frame.game().total);
}

int32_t LipSyncPlayer::load(DataStream& stream, Model& model, std::unique_ptr<LipSyncPlayer>& out) {
  out.reset();
  FieldReader r(stream);
  uint32_t marker = 0;
  r.u32(marker);
  if (!r) return r.result();
  if (marker == kSaveNone) return r.result();
  if (marker != kSaveFollows) {
    logError("Morph save is invalid");
    return -1;
  }
  std::string name;
  uint32_t savedFlags = 0;
  double savedStart = 0.0;
  r.text8(name).u32(savedFlags).f64(savedStart);
  if (!r) return r.result();
  if (!std::isfinite(savedStart)) {
    logError("Morph save is invalid");
    return -1;
  }
  LipSyncResource* entry = g_animation && g_animation->morphs
                               ? g_animation->morphs->findOrCreate(name.c_str())
                               : nullptr;
  std::unique_ptr<LipSyncPlayer> player = entry ? entry->createPlayer(model) : nullptr;
  // A track without a player is no read error: the record has been consumed in full, so the stream
  // is in place for what follows, and out stays null.
  if (!player) return r.result();
  // The model pushes the player again.
  player->flags = savedFlags & kPlaying;
  player->start = std::min(savedStart, 0.0);
  out = std::move(player);
  return r.result();
}
