// The scene that owns scene particles, as particles see it: its handle, its
// camera, its particles by name and its visibility registry, in which every
// particle has one entry with a record per layer.
#pragma once

#include <cstdint>

#include "objects/object_handle.h"

class GameObject;
class Particle;
class SceneCameraView;
class Sprite;

class ParticleScene {
 public:
  virtual ~ParticleScene() = default;

  virtual ObjectHandle handle() const = 0;
  // Null when the scene has no current camera.
  virtual SceneCameraView* currentCamera() = 0;
  // The scene's particle of exactly that instance name, or null.
  virtual GameObject* findParticle(const char* name) = 0;
  // The scene's sprite of exactly that instance name; null when none, and
  // in a scene without sprites.
  virtual Sprite* findSprite(const char*) { return nullptr; }

  // The visibility registry. Entering writes the particle's visibility
  // index (left negative when refused, with the registry's own message).
  virtual bool addParticleToVisibility(Particle& particle) = 0;
  virtual void removeParticleFromVisibility(Particle& particle) = 0;
  // Re-evaluates the entry at that index after the particle moved or grew
  // (the particle's layer bounds against the scene's areas).
  virtual void setParticleAreaState(int32_t index, int32_t value) = 0;
  // Whether the entry at that index says the layer's bounds lie in a
  // visible area; true for an index or layer the registry does not hold.
  virtual bool particleLayerInVisibleArea(int32_t index, int32_t layer) const = 0;
};
