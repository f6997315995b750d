// The seam camera's render side.
#include "camera/seam_render_camera.h"

#include "camera/scene_camera_seam.h"
#include "core/game_time.h"
#include "render/render_core.h"
#include "core/config_store.h"
#include "render/proc_mirror.h"
#include "render/render_lists.h"
#include "render/render_settings.h"
#include "render/video_system.h"
#include "render/vertex_data.h"
#include "world/scene.h"

// Before the render lists collect the frame, the scene the camera shows runs
// its state phase (lighting, models' lights and skinning, particles
// following their links and simulating). A frame
// starts with no program current; the reset also refreshes the shared
// values, which take this camera's matrices.
void SeamRenderCamera::prepareFrame() {
  if (Scene* scene = currentScene()) {
    TimeFrame frame;
    if (g_gameTime) frame.capture(*g_gameTime, -1.0);
    scene->updateState(frame, 0);
  }
  // The reflection is drawn before the frame: it prepares the render lists
  // for the mirrored view, and the frame prepares them again afterwards.
  if (ProcMirror* mirror = reflectionTarget()) mirror->render();
  if (g_renderCore && g_renderCore->shaderManager) g_renderCore->resetCurrentShaders();
}

const Matrix34& SeamRenderCamera::viewRecord() const { return m_camera.transform(); }

void SeamRenderCamera::drawScene() {
  if (!g_renderLists) return;
  g_renderLists->drawScene();
  g_renderLists->resetFixedFunctionShaders();
}

void SeamRenderCamera::drawDepthPass() {
  if (g_renderLists) g_renderLists->drawDepthPass();
}

void SeamRenderCamera::copyCameraMatrices(ShaderSharedValues& values) {
  const IntersectionFrustum& frustum = m_camera.viewFrustum();
  values.view = toMatrix4(frustum.view());
  values.viewInverse = toMatrix4(m_camera.transform());
  const float* p = frustum.projection();
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) values.projection.m[r][c] = p[r * 4 + c];
  }
  multiplyMatrices(values.view, values.projection, values.viewProjection);
}

namespace {

// Refreshes the shaders' camera values after the placement changed.
void refreshCameraValues() {
  if (g_renderCore && g_renderCore->shaderManager) g_renderCore->resetCurrentShaders();
}


}  // namespace

void SeamRenderCamera::computeClipPlanes(const float point[3], const float normal[3],
                                         const TimeFrame& frame) {
  m_camera.beginReflection(point[1]);
  const float plane[4] = {normal[0], normal[1], normal[2],
                          -(normal[0] * point[0] + normal[1] * point[1] + normal[2] * point[2])};
  if (g_video) g_video->device.setClipPlane(plane);
  refreshCameraValues();
}

void SeamRenderCamera::restoreClipPlanes() {
  m_camera.endReflection();
  if (g_video) g_video->device.setClipPlane(nullptr);
  refreshCameraValues();
}

void SeamRenderCamera::renderScene(bool reflection, int32_t mode) {
  m_lastReflection = reflection;
  m_lastMode = mode;
  ++m_sceneRenders;
  drawScene();
}

void SeamRenderCamera::setFov(const TimeFrame&, float fov) {
  m_camera.setFov(fov);
  refreshCameraValues();
}

void SeamRenderCamera::reset(int32_t, int32_t) {
  m_camera.setFov(-1.0f);
  refreshCameraValues();
}

void fitViewportAspect(platform::D3DVIEWPORT9& viewport, float windowWidth, float windowHeight) {
  if (windowWidth < 0.0f || windowHeight < 0.0f) {
    if (!g_video) return;
    windowWidth = g_video->device.backBufferWidth;
    windowHeight = g_video->device.backBufferHeight;
  }
  if (!(windowWidth > 0.0f) || !(windowHeight > 0.0f)) return;
  const float window = windowWidth / windowHeight;
  float target = window;
  const bool fixed = g_config ? g_config->readBool("custom", "fixed_aspect_ratio", true) : true;
  const RenderSettings& settings = renderSettings();
  if (fixed && settings.sfVirtualWidth > 0 && settings.sfVirtualHeight > 0) {
    target = float(settings.sfVirtualWidth) / float(settings.sfVirtualHeight);
  }
  if (window > target) {
    const float width = target * float(viewport.Height);
    viewport.X = uint32_t(int32_t((float(viewport.Width) - width) / 2.0f));
    viewport.Width = uint32_t(int32_t(width));
  }
}
