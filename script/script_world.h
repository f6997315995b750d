// The World object of the scripts (script class "World", global "world"):
// the scripts' entry to the current scene and to application-wide switches,
// with its own event table; and the "Time" class over the game clock. Each
// member forwards to the services of script/script_world_services.h.
#pragma once

#include <string>

#include "script/script_events.h"

class ScriptWorld {
 public:
  // Raises one of the World's events (no second argument).
  bool fireEvent(int event);
  // Logs "Called exit from script" and asks the application to exit.
  void quitGame();
  // The scripts' "quitGame" with a reason: the run ends with the failure
  // result, and the log says why.
  void quitGameOnFailure(const char* why);

  // Sky, light mode and weather of the current scene.
  bool sky() const;
  void setSky(bool visible);
  int lightMode() const;
  bool setLightMode(int mode);
  int weather() const;
  bool setWeather(int weather);

  // Application switches.
  int cameraMode() const;
  bool setCameraMode(int mode);
  std::string cameraMask() const;
  void setCameraMask(const char* mask);
  bool isFullscreen() const;
  bool isOnDisplay() const;
  bool paused() const;
  void setPaused(bool on);

  // The event table; indices outside 0..25 are refused with the table's error.
  bool setEvent(int event, const char* handler);
  void clearEvents() { m_events.clear(); }
  std::string getEvent(int event) const;
  std::string eventId(int event) const;
  static int eventCode(const char* name);
  std::string locales() const;

  bool setCameraPose(const char* waypoint, float distance);
  void setFpsPose(float x, float y, float z);
  void setFpsOffset(float distance);
  bool setLightSet(const char* lightSet, int mode);
  bool setTriggerLightSet(const char* area, const char* lightSet, int mode);

  std::string actionModel() const;
  std::string actionName() const;
  bool cursorInCurrentArea() const;
  std::string actionLayer() const;
  int setMainCharacter(const char* name);

  int enumObj(int type) const;
  std::string enumObjName(int type, int n) const;
  int enumObjFind(int type, const char* name) const;
  int testObjectAim(const char* name);
  bool cameraEffect(const char* effect);
  bool rain(bool on);
  bool buildRain();
  bool catchAim(const char* name);
  // c null: the two-name form.
  bool alignAim(const char* a, const char* b, const char* c);
  bool setGroupVisibility(int type, const char* text, bool show);
  bool linkObjects(const char* model, const char* target, const char* bone);
  bool unlinkObject(const char* model);
  float distance2object(const char* a, const char* b);

  // At most 1000 characters of the clipboard's text.
  std::string clipboard() const;
  void setClipboard(const char* text);
  // Shell requests; each reports whether the request was made.
  bool openWebExplorer(const char* text);
  bool openWeb(const char* target);
  bool openExtResource(const char* name);

  bool updateLogic();
  bool importExternalTexture(const char* name);
  void startGameMode();
  void deleteSystemSplash();

  ScriptEventTable& events() { return m_events; }
  const ScriptEventTable& events() const { return m_events; }
  static constexpr EventOwner owner() { return EventOwner{"ScriptWorld", "world"}; }

 private:
  ScriptEventTable m_events;
};

// Script class "Time": the game clock's pause flag and the unscaled real time.
class ScriptTime {
 public:
  bool paused() const;
  void setPaused(bool on);
  double system() const;
};

// Registers the S_EVENT globals, the classes "World" and "Time" and the
// global "world".
void registerWorldScriptClasses(lua_State* state, ScriptWorld& world);
// Pushes the World object as an instance of its script class.
void pushScriptWorld(lua_State* state, void* world);
