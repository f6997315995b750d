// luabind for the binding units (*_script.cpp) only: ordinary headers never
// include it, so its heavy templates are compiled only where classes are bound.
#pragma once

#ifndef BOOST_BIND_GLOBAL_PLACEHOLDERS
#define BOOST_BIND_GLOBAL_PLACEHOLDERS
#endif

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include <luabind/luabind.hpp>
#include <luabind/std_shared_ptr_converter.hpp>
