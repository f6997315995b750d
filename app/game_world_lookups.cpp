// The game-world facade's lookups and object lists on the current scene.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

#include "app/game_world.h"
#include "core/log.h"
#include "geometry/zelk_pose.h"
#include "objects/game_object_type.h"
#include "objects/sprite.h"
#include "world/scene.h"
#include "world/scene_screen_actions.h"
#include "world/scene_services.h"
#include "world/scene_triggers.h"

namespace {

// Names the facade compares are at most 127 characters.
constexpr size_t kNameLimit = 127;

// Turns null into an empty string and cuts before lower-casing, so a 130-character name yields its
// first 127 characters in lower case.
std::string lowerCut(const char* text) {
  std::string out(text ? text : "");
  if (out.size() > kNameLimit) out.resize(kNameLimit);
  // The cast keeps characters above 127 from reaching tolower as negative values, for which its
  // behaviour is undefined.
  for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

ObjectHandle GameWorld::findModelTrigger(const char* key) {
  Scene* scene = currentScene();
  return scene ? scene->triggers().find(key) : ObjectHandle();
}

// The result points into one static string that each call assigns anew, so two results held
// together show the same text; copy the first before asking again. Without a scene the string is
// emptied, so no earlier key shows through.
const char* GameWorld::triggerKey(const char* name) {
  static std::string key;
  Scene* scene = currentScene();
  key = scene ? makeTriggerKey(name) : std::string();
  return key.c_str();
}

GameObject* GameWorld::objectForModelPose(ZelkPose_Model& pose) {
  Scene* scene = currentScene();
  return scene ? scene->triggers().addModelTrigger(pose) : nullptr;
}

GameObject* GameWorld::objectForTriggerPose(ZelkPose_Trigger& pose) {
  Scene* scene = currentScene();
  return scene ? scene->triggers().addTrigger(pose) : nullptr;
}

ObjectHandle GameWorld::findParticle(const char* name, bool report) {
  if (Scene* scene = currentScene()) return scene->particles().findHandle(name, report);
  // Without a scene the lookup leaves only an empty error line.
  logError("%s", "");
  return ObjectHandle();
}

// The lookups below report a missing object whether or not a scene is
// current.
ObjectHandle GameWorld::findLight(const char* name, bool report) {
  if (Scene* scene = currentScene()) return scene->lights().findHandle(name, report);
  if (report) logError("Can't find game light with name [%s]", name ? name : "");
  return ObjectHandle();
}

ObjectHandle GameWorld::findDialog(const char* name, bool report) {
  Scene* scene = currentScene();
  // A null name skips the search and ends as an ordinary miss, logged as an empty name when a
  // report is asked for.
  SceneDialog* dialog = scene && name ? scene->dialogs().findDialog(name) : nullptr;
  if (dialog) return ObjectHandle(dialog);
  if (report) logError("Can't find game dialog with name [%s]", name ? name : "");
  return ObjectHandle();
}

ObjectHandle GameWorld::findSprite(const char* name, bool report) {
  Scene* scene = currentScene();
  // This branch returns before the logging below, so a missing screen sprite gives a null handle
  // without a message even when `report` is set.
  if (!name) {
    Sprite* screen = scene ? scene->currentScreen() : nullptr;
    return screen ? ObjectHandle(screen) : ObjectHandle();
  }
  if (!*name) return ObjectHandle();
  if (Sprite* sprite = scene ? scene->findSprite(name) : nullptr) return ObjectHandle(sprite);
  if (report) logError("Can't find game sprite with name [%s]", name);
  return ObjectHandle();
}

ObjectHandle GameWorld::findObject(const char* name, bool report) {
  if (Scene* scene = currentScene()) return scene->findObject(name, report);
  if (report) logError("Can't find game object with name [%s]", name ? name : "");
  return ObjectHandle();
}

// The pointer leads to the scene's own list, not a copy: it must not outlive the scene, and
// positions in it hold only while the list is unchanged.
const std::vector<ObjectHandle>* GameWorld::objectListOfType(int32_t type) const {
  const Scene* scene = currentScene();
  if (!scene) return nullptr;
  switch (type) {
    case GameObjectType_PARTICLE: return &scene->particles().list;
    case GameObjectType_MODEL: return &scene->models();
    case GameObjectType_SPRITE: return &scene->sprites();
    default: return nullptr;
  }
}

// Zero can mean an empty list, a type without a list or no current scene; objectListOfType
// returning null tells the last two from the first.
int32_t GameWorld::countObjectsOfType(int32_t type) const {
  const std::vector<ObjectHandle>* list = objectListOfType(type);
  return list ? int32_t(list->size()) : 0;
}

std::string GameWorld::objectNameAt(int32_t type, int32_t index) const {
  const std::vector<ObjectHandle>* list = objectListOfType(type);
  if (!list) {
    logError("Can't enum  obj name for index [%i]", index);
    return "INVALID";
  }
  // The negative test has to come before the cast to size_t below. With three objects, 0 to 2 pass
  // and 3 is refused.
  if (index < 0 || index >= int32_t(list->size())) {
    logError("Can't enum  obj name for index [%i]: INDEX IS INVALID", index);
    return "INVALID";
  }
  // An entry whose handle yields no object still has a valid index, so it answers "NULL" without
  // logging, unlike the "INVALID" results above.
  const GameObject* object = (*list)[size_t(index)].get();
  return object ? object->instanceName() : "NULL";
}

// Only the asked name is lower-cased: an object named with capitals is never
// found here, which scripts may rely on.
int32_t GameWorld::findObjectIndex(int32_t type, const char* name) {
  const std::string key = lowerCut(name);
  // Kind 15 has no object list, so it must be answered before the list lookup, which would log an
  // error. The 0 here means "exists" and is no index for objectNameAt.
  if (type == 15) return findWaypoint(0, key.c_str(), false) ? 0 : -1;
  const std::vector<ObjectHandle>* list = objectListOfType(type);
  if (!list) {
    logError("Can't enum  obj find [%s]: requested type is empty", key.c_str());
    return -1;
  }
  // Empty entries are skipped but still counted, so the result fits objectNameAt while the list is
  // unchanged. Of several objects with the same name the first wins.
  for (size_t i = 0; i < list->size(); ++i) {
    const GameObject* object = (*list)[i].get();
    if (object && key == object->instanceName()) return int32_t(i);
  }
  return -1;
}

const char* GameWorld::currentSceneName() const {
  const Scene* scene = currentScene();
  return scene ? scene->name() : "";
}

const char* GameWorld::currentScreenName() const {
  const Scene* scene = currentScene();
  const SceneScreenActions* actions = scene ? scene->screenActions() : nullptr;
  return actions ? actions->selectedScreen().c_str() : "";
}

bool GameWorld::collectModelsInView(Matrix34& out, bool useDialog) {
  Scene* scene = currentScene();
  return scene && scene->collectModelsInView(out, useDialog);
}

bool GameWorld::isMainDialogActive() const {
  const Scene* scene = currentScene();
  return scene && scene->dialogs().isMainDialogActive();
}

// The screen's lists name what is hidden, so being found means refusal. Types other than model and
// particle leave `listed` null and are allowed.
bool GameWorld::isObjectAllowedOnScreen(const GameObject& object) const {
  const Scene* scene = currentScene();
  const Sprite* screen = scene ? scene->currentScreen() : nullptr;
  if (!screen) return true;
  const std::vector<ObjectHandle>* listed = nullptr;
  if (object.objectType() == GameObjectType_MODEL) listed = &screen->hiddenObjects;
  if (object.objectType() == GameObjectType_PARTICLE) listed = &screen->hiddenParticles;
  const ObjectHandle handle = object.handle();
  // The null test must stay first, as it guards the dereferences in the search.
  return !listed || std::find(listed->begin(), listed->end(), handle) == listed->end();
}

// A caller that takes a result shorter than `length` as a hit therefore never sees one.
float GameWorld::castRay(const Vector3&, const Vector3&, float length, uint32_t,
                           Vector3*) const {
  // No collision world: nothing is hit within the ray's length.
  return length;
}
