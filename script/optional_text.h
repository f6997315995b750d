// A text argument from a script that may be nil, for the binding units
// (*_script.cpp) whose members take nil as "absent".
#pragma once

#include "script/lua_binding.h"

// The string, or null when the value is not a string.
inline const char* optionalText(const luabind::object& value) {
  return luabind::type(value) == LUA_TSTRING ? luabind::object_cast<const char*>(value) : nullptr;
}
