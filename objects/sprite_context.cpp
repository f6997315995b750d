// The sprite render context: whether a screen camera shows one of its sprites.
#include "objects/sprite_context.h"

#include "core/camera_modes.h"
#include "objects/model_services.h"
#include "objects/sprite.h"
#include "objects/sprite_services.h"

int32_t SpriteContext::placementKindOfMode(int32_t cameraMode) {
  // By camera mode: Observer, Game, Dialog, DialogCursor, Fixed, Movie,
  // Stillframe, Editor, EditorFly, 2d, 3d, Player.
  static const int32_t kKinds[] = {2, 4, 4, 4, 6, 0, 1, 1, 2, 7, 8, 5};
  constexpr int32_t kModes = int32_t(sizeof kKinds / sizeof kKinds[0]);
  static_assert(kModes == CAMERA_MODE_PLAYER + 1, "one kind per camera mode");
  if (cameraMode < 0 || cameraMode >= kModes) return 0;
  return kKinds[cameraMode];
}

bool SpriteContext::updateInstances() {
  SceneCamera* camera = spriteSceneCamera();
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
