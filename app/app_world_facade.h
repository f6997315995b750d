// The World script class's facade in the application: every scene-dependent
// answer of the World goes through the application's game-world operations
// on the current scene (app/application_*.cpp), which answer as without a
// scene when there is none.
#pragma once

#include "world/scene_facade.h"

class AppWorldFacade : public SceneFacade {
 public:
  // -- game-world facade --
  bool hasScene() const override;
  int sceneSkyLightMode() const override;
  int sceneSkyWeather() const override;
  bool setMainCharacterByName(const char* name) override;
  // The World counts list entries from 1 and finds nothing as 0.
  int countObjectsOfType(int type) const override;
  std::string objectNameAt(int type, int index) const override;
  std::string actionLayer() const override;
  std::string actionModel() const override;
  std::string actionName() const override;
  int findObjectIndex(int type, const char* name) const override;
  bool pushSceneObject(lua_State* state, SceneObjectKind kind, const char* name) override;
  // The waypoint nearest to the main character (the origin without one).
  bool hasNearestWaypoint(const char* name) override;
  bool showRain(bool on) override;
  bool generateRainMap() override;
  bool updateAimPoint(const char* name) override;
  bool alignDynamicWaypoint(const char* a, const char* b, const char* c) override;
  bool customizeObjectsMatching(int type, const char* text, bool show) override;
  bool findModel(const char* name) override;
  // -- end game-world facade --
  // -- cameras, poses, links --
  bool setFixedCameraWaypoint(const char* waypoint, float distance) override;
  // The current scene camera's effect.
  bool setCameraEffect(const char* effect) override;
  bool setSceneLightset(int mode, const char* lightSet, const char* target) override;
  // The model follows the target (its bone when one is named) at the
  // target's own place; "Object  [%s] link: Can't find parent object [%s]
  // to link" without the target.
  bool linkModel(const char* model, const char* target, const char* bone) override;
  bool unlinkModel(const char* model) override;
  bool getPose(const char* name, Matrix34& pose) override;
  // -- end cameras, poses, links --
};
