// The particles of a scene: their list, their making from the particle
// resources of the render core, their lookups by name, their share of the
// scene's push, pop and release, and the deleting of one-shot effects that
// have finished. It knows of the scene the particles' owner (which holds
// their visibility entries), the registry those entries are in, the
// scene's name for the messages and whether the scene is pushed.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "objects/object_handle.h"

class GameObject;
struct Matrix34;
class Particle;
class ParticleScene;
class PvsObjectRegistry;
struct Vector3;

class SceneParticles {
 public:
  SceneParticles(ParticleScene& scene, const PvsObjectRegistry& registry,
                 const std::string& sceneName, std::function<bool()> scenePushed);
  SceneParticles(const SceneParticles&) = delete;
  SceneParticles& operator=(const SceneParticles&) = delete;

  // A new particle is named (an empty name: automatically), placed,
  // scaled, paused or running, listed and pushed when the scene is pushed
  // and the particle shown; null, logged, when the name is taken or the
  // effect cannot be made.
  GameObject* create(const char* resource, const char* instanceName, const Vector3& size,
                     const Matrix34& placement, bool paused);
  // Running, at scale 1.
  Particle* createAt(const char* resource, const char* instanceName, const Matrix34& placement);
  // Unnamed and unplaced (its payload brings both), listed but not pushed;
  // null, logged ("Can't create particle [%s] for loading"), when the
  // effect cannot be made.
  Particle* createForLoading(const char* resource);
  // An automatically named one-shot particle of the effect at the
  // transform; deleteFinished deletes it once it has finished.
  Particle* play3d(const char* resource, const Matrix34& transform);
  // The particle of exactly that instance name, or null.
  GameObject* find(const char* name) const;
  // Its handle, 0 when none ("Can't find particle with name [%s]" when
  // `report`).
  ObjectHandle findHandle(const char* name, bool report) const;
  // Takes the particle out of the list (the last entry takes its place)
  // and the registry, pops, releases and deletes it; false ("Can't find
  // particle object [%s] in scene [%s]") when the list does not hold it.
  bool remove(GameObject* particle);
  // After the animation phase: the finished particles are deleted.
  void deleteFinished();

  // The scene's push pushes the shown particles (entering in the registry
  // those that a load left outside it); pop and release undo it. False,
  // logged, when an entry is null or refused.
  bool push();
  bool pop(bool flag);
  void release();

  // The registry entry that holds the particle, or -1.
  int32_t registryIndexOf(ObjectHandle particle) const;
  // Whether the registry entry at the particle's index holds it.
  bool registryHolds(const Particle& particle) const;

  // The list, which the scene's phases walk and its saved form writes and
  // reads.
  std::vector<ObjectHandle> list;

 private:
  ParticleScene& m_scene;
  const PvsObjectRegistry& m_registry;
  const std::string& m_sceneName;
  std::function<bool()> m_scenePushed;
};
