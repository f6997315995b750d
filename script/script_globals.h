// The global functions the engine installs into every Lua state: "msg",
// "msg_error", "dbg", "log", "sendEvent", "call" and "string_hash".
#pragma once

#include <cstdint>

struct lua_State;

void registerScriptGlobals(lua_State* state);

// h = c + h * 65599 over the bytes of the text, in wrapping 32-bit arithmetic.
uint32_t stringHash65599(const char* text);
