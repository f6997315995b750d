// The sprite side of a sprite data manager entry: the sprites of one sprite
// data that are pushed into a scene (the resource's instance list) and the
// render context they share while at least one is pushed.
#pragma once

#include <cstdint>

#include "render/render_resources.h"

class ModelScene;
class Sprite;
class ZelkModelSprite;

class SpriteResource : public SpriteDataManager::Item {
 public:
  // No limit of the instance list's own: it grows while memory lasts.
  static constexpr int32_t kNoInstanceLimit = INT32_MAX;

  explicit SpriteResource(const char* name);
  // Sprites still pushed lose their pushed bit, so that none believes
  // itself registered with a resource that is gone.
  ~SpriteResource() override;

  const char* name() const { return holder.name(); }
  // The sprite data when the header is (or can now be) loaded and the file
  // holds a sprite (model kind 1); null otherwise.
  ZelkModelSprite* data();

  // A new sprite of this resource in the scene; null while the holder is
  // busy. A null `instanceName` (the saved-game loader) leaves it unnamed.
  Sprite* createSprite(ModelScene* scene, const char* instanceName);

  // Enters a sprite in the instance list and the render context (created
  // on the first push) and takes it out again (the context goes with the
  // last pop).
  bool pushInstance(Sprite& sprite);
  bool popInstance(Sprite& sprite);

  int32_t instanceCount() const { return referrers.count(); }
  Sprite* instance(int32_t i) const;

  // The most entries the instance list can take; a push beyond it is
  // refused as when memory for the list runs out.
  int32_t instanceLimit = kNoInstanceLimit;

 private:
  // Takes a sprite out of the instance list without a message and clears
  // its pushed bit: the undo of a push that failed after listing it.
  void unlist(Sprite& sprite);
};

// The sprite resource of that name from the render core's sprite data
// manager: found, or made and entered with its header loaded.
// Null without a render core or when the entry is not a sprite resource.
SpriteResource* requestSpriteResource(const char* name);
