// The game-world facade while scenes cannot be loaded yet: there is never a
// current scene, so every answer is the one without a scene, with the
// facade's own messages.
#pragma once

#include "script/script_world_services.h"

class NoSceneFacade : public ScriptWorldFacade {
 public:
  bool hasScene() const override { return false; }

  bool skyVisible() const override { return false; }
  void setSkyVisible(bool) override {}
  // Stays 1 whatever setSkyLightMode is given.
  int sceneSkyLightMode() const override { return 1; }
  void setSkyLightMode(int) override {}
  int sceneSkyWeather() const override { return 0; }
  void setWeather(int) override {}

  bool setFixedCameraWaypoint(const char* waypoint, float distance) override;
  bool setCameraEffect(const char* effect) override;
  bool setSceneLightset(int mode, const char* lightSet, const char* target) override;
  bool setMainCharacterByName(const char* name) override;

  // "No action" is the text "none" for the model and the layer but an empty string for the name,
  // so callers must test them differently.
  std::string actionModel() const override { return "none"; }
  std::string actionName() const override { return std::string(); }
  bool cursorInCurrentArea() const override { return false; }
  std::string actionLayer() const override { return "none"; }

  // Zero for all types, so a loop bounded by this count makes no objectNameAt calls.
  int countObjectsOfType(int) const override { return 0; }
  std::string objectNameAt(int type, int index) const override;
  int findObjectIndex(int type, const char* name) const override;
  bool pushSceneObject(lua_State* state, SceneObjectKind kind, const char* name) override;

  bool hasNearestWaypoint(const char* name) override;
  bool showRain(bool on) override;
  bool generateRainMap() override;
  bool updateAimPoint(const char*) override { return false; }
  bool alignDynamicWaypoint(const char*, const char*, const char*) override { return false; }
  bool customizeObjectsMatching(int, const char*, bool) override { return false; }
  bool findModel(const char* name) override;
  bool linkModel(const char*, const char*, const char*) override { return false; }
  bool unlinkModel(const char*) override { return false; }
  // The pose argument is left unwritten, so callers must check the result before using it.
  bool getPose(const char* name, Matrix34& pose) override;
};
