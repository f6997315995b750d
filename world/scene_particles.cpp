// The scene's particles: made from the particle resources of the render
// core, found by exact name, carried by the scene's push, pop and release,
// deleted once a one-shot effect has finished, and entered in the scene's
// visibility registry with one record per layer.
#include "world/scene_particles.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <utility>

#include "core/log.h"
#include "objects/named_objects.h"
#include "objects/particle.h"
#include "objects/particle_resource.h"
#include "render/render_core.h"
#include "render/resource_services.h"
#include "world/pvs_areas.h"
#include "world/scene.h"
#include "world/scene_holders.h"

namespace {

// A null handle, an empty lookup and an object of another type all come back as null, so callers
// test one pointer.
Particle* particleOf(ObjectHandle handle) {
  return handle.isNull() ? nullptr : dynamic_cast<Particle*>(handle.get());
}

const Vector3 kUnitScale(1.0f, 1.0f, 1.0f);

}  // namespace

// The scene, the registry and the name are kept as references, so all three must outlive this
// object, and the messages show the name as it is at that moment. The callback is asked at each
// create instead of a pushed state being stored here.
SceneParticles::SceneParticles(ParticleScene& scene, const PvsObjectRegistry& registry,
                               const std::string& sceneName, std::function<bool()> scenePushed)
    : m_scene(scene), m_registry(registry), m_sceneName(sceneName),
      m_scenePushed(std::move(scenePushed)) {}

GameObject* SceneParticles::find(const char* name) const { return findNamedObject(list, name); }

ObjectHandle SceneParticles::findHandle(const char* name, bool report) const {
  if (GameObject* particle = find(name)) return ObjectHandle(particle);
  if (report) logError("Can't find particle with name [%s]", name ? name : "");
  return ObjectHandle();
}

// The steps depend on their order: the name is checked before anything is made, the particle is
// listed before it is placed, and its scale and pause state are set before the push. A null or
// empty instance name skips the duplicate check and asks for an automatic name.
GameObject* SceneParticles::create(const char* resource, const char* instanceName,
                                   const Vector3& size, const Matrix34& placement, bool paused) {
  // The particle keeps at most 127 characters of its name, so the check
  // for a taken name looks at what it would keep.
  std::string kept = instanceName ? instanceName : "";
  // Two names of 130 characters that differ only in their last three are both cut to the same 127,
  // so the second is refused as a duplicate.
  if (kept.size() > Particle::kNameMax) kept.resize(Particle::kNameMax);
  const char* name = kept.c_str();
  const char* effect = resource ? resource : "";
  if (*name && find(name)) {
    logError("Particle with name [%s] already exist: Name can't be duplicated", name);
    return nullptr;
  }
  // Without a render core or its resources the source stays null and ends in the same logged
  // failure as an effect that cannot be made.
  ParticleResource* source = nullptr;
  if (g_renderCore && g_renderCore->resources) {
    source = requestSceneContentResource<ParticleResource>(g_renderCore->particleData(),
                                                           kParticleResourceKind, effect);
  }
  Particle* particle = source ? source->createParticle(&m_scene, name, *name == '\0') : nullptr;
  if (!particle) {
    logError("Cannot create particle instance [%s] ( particle data [%s]) in scene [%s]",
             *name ? name : "NULL", effect, m_sceneName.c_str());
    return nullptr;
  }
  // Listing comes before placing because remove, which cleans up after a failed placement, refuses
  // a particle that the list does not hold.
  list.push_back(ObjectHandle(particle));
  if (!particle->placeAt(placement, false)) {
    logError("---------------------- CRITICAL SCENE ERROR --------------------------------");
    logError("Fail to initialize particle");
    remove(particle);
    return nullptr;
  }
  // Without effect data the particle has no layers and shows nothing; it
  // stays in the scene like any other.
  particle->setScale(size);
  particle->setPaused(paused, true);
  logInfo("Particle [%s] (%s) enters scene [%s] %s", particle->instanceName(), effect,
          m_sceneName.c_str(), paused ? "paused" : "running");
  // A failed push keeps the particle: the scene's next push tries again.
  if (m_scenePushed() && particle->isShown()) particle->push();
  resourceProgressStep(16, 0.0f);
  return particle;
}

Particle* SceneParticles::createAt(const char* resource, const char* instanceName,
                                   const Matrix34& placement) {
  // The downcast holds because create returns either null or the Particle it has just made.
  return static_cast<Particle*>(create(resource, instanceName, kUnitScale, placement, false));
}

Particle* SceneParticles::play3d(const char* resource, const Matrix34& transform) {
  auto* particle = static_cast<Particle*>(create(resource, nullptr, kUnitScale, transform, false));
  // The flag is set once create has returned, so the particle is already placed and, in a pushed
  // shown case, its push has already been tried.
  if (particle) particle->flags |= Particle::kOneShot;
  return particle;
}

Particle* SceneParticles::createForLoading(const char* resource) {
  const char* effect = resource ? resource : "";
  ParticleResource* source = requestParticleResource(effect);
  // The empty name goes with false here, where create passes true for an empty name: no automatic
  // name is asked for, as the payload brings one.
  Particle* particle = source ? source->createParticle(&m_scene, "", false) : nullptr;
  if (!particle) {
    logError("Can't create particle [%s] for loading", effect);
    return nullptr;
  }
  list.push_back(ObjectHandle(particle));
  return particle;
}

