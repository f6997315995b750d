// What sprites ask of the game world above scene objects: the current
// scene's camera and the game camera mode (the screen context's test), and
// the lookups of models and particles by name (the hidden lists of the
// script class). The application connects its implementation; until then
// there is no camera, the mode is Observer and lookups find nothing.
#pragma once

#include <cstdint>

#include "objects/object_handle.h"

class SceneCameraView;

class SpriteWorldService {
 public:
  virtual ~SpriteWorldService() = default;
  // The current scene's current camera; null without one and while loading.
  virtual SceneCameraView* sceneCamera() = 0;
  // The camera mode, Player while the application forces the player camera.
  virtual int32_t effectiveCameraMode() = 0;
  // The current scene's model / particle object of that instance name, 0
  // when none; the lookup's own message when `report` is set.
  virtual ObjectHandle findObject(const char* name, bool report) = 0;
  virtual ObjectHandle findParticle(const char* name, bool report) = 0;
};

// Null restores the answers without a world.
void setSpriteWorldService(SpriteWorldService* service);
SpriteWorldService* spriteWorldService();

// The connected service's answers, or those without a world.
SceneCameraView* spriteSceneCamera();
int32_t spriteCameraMode();
ObjectHandle spriteFindObject(const char* name, bool report);
ObjectHandle spriteFindParticle(const char* name, bool report);
