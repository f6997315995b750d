// The World's camera, light-set, link and pose members through the
// application's operations; as without a scene while there is no
// application.
#include "app/app_world_facade.h"

#include "app/application.h"
#include "objects/game_object.h"
#include "objects/model.h"

bool AppWorldFacade::setFixedCameraWaypoint(const char* waypoint, float distance) {
  if (!g_app) return SceneFacade::setFixedCameraWaypoint(waypoint, distance);
  return g_app->cameras.setFixedCameraWaypoint(waypoint, distance);
}

bool AppWorldFacade::setCameraEffect(const char* effect) {
  if (!g_app) return SceneFacade::setCameraEffect(effect);
  return g_app->cameras.setCameraEffect(effect, nullptr);
}

bool AppWorldFacade::setSceneLightset(int mode, const char* lightSet, const char* target) {
  if (!g_app) return SceneFacade::setSceneLightset(mode, lightSet, target);
  return g_app->cameras.setSceneLightset(lightSet, mode, target);
}

// The model's own link operation, with its messages; false for a model
// that is not in the scene (the World reports it).
bool AppWorldFacade::linkModel(const char* model, const char* target, const char* bone) {
  if (!g_app) return SceneFacade::linkModel(model, target, bone);
  const ObjectHandle found = g_app->world.findObject(model, false);
  auto* follower = found.isNull() ? nullptr : dynamic_cast<Model*>(found.get());
  return follower && follower->linkObject(target, bone);
}

bool AppWorldFacade::unlinkModel(const char* model) {
  if (!g_app) return SceneFacade::unlinkModel(model);
  const ObjectHandle found = g_app->world.findObject(model, false);
  auto* follower = found.isNull() ? nullptr : dynamic_cast<Model*>(found.get());
  return follower && follower->unlink();
}

bool AppWorldFacade::getPose(const char* name, Matrix34& pose) {
  if (!g_app) return SceneFacade::getPose(name, pose);
  return g_app->cameras.getPose(pose, name, nullptr, 0);
}
