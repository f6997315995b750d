// The recording animation instance: sounds through the application, a list
// of its calls.
#include "animation/animation_instance_seam.h"

#include "core/log.h"
#include "objects/world_effects.h"

bool AnimationInstanceSeam::playSound(const char* alias, const Vector3& position) {
  Call call;
  call.kind = Call::kPlay;
  call.alias = alias ? alias : "";
  call.position = position;
  call.played = worldEffects().play3dSound(call.alias.c_str(), position, soundTag());
  // The mark stays even when nothing played: a release then has nothing to
  // stop, which is harmless.
  m_startedSounds = true;
  logInfo("Animation sound [%s] %s", call.alias.c_str(), call.played ? "played" : "NOT played");
  m_calls.push_back(std::move(call));
  return m_calls.back().played;
}

bool AnimationInstanceSeam::releaseSounds() {
  Call call;
  call.kind = Call::kRelease;
  call.released = m_startedSounds && soundFlag;
  if (call.released) {
    // The application has no way yet to stop sounds by tag; the release is
    // only recorded.
    m_startedSounds = false;
    logInfo("Animation sounds released");
  }
  m_calls.push_back(std::move(call));
  return true;
}
