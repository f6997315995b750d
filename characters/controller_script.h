// Script class "Controller": scripts drive a model's controller through the
// object the model's "control" answers.
#pragma once

struct lua_State;

// Registers the class and connects the model's "control"; the master
// registrar calls it once.
void registerControllerScript(lua_State* state);
