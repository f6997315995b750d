// What the "SFModule" binding needs of its other binding units. Only
// binding units (*_script.cpp, the class unit) include it, after luabind.
#pragma once

#include "script/lua_binding.h"

class SFModuleScript;

// Adds "layers_count" .. "map_layers" to the class being defined.
void defineSfModuleDataQueries(luabind::class_<SFModuleScript>& c);
// Adds "anim_create" .. "anim_delete" (sf_module_animation_script.cpp).
void defineSfModuleAnimationMethods(luabind::class_<SFModuleScript>& c);
