// Script class "Game" over the game core and its global "game".
#pragma once

struct lua_State;

void registerGameScriptClass(lua_State* state);
