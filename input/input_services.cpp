/*
 * Gives the input code one shared record of the connected application and world, and wraps each
 * question to them in a null check. The pointers are read again on every call, so connecting or
 * disconnecting a service takes effect at once.
 */
#include "input/input_services.h"

InputServices& inputServices() {
  static InputServices services;
  return services;
}

int inputCameraMode() {
  const InputApplicationService* app = inputServices().application;
  return app ? app->effectiveCameraMode() : -1;
}

InputModelController* inputMainController() {
  InputWorldService* world = inputServices().world;
  return world ? world->mainController() : nullptr;
}

bool inputHasScene() {
  const InputWorldService* world = inputServices().world;
  return world && world->hasScene();
}

int inputSceneCameraControlKind() {
  const InputWorldService* world = inputServices().world;
  return world ? world->sceneCameraControlKind() : -1;
}

bool inputSceneCameraPose(Matrix34& pose) {
  const InputWorldService* world = inputServices().world;
  return world && world->sceneCameraPose(pose);
}
