// The ordered list of script-class registrations that every new Lua state
// receives. Each subsystem exposes its own registration function; this list
// is the only place that names them all.
#pragma once

#include <vector>

#include "script/script_bindings.h"

std::vector<ScriptClassRegistration> scriptClassRegistrations();
