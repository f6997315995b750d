// Lookups by instance name in a list of object handles, as the scene's
// content lists are searched: exact byte comparison, empty and dead
// entries skipped.
#pragma once

#include <cstdint>
#include <vector>

#include "objects/object_handle.h"

class GameObject;

// The first object from `index` on (a negative index: from 0) whose
// instance name is exactly `name`; `index` receives its position, or -1
// when there is none (also for a null name).
GameObject* findNamedObject(const std::vector<ObjectHandle>& list, const char* name,
                            int32_t& index);
// The same from the start of the list.
GameObject* findNamedObject(const std::vector<ObjectHandle>& list, const char* name);
