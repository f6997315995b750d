// The scene as the render core sees it.
#include "world/render_world_stand_in.h"

#include "world/scene.h"
#include "world/scene_services.h"
#include "world/soft_shadows.h"

// The pushed check comes before the outside camera, so even a camera given to setCamera is
// withheld until the scene is pushed.
RenderSceneCamera* SceneForRender::currentCamera() {
  Scene* scene = currentScene();
  if (!scene || !scene->pushed()) return nullptr;
  if (m_camera) return m_camera;
  SceneCameraObject* object = scene->cameras().current();
  return object ? object->renderCamera() : nullptr;
}

void SceneForRender::markSceneModelsDirty() {
  if (Scene* scene = currentScene()) scene->markModelsDirty();
}

// The camera argument goes unused; the soft shadows render without it.
void SceneForRender::renderSoftShadows(RenderSceneCamera&) {
  if (Scene* scene = currentScene()) scene->softShadows().render();
}

// An empty list, not an error, when no scene is current.
std::vector<std::vector<RenderShadowCaster*>> SceneForRender::softShadowCasterGroups() {
  Scene* scene = currentScene();
  if (!scene) return {};
  return scene->softShadows().casterGroups();
}
