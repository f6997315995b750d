// The world's side of the render core until scenes load from their data:
// the camera of the seam scene while that scene is current and pushed, no
// soft shadows, dirty marks for the seam scene's models; and a sky system
// that has nothing to allocate or draw.
#pragma once

#include <cstdint>

#include "render/render_scene_services.h"

class SeamSceneForRender : public RenderSceneService {
 public:
  // The render side of the seam scene's camera; null: no camera.
  void setCamera(RenderSceneCamera* camera) { m_camera = camera; }
  // Null while no seam scene is current or while it is being loaded.
  RenderSceneCamera* currentCamera() override;
  void renderSoftShadows(RenderSceneCamera&) override {}
  void markSceneModelsDirty() override;

 private:
  RenderSceneCamera* m_camera = nullptr;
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
