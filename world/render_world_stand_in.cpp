// The scene as the render core sees it, and the stand-in sky whose
// buffers are only marked made until the sky lands.
#include "world/render_world_stand_in.h"

#include "render/sky_data.h"
#include "world/scene.h"
#include "world/scene_services.h"

RenderSceneCamera* SceneForRender::currentCamera() {
  Scene* scene = currentScene();
  if (!scene || !scene->pushed()) return nullptr;
  if (m_camera) return m_camera;
  SceneCameraObject* object = scene->cameraAt(scene->currentCameraIndex());
  return object ? object->renderCamera() : nullptr;
}

void SceneForRender::markSceneModelsDirty() {
  if (Scene* scene = currentScene()) scene->markModelsDirty();
}

std::vector<std::vector<RenderShadowCaster*>> SceneForRender::softShadowCasterGroups() {
  if (!currentScene()) return {};
  return softShadowGroups;
}

bool SkySystemStandIn::allocate() {
  allocated = true;
  return true;
}

bool SkySystemStandIn::restore() {
  allocated = true;
  return true;
}

void SkySystemStandIn::bloomValues(float values[3]) {
  const SkyAtmosphere& atmosphere = skyAtmosphere();
  const float* source = atmosphere.published && currentScene() ? atmosphere.bloom : bloom;
  for (int i = 0; i < 3; ++i) values[i] = source[i];
}
