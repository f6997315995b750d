// Script error reporting: the error handler of protected calls into the
// scripts, and the reporters through which script-facing code of every
// subsystem reports misuse together with the script call stack.
#pragma once

#include <string>

#include "core/log.h"

struct lua_State;

// The Lua call stack as text, outermost level first ("12:main.lua->3:a.lua->").
std::string scriptCallStack(lua_State* state);

// The error handler of protected calls: appends " <-- " and the call stack to
// the message and logs it, unless the error came through a tail call.
int luaErrorHandler(lua_State* state);

// Logs `text` (unless empty) at the script error or info level, then the call
// stack of the engine's Lua state.
void logScriptCallStack(const char* text, bool asError);

// Logs the formatted text with the call stack while the Lua state is open,
// else through the plain error or info entry. The error form returns false.
bool reportScriptError(const char* format, ...) LOG_PRINTF(1, 2);
void reportScriptMessage(const char* format, ...) LOG_PRINTF(1, 2);