// The object must still be alive, since its type is examined and a refusal logs its name. On
// success the pointer is dangling for the caller.
bool SceneParticles::remove(GameObject* object) {
  const ObjectHandle handle(object);
  auto at = std::find(list.begin(), list.end(), handle);
  Particle* particle = dynamic_cast<Particle*>(object);
  if (!particle || handle.isNull() || at == list.end()) {
    return logError("Can't find particle object [%s] in scene [%s]",
                    object ? object->instanceName() : "NULL", m_sceneName.c_str());
  }
  // The last entry takes the freed place.
  *at = list.back();
  list.pop_back();
  // The visibility entries go while the particle still exists, before the pop, release and delete
  // that end it.
  m_scene.removeParticleFromVisibility(*particle);
  if (particle->pushed()) particle->pop(false);
  particle->release();
  delete particle;
  return true;
}

void SceneParticles::deleteFinished() {
  // Finished particles are collected first because remove reorders and shortens the list, which
  // would upset a walk over it.
  std::vector<ObjectHandle> finished;
  for (ObjectHandle handle : list) {
    // Only particles report the particle type.
    GameObject* object = handle.get();
    if (!object || object->objectType() != GameObjectType_PARTICLE) continue;
    if (static_cast<Particle*>(object)->finished()) finished.push_back(handle);
  }
  for (ObjectHandle handle : finished) {
    // Each handle is resolved again, since an earlier removal may have taken this particle along.
    if (Particle* particle = particleOf(handle)) remove(particle);
  }
}

bool SceneParticles::push() {
  bool ok = true;
  const size_t count = list.size();
  for (size_t i = 0; i < count; ++i) {
    Particle* particle = particleOf(list[i]);
    if (!particle) {
      logError(" Particle [%i] in scene [%s] has NULL ptr", int(i), m_sceneName.c_str());
      ok = false;
      continue;
    }
    // A particle whose index names no entry of its own (or none) is put
    // right before it is drawn: it finds its entry again, or takes one.
    if (!registryHolds(*particle)) {
      // The search comes first so that a particle already in the registry under another index gets
      // that index back instead of a second set of entries. Only a result of -1 makes the scene
      // add it.
      particle->visibilityIndex = registryIndexOf(particle->handle());
      if (particle->visibilityIndex < 0) m_scene.addParticleToVisibility(*particle);
      particle->requestRegistryUpdate();
    }
    // Skipping particles already pushed lets the scene push again and retry only those that failed
    // or were not yet shown.
    if (!particle->isShown() || particle->pushed()) continue;
    // The fraction covers the last quarter of the progress: with 4 entries, the one at index 2
    // reports 0.75 + 0.25 * 2 / 4 = 0.875.
    resourceProgressStep(1, 0.75f + 0.25f * float(i) / float(count));
    if (!particle->push()) {
      logError(" Cannot push particle [%s] to scene [%s]", particle->instanceName(),
               m_sceneName.c_str());
      ok = false;
    }
    resourceProgressStep(16, 0.0f);
  }
  return ok;
}

// A null entry or a refused pop turns the result false, but the walk goes on so the remaining
// particles are still popped.
bool SceneParticles::pop(bool flag) {
  bool ok = true;
  for (size_t i = 0; i < list.size(); ++i) {
    Particle* particle = particleOf(list[i]);
    if (!particle) {
      logError(" Particle [%i] in scene [%s] has NULL ptr", int(i), m_sceneName.c_str());
      ok = false;
      continue;
    }
    if (particle->pushed() && !particle->pop(flag)) {
      logError(" Cannot pop particle [%s] to scene [%s]", particle->instanceName(),
               m_sceneName.c_str());
      ok = false;
    }
  }
  return ok;
}

void SceneParticles::release() {
  std::vector<ObjectHandle> particles;
  // The list is emptied before the first deletion, so lookups and removals made meanwhile no
  // longer find these particles in it.
  particles.swap(list);
  for (ObjectHandle handle : particles) {
    Particle* particle = particleOf(handle);
    if (!particle) continue;
    m_scene.removeParticleFromVisibility(*particle);
    if (particle->pushed()) particle->pop(true);
    particle->release();
    delete particle;
  }
}


int32_t SceneParticles::registryIndexOf(ObjectHandle particle) const {
  // A null handle is turned away first, as it could otherwise match an entry whose own handle is
  // null.
  if (particle.isNull()) return -1;
  for (int32_t i = 0; i < m_registry.count(); ++i) {
    const PvsObjectEntry* entry = m_registry.entry(i);
    // A particle can have one record per layer; the scan runs upwards, so the lowest matching
    // index is returned.
    if (entry && entry->handle == particle) return i;
  }
  return -1;
}

bool SceneParticles::registryHolds(const Particle& particle) const {
  const PvsObjectEntry* entry = m_registry.entry(particle.visibilityIndex);
  // Comparing handles catches an index that is in use but now belongs to another object.
  return entry && entry->handle == particle.handle();
}

// The scene's side: the particle operations its particles and models ask
// for.
GameObject* Scene::findParticle(const char* name) { return m_particles.find(name); }

GameObject* Scene::createParticle(const char* resource, const char* instanceName,
                                  const Vector3& size, const Matrix34& placement, bool paused) {
  return m_particles.create(resource, instanceName, size, placement, paused);
}

bool Scene::removeParticle(GameObject* particle) { return m_particles.remove(particle); }
