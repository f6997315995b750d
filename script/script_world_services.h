// What the World script class asks of the subsystems built after the script
// host: the game-world facade of the current scene, the application's
// switches, the input's camera rigs and the 2D interface with its textures.
// The application connects the implementations at start-up; while one is
// not connected the World answers as it would without a scene or device.
#pragma once

#include <string>

#include "core/matrix34.h"

struct lua_State;

// The kinds of scene object the World hands to the scripts as instances of
// their own classes ("Object", "Light", "Particle", "Sprite").
enum class SceneObjectKind { Model, Light, Particle, Sprite };

// The game-world facade: every scene-dependent answer of the World. Each
// operation logs its own message when it finds no scene or no object.
class ScriptWorldFacade {
 public:
  virtual ~ScriptWorldFacade() = default;
  virtual bool hasScene() const = 0;

  virtual bool skyVisible() const = 0;
  virtual void setSkyVisible(bool visible) = 0;
  virtual int sceneSkyLightMode() const = 0;  // 1 (Day) without a scene
  // Stores the mode in the sky and re-lights the scene (light maps, light
  // sets, waypoint links); only called with a scene.
  virtual void setSkyLightMode(int mode) = 0;
  virtual int sceneSkyWeather() const = 0;  // 0 (Clear) without a scene
  virtual void setWeather(int weather) = 0;

  virtual bool setFixedCameraWaypoint(const char* waypoint, float distance) = 0;
  virtual bool setCameraEffect(const char* effect) = 0;
  // Mode 0..3, or 5 for the sky's current one; target null for the
  // scene's default light set.
  virtual bool setSceneLightset(int mode, const char* lightSet, const char* target) = 0;
  virtual bool setMainCharacterByName(const char* name) = 0;

  // The scene camera's action cursor.
  virtual std::string actionModel() const = 0;  // "none" without a target
  virtual std::string actionName() const = 0;   // "" without a target
  virtual bool cursorInCurrentArea() const = 0;
  virtual std::string actionLayer() const = 0;  // "none" without a layer

  // The object lists of particles (0), models (1) and sprites (11).
  virtual int countObjectsOfType(int type) const = 0;
  virtual std::string objectNameAt(int type, int index) const = 0;  // index from 1
  virtual int findObjectIndex(int type, const char* name) const = 0;
  // Pushes the named scene object as an instance of its script class, or
  // pushes nothing and returns false.
  virtual bool pushSceneObject(lua_State* state, SceneObjectKind kind, const char* name) = 0;

  virtual bool hasNearestWaypoint(const char* name) = 0;
  virtual bool showRain(bool on) = 0;
  virtual bool generateRainMap() = 0;
  virtual bool updateAimPoint(const char* name) = 0;
  // Creates or moves the dynamic waypoint named by a from b (and c).
  virtual bool alignDynamicWaypoint(const char* a, const char* b, const char* c) = 0;
  virtual bool customizeObjectsMatching(int type, const char* text, bool show) = 0;
  // False when the model is missing (the caller reports it) or the link
  // failed (reported here).
  virtual bool findModel(const char* name) = 0;
  virtual bool linkModel(const char* model, const char* target, const char* bone) = 0;
  virtual bool unlinkModel(const char* model) = 0;
  virtual bool getPose(const char* name, Matrix34& pose) = 0;
};

// The application's switches.
class ScriptWorldApplication {
 public:
  virtual ~ScriptWorldApplication() = default;
  virtual int cameraMode() const = 0;
  // Refuses values outside 0..11 with the application's message.
  virtual bool setCameraMode(int mode) = 0;
  virtual std::string cameraMask() const = 0;
  virtual void setCameraMask(const char* mask) = 0;
  virtual bool paused() const = 0;
  virtual void setPause(bool on) = 0;
  virtual bool isFullscreen() const = 0;
  // Whether the main window shows on a real display, where a person
  // watches and plays; false on a headless run.
  virtual bool isOnDisplay() const { return false; }
  // The main loop's drain once; whether any work was done.
  virtual bool updateLogic() = 0;
  // Leaves the main window's start-up mode and shows the window; false when
  // it had been left already.
  virtual bool leaveStartupMode() = 0;
  virtual bool clipboardText(std::string* text) = 0;
  virtual void setClipboardText(const std::string& text) = 0;
};

// The input's character camera rig, written directly by the scripts.
class ScriptCameraRig {
 public:
  virtual ~ScriptCameraRig() = default;
  virtual void setOffset(float x, float y, float z) = 0;
  virtual void setDistance(float distance) = 0;
};

// The 2D interface and the render core's textures.
class ScriptInterfaceService {
 public:
  virtual ~ScriptInterfaceService() = default;
  virtual void deleteItem(const char* name) = 0;
  virtual bool importExternalTexture(const char* name) = 0;
};

struct ScriptWorldServices {
  ScriptWorldFacade* facade = nullptr;
  ScriptWorldApplication* application = nullptr;
  ScriptCameraRig* cameraRig = nullptr;
  ScriptInterfaceService* interfaceItems = nullptr;
};

ScriptWorldServices& scriptWorldServices();
