// Particle resources: the creation of particles, the effect data, and the
// instance list with the render context (and layer textures) that the
// pushed particles share.
#include "objects/particle_resource.h"

#include "core/log.h"
#include "objects/object_repository.h"
#include "objects/particle.h"
#include "objects/particle_context.h"
#include "objects/render_lists_lock.h"
#include "objects/zelk_particle_data.h"
#include "render/render_core.h"
#include "render/render_lists.h"
#include "render/resource_referrers.h"

namespace {

ParticleContext* particleContextOf(RenderObjectLink& link) {
  ObjectContext* context = link.context();
  return context && context->contextKind() == ObjectContextKind_PARTICLE
             ? static_cast<ParticleContext*>(context)
             : nullptr;
}

// Asks the repository for index -1 while an interface particle is built, so
// that it refuses the registration and the particle keeps handle 0.
class DetachedRegistration {
 public:
  DetachedRegistration() {
    if (g_objects) g_objects->setRequestedIndex(-1);
  }
  ~DetachedRegistration() {
    if (g_objects) g_objects->setRequestedIndex(0);
  }
};

}  // namespace

ParticleResource::ParticleResource(const char* name)
    : ParticleDataManager::Item(kParticleResourceKind, name) {}

ParticleResource::~ParticleResource() {
  for (int32_t i = 0; i < referrers.count(); ++i) {
    if (Particle* particle = instance(i)) particle->flags &= ~Particle::kPushed;
  }
}

Particle* ParticleResource::instance(int32_t i) const {
  if (i < 0 || i >= referrers.count()) return nullptr;
  return static_cast<Particle*>(referrers[i]);
}

ZelkParticleData* ParticleResource::data() {
  if (!holder.headerLoaded()) {
    if (holder.isBusy() || !holder.loadHeader()) return nullptr;
  }
  return static_cast<ZelkParticleData*>(holder.resource);
}

Particle* ParticleResource::createParticle(ParticleScene* owner, const char* name, bool autoName) {
  if (holder.isBusy()) return nullptr;
  return new Particle(owner, *this, autoName ? nullptr : name);
}

Particle* ParticleResource::createDetachedParticle(const char* name, bool noName) {
  if (holder.isBusy()) return nullptr;
  const DetachedRegistration detached;
  return new Particle(*this, noName ? "" : name);
}

bool ParticleResource::pushInstance(Particle& particle) {
  if (renderListsLocked()) {
    return logError("Can't push particle [%s] (%s): render context locked",
                    particle.instanceName(), name());
  }
  const ReferrerList list(referrers, holder, ReferrerWording::kRepository);
  if (!list.push(particle, particle.flags, Particle::kPushed)) return false;

  if (!link.attached()) {
    link.setName(name());
    auto* context = new ParticleContext(&link, *this);
    if (!link.attach(context)) {
      delete context;
      list.pop(particle, particle.flags, Particle::kPushed);
      return false;
    }
    // A texture that fails is reported by the layer and does not stop the push.
    if (ZelkParticleData* effect = data()) effect->allocateTextures();
  }
  ParticleContext* context = particleContextOf(link);
  if (!context || context->instances.append(&particle) < 0) {
    list.pop(particle, particle.flags, Particle::kPushed);
    if (context && context->instances.empty()) releaseContext();
    return logError("Can't push %s instance to %s resource repository", holder.title(),
                    holder.kind().referrerWord);
  }
  return true;
}

bool ParticleResource::popInstance(Particle& particle) {
  if (renderListsLocked()) {
    return logError("Can't pop particle [%s] (%s): render context locked",
                    particle.instanceName(), name());
  }
  const ReferrerList list(referrers, holder, ReferrerWording::kRepository);
  if (!list.pop(particle, particle.flags, Particle::kPushed)) return false;
  if (ParticleContext* context = particleContextOf(link)) {
    context->removeInstance(&particle);
    if (context->instances.empty()) releaseContext();
  }
  return true;
}

void ParticleResource::releaseContext() {
  if (ZelkParticleData* effect = holder.headerLoaded() ? data() : nullptr) {
    effect->releaseTextures();
  }
  link.detach();
}

ParticleResource* requestParticleResource(const char* name) {
  if (!name || !g_renderCore || !g_renderCore->resources) return nullptr;
  ParticleDataManager& manager = g_renderCore->particleData();
  // The manager keeps its items under their lower-cased names.
  const ResourceHolderBase key(kParticleResourceKind, name);
  if (ParticleDataManager::Item* item = manager.find(key.name())) {
    auto* resource = dynamic_cast<ParticleResource*>(item);
    if (!resource) logError("Particle data [%s] is not a particle resource", key.name());
    return resource;
  }
  auto* resource = new ParticleResource(name);
  if (!manager.insert(resource)) {
    delete resource;
    return nullptr;
  }
  // An effect that cannot be read leaves the resource invalid (busy), so
  // particles of it are refused at once.
  resource->holder.loadHeader();
  return resource;
}
