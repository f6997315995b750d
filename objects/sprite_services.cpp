// The sprites' connection to the game world, and the answers without one.
#include "objects/sprite_services.h"

#include "core/camera_modes.h"
#include "core/log.h"

namespace {

// Borrowed, never deleted here: whoever connects a service must disconnect it with null before
// destroying it.
SpriteWorldService* g_spriteWorld = nullptr;

}  // namespace

void setSpriteWorldService(SpriteWorldService* service) { g_spriteWorld = service; }
SpriteWorldService* spriteWorldService() { return g_spriteWorld; }

SceneCameraView* spriteSceneCamera() { return g_spriteWorld ? g_spriteWorld->sceneCamera() : nullptr; }

int32_t spriteCameraMode() {
  return g_spriteWorld ? g_spriteWorld->effectiveCameraMode() : CAMERA_MODE_OBSERVER;
}

// A connected service gets the name and `report` unchanged, null included, and its answer is
// final. The message below is written only without a service, where every lookup ends in an empty
// handle.
ObjectHandle spriteFindObject(const char* name, bool report) {
  if (g_spriteWorld) return g_spriteWorld->findObject(name, report);
  if (report) logError("Can't find game object with name [%s]", name ? name : "");
  return ObjectHandle();
}

ObjectHandle spriteFindParticle(const char* name, bool report) {
  if (g_spriteWorld) return g_spriteWorld->findParticle(name, report);
  if (report) logError("Can't find particle with name [%s]", name ? name : "");
  return ObjectHandle();
}
