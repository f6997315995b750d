// The grid object, path pose and script events of the walking animators.
#include "characters/animator_support.h"

#include "characters/controller_target.h"
#include "characters/grid_object.h"
#include "core/debug_switches.h"
#include "core/log.h"
#include "objects/model.h"
#include "objects/world_effects.h"
#include "script/script_call.h"
#include "world/scene.h"

namespace {

Scene* sceneOf(Model& model) { return dynamic_cast<Scene*>(model.owner()); }

}  // namespace

Grid* walkGrid(ObjectHandle handle) {
  if (handle.isNull()) return nullptr;
  // Another service may make grid-kind objects that are not path grids.
  return dynamic_cast<Grid*>(handle.get());
}

Grid* ensureWalkGrid(Model& model, ObjectHandle& handle) {
  if (Grid* grid = walkGrid(handle)) return grid;
  handle.reset();
  Scene* scene = sceneOf(model);
  if (!scene) return nullptr;
  GameObject* object = scene->createGrid(model.instanceName());
  Grid* grid = dynamic_cast<Grid*>(object);
  if (!grid) {
    if (object) scene->removeGrid(object);
    return nullptr;
  }
  handle.assign(object);
  return grid;
}

void removeWalkGrid(Model& model, ObjectHandle& handle) {
  Grid* grid = walkGrid(handle);
  handle.reset();
  if (!grid) return;
  // The grid lives in the scene it was made in, which may not be the
  // model's any more.
  Scene* scene = grid->scene();
  if (!scene) scene = sceneOf(model);
  if (scene) scene->removeGrid(grid);
}

bool walkPathPose(ControllerTarget* target, ObjectHandle handle, Matrix34& out) {
  if (!target) return false;
  Grid* grid = walkGrid(handle);
  if (!grid) return false;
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
