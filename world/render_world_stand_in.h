// The world's side of the render core until scenes load from their data:
// the camera of the scene while that scene is current and pushed, soft
// shadows as groups of casters that note their draws, dirty marks for the
// scene's models; and a sky system that has no dome yet, holds the
// interface's quad batcher and hands on the bloom values of the scene's sky.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "render/render_scene_services.h"
#include "world/sky_renderer.h"

class SceneForRender : public RenderSceneService {
 public:
  // A render camera set from outside wins over the scene's own; null: the
  // current scene's current camera.
  void setCamera(RenderSceneCamera* camera) { m_camera = camera; }
  // Null while no scene is current or while it is being loaded.
  RenderSceneCamera* currentCamera() override;
  void renderSoftShadows(RenderSceneCamera&) override {}
  void markSceneModelsDirty() override;
  // The groups below while a scene is current, else none.
  std::vector<std::vector<RenderShadowCaster*>> softShadowCasterGroups() override;

  // The soft-shadow groups of the scene; not owned.
  std::vector<std::vector<RenderShadowCaster*>> softShadowGroups;

 private:
  RenderSceneCamera* m_camera = nullptr;
};

// A soft-shadow caster whose draw into a shadow target is noted by name.
class SoftShadowCasterStandIn : public RenderShadowCaster {
 public:
  SoftShadowCasterStandIn(std::string name, std::vector<std::string>* drawn)
      : name(std::move(name)), drawn(drawn) {}
  void shadowBoneAnchor() override {
    if (drawn) drawn->push_back(name);
  }

  std::string name;
  std::vector<std::string>* drawn;
};

class SkySystemStandIn : public SkySystem {
 public:
  bool allocate() override;
  bool restore() override;
  void releaseAll() override {
    renderer.release();
    allocated = false;
  }
  void release() override {
    renderer.release();
    allocated = false;
  }
  void resetRenderer() override { renderer.reset(); }
  bool hasPendingBatch() override { return renderer.hasPendingBatch(); }
  void drawPendingBatch() override { renderer.applySettings(); }
  // The bloom of the last sky update while a scene is current, else the
  // values below.
  void bloomValues(float values[3]) override;

  bool allocated = false;
  float bloom[3] = {0.0f, 0.0f, 0.0f};
  // The interface's quad batcher; its buffers are made by the first record.
  SkyRenderer renderer;
};
