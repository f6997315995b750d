// The model an object handle names, for the application's facades.
#pragma once

#include "objects/model.h"
#include "objects/object_handle.h"

// The model, or null when the handle names no object or one that is not a
// model.
inline Model* modelOf(ObjectHandle handle) { return dynamic_cast<Model*>(handle.get()); }
