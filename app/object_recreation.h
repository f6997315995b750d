// The saved-game loader's re-creation of one object per kind: the resource
// of that name found or made in its data manager makes the object, unnamed
// and unlisted; the owner scene's saved payload lists it and its own
// payload names and places it. Null, logged with the kind's message, when
// the parent scene is missing or nothing is made. A scene is made without
// its data and is not initialised; the game core's restored list of loaded
// scenes holds it. A particle without a scene owner comes back detached.
// Triggers are never re-created. It holds no state: it reaches the data
// managers and the game core through their global pointers.
#pragma once

#include <cstdint>

#include "objects/object_handle.h"

class GameObject;
class Light;
class Model;
class Particle;

class ObjectRecreation {
 public:
  GameObject* createSceneForLoading(const char* name);
  Model* createModelForLoading(const char* resource, ObjectHandle owner);
  Light* createLightForLoading(const char* resource, ObjectHandle owner);
  Particle* createParticleForLoading(const char* resource, ObjectHandle owner);
  GameObject* createTriggerForLoading(const char* resource, uint32_t parameter, ObjectHandle owner);
  GameObject* createSoundForLoading(const char* alias, uint32_t channel, ObjectHandle owner);
  GameObject* createDialogForLoading(const char* resource, ObjectHandle owner);
  GameObject* createSpriteForLoading(const char* resource, ObjectHandle owner);
  GameObject* createGridForLoading(const char* resource, ObjectHandle owner);
  GameObject* createSfModuleForLoading(const char* resource);
  // The trigger set refuses new triggers (null, logged by the scene).
  bool deleteTrigger(GameObject* trigger);
};
