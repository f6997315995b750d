// The script class "Trigger" and its global "trigger": the handler names
// for entering and leaving triggers and lookups of the current scene's
// triggers by name.
#pragma once

struct lua_State;
struct TriggersScriptObject;

void registerTriggerScriptClass(lua_State* state, TriggersScriptObject& triggers);
