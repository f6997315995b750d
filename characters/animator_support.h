// What the character and boat animators share: their grid object in the
// model's scene, the path pose read from it, and the script events they send.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/matrix34.h"
#include "objects/object_handle.h"

class AnimationRulesState;
class ControllerTarget;
class DataStream;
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
// The eye of a walking or swimming model: its world transform moved one
// unit along the grid object's look direction (the model's x axis without
// a grid object), made horizontal and unit ((1, 0, 0) when it has almost no
// horizontal length); a look against the model's horizontal x axis takes
// that axis instead.
void walkEye(const Model& model, ObjectHandle grid, Matrix34& out);
// "Controller[%s]: go to [%s]" when the animator log switch is on.
void logAnimatorGo(const Model& model, const char* name);

// The record both animators save: i32 state, u32 flags (kHasTarget: the
// target follows as its kind and payload), f64 state time, u32 grid
// handle, three f32, then the rules state's own record.
struct AnimatorRecord {
  static constexpr uint32_t kHasTarget = 0x0400;

  int32_t state = 0;
  uint32_t flags = 0;
  std::unique_ptr<ControllerTarget> target;
  double stateTime = 0.0;
  uint32_t grid = 0;
  Vector3 vector;
};
// Bytes written or the first negative result.
int32_t writeAnimatorRecord(DataStream& stream, int32_t state, uint32_t flags,
                            ControllerTarget* target, double stateTime, ObjectHandle grid,
                            const Vector3& vector, const AnimationRulesState& rules);
// Reads the record into `out` and the rules into `rules`; bytes read or
// negative. A state outside 0..stateCount-1 fails with -1 ("<owner>: saved
// state %i is unknown"), before it can name anything; a cut record or a
// time or vector that is not a number fails with "<owner>: saved record is
// damaged". `owner` names the animator in the messages.
int32_t readAnimatorRecord(DataStream& stream, int32_t stateCount, const std::string& owner,
                           AnimatorRecord& out, AnimationRulesState& rules);
