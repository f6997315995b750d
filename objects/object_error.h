// The report of a fault in a game object: the message is logged with the
// object's instance name so the line says which object misbehaved.
#pragma once

#include "core/log.h"

class GameObject;

// Logs "Game object error [name]: message" at level SysError ("NULL" for no
// object); false, so a caller can return its result.
bool reportObjectError(GameObject* object, const char* format, ...) LOG_PRINTF(2, 3);
