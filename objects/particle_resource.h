// The particle side of a particle data manager entry (`ParticleResource`):
// the effect data through its holder, the creation of particles, the
// particles of the effect that are pushed (the instance list, in push
// order) and the render context they share while at least one is pushed.
// The layer textures live exactly as long as that context.
#pragma once

#include <cstdint>

#include "render/render_resources.h"

class Particle;
class ParticleScene;
class ZelkParticleData;

class ParticleResource : public ParticleDataManager::Item {
 public:
  explicit ParticleResource(const char* name);
  // Particles still pushed lose their pushed bit, so that none believes
  // itself registered with a resource that is gone.
  ~ParticleResource() override;

  const char* name() const { return holder.name(); }
  // The effect data when available: the header is loaded, or the holder is
  // not marked invalid and its header loads now. Null otherwise.
  ZelkParticleData* data();
  bool dataAvailable() { return data() != nullptr; }

  // A new scene particle owned by `owner`, named `name`, or automatically
  // when `autoName` is set or the name is null. Null while the holder is
  // marked invalid.
  Particle* createParticle(ParticleScene* owner, const char* name, bool autoName);
  // A new interface particle (handle 0, no owner); `noName` leaves it
  // unnamed. Null while the holder is marked invalid.
  Particle* createDetachedParticle(const char* name, bool noName);

  // Called by the particle's push and pop: the instance list and the
  // render context (made with the layer textures on the first push,
  // released with them on the last pop).
  bool pushInstance(Particle& particle);
  bool popInstance(Particle& particle);

  int32_t instanceCount() const { return referrers.count(); }
  Particle* instance(int32_t i) const;

 private:
  // The layer textures released (when the data is loaded) and the context
  // detached, which deletes it.
  void releaseContext();
};

// The particle resource of that name from the render core's particle data
// manager: found, or made and entered with its header loaded. Null without
// a render core or when the entry is not a particle resource.
ParticleResource* requestParticleResource(const char* name);
