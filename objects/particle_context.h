// The render side of the pushed particles of one particle resource
// (`ParticleContext`, kind 2): once a frame it runs their visibility and
// files a row-0 draw entry per visible layer of each visible scene particle.
// Drawing an entry needs a 2D draw record, which the 3D pass does not give,
// so the range walk draws nothing: particles reach the screen through
// interface items.
#pragma once

#include <cstdint>

#include "core/grow_array.h"
#include "render/object_context.h"

class Particle;
class ParticleResource;

class ParticleContext : public ObjectContext {
 public:
  ParticleContext(RenderObjectLink* link, ParticleResource& resource)
      : ObjectContext(link), resource(&resource) {}
  ~ParticleContext() override { instances.release(); }

  ObjectContextKind contextKind() const override { return ObjectContextKind_PARTICLE; }
  void collect(const Matrix34& camera) override;
  // Runs every instance's visibility; true when any is in view.
  bool updateInstances() override;
  int32_t renderRange(RenderDrawBucket& bucket, int32_t index, int32_t step) override;
  bool renderDepthPass() override { return false; }
  bool renderShadowPass(float, float, float) override { return false; }
  // True when no instance has an owner; otherwise reports those that do.
  bool checkReleased() override;

  // Removes the particle by moving the last entry into its place; false
  // when it is not there.
  bool removeInstance(Particle* particle);

  GrowArray<Particle*> instances;
  ParticleResource* resource;
};
