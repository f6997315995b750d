// The grid object, path pose and script events of the walking animators.
#include "characters/animator_support.h"

#include <cmath>

#include "animation/animation_rules_state.h"

#include "characters/controller_target.h"
#include "characters/grid_object.h"
#include "core/debug_switches.h"
#include "core/field_io.h"
#include "core/matrix_fields.h"
#include "core/log.h"
#include "objects/model.h"
#include "objects/world_effects.h"
#include "script/script_call.h"
#include "world/scene.h"

namespace {

// Handles the grid object that an animator steers by, queues its script events, and saves and
// reads its record. Callers keep only a handle, and walkGrid resolves it anew on each use, so an
// object that is not a Grid counts as no grid. ensureWalkGrid fills the handle and removeWalkGrid
// clears it. The record's writer and reader must keep the same field order, with the target's
// payload present only when its flag is set.
Scene* modelScene(Model& model) { return dynamic_cast<Scene*>(model.owner()); }

}  // namespace

Grid* walkGrid(ObjectHandle handle) {
  if (handle.isNull()) return nullptr;
  // Another service may make grid-kind objects that are not path grids.
  return dynamic_cast<Grid*>(handle.get());
}

Grid* ensureWalkGrid(Model& model, ObjectHandle& handle) {
  if (Grid* grid = walkGrid(handle)) return grid;
  // The handle may still name an object of another kind; clearing it first means a failure below
  // leaves it null.
  handle.reset();
  Scene* scene = modelScene(model);
  if (!scene) return nullptr;
  GameObject* object = scene->grids().create(model.instanceName());
  Grid* grid = dynamic_cast<Grid*>(object);
  if (!grid) {
    // An object that is not a Grid is removed again at once, since no handle would be left to
    // remove it by later.
    if (object) scene->grids().remove(object);
    return nullptr;
  }
  handle.assign(object);
  return grid;
}

void removeWalkGrid(Model& model, ObjectHandle& handle) {
  Grid* grid = walkGrid(handle);
  // The pointer is taken before the reset because the lookup needs the handle.
  handle.reset();
  if (!grid) return;
  // The grid lives in the scene it was made in, which may not be the
  // model's any more.
  Scene* scene = grid->scene();
  if (!scene) scene = modelScene(model);
  if (scene) scene->grids().remove(grid);
}

bool walkPathPose(ControllerTarget* target, ObjectHandle handle, Matrix34& out) {
  if (!target) return false;
  Grid* grid = walkGrid(handle);
  if (!grid) return false;
  // The pose is copied even when the result is false, so a caller must restore its own fallback
  // after a failure.
  out = grid->aimPose;
  return !grid->smoothedPath().empty() || !grid->cellPath.empty();
}

void sendControllerEvent(const char* handler, const char* label,
                         const std::vector<std::string>& arguments) {
  if (!handler || !*handler) return;
  ScriptCall call;
  call.addArgument(handler);
  for (const std::string& argument : arguments) call.addArgument(argument.c_str());
  call.delay = 0.0;
  worldEffects().queueScriptEvent(call, label);
}

void logAnimatorGo(const Model& model, const char* name) {
  if (!debugSwitch(DEBUG_CHARACTER_ANIMATOR_LOG)) return;
  logInfo("Controller[%s]: go to [%s]", model.instanceName(), name && *name ? name : "none");
}

int32_t writeAnimatorRecord(DataStream& stream, int32_t state, uint32_t flags,
                            ControllerTarget* target, double stateTime, ObjectHandle grid,
                            const Vector3& vector, const AnimationRulesState& rules) {
  FieldWriter w(stream);
  // The flag is worked out from the pointer, so it cannot disagree with whether a payload follows.
  flags = target ? (flags | AnimatorRecord::kHasTarget) : (flags & ~AnimatorRecord::kHasTarget);
  w.i32(state).u32(flags);
  if (w && target) w.add(writeControllerTarget(stream, target));
  w.f64(stateTime).u32(grid.value());
  writeVector3(w, vector);
  if (w) w.add(rules.save(stream));
  return w.result();
}

int32_t readAnimatorRecord(DataStream& stream, int32_t stateCount, const std::string& owner,
                           AnimatorRecord& out, AnimationRulesState& rules) {
  FieldReader r(stream);
  r.i32(out.state);
  if (r && (out.state < 0 || out.state >= stateCount)) {
    logError("%s: saved state %i is unknown", owner.c_str(), out.state);
    return -1;
  }
  r.u32(out.flags);
  if (r && (out.flags & AnimatorRecord::kHasTarget)) {
    r.add(readControllerTarget(stream, out.target));
  }
  r.f64(out.stateTime).u32(out.grid);
  readVector3(r, out.vector);
  if (r) {
    // A NaN time would make every later comparison with it false, so infinities and NaN are
    // refused here.
    r.check(std::isfinite(out.stateTime) && std::isfinite(out.vector.x) &&
            std::isfinite(out.vector.y) && std::isfinite(out.vector.z));
  }
  // The rules load last, so damage in the earlier fields leaves them untouched.
  if (r) r.add(rules.load(stream));
  if (!r) {
    logError("%s: saved record is damaged", owner.c_str());
    return r.result() < 0 ? r.result() : -1;
  }
  return r.result();
}

void walkEye(const Model& model, ObjectHandle grid, Matrix34& out) {
  out = model.worldTransform();
  const Vector3& axis = out.axes.row[0];
  Vector3 v = axis;
  if (Grid* walker = walkGrid(grid)) v = walker->lookDirection;
  v.y = 0.0f;
  const float lengthSquared = v.x * v.x + v.z * v.z;
  if (lengthSquared < 0.00001f) {
    v = Vector3(1.0f, 0.0f, 0.0f);
  } else {
    v.scaleVector3(1.0f / std::sqrt(lengthSquared));
  }
  const Vector3 facing(axis.x, 0.0f, axis.z);
  // With a look of (-1, 0, 0) and a model axis of (1, 0, 0) the dot product is -1, so the eye
  // moves along the model's axis.
  if (v.x * facing.x + v.z * facing.z < 0.0f) v = facing;
  out.t.addVector3(v);
}
