// The script host: the program's one Lua 5.1 state with its libraries, global
// functions, script classes and loaded sources, the calls from the engine
// into the scripts and the queue of delayed calls. Reached through
// g_scriptEngine.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>

#include "script/script_bindings.h"
#include "script/script_context.h"

class DataStream;
class ScriptResourceReader;
struct TimeFrame;
struct lua_State;

class ScriptEngine {
 public:
  ScriptEngine();
  ~ScriptEngine();
  ScriptEngine(const ScriptEngine&) = delete;
  ScriptEngine& operator=(const ScriptEngine&) = delete;

  // Opens the Lua state and loads every script source; false when the state
  // cannot be made or a source fails.
  bool open();
  // Frees the pending calls and the sources and closes the state.
  void close();
  // True once sources have been loaded into an open state.
  bool hasScripts() const;

  // Where the sources come from (the file database unless replaced; tests
  // and tools hand in their own). Null restores the file database.
  void setResourceReader(ScriptResourceReader* reader) { m_reader = reader; }

  // Runs a global function without arguments (or with one string argument).
  // False only when it is undefined; after a script error it is true and
  // lastCallFailed() is set.
  bool runFunction(const char* name, const char* argument = nullptr);
  // Whether the last direct call into the scripts ended in an error.
  bool lastCallFailed() const { return m_context->lastCallFailed(); }
  // Null or empty names succeed at once; 0 runs the function without
  // argument, anything else calls it as an event with that value.
  bool callFunction(const char* name, intptr_t value);
  bool testFunction(const char* name) { return m_context->testFunction(name); }
  // Queues a call of `name` without arguments or delay; always true.
  bool postCallText(const char* name);
  void queueCall(const ScriptCall& call) { m_context->queueCall(call); }
  void queueCall(ScriptCall&& call) { m_context->queueCall(std::move(call)); }

  // The script tick: counts the queued delays down by the frame's
  // speed-scaled real-time delta (it runs on while the game is paused).
  void advanceTime(const TimeFrame& frame);
  // Runs the due queued calls; true when any ran.
  bool runDueCalls() { return m_context->runDueCalls(); }

  // The World's action-cursor events, raised by the scene camera when the
  // object or action layer under its cursor changes. It raises the "out"
  // events while the old target is still current and the "over" events once
  // the new one is stored, so the handlers can ask the World what it is.
  bool raiseActionOver();
  bool raiseActionOut();
  bool raiseActionLayerOver();
  bool raiseActionLayerOut();

  bool disabled() const { return m_context->disabled(); }
  void setDisabled(bool on) { m_context->setDisabled(on); }

  // The engine's section of a saved game: the triggers' two handler names
  // and the World's event table.
  int32_t saveState(DataStream& stream) const;
  int32_t loadState(DataStream& stream);

  lua_State* state() const { return m_context->state(); }
  ScriptContext& context() { return *m_context; }
  ScriptBindings& bindings() { return m_bindings; }

 private:
  std::unique_ptr<ScriptContext> m_context;
  ScriptBindings m_bindings;
  ScriptResourceReader* m_reader = nullptr;
};

extern ScriptEngine* g_scriptEngine;
