// The light object's connection to the application, and its answers while
// nothing is connected.
#include "objects/light_services.h"

LightServices& lightServices() {
  static LightServices services;
  return services;
}

int32_t currentLightSetMode() {
  const LightApplication* application = lightServices().application;
  return application ? application->currentLightSetMode() : 1;
}

bool sceneCameraPosition(Vector3& out) {
  const LightApplication* application = lightServices().application;
  return application && application->sceneCameraPosition(out);
}
