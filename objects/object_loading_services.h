// What the saved-game loader asks of the game-world facade: re-creating one
// object of each kind from its resource name in its owner scene, so that it
// takes the index the loader requested. The application connects its
// facade; while none is connected, the refusals below answer with the
// facade's failure message and no object.
#pragma once

#include <cstdint>

#include "objects/object_handle.h"

class GameObject;

class ObjectLoadingService {
 public:
  virtual ~ObjectLoadingService() = default;
  virtual GameObject* createParticleForLoading(const char* resourceName, ObjectHandle owner) = 0;
  virtual GameObject* createModelForLoading(const char* resourceName, ObjectHandle owner) = 0;
  virtual GameObject* createSceneForLoading(const char* resourceName) = 0;
  virtual GameObject* createTriggerForLoading(const char* resourceName, uint32_t parameter,
                                              ObjectHandle owner) = 0;
  virtual GameObject* createSoundForLoading(const char* resourceName, uint32_t channel,
                                            ObjectHandle owner) = 0;
  virtual GameObject* createLightForLoading(const char* resourceName, ObjectHandle owner) = 0;
  virtual GameObject* createDialogForLoading(const char* resourceName, ObjectHandle owner) = 0;
  virtual GameObject* createSpriteForLoading(const char* resourceName, ObjectHandle owner) = 0;
  virtual GameObject* createGridForLoading(const char* resourceName, ObjectHandle owner) = 0;
  virtual GameObject* createSfModuleForLoading(const char* resourceName, ObjectHandle owner) = 0;
};

// The answers without a facade: each operation logs its failure and gives
// null. Triggers are refused by the application's facade as well.
class ObjectLoadingRefusals : public ObjectLoadingService {
 public:
  GameObject* createParticleForLoading(const char* resourceName, ObjectHandle owner) override;
  GameObject* createModelForLoading(const char* resourceName, ObjectHandle owner) override;
  GameObject* createSceneForLoading(const char* resourceName) override;
  GameObject* createTriggerForLoading(const char* resourceName, uint32_t parameter,
                                      ObjectHandle owner) override;
  GameObject* createSoundForLoading(const char* resourceName, uint32_t channel,
                                    ObjectHandle owner) override;
  GameObject* createLightForLoading(const char* resourceName, ObjectHandle owner) override;
  GameObject* createDialogForLoading(const char* resourceName, ObjectHandle owner) override;
  GameObject* createSpriteForLoading(const char* resourceName, ObjectHandle owner) override;
  GameObject* createGridForLoading(const char* resourceName, ObjectHandle owner) override;
  GameObject* createSfModuleForLoading(const char* resourceName, ObjectHandle owner) override;
};

struct ObjectServices {
  ObjectLoadingService* loading = nullptr;
};

ObjectServices& objectServices();

// The connected facade, or the refusals.
ObjectLoadingService& objectLoading();
