// The seam camera as the render core draws through it: its placement is the
// view record the render lists prepare with, its lens gives the shaders'
// view and projection, and its scene and depth passes are the render lists'.
#pragma once

#include "render/render_scene_services.h"
#include "render/shader_shared_values.h"

class SceneCameraSeam;

class SeamRenderCamera : public RenderSceneCamera, public ShaderCameraSource {
 public:
  explicit SeamRenderCamera(SceneCameraSeam& camera) : m_camera(camera) {}

  // Clears the current programs and refreshes the shaders' shared values
  // (and with them the device's view and projection) from this camera.
  void prepareFrame() override;
  const Matrix34& viewRecord() const override;
  // The seam camera has no depth of field.
  const float* depthOfField() const override { return nullptr; }
  void drawScene() override;
  void drawDepthPass() override;

  // View, inverse view, projection and their product, in the device's
  // row-vector form.
  void copyCameraMatrices(ShaderSharedValues& values) override;

 private:
  SceneCameraSeam& m_camera;
};
