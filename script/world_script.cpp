// Script classes "World" and "Time": the S_EVENT globals, the World's
// constants and members in their registration order, and the global "world".
#include "script/lua_binding.h"
#include "script/optional_text.h"
#include "script/script_world.h"
#include "script/script_world_services.h"

namespace {

const char* worldClassOf(const ScriptWorld&) { return "World"; }
const char* timeClassOf(const ScriptTime&) { return "Time"; }

void setMask(ScriptWorld& world, const std::string& mask) { world.setCameraMask(mask.c_str()); }
bool isHwCursor(const ScriptWorld&) { return false; }
bool pickerEnabled(const ScriptWorld&) { return false; }
void setPicker(ScriptWorld&, bool) {}
// A nil handler reaches the World as absent.
bool setEvent(ScriptWorld& world, int event, const luabind::object& handler) {
  return world.setEvent(event, optionalText(handler));
}
int eventCode(const ScriptWorld&, const char* name) { return ScriptWorld::eventCode(name); }

luabind::object sceneObject(lua_State* state, SceneObjectKind kind, const char* name) {
  ScriptWorldFacade* facade = scriptWorldServices().facade;
  if (!facade || !facade->pushSceneObject(state, kind, name)) return luabind::object();
  luabind::object object(luabind::from_stack(state, -1));
  lua_pop(state, 1);
  return object;
}
luabind::object findObject(lua_State* state, ScriptWorld&, const char* name) {
  return sceneObject(state, SceneObjectKind::Model, name);
}
luabind::object findParticle(lua_State* state, ScriptWorld&, const char* name) {
  return sceneObject(state, SceneObjectKind::Particle, name);
}
luabind::object findSprite(lua_State* state, ScriptWorld&, const char* name) {
  return sceneObject(state, SceneObjectKind::Sprite, name);
}
bool collision(ScriptWorld&, const char*, bool) { return false; }
bool alignTwo(ScriptWorld& world, const char* a, const char* b) {
  return world.alignAim(a, b, nullptr);
}
bool alignThree(ScriptWorld& world, const char* a, const char* b, const char* c) {
  return world.alignAim(a, b, c);
}
void setClipboard(ScriptWorld& world, const std::string& value) {
  world.setClipboard(value.c_str());
}

}  // namespace

void registerWorldScriptClasses(lua_State* state, ScriptWorld& world) {
  using namespace luabind;
  object globals = luabind::globals(state);
  for (int event = 0; event < S_EVENT_COUNT; ++event) globals[scriptEventName(event)] = event;
  module(state)[
      class_<ScriptWorld>("World")
          .def("classof", &worldClassOf)
          .enum_("LightSetMode")[value("Morning", 0), value("Day", 1), value("Evening", 2),
                                 value("Night", 3)]
          .enum_("Weather")[value("Clear", 0), value("Clouds", 1), value("Rain", 2),
                            value("Fog", 3)]
          .enum_("CameraMode")[value("Observer", 0), value("Game", 1), value("Dialog", 2),
                               value("DialogCursor", 3), value("Fixed", 4), value("Movie", 5),
                               value("Stillframe", 6), value("Editor", 7), value("Sprite", 9),
                               value("Auto", 10)]
          .enum_("GameObjectType")[value("OBJ_PARTICLE", 0), value("OBJ_OBJECT", 1),
                                   value("OBJ_LIGHT", 9), value("OBJ_SPRITE", 11),
                                   value("OBJ_WAYPOINT", 15)]
          .property("sky", &ScriptWorld::sky, &ScriptWorld::setSky)
          .property("light", &ScriptWorld::lightMode, &ScriptWorld::setLightMode)
          .property("weather", &ScriptWorld::weather, &ScriptWorld::setWeather)
          .property("camera", &ScriptWorld::cameraMode, &ScriptWorld::setCameraMode)
          .property("camera_mask", &ScriptWorld::cameraMask, &setMask)
          .property("is_fullscreen", &ScriptWorld::isFullscreen)
          .property("is_on_display", &ScriptWorld::isOnDisplay)
          .property("is_hw_cursor", &isHwCursor)
          .property("pause", &ScriptWorld::paused, &ScriptWorld::setPaused)
          .property("picker_enable", &pickerEnabled, &setPicker)
          .def("quitGame", &ScriptWorld::quitGame)
          .def("quitGame", &ScriptWorld::quitGameOnFailure)
          .def("setEvent", &setEvent)
          .def("clearEvents", &ScriptWorld::clearEvents)
          .def("getEvent", &ScriptWorld::getEvent)
          .def("event_id", &ScriptWorld::eventId)
          .def("event_code", &eventCode)
          .def("locales", &ScriptWorld::locales)
          .def("setCameraPose", &ScriptWorld::setCameraPose)
          .def("set_fps_pose", &ScriptWorld::setFpsPose)
          .def("set_fps_offset", &ScriptWorld::setFpsOffset)
          .def("setLightSet", &ScriptWorld::setLightSet)
          .def("setTriggerLightSet", &ScriptWorld::setTriggerLightSet)
          .def("getActionModel", &ScriptWorld::actionModel)
          .def("getActionName", &ScriptWorld::actionName)
          .def("getCursorInCurrentArea", &ScriptWorld::cursorInCurrentArea)
          .def("getActionLayer", &ScriptWorld::actionLayer)
          .def("setMainCharacter", &ScriptWorld::setMainCharacter)
          .def("enum_obj", &ScriptWorld::enumObj)
          .def("enum_obj_name", &ScriptWorld::enumObjName)
          .def("enum_obj_find", &ScriptWorld::enumObjFind)
          .def("object", &findObject)
          // The scene-light lookup shares its name with the light-mode
          // property above, which keeps the name: scripts read world.light
          // as the mode.
          .def("particle", &findParticle)
          .def("sprite", &findSprite)
          .def("collision", &collision)
          .def("testObjectAim", &ScriptWorld::testObjectAim)
          .def("camera_effect", &ScriptWorld::cameraEffect)
          .def("rain", &ScriptWorld::rain)
          .def("build_rain", &ScriptWorld::buildRain)
          .def("catchAim", &ScriptWorld::catchAim)
          .def("alignAim", &alignTwo)
          .def("alignAim", &alignThree)
          .def("setGroupVisibility", &ScriptWorld::setGroupVisibility)
          .def("link_objects", &ScriptWorld::linkObjects)
          .def("unlink_object", &ScriptWorld::unlinkObject)
          .def("distance2object", &ScriptWorld::distance2object)
          .property("clipboard", &ScriptWorld::clipboard, &setClipboard)
          .def("openWebExplorer", &ScriptWorld::openWebExplorer)
          .def("openWeb", &ScriptWorld::openWeb)
          .def("openExtResource", &ScriptWorld::openExtResource)
          .def("update_logic", &ScriptWorld::updateLogic)
          .def("importExternalTexture", &ScriptWorld::importExternalTexture)
          .def("startGameMode", &ScriptWorld::startGameMode)
          .def("deleteSystemSplash", &ScriptWorld::deleteSystemSplash),
      class_<ScriptTime>("Time")
          .def(constructor<>())
          .def("classof", &timeClassOf)
          .property("pause", &ScriptTime::paused, &ScriptTime::setPaused)
          .property("system", &ScriptTime::system)];
  globals["world"] = &world;
}

void pushScriptWorld(lua_State* state, void* world) {
  luabind::object(state, static_cast<ScriptWorld*>(world)).push(state);
}
