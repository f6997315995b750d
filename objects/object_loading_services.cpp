// The loader's facade and its refusals while none is connected.
#include "objects/object_loading_services.h"

#include "core/log.h"

// Chooses who answers the saved-game loader's requests to re-create objects: the facade stored in
// one process-wide record, or a set of refusals. `objectLoading` reads the `loading` pointer again
// on each call, so connecting or clearing a facade takes effect from the next request. Nothing
// here owns the facade, so it must outlive its connection. A refusal's null goes back through
// `ObjectRepository::loadFromRecord` to `loadGameObject`, which returns -1 and so ends the whole
// load.
ObjectServices& objectServices() {
  static ObjectServices services;
  return services;
}

// The reference is good for the request at hand; a caller that keeps it would miss a facade
// connected or cleared later. `loadFromRecord` asks anew for each record.
ObjectLoadingService& objectLoading() {
  static ObjectLoadingRefusals refusals;
  ObjectLoadingService* connected = objectServices().loading;
  return connected ? *connected : refusals;
}

GameObject* ObjectLoadingRefusals::createParticleForLoading(const char* resourceName, ObjectHandle) {
  logError("Can't create particle [%s] for loading", resourceName);
  return nullptr;
}

GameObject* ObjectLoadingRefusals::createModelForLoading(const char* resourceName, ObjectHandle) {
  logError("Can't create model [%s] for loading", resourceName);
  return nullptr;
}

GameObject* ObjectLoadingRefusals::createSceneForLoading(const char* resourceName) {
  logError("Can't create scene [%s] for loading", resourceName);
  return nullptr;
}

// The owner handle only selects which message is logged; the result is null either way, so a saved
// game with a trigger record stops loading there.
GameObject* ObjectLoadingRefusals::createTriggerForLoading(const char* resourceName, uint32_t,
                                                          ObjectHandle owner) {
  // A trigger needs its scene; even with one no trigger type can be made
  // for loading.
  if (!owner.get())
    logError("Can't find parent scene for trigger [%s] for loading", resourceName);
  else
    logError("Invalid trigger type [%s] for loading", resourceName);
  return nullptr;
}

GameObject* ObjectLoadingRefusals::createSoundForLoading(const char* resourceName, uint32_t,
                                                        ObjectHandle) {
  logError("Can't create sound [%s] for loading", resourceName);
  return nullptr;
}

GameObject* ObjectLoadingRefusals::createLightForLoading(const char* resourceName, ObjectHandle) {
  logError("Can't create light [%s] for loading", resourceName);
  return nullptr;
}

GameObject* ObjectLoadingRefusals::createDialogForLoading(const char* resourceName, ObjectHandle) {
  logError("Can't create dialog [%s] for loading", resourceName);
  return nullptr;
}

GameObject* ObjectLoadingRefusals::createSpriteForLoading(const char* resourceName, ObjectHandle) {
  logError("Can't create sprite [%s] for loading", resourceName);
  return nullptr;
}

GameObject* ObjectLoadingRefusals::createGridForLoading(const char* resourceName, ObjectHandle) {
  logError("Can't create grid [%s] for loading", resourceName);
  return nullptr;
}

GameObject* ObjectLoadingRefusals::createSfModuleForLoading(const char* resourceName, ObjectHandle) {
  logError("Can't create sfmodule [%s] for loading", resourceName);
  return nullptr;
}
