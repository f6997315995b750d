// Script class "Sprite": scripts show and hide a sprite and its elements and
// edit the lists of models and particles it hides. Scripts hold a sprite by
// its handle, so a sprite deleted meanwhile is noticed, not used.
#pragma once

struct lua_State;
class Sprite;

void registerSpriteScript(lua_State* state);
// Pushes the script object of the sprite (nil for none) onto the stack.
void pushSpriteScriptObject(lua_State* state, Sprite* sprite);
