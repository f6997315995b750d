// Route planning of the character animator, run at the start of every
// update: the target's new destination becomes a route on the scene's path
// grid (or a straight route where the grid has no cell under it), a target
// may hand over its own point list, and the target may ask for a facing.
#include <vector>

#include "characters/animator_support.h"
#include "characters/character_animator.h"
#include "characters/character_settings.h"
#include "characters/controller_target.h"
#include "characters/grid_object.h"
#include "objects/model.h"
#include "world/scene.h"
#include "world/scene_companion_trail.h"

void CharacterAnimator::planRoute(const TimeFrame& frame) {
  if (!m_target) return;
  Grid* grid = ensureWalkGrid(*m_model, m_grid);
  if (!grid) return;

  const Matrix34 current = m_model->worldTransform();
  Matrix34 walked = grid->aimPose;
  if (grid->smoothedPath().empty() && grid->cellPath.empty()) walked = current;
  const bool pending = m_target->isPending();
  const bool idle = m_state <= CharacterAnimatorState_BEGIN_WALKING ||
                    m_state >= CharacterAnimatorState_AIM_REACHED;
  const bool follow = m_target->getKind() == ControllerTargetKind_FOLLOW;

  bool planned = false;
  Matrix34 destination = walked;
  if (m_target->step(frame, destination, current, walked, idle)) {
    const uint32_t start = grid->findCellNear(current.t);
    const uint32_t goal = grid->findCellUnder(current.t, destination.t);
    if (start != 0 && goal != 0) {
      const CharacterSettings& settings = characterSettings();
      const float limit = follow ? settings.pathfindCompanionDistance : settings.pathfindDistance;
      if (follow) {
        Vector3 place;
        Scene* scene = grid->scene();
        if (scene && grid->cellPosition(goal, place)) {
          scene->companionTrail().addPoint(*scene, place, frame);
        }
      }
      if (grid->findPath(start, goal, limit)) {
        grid->startPath(destination);
        setState(CharacterAnimatorState_BEGIN_WALKING);
        planned = true;
      }
    } else if (goal == 0) {
      // Off the grid: straight there. A destination on the spot is moved a
      // little along the facing so that the route has a direction.
      Vector3 offset = destination.t;
      offset.subtract(current.t);
      if (dot(offset, offset) < 0.001f) {
        Vector3 step = current.axes.row[0];
        destination.t = current.t;
        destination.t.addVector3(step.scaleVector3(0.01f));
      }
      const std::vector<Vector3> points = {current.t, current.t, current.t, destination.t};
      grid->setPathPoints(points, -1.0f);
      grid->startPath(destination);
      setState(CharacterAnimatorState_BEGIN_WALKING);
      planned = true;
    }
  }

  std::vector<Vector3> points;
  Matrix34 built = destination;
  if (m_target->buildPath(points, current, Vector3(), built,
                          int32_t(grid->smoothedPath().size()), grid->progress)) {
    grid->setPathPoints(points, -1.0f);
    grid->startPath(built);
    setState(CharacterAnimatorState_BEGIN_WALKING);
    planned = true;
  }

  if (pending && !planned) {
    stop(CharacterAnimatorState_WAIT_COMMAND);
    return;
  }

  const bool force = !planned && m_state == CharacterAnimatorState_ROTATE_AIM_POSE;
  if (m_target->getAimPose(grid->aimPose.axes, current, force)) {
    setState(CharacterAnimatorState_AIM_POSE_REQUEST);
  }
}
