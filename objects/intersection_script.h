// Script classes "IntersectionHelper" and "IntersectionHelperData2D", and the
// global "intersect": the one helper that scripts test their interface
// rectangles with.
#pragma once

struct lua_State;
struct IntersectionHelper;

// Registers both classes and publishes `helper` as "intersect". The helper
// must outlive the state; the script bindings keep it.
void registerIntersectionScript(lua_State* state, IntersectionHelper& helper);
