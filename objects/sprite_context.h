// The render context of a sprite resource: its pushed sprites in push order.
// It files no draw entries; it takes part in a frame only while the scene
// camera is placed at the current screen sprite and one of its sprites is
// shown.
#pragma once

#include <cstdint>

#include "core/grow_array.h"
#include "render/object_context.h"

class Sprite;
class SpriteResource;

class SpriteContext : public ObjectContext {
 public:
  // The camera placement that puts the camera at the current screen sprite.
  static constexpr int32_t kScreenPlacement = 7;
  // The placement kind that lets the game camera mode decide.
  static constexpr int32_t kPlacementByMode = 10;

  SpriteContext(RenderObjectLink* link, SpriteResource& resource)
      : ObjectContext(link), resource(resource) {}
  ~SpriteContext() override { sprites.release(); }

  ObjectContextKind contextKind() const override { return ObjectContextKind_SPRITE; }
  void collect(const Matrix34&) override {}
  bool updateInstances() override;
  bool renderDepthPass() override { return false; }
  bool renderShadowPass(float, float, float) override { return false; }
  bool checkReleased() override { return true; }
  // The context's own step: b + 1.
  int32_t advance(int32_t a, int32_t b) {
    (void)a;
    return b + 1;
  }

  // Removes the sprite by moving the last entry into its place; false when
  // it is not there.
  bool removeSprite(Sprite* sprite);

  // The placement kind a game camera mode stands for (the forced player
  // camera counts as Player); 0 for a mode outside the table.
  static int32_t placementKindOfMode(int32_t cameraMode);

  SpriteResource& resource;
  GrowArray<Sprite*> sprites;
};
