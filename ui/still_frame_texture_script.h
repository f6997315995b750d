// The script class "Texture": an item's image slot ("image", "image_mask")
// as scripts see it.
#pragma once

struct lua_State;

void registerTextureClass(lua_State* state);
