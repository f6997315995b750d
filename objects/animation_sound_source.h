// What a model asks of the animation instance that raised an animation
// event: playing a sound at the model that belongs to the instance, and
// stopping every sound the instance started. The animation core implements
// it; its instances group their sounds under their own identity.
#pragma once

#include "core/vector3.h"

class AnimationSoundSource {
 public:
  virtual ~AnimationSoundSource() = default;

  // Plays the alias as a 3D sound at the position under this instance's
  // sound group, and marks that the instance has started sounds.
  virtual bool playSound(const char* alias, const Vector3& position) = 0;
  // When the instance has started sounds: stops every sound of its group
  // and clears the mark.
  virtual bool stopSounds() = 0;
};
