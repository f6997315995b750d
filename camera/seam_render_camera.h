// The seam camera as the render core draws through it: its placement is the
// view record the render lists prepare with, its lens gives the shaders'
// view and projection, and its scene and depth passes are the render lists'.
#pragma once

#include "platform/d3d9/d3d9.h"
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

  // The mirror: the camera reflected at the plane's height, the plane
  // (facing along its normal) as the device's clip plane 0.
  void computeClipPlanes(const float point[3], const float normal[3],
                         const TimeFrame& frame) override;
  void restoreClipPlanes() override;
  // The seam camera has one render path: the render lists' scene.
  void renderScene(bool reflection, int32_t mode) override;
  // A negative field of view is the seam's own lens.
  void setFov(const TimeFrame& frame, float fov) override;
  void reset(int32_t fov, int32_t flag) override;
  // What the last `renderScene` was asked for, and how many ran.
  bool lastReflection() const { return m_lastReflection; }
  int32_t lastMode() const { return m_lastMode; }
  int32_t sceneRenders() const { return m_sceneRenders; }

  // View, inverse view, projection and their product, in the device's
  // row-vector form.
  void copyCameraMatrices(ShaderSharedValues& values) override;

 private:
  SceneCameraSeam& m_camera;
  bool m_lastReflection = false;
  int32_t m_lastMode = -1;
  int32_t m_sceneRenders = 0;
};

// The seam's fitting of the viewport to the aspect (custom
// fixed_aspect_ratio, on by default: the interface's virtual screen, render
// SFVirtualWidth x SFVirtualHeight): a window wider than that aspect gets a
// narrowed, centred viewport; a narrower one is left as it is. Negative
// window sizes stand for the back buffer's.
void fitViewportAspect(platform::D3DVIEWPORT9& viewport, float windowWidth, float windowHeight);
