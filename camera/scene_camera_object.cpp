// The scene camera factory over the seam camera.
#include "camera/scene_camera_object.h"

#include "world/scene.h"

bool SeamSceneCameraObject::update(const TimeFrame&) {
  if (m_scene && m_scene->currentCamera() == &m_camera) m_camera.updateVisibility(m_scene->pvs());
  return true;
}

std::unique_ptr<SceneCameraObject> createSeamSceneCamera(Scene& scene, const char* name) {
  return std::make_unique<SeamSceneCameraObject>(&scene, name ? name : "");
}
