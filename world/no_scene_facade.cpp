/*
 * Answers world requests as if no scene existed: what needs a scene logs an error naming what was
 * asked for, and lookups give fixed fallback values. Nothing is kept between calls, so their order
 * does not matter. The object type or kind picks the message, while the result stays the same.
 */
#include "world/no_scene_facade.h"

#include <cctype>
#include <string>

#include "core/log.h"

namespace {

// Types that have an object list in a scene: particles, models, sprites.
bool hasList(int type) { return type == 0 || type == 1 || type == 11; }

}  // namespace

bool NoSceneFacade::setFixedCameraWaypoint(const char* waypoint, float) {
  return logError("Can't setup fixed camera position to camera waypoint [%s]: Waypoint not found",
                  waypoint);
}

bool NoSceneFacade::setCameraEffect(const char* effect) {
  return logError("Can't set effect [%s] to camera [%s]: Effect NOT found", effect, "NULL");
}

bool NoSceneFacade::setSceneLightset(int, const char*, const char*) {
  return logError("Can't set scene lightset: Create scene first");
}

bool NoSceneFacade::setMainCharacterByName(const char* name) {
  return logError("Can't set main character to object [%s]: Object NOT found", name);
}

// Types 0, 1 and 11 get the invalid-index message, other types the shorter one; type 1 with index
// 0 is still reported as invalid.
std::string NoSceneFacade::objectNameAt(int type, int index) const {
  // Without a scene every list is empty, so no index is valid.
  if (hasList(type)) logError("Can't enum  obj name for index [%i]: INDEX IS INVALID", index);
  else logError("Can't enum  obj name for index [%i]", index);
  return "INVALID";
}

// The result is 0 on all paths. Type 15 has its own message, the listed types stay silent, and the
// rest are reported as empty.
int NoSceneFacade::findObjectIndex(int type, const char* name) const {
  if (type == 15) {
    logError("Can't search waypoints: Create scene first");
    return 0;
  }
  if (!hasList(type)) logError("Can't enum  obj find [%s]: requested type is empty", name);
  return 0;
}

bool NoSceneFacade::pushSceneObject(lua_State*, SceneObjectKind kind, const char* name) {
  switch (kind) {
    case SceneObjectKind::Model:
      return logError("Can't find game object with name [%s]", name);
    case SceneObjectKind::Light:
      return logError("Can't find game light with name [%s]", name);
    case SceneObjectKind::Particle:
      return logError("Can't find particle with name [%s]", name);
    case SceneObjectKind::Sprite:
      return logError("Can't find game sprite with name [%s]", name);
  }
  // Reached only by a kind value outside the four cases above.
  return false;
}

bool NoSceneFacade::hasNearestWaypoint(const char*) {
  return logError("Can't search nearest waypoints: Create scene first");
}

bool NoSceneFacade::showRain(bool) {
  return logError("Can't change rain visibility: load scene first");
}

bool NoSceneFacade::generateRainMap() {
  return logError("Can't generate rain map: load scene first");
}

bool NoSceneFacade::findModel(const char* name) {
  return logError("Can't find game object with name [%s]", name);
}

bool NoSceneFacade::getPose(const char* name, Matrix34&) {
  // A null name becomes empty text, since a std::string must not be built from null.
  std::string key(name ? name : "");
  if (key.size() > 127) key.resize(127);
  // The cast keeps characters above 127 from reaching tolower as negative values, which is
  // undefined. Lower-casing also lets "%Camera%" match below.
  for (char& c : key) c = char(std::tolower(static_cast<unsigned char>(c)));
  // No scene, so no scene camera either.
  if (key == "%camera%") return false;
  if (key.empty()) return logError("Can't map entity pose [%s]", key.c_str());
  return logError("Can't find object or waypoint position with name [%s]", key.c_str());
}
