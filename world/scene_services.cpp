// The scene's services: the installed camera factory, the launch mode and
// the interface release.
#include "world/scene_services.h"

namespace {

// Keeps one process-wide slot per service, filled by its setter and read back by its getter. The
// slots are plain pointers: setting one neither takes ownership nor deletes the previous value, so
// an installed object has to outlive its use here. All the pointers start as null, and
// createSceneCamera is the one function here that tests its slot before using it.
SceneCameraFactory g_cameraFactory = nullptr;
int32_t g_launchMode = 0;
SceneReleaseService* g_releaseService = nullptr;

}  // namespace

SceneDataManagers& sceneDataManagers() {
  // Built on the first call, so the order of static initialisation does not matter; callers share
  // and edit this one instance.
  static SceneDataManagers managers;
  return managers;
}

void setSceneCameraFactory(SceneCameraFactory factory) { g_cameraFactory = factory; }
SceneCameraFactory sceneCameraFactory() { return g_cameraFactory; }

std::unique_ptr<SceneCameraObject> createSceneCamera(Scene& scene, const char* name) {
  // A null result means either no factory or a factory that made nothing.
  return g_cameraFactory ? g_cameraFactory(scene, name) : nullptr;
}

int32_t sceneLaunchMode() { return g_launchMode; }
void setSceneLaunchMode(int32_t mode) { g_launchMode = mode; }

SceneReleaseService* sceneReleaseService() { return g_releaseService; }
void setSceneReleaseService(SceneReleaseService* service) { g_releaseService = service; }

namespace {

SceneSoundMaker* g_soundMaker = nullptr;
SceneDialogMaker* g_dialogMaker = nullptr;
SceneMainCharacterInput* g_mainCharacterInput = nullptr;

}  // namespace

SceneSoundMaker* sceneSoundMaker() { return g_soundMaker; }
void setSceneSoundMaker(SceneSoundMaker* maker) { g_soundMaker = maker; }

SceneDialogMaker* sceneDialogMaker() { return g_dialogMaker; }
void setSceneDialogMaker(SceneDialogMaker* maker) { g_dialogMaker = maker; }

SceneMainCharacterInput* sceneMainCharacterInput() { return g_mainCharacterInput; }
void setSceneMainCharacterInput(SceneMainCharacterInput* input) { g_mainCharacterInput = input; }
