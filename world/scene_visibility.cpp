// The scene's side of the visibility areas: its models and particles
// register with the scene's PVS, recompute their areas there and read back
// the visible flags the scene camera keeps up to date.
#include "core/log.h"
#include "objects/model.h"
#include "objects/particle.h"
#include "world/scene.h"
#include "world/scene_data.h"

bool Scene::addToVisibility(Model& model) { return m_pvs.registry().add(model); }

void Scene::removeFromVisibility(Model& model) { m_pvs.registry().remove(model); }

void Scene::markAreaActive(int32_t index) { m_pvs.registry().setAreaState(index, true); }

bool Scene::areaShowsElement(int32_t index, int32_t element) const {
  return m_pvs.registry().elementVisible(index, element);
}

bool Scene::addParticleToVisibility(Particle& particle) {
  // An interface particle draws on the screen, outside every area.
  if (particle.isInterfaceParticle()) {
    return logError("Invalid object type for PVS: [%s(%s)]",
                    gameObjectTypeName(particle.objectType()), particle.instanceName());
  }
  // A particle re-created by a saved game finds the entry that the scene's
  // restored registry keeps under its handle.
  const int32_t restored = takeRestoredRegistryEntry(particle);
  if (restored >= 0) {
    particle.visibilityIndex = restored;
    return true;
  }
  return m_pvs.registry().add(particle);
}

void Scene::removeParticleFromVisibility(Particle& particle) {
  m_pvs.registry().remove(particle);
}

void Scene::setParticleAreaState(int32_t index, int32_t) {
  m_pvs.registry().setAreaState(index, false);
}

bool Scene::particleLayerInVisibleArea(int32_t index, int32_t layer) const {
  return m_pvs.registry().elementVisible(index, layer);
}

const PvsObjectEntry* Scene::particleVisibilityEntry(int32_t index) const {
  return m_pvs.registry().entry(index);
}

int32_t Scene::registryIndexOf(ObjectHandle particle) const {
  if (particle.isNull()) return -1;
  const PvsObjectRegistry& registry = m_pvs.registry();
  for (int32_t i = 0; i < registry.count(); ++i) {
    const PvsObjectEntry* entry = registry.entry(i);
    if (entry && entry->handle == particle) return i;
  }
  return -1;
}

bool Scene::registryHolds(const Particle& particle) const {
  const PvsObjectEntry* entry = particleVisibilityEntry(particle.visibilityIndex);
  return entry && entry->handle == particle.handle();
}

bool Scene::takeVisibilityAreas() {
  SceneData* data = availableSceneData();
  if (!data) return false;
  m_pvs.copyFrom(data->pvs);
  return true;
}
