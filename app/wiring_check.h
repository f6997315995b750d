// The wiring check: once start-up has made every connection, each slot of
// the program that is still empty or still holds its unconnected default is
// reported by the name it has in the code, one "Not wired: [%s]" error per
// slot. The slots are the configuration pass's places, the registrar's
// steps (what each leaves in the Lua state), the world-data and resource
// header readers, the scenes' factories and makers and the services that the
// subsystems declare and the application connects.
#pragma once

#include <string>
#include <vector>

class ScriptBindings;
struct lua_State;

// The expected classes and globals of a registrar step that the state lacks
// (none for a step that has no expectations).
std::vector<std::string> missingRegistrarNames(int step, lua_State* state);

// Makes the bindings check every registrar step just after it ran; what the
// last registration of a state left missing is kept for `unwiredSlots`.
void watchRegistrarSteps(ScriptBindings& bindings);

// Every slot that is not wired now, in the order: configuration places,
// registrar steps, readers, scene factories and makers, services. A
// registrar step is named with what it left missing ("Sound: Sound,
// soundManager"), or as not run when no registration ran it.
std::vector<std::string> unwiredSlots();

// Logs "Not wired: [%s]" for each slot of `unwiredSlots`; their number.
int reportUnwiredSlots();
