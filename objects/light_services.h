// What a light object asks of the subsystems above scene objects: the scene
// that holds it, and the application's current light-set mode and scene
// camera. The scene implements the first; the application connects the
// second at start-up, and until it does a light sees mode 1 (Day) and no
// camera.
#pragma once

#include <cstdint>

#include "core/vector3.h"
#include "objects/object_handle.h"

class GameObject;

// The scene that owns a light.
class LightScene {
 public:
  virtual ~LightScene() = default;

  virtual ObjectHandle handle() const = 0;
  // The scene's light-set mode for its own lights: 0 morning, 1 day,
  // 2 evening, 3 night.
  virtual int32_t lightSetMode() const = 0;
  // The light of the scene whose instance name equals `name` byte for
  // byte, or null.
  virtual GameObject* findLight(const char* name) = 0;
};

class LightApplication {
 public:
  virtual ~LightApplication() = default;
  // The current scene's light-set mode; 1 when no scene is current.
  virtual int32_t currentLightSetMode() const = 0;
  // The position of the current scene camera; false while there is none.
  virtual bool sceneCameraPosition(Vector3& out) const = 0;
};

struct LightServices {
  LightApplication* application = nullptr;
};

LightServices& lightServices();
int32_t currentLightSetMode();
bool sceneCameraPosition(Vector3& out);
