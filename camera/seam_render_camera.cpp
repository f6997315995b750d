// The seam camera's render side.
#include "camera/seam_render_camera.h"

#include "camera/scene_camera_seam.h"
#include "core/game_time.h"
#include "render/render_core.h"
#include "render/render_lists.h"
#include "render/vertex_data.h"
#include "world/seam_scene.h"

// Before the render lists collect the frame, the scene the camera shows
// prepares its particles (they follow their links and simulate). A frame
// starts with no program current; the reset also refreshes the shared
// values, which take this camera's matrices.
void SeamRenderCamera::prepareFrame() {
  if (SeamScene* scene = currentSeamScene()) {
    TimeFrame frame;
    if (g_gameTime) frame.capture(*g_gameTime, -1.0);
    scene->prepareParticles(frame);
  }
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
