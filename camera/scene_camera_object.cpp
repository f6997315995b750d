// The scene camera factory over the seam camera.
#include "camera/scene_camera_object.h"

#include "render/render_core.h"
#include "render/shader_manager.h"
#include "world/scene.h"

SeamSceneCameraObject::~SeamSceneCameraObject() { dropShaderSource(); }

bool SeamSceneCameraObject::push() {
  m_pushed = true;
  if (g_renderCore && g_renderCore->shaderManager) {
    g_renderCore->shaderManager->setCameraSource(&m_render);
  }
  return true;
}

bool SeamSceneCameraObject::pop() {
  m_pushed = false;
  dropShaderSource();
  return true;
}

void SeamSceneCameraObject::release() {
  m_pushed = false;
  dropShaderSource();
}

void SeamSceneCameraObject::dropShaderSource() {
  if (g_renderCore && g_renderCore->shaderManager &&
      g_renderCore->shaderManager->cameraSource() == &m_render) {
    g_renderCore->shaderManager->setCameraSource(nullptr);
  }
}

bool SeamSceneCameraObject::update(const TimeFrame&) {
  if (m_scene && m_scene->currentCamera() == &m_camera) m_camera.updateVisibility(m_scene->pvs());
  return true;
}

std::unique_ptr<SceneCameraObject> createSeamSceneCamera(Scene& scene, const char* name) {
  return std::make_unique<SeamSceneCameraObject>(&scene, name ? name : "");
}
