// The application's answers to scene objects' effects and world queries.
#include "app/world_effects_connection.h"

#include "app/application.h"
#include "core/log.h"
#include "geometry/zelk_pose.h"
#include "world/scene.h"

namespace {

ApplicationWorldEffects g_worldEffects;

}  // namespace

bool ApplicationWorldEffects::freeCameraView() const {
  return g_app && (g_app->flags & APP_FLAG_2D_CAMERA) != 0;
}

bool ApplicationWorldEffects::isObjectInScreen(const GameObject& object) const {
  if (!g_app) return true;
  return g_app->isObjectInScreen(object);
}

bool ApplicationWorldEffects::findPointWaypoint(const char* name, Matrix34& out) {
  Scene* scene = currentScene();
  const ZelkPose* pose = scene ? scene->findWaypointPose(name, PoseType_POINT, false) : nullptr;
  if (!pose) return false;
  out = pose->transform;
  return true;
}

ZelkPose* ApplicationWorldEffects::findWaypointPose(const char* name, bool report) {
  if (g_app) return g_app->findWaypointPose(name, report);
  Scene* scene = currentScene();
  if (!scene) {
    logError("Can't search waypoints: Create scene first");
    return nullptr;
  }
  return scene->findWaypointPose(name, PoseType_ANY, report);
}

bool ApplicationWorldEffects::play3dSound(const char* name, const Vector3& position,
                                          uintptr_t tag) {
  Scene* scene = currentScene();
  return scene && scene->play3dSound(name, position, tag);
}

bool ApplicationWorldEffects::playGlobalSound(const char* name, float volume) {
  Scene* scene = currentScene();
  return scene && scene->playGlobalSound(name, volume);
}

bool ApplicationWorldEffects::play3dParticle(const char* name, const Matrix34& transform) {
  Scene* scene = currentScene();
  if (!scene) return logError("Can't play 3d particle [%s]: scene not loaded", name ? name : "");
  return scene->play3dParticle(name, transform) != nullptr;
}

bool ApplicationWorldEffects::queueScriptEvent(const ScriptCall& call, const char* label) {
  return g_app && g_app->scriptEngine && g_app->addScriptEvent(call, label);
}

void connectWorldEffects() { setWorldEffects(&g_worldEffects); }

void disconnectWorldEffects() {
  if (&worldEffects() == &g_worldEffects) setWorldEffects(nullptr);
}
