// The companion trails' view of the game: the main character of the current
// scene, as the facade answers it, and GameWorldCameras::cameraSeesVolume with
// the scene's current camera.
#include "app/companion_trail_connection.h"

#include <memory>

#include "app/application.h"
#include "characters/companion_trail.h"
#include "objects/model.h"
#include "world/scene.h"

namespace {

class ApplicationTrailView : public CompanionTrailView {
 public:
  // The facade's main character, asked once a frame: without a current
  // scene there is none, which is no error here.
  Model* mainCharacter() override {
    Scene* scene = g_app ? currentScene() : nullptr;
    const ObjectHandle handle = scene ? scene->mainCharacterHandle() : ObjectHandle();
    return handle.isNull() ? nullptr : dynamic_cast<Model*>(handle.get());
  }
  bool cameraSeesVolume(const Intersection& volume) override {
    return g_app && g_app->cameras.cameraSeesVolume(volume, nullptr);
  }
};

ApplicationTrailView g_trailView;

std::unique_ptr<SceneCompanionTrail> createCompanionTrail(Scene& scene) {
  return std::make_unique<CompanionTeleport>(scene, &g_trailView);
}

}  // namespace

void connectCompanionTrails() { setSceneCompanionTrailFactory(&createCompanionTrail); }

void disconnectCompanionTrails() { setSceneCompanionTrailFactory(nullptr); }
