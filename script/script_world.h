// The World object of the scripts (script class "World", global "world"):
// the scripts' entry to application-wide switches, with its own event table.
#pragma once

#include "script/script_events.h"

class ScriptWorld {
 public:
  // Raises one of the World's events (no second argument).
  bool fireEvent(int event);
  // Logs "Called exit from script" and asks the application to exit.
  void quitGame();

  ScriptEventTable& events() { return m_events; }
  const ScriptEventTable& events() const { return m_events; }
  static constexpr EventOwner owner() { return EventOwner{"ScriptWorld", "world"}; }

 private:
  ScriptEventTable m_events;
};

// Registers the S_EVENT globals, the class "World" and the global "world".
void registerWorldScriptClasses(lua_State* state, ScriptWorld& world);
// Pushes the World object as an instance of its script class.
void pushScriptWorld(lua_State* state, void* world);
