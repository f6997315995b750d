// The seam scene as the render core sees it, and the stand-in sky whose
// buffers are only marked made until the sky lands.
#include "world/render_world_stand_in.h"

#include "world/seam_scene.h"

RenderSceneCamera* SeamSceneForRender::currentCamera() {
  SeamScene* scene = currentSeamScene();
  return scene && scene->pushed() ? m_camera : nullptr;
}

void SeamSceneForRender::markSceneModelsDirty() {
  if (SeamScene* scene = currentSeamScene()) scene->markModelsDirty();
}

std::vector<std::vector<RenderShadowCaster*>> SeamSceneForRender::softShadowCasterGroups() {
  if (!currentSeamScene()) return {};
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
