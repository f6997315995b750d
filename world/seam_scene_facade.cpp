// The object lists of the world facade, read from the current seam scene.
#include "world/seam_scene_facade.h"

#include "core/log.h"
#include "objects/game_object_type.h"
#include "objects/model.h"
#include "objects/model_script.h"
#include "world/seam_scene.h"

namespace {

// Answers object-list queries and hands scene objects to scripts by looking up the current seam
// scene on every call, so no scene pointer is kept between calls. While no scene is current, each
// method gives the NoSceneFacade answer instead. Counts and names go straight to the scene, while
// index lookups and pushes first sort out the type or kind.
constexpr int kWaypointType = 15;

}  // namespace

int SeamSceneFacade::countObjectsOfType(int type) const {
  const SeamScene* scene = currentSeamScene();
  return scene ? scene->countObjectsOfType(type) : NoSceneFacade::countObjectsOfType(type);
}

std::string SeamSceneFacade::objectNameAt(int type, int index) const {
  const SeamScene* scene = currentSeamScene();
  return scene ? scene->objectNameAt(type, index) : NoSceneFacade::objectNameAt(type, index);
}

int SeamSceneFacade::findObjectIndex(int type, const char* name) const {
  const SeamScene* scene = currentSeamScene();
  if (!scene) return NoSceneFacade::findObjectIndex(type, name);
  // The seam scene has no waypoints.
  if (type == kWaypointType) return 0;
  if (type != GameObjectType_PARTICLE && type != GameObjectType_MODEL &&
      type != GameObjectType_SPRITE) {
    // Waypoint queries have already returned 0 above, so only other unsupported types reach this
    // error.
    logError("Can't enum  obj find [%s]: requested type is empty", name);
    return 0;
  }
  return scene->findObjectIndex(type, name);
}

bool SeamSceneFacade::pushSceneObject(lua_State* state, SceneObjectKind kind, const char* name) {
  SeamScene* scene = currentSeamScene();
  if (scene && kind == SceneObjectKind::Sprite) return pushSeamSceneSprite(state, *scene, name);
  if (scene && kind == SceneObjectKind::Light) return pushSeamSceneLight(state, *scene, name);
  if (scene && kind == SceneObjectKind::Particle) {
    return pushSeamSceneParticle(state, *scene, name);
  }
  if (scene && kind == SceneObjectKind::Model) {
    // A null name becomes an empty string, so the lookup and the error message both get valid
    // text.
    const char* text = name ? name : "";
    Model* model = scene->findModel(text);
    if (!model) return logError("Can't find game object with name [%s]", text);
    pushModelScriptObject(state, model);
    return true;
  }
  // Reached without a current scene or for a kind not handled above; a missing model has already
  // returned.
  return NoSceneFacade::pushSceneObject(state, kind, name);
}
