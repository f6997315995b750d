// The application's answers to scene objects' effects and world queries.
#include "app/world_effects_connection.h"

#include <cstdio>

#include "app/application.h"
#include "core/log.h"
#include "geometry/zelk_pose.h"
#include "objects/world_ray_test.h"
#include "world/scene.h"
#include "world/scene_services.h"

namespace {

ApplicationWorldEffects g_worldEffects;

// The scene hands its main character over through the application: the
// old one lets go of the input, the new one takes the pointer camera rig.
class ApplicationMainCharacterInput : public SceneMainCharacterInput {
 public:
  bool detach() override { return !g_app || g_app->world.releaseMainControllerInput(); }
  bool attach(const TimeFrame& frame) override {
    return !g_app || g_app->world.attachMainCharacterInput(frame);
  }
};

ApplicationMainCharacterInput g_mainCharacterInput;

// The world's ray test is the application's.
class ApplicationRayCaster : public SceneRayCaster {
 public:
  void castRay(const Vector3& origin, const Vector3& direction, float length, uint32_t mask,
               float& distance, Vector3* normal) override {
    distance = g_app ? g_app->world.castRay(origin, direction, length, mask, normal) : length;
  }
};

ApplicationRayCaster g_rayCaster;

// The scene objects' obstacle test (the action points' line of sight) is
// the same ray test.
class ApplicationWorldRayTest : public WorldRayTest {
 public:
  float firstObstacle(const Vector3& origin, const Vector3& direction, float length,
                      uint32_t mask) override {
    return g_app ? g_app->world.castRay(origin, direction, length, mask, nullptr) : length;
  }
};

ApplicationWorldRayTest g_worldRayTest;

}  // namespace

bool ApplicationWorldEffects::freeCameraView() const {
  return g_app && (g_app->flags & APP_FLAG_2D_CAMERA) != 0;
}

bool ApplicationWorldEffects::isObjectAllowedOnScreen(const GameObject& object) const {
  return !g_app || g_app->world.isObjectAllowedOnScreen(object);
}

// Asked every frame by the objects: silent without a scene.
bool ApplicationWorldEffects::findPointWaypoint(const char* name, Matrix34& out) {
  if (!g_app || !g_app->world.hasScene()) return false;
  const ZelkPose* pose = g_app->world.findWaypoint(PoseType_POINT, name, false);
  if (!pose) return false;
  out = pose->transform;
  return true;
}

ZelkPose* ApplicationWorldEffects::findWaypointPose(const char* name, bool report) {
  if (g_app) return g_app->world.findWaypointPose(name, report);
  logError("Can't search waypoints: Create scene first");
  return nullptr;
}

bool ApplicationWorldEffects::play3dSound(const char* name, const Vector3& position,
                                          uintptr_t tag) {
  // A tagged sound plays under its group's name ("%08X"), so that the
  // group can be stopped together.
  char group[9];
  if (tag) std::snprintf(group, sizeof group, "%08X", uint32_t(tag));
  return g_app && g_app->world.play3dSound(name, position, tag ? group : nullptr);
}

bool ApplicationWorldEffects::stopSoundEffects(const char* group) {
  return g_app && g_app->world.stopSoundEffects(group);
}

bool ApplicationWorldEffects::playGlobalSound(const char* name, float volume) {
  return g_app && g_app->world.playGlobalSound(name, volume);
}

bool ApplicationWorldEffects::play3dParticle(const char* name, const Matrix34& transform) {
  if (g_app) return g_app->world.play3dParticle(name, transform);
  return logError("Can't play 3d particle [%s]: scene not loaded", name ? name : "");
}

bool ApplicationWorldEffects::queueScriptEvent(const ScriptCall& call, const char* label) {
  return g_app && g_app->scriptEngine && g_app->cameras.addScriptEvent(call, label);
}

void connectWorldEffects() {
  setWorldEffects(&g_worldEffects);
  setSceneMainCharacterInput(&g_mainCharacterInput);
  setSceneRayCaster(&g_rayCaster);
  setWorldRayTest(&g_worldRayTest);
}

void disconnectWorldEffects() {
  if (&worldEffects() == &g_worldEffects) setWorldEffects(nullptr);
  if (sceneMainCharacterInput() == &g_mainCharacterInput) setSceneMainCharacterInput(nullptr);
  if (&sceneRayCaster() == &g_rayCaster) setSceneRayCaster(nullptr);
  if (connectedWorldRayTest() == &g_worldRayTest) setWorldRayTest(nullptr);
}
