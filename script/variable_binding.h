// What other binding units (*_script.cpp) need of the variable classes'
// binding: the variable behind a Lua value. Include it after
// script/lua_binding.h; ordinary headers never include it.
#pragma once

#include "script/lua_binding.h"

class ScriptVariable;

// The variable behind a Lua value that should be one (a "Variable" whose
// cell still exists), or null for any other value.
ScriptVariable* variableOf(const luabind::object& value);
