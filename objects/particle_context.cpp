// The render context of a particle resource: visibility of its pushed
// particles once a frame, draw entries for their visible layers, and the
// walk over its own run of entries.
#include "objects/particle_context.h"

#include "core/log.h"
#include "objects/particle.h"
#include "objects/particle_resource.h"
#include "objects/zelk_particle_data.h"
#include "render/render_lists.h"
#include "render/render_object_link.h"

namespace {

// A scene particle that can be seen this frame: shown, pushed, link
// visible and in view.
bool drawableSceneParticle(const Particle& particle) {
  return !particle.isInterfaceParticle() && particle.inView() && particle.isShown() &&
         particle.pushed() && particle.linkVisible();
}

bool layerShows(Particle& particle, int32_t index) {
  const ParticleLayer* layer = particle.layer(index);
  if (!layer) return false;
  const uint32_t wanted = ParticleLayer::kActive | ParticleLayer::kInView;
  return (layer->flags & wanted) == wanted;
}

}  // namespace

bool ParticleContext::updateInstances() {
  bool any = false;
  for (int32_t i = 0; i < instances.count(); ++i) {
    if (instances[i] && instances[i]->testVisibility()) any = true;
  }
  return any;
}

void ParticleContext::collect(const Matrix34&) {
  ZelkParticleData* data = resource->data();
  if (!data || !owner || !owner->visible() || !g_renderLists) return;
  for (int32_t j = 0; j < data->layerCount(); ++j) {
    const int32_t order = data->layer(j).renderOrder;
    for (int32_t i = 0; i < instances.count(); ++i) {
      Particle* particle = instances[i];
      if (!particle || !drawableSceneParticle(*particle) || !layerShows(*particle, j)) continue;
      const RenderDrawEntry entry{owner, i, {j, 0, 0}, 0.0f, 0.0f};
      g_renderLists->fileEntry(0, order + particle->distanceKey, entry);
    }
  }
}

int32_t ParticleContext::renderRange(RenderDrawBucket& bucket, int32_t index, int32_t step) {
  auto inRun = [&](int32_t at) {
    return at >= 0 && at < bucket.count && bucket.entries[at].link == owner;
  };
  const bool available = resource->data() != nullptr;
  while (inRun(index)) {
    const RenderDrawEntry& entry = bucket.entries[index];
    index += step;
    if (!available || entry.instance < 0 || entry.instance >= instances.count()) continue;
    // Without a 2D draw record a layer turns nothing into quads: the 3D
    // pass shows no particles, interface items do.
    if (Particle* particle = instances[entry.instance]) particle->drawLayer(nullptr, entry.values[0]);
  }
  return index;
}

bool ParticleContext::checkReleased() {
  bool reported = false;
  for (int32_t i = 0; i < instances.count(); ++i) {
    Particle* particle = instances[i];
    if (!particle || particle->isInterfaceParticle()) continue;
    if (!reported) {
      logError("Not all particle references release for model [%s]", resource->name());
      reported = true;
    }
    logInfo("%2i) %s", int(i), particle->instanceName());
  }
  return !reported;
}

bool ParticleContext::removeInstance(Particle* particle) {
  for (int32_t i = 0; i < instances.count(); ++i) {
    if (instances[i] != particle) continue;
    instances[i] = instances[instances.count() - 1];
    instances.removeAt(instances.count() - 1);
    return true;
  }
  return false;
}
