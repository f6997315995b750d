// The sprite render context: whether a screen camera shows one of its sprites.
#include "objects/sprite_context.h"

#include "core/camera_modes.h"
#include "objects/model_services.h"
#include "objects/sprite.h"
#include "objects/sprite_services.h"

// Decides whether a sprite resource's context takes part in a frame, and drops popped sprites from
// its list. The scene camera's placement kind comes first; kPlacementByMode swaps it for the kind
// of the current camera mode, and only a screen placement leads to the search for a shown sprite.
int32_t SpriteContext::placementKindOfMode(int32_t cameraMode) {
  return cameraSourceKindOfMode(cameraMode);
}

bool SpriteContext::updateInstances() {
  SceneCameraView* camera = spriteSceneCamera();
  if (!camera) return false;
  int32_t kind = camera->placementKind();
  if (kind == kPlacementByMode) kind = placementKindOfMode(spriteCameraMode());
  if (kind != kScreenPlacement) return false;
  for (Sprite* sprite : sprites) {
    if (sprite && sprite->isShown()) return true;
  }
  return false;
}

bool SpriteContext::removeSprite(Sprite* sprite) {
  for (int32_t i = 0; i < sprites.count(); ++i) {
    if (sprites[i] != sprite) continue;
    sprites[i] = sprites[sprites.count() - 1];
    sprites.removeAt(sprites.count() - 1);
    return true;
  }
  return false;
}
