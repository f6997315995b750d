// The script context: the Lua state, the loaded script sources and the queue
// of pending script calls. Every call from the engine into a named global
// script function goes through it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "script/script_call.h"
#include "script/script_memory.h"

class ScriptBindings;
class ScriptResourceReader;
class ScriptSources;
struct lua_State;

class ScriptContext {
 public:
  ScriptContext();
  ~ScriptContext();
  ScriptContext(const ScriptContext&) = delete;
  ScriptContext& operator=(const ScriptContext&) = delete;

  // Creates the state, opens the libraries and the global functions, runs the
  // registrar and loads every script source that `reader` names.
  bool open(ScriptBindings& bindings, ScriptResourceReader& reader);
  // Frees every pending call and source, then closes the state.
  void close();

  lua_State* state() const { return m_state; }
  ScriptSources& sources() { return *m_sources; }
  const ScriptSources& sources() const { return *m_sources; }

  // While set, no engine code enters the scripts (the direct forms return
  // success at once, the queue refuses calls).
  bool disabled() const { return m_disabled; }
  void setDisabled(bool on) { m_disabled = on; }

  // True when the global `name` holds a function written in Lua.
  bool functionExists(const char* name);
  // As functionExists, but on success the function stays pushed on the
  // stack, ready to be called; on failure the stack is as it was.
  bool pushFunction(const char* name);
  // Runs a global function with an optional string argument. False only when
  // the function is not defined; a script error is logged and still gives
  // true (lastCallFailed() tells it apart).
  bool runFunction(const char* name, const char* argument);
  // Calls a global function without arguments; its result's truth.
  bool testFunction(const char* name);
  // Calls a global function with `value` as a light userdata; its result's truth.
  bool callEvent(const char* name, intptr_t value);

  // Appends a copy of the call to the queue (refused while disabled).
  void queueCall(const ScriptCall& call);
  // The same, taking the call over instead of copying it.
  void queueCall(ScriptCall&& call);
  // Counts every pending delay down by `seconds`.
  void advance(double seconds);
  // Runs the due pending calls; true when at least one ran.
  bool runDueCalls();
  size_t pendingCount() const { return m_pending.size(); }
  const ScriptCall& pendingAt(size_t index) const { return m_pending[index]; }

  // A protected call of the function below `nargs` arguments on the stack.
  // With `withHandler`, the error handler runs first (once it is installed).
  int protectedCall(int nargs, int nresults, bool withHandler);
  // Installs the error handler for calls made with `withHandler`.
  void setHandlerInstalled(bool on) { m_handlerInstalled = on; }

  // True when the last direct call (run, test or event) started from here
  // raised a script error or a host exception. Cleared at the start of each
  // of them; calls made from inside a call do not change the outer call's
  // outcome once it has returned.
  bool lastCallFailed() const { return m_lastCallFailed; }

  // The error text of the last failed call (at most 1023 characters).
  const std::string& errorText() const { return m_error; }
  void clearError() { m_error.clear(); }
  // Pops the error value on the top of the stack into the error text.
  void takeError();

 private:
  // Calls the function that pushFunction left on the stack with no argument
  // or one light userdata; its result's truth. Failures log `errorFormat`
  // (name, message) or, for a host exception, `exceptionFormat` (name).
  bool callForTruth(const char* name, const intptr_t* value, const char* errorFormat,
                    const char* exceptionFormat);

  // Appends the call, its texts cut as a queued call holds them.
  void appendPending(ScriptCall&& call);

  // Declared before the state, which it outlives.
  ScriptMemory m_memory;
  lua_State* m_state = nullptr;
  std::unique_ptr<ScriptSources> m_sources;
  // In arrival order. The drain takes calls out near the front (never
  // further in than the waiting calls it may pass over).
  std::deque<ScriptCall> m_pending;
  std::string m_error;
  bool m_disabled = false;
  bool m_handlerInstalled = false;
  bool m_lastCallFailed = false;
  // Registry reference of the error handler pushed by protectedCall, made on
  // first use for the open state (-2, LUA_NOREF, until then).
  int m_handlerRef = -2;
};

// `ScriptContext::functionExists` on the engine's context; false without one.
bool scriptFunctionExists(const char* name);
