// The scene camera factory over the seam camera.
#include "camera/scene_camera_object.h"

#include <string>

#include "core/field_io.h"
#include "core/matrix_fields.h"
#include "geometry/record_fields.h"
#include "render/render_core.h"
#include "render/shader_manager.h"
#include "world/scene.h"

// The shader manager holds a plain pointer to m_render, so it is withdrawn before that member is
// destroyed.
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

// Clears the source only while it is still this camera's own. If camera B was pushed after camera
// A, popping A leaves B's view in place.
void SeamSceneCameraObject::dropShaderSource() {
  if (g_renderCore && g_renderCore->shaderManager &&
      g_renderCore->shaderManager->cameraSource() == &m_render) {
    g_renderCore->shaderManager->setCameraSource(nullptr);
  }
}

// Both fields are read into locals first, so a failed read leaves the camera's name and placement
// as they were.
int32_t SeamSceneCameraObject::load(DataStream& stream) {
  FieldReader r(stream);
  std::string name;
  Matrix34 placement(1.0f);
  readCutText(r, 2, name);
  readMatrix34(r, placement);
  if (!r) return r.result();
  m_camera.setName(name.c_str());
  m_camera.place(placement);
  return r.result();
}

bool SeamSceneCameraObject::update(const TimeFrame&) {
  // Cameras that are not current skip the walk, which would otherwise overwrite the shared
  // visibility with their view.
  if (m_scene && m_scene->currentCamera() == &m_camera) m_camera.updateVisibility(m_scene->pvs());
  return true;
}

std::unique_ptr<SceneCameraObject> createSeamSceneCamera(Scene& scene, const char* name) {
  return std::make_unique<SeamSceneCameraObject>(&scene, name ? name : "");
}
