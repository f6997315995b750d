// What the character and boat animators share: their grid object in the
// model's scene, the path pose read from it, and the script events they send.
#pragma once

#include <string>
#include <vector>

#include "core/matrix34.h"
#include "objects/object_handle.h"

class ControllerTarget;
class Grid;
class Model;

// The animator's grid object, or null when the handle names none.
Grid* walkGrid(ObjectHandle handle);
// The grid object, created in the model's scene under the model's name when
// the handle names none; null when it cannot be made.
Grid* ensureWalkGrid(Model& model, ObjectHandle& handle);
// Deletes the grid object (when there is one) and clears the handle.
void removeWalkGrid(Model& model, ObjectHandle& handle);
// The grid's aim pose; true when there is a target and a grid object whose
// smoothed path has points or whose cell path is not empty.
bool walkPathPose(ControllerTarget* target, ObjectHandle grid, Matrix34& out);
// Queues a script call of the handler (delay 0) with the arguments under the
// label; nothing when the handler name is empty.
void sendControllerEvent(const char* handler, const char* label,
                         const std::vector<std::string>& arguments);
// "Controller[%s]: go to [%s]" when the animator log switch is on.
void logAnimatorGo(const Model& model, const char* name);
