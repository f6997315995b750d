// The cameras a scene makes with its name: each a seam camera (one
// placement with its view frustum) until the camera modes land, with the
// render side the render core draws through. Pushing marks the camera live
// with its scene and hands its view to the shaders; popping and releasing
// take both back.
#pragma once

#include <memory>

#include "camera/scene_camera_seam.h"
#include "camera/seam_render_camera.h"
#include "world/scene_services.h"

class SeamSceneCameraObject : public SceneCameraObject {
 public:
  SeamSceneCameraObject(Scene* scene, const char* name)
      : m_scene(scene), m_camera(name), m_render(m_camera) {}
  ~SeamSceneCameraObject() override;

  const char* name() const override { return m_camera.name(); }
  bool push() override;
  bool pop() override;
  void release() override;
  SceneCamera* camera() override { return &m_camera; }
  RenderSceneCamera* renderCamera() override { return &m_render; }
  // While it is its scene's current camera, it walks the scene's areas.
  bool update(const TimeFrame& frame) override;
  // The saved form's name and placement, taken back.
  int32_t load(DataStream& stream) override;

  SceneCameraSeam& seam() { return m_camera; }
  bool pushed() const { return m_pushed; }

 private:
  Scene* m_scene;
  SceneCameraSeam m_camera;
  SeamRenderCamera m_render;
  bool m_pushed = false;

  // The shaders stop reading this camera's view.
  void dropShaderSource();
};

// The scene camera factory the application installs.
std::unique_ptr<SceneCameraObject> createSeamSceneCamera(Scene& scene, const char* name);
