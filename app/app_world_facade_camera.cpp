// The World's camera, light-set, link and pose members through the
// application's operations; as without a scene while there is no
// application.
#include "app/app_world_facade.h"

#include "app/application.h"
#include "core/log.h"
#include "objects/game_object.h"

bool AppWorldFacade::setFixedCameraWaypoint(const char* waypoint, float distance) {
  if (!g_app) return SceneFacade::setFixedCameraWaypoint(waypoint, distance);
  return g_app->setFixedCameraWaypoint(waypoint, distance);
}

bool AppWorldFacade::setCameraEffect(const char* effect) {
  if (!g_app) return SceneFacade::setCameraEffect(effect);
  return g_app->setCameraEffect(effect, nullptr);
}

bool AppWorldFacade::setSceneLightset(int mode, const char* lightSet, const char* target) {
  if (!g_app) return SceneFacade::setSceneLightset(mode, lightSet, target);
  return g_app->setSceneLightset(lightSet, mode, target);
}

bool AppWorldFacade::linkModel(const char* model, const char* target, const char* bone) {
  if (!g_app) return SceneFacade::linkModel(model, target, bone);
  const ObjectHandle slave = g_app->findObject(model, false);
  const ObjectHandle master = g_app->findObject(target, false);
  if (master.isNull() || !master.get()) {
    return logError("Object  [%s] link: Can't find parent object [%s] to link", model ? model : "",
                    target ? target : "");
  }
  // Unturned and unmoved against the target.
  const float local[12] = {1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f};
  g_app->linkObjects(slave, master, local, bone);
  // The link is refused (and reported) when it would close a loop.
  GameObject* follower = slave.isNull() ? nullptr : slave.get();
  return follower && follower->link().target() == master;
}

bool AppWorldFacade::unlinkModel(const char* model) {
  if (!g_app) return SceneFacade::unlinkModel(model);
  const ObjectHandle slave = g_app->findObject(model, false);
  if (slave.isNull() || !slave.get()) return false;
  g_app->linkObjects(slave, ObjectHandle(), nullptr, nullptr);
  return true;
}

bool AppWorldFacade::getPose(const char* name, Matrix34& pose) {
  if (!g_app) return SceneFacade::getPose(name, pose);
  return g_app->getPose(pose, name, nullptr, 0);
}
