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
