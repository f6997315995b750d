// The parts of the running frame that the render procedures reach for: the
// video system's Direct3D device and the scene's current camera.
#pragma once

#include "render/render_scene_services.h"
#include "render/video_system.h"

// Null without a video system.
inline platform::IDirect3DDevice9* currentDevice() {
  return g_video ? g_video->device.d3dDevice : nullptr;
}

// Null without a scene service or a camera.
inline RenderSceneCamera* currentCamera() {
  RenderSceneService* scene = renderCoreServices().scene;
  return scene ? scene->currentCamera() : nullptr;
}
