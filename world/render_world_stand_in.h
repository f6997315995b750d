// The world's side of the render core until scenes load from their data:
// the camera of the scene while that scene is current and pushed, the
// current scene's soft shadows, and dirty marks for the scene's models.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "render/render_scene_services.h"

class SceneForRender : public RenderSceneService {
 public:
  // A render camera set from outside wins over the scene's own; null: the
  // current scene's current camera.
  void setCamera(RenderSceneCamera* camera) { m_camera = camera; }
  // Null while no scene is current or while it is being loaded.
  RenderSceneCamera* currentCamera() override;
  // The current scene's soft shadows draw and blur their atlas.
  void renderSoftShadows(RenderSceneCamera&) override;
  void markSceneModelsDirty() override;
  // One group per caster of the current scene's soft shadows, else none.
  std::vector<std::vector<RenderShadowCaster*>> softShadowCasterGroups() override;

 private:
  RenderSceneCamera* m_camera = nullptr;
};
