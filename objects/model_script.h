// Script class "Object": scripts show and hide a model and its elements,
// play its sequences and voice, give it a controller, link it to another
// object and read and set its action points. Scripts hold a model by its
// handle, so a model deleted meanwhile is refused with a logged error, not
// used.
#pragma once

struct lua_State;
class Model;

// Registers the class; the master registrar calls it once.
void registerModelScript(lua_State* state);
// Pushes the script object of the model (nil for none) onto the stack.
void pushModelScriptObject(lua_State* state, Model* model);

// Pushes the script object of the model's controller (nil for none). The
// controllers' script class connects it when it registers; until then
// "control" answers nil.
using ControllerScriptPusher = void (*)(lua_State* state, Model& model);
void setControllerScriptPusher(ControllerScriptPusher pusher);
