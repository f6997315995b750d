// The scene's particles: made from the particle resources of the render
// core, found by exact name, carried by the scene's push, pop and release,
// deleted once a one-shot effect has finished, and entered in the scene's
// visibility registry with one record per layer.
#include <algorithm>
#include <cstring>
#include <string>

#include "core/log.h"
#include "objects/particle.h"
#include "objects/particle_resource.h"
#include "render/render_core.h"
#include "world/scene.h"
#include "world/scene_holders.h"

namespace {

Particle* particleOf(ObjectHandle handle) {
  return handle.isNull() ? nullptr : dynamic_cast<Particle*>(handle.get());
}

const Vector3 kUnitScale(1.0f, 1.0f, 1.0f);

}  // namespace

GameObject* Scene::findParticle(const char* name) {
  int32_t index = 0;
  return findParticle(name, index);
}

ObjectHandle Scene::findParticleHandle(const char* name, bool report) {
  if (GameObject* particle = findParticle(name)) return ObjectHandle(particle);
  if (report) logError("Can't find particle with name [%s]", name ? name : "");
  return ObjectHandle();
}

GameObject* Scene::createParticle(const char* resource, const char* instanceName,
                                      const Vector3& size, const Matrix34& placement,
                                      bool paused) {
  // The particle keeps at most 127 characters of its name, so the check
  // for a taken name looks at what it would keep.
  std::string kept = instanceName ? instanceName : "";
  if (kept.size() > Particle::kNameMax) kept.resize(Particle::kNameMax);
  const char* name = kept.c_str();
  const char* effect = resource ? resource : "";
  if (*name && findParticle(name)) {
    logError("Particle with name [%s] already exist: Name can't be duplicated", name);
    return nullptr;
  }
  ParticleResource* source = nullptr;
  if (g_renderCore && g_renderCore->resources) {
    source = requestSceneContentResource<ParticleResource>(g_renderCore->particleData(),
                                                           kParticleResourceKind, effect);
  }
  Particle* particle = source ? source->createParticle(this, name, *name == '\0') : nullptr;
  if (!particle) {
    logError("Cannot create particle instance [%s] ( particle data [%s]) in scene [%s]",
             *name ? name : "NULL", effect, m_name.c_str());
    return nullptr;
  }
  m_particles.push_back(ObjectHandle(particle));
  if (!particle->placeAt(placement, false)) {
    logError("---------------------- CRITICAL SCENE ERROR --------------------------------");
    logError("Fail to initialize particle");
    removeParticle(particle);
    return nullptr;
  }
  // Without effect data the particle has no layers and shows nothing; it
  // stays in the scene like any other.
  particle->setScale(size);
  particle->setPaused(paused, true);
  logInfo("Particle [%s] (%s) enters scene [%s] %s", particle->instanceName(), effect,
          m_name.c_str(), paused ? "paused" : "running");
  // A failed push keeps the particle: the scene's next push tries again.
  if (pushed() && particle->isShown()) particle->push();
  progressStep();
  return particle;
}

Particle* Scene::createParticleAt(const char* resource, const char* instanceName,
                                      const Matrix34& placement) {
  return static_cast<Particle*>(
      createParticle(resource, instanceName, kUnitScale, placement, false));
}

Particle* Scene::play3dParticle(const char* resource, const Matrix34& transform) {
  auto* particle = static_cast<Particle*>(createParticle(resource, nullptr, kUnitScale,
                                                         transform, false));
  if (particle) particle->flags |= Particle::kOneShot;
  return particle;
}

Particle* Scene::createParticleForLoading(const char* resource) {
  const char* effect = resource ? resource : "";
  ParticleResource* source = requestParticleResource(effect);
  Particle* particle = source ? source->createParticle(this, "", false) : nullptr;
  if (!particle) {
    logError("Can't create particle [%s] for loading", effect);
    return nullptr;
  }
  m_particles.push_back(ObjectHandle(particle));
  return particle;
}

bool Scene::removeParticle(GameObject* object) {
  const ObjectHandle handle(object);
  auto at = std::find(m_particles.begin(), m_particles.end(), handle);
  Particle* particle = dynamic_cast<Particle*>(object);
  if (!particle || handle.isNull() || at == m_particles.end()) {
    return logError("Can't find particle object [%s] in scene [%s]",
                    object ? object->instanceName() : "NULL", m_name.c_str());
  }
  // The last entry takes the freed place.
  *at = m_particles.back();
  m_particles.pop_back();
  removeParticleFromVisibility(*particle);
  if (particle->pushed()) particle->pop(false);
  particle->release();
  delete particle;
  return true;
}

void Scene::deleteFinishedParticles() {
  std::vector<ObjectHandle> finished;
  for (ObjectHandle handle : m_particles) {
    // Only particles report the particle type.
    GameObject* object = handle.get();
    if (!object || object->objectType() != GameObjectType_PARTICLE) continue;
    if (static_cast<Particle*>(object)->finished()) finished.push_back(handle);
  }
  for (ObjectHandle handle : finished) {
    if (Particle* particle = particleOf(handle)) removeParticle(particle);
  }
}

bool Scene::pushParticles() {
  bool ok = true;
  const size_t count = m_particles.size();
  for (size_t i = 0; i < count; ++i) {
    Particle* particle = particleOf(m_particles[i]);
    if (!particle) {
      logError(" Particle [%i] in scene [%s] has NULL ptr", int(i), m_name.c_str());
      ok = false;
      continue;
    }
    // A particle whose index names no entry of its own (or none) is put
    // right before it is drawn: it finds its entry again, or takes one.
    if (!registryHolds(*particle)) {
      particle->visibilityIndex = registryIndexOf(particle->handle());
      if (particle->visibilityIndex < 0) addParticleToVisibility(*particle);
      particle->requestRegistryUpdate();
    }
    if (!particle->isShown() || particle->pushed()) continue;
    progressStep(1, 0.75f + 0.25f * float(i) / float(count));
    if (!particle->push()) {
      logError(" Cannot push particle [%s] to scene [%s]", particle->instanceName(),
               m_name.c_str());
      ok = false;
    }
    progressStep();
  }
  return ok;
}

bool Scene::popParticles(bool flag) {
  bool ok = true;
  for (size_t i = 0; i < m_particles.size(); ++i) {
    Particle* particle = particleOf(m_particles[i]);
    if (!particle) {
      logError(" Particle [%i] in scene [%s] has NULL ptr", int(i), m_name.c_str());
      ok = false;
      continue;
    }
    if (particle->pushed() && !particle->pop(flag)) {
      logError(" Cannot pop particle [%s] to scene [%s]", particle->instanceName(),
               m_name.c_str());
      ok = false;
    }
  }
  return ok;
}

void Scene::releaseParticles() {
  std::vector<ObjectHandle> particles;
  particles.swap(m_particles);
  for (ObjectHandle handle : particles) {
    Particle* particle = particleOf(handle);
    if (!particle) continue;
    removeParticleFromVisibility(*particle);
    if (particle->pushed()) particle->pop(true);
    particle->release();
    delete particle;
  }
}

