// The scene camera factory over the seam camera.
#include "camera/scene_camera_object.h"

std::unique_ptr<SceneCameraObject> createSeamSceneCamera(Scene&, const char* name) {
  return std::make_unique<SeamSceneCameraObject>(name ? name : "");
}
