// The registration units of the input's script classes, called in order by
// `InputSystem::registerScript` (input_script.cpp); luabind stays inside them.
#pragma once

struct lua_State;

// "InputButton": its constants, handler names and calls.
void registerInputButtonScript(lua_State* state);

// Whether a script number names an input (0..155); the refusal is logged
// with the script's call stack.
bool checkScriptInputAction(double value, const char* what);
