// The world's side of the render core until scenes land: no scene is ever
// current, so there is no camera, no soft shadows and no model to mark; and
// a sky system that has nothing to allocate or draw.
#pragma once

#include <cstdint>

#include "render/render_scene_services.h"

class RenderWorldStandIn : public RenderSceneService {
 public:
  RenderSceneCamera* currentCamera() override { return nullptr; }
  void renderSoftShadows(RenderSceneCamera&) override {}
  void markSceneModelsDirty() override {}
};

class SkySystemStandIn : public SkySystem {
 public:
  bool allocate() override;
  bool restore() override;
  void releaseAll() override { allocated = false; }
  void release() override { allocated = false; }
  void resetRenderer() override {}
  bool hasPendingBatch() override { return false; }
  void drawPendingBatch() override {}

  bool allocated = false;
};
