// The script class "Quest" and the global "quest": the quest runtime as the
// scripts see it (the current command's fields, the flags, the budget, the
// quest selection, events, actions, object states and the stack).
#pragma once

struct lua_State;

void registerQuestScriptClass(lua_State* state);
