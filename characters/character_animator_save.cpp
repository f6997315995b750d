// The character animator's record: i32 state, u32 flags, the target when
// flag 0x400 is set, f64 state time, u32 grid handle, the walk-near
// direction and the rules state's record.
#include <cmath>

#include "animation/animation_rules_state.h"
#include "characters/character_animator.h"
#include "characters/controller_target.h"
#include "core/field_io.h"
#include "core/log.h"
#include "core/matrix_fields.h"
#include "objects/model.h"

int32_t CharacterAnimator::save(DataStream& stream) {
  if (m_target) {
    m_flags |= kHasTarget;
  } else {
    m_flags &= ~kHasTarget;
  }
  FieldWriter w(stream);
  w.i32(m_state).u32(m_flags);
  if (m_target && w) w.add(writeControllerTarget(stream, m_target.get()));
  w.f64(m_stateTime).u32(m_grid.value());
  writeVector3(w, m_walkNearDirection);
  if (w) w.add(m_rules->save(stream));
  return w.result();
}

int32_t CharacterAnimator::load(DataStream& stream) {
  release();
  FieldReader r(stream);
  int32_t state = 0;
  uint32_t flags = 0;
  r.i32(state);
  if (r && (state < 0 || state >= CharacterAnimatorState_COUNT)) {
    logError("Character [%s] animator: saved state %i is unknown", m_model->instanceName(),
             state);
    return -1;
  }
  r.u32(flags);
  std::unique_ptr<ControllerTarget> target;
  if (r && (flags & kHasTarget)) r.add(readControllerTarget(stream, target));
  double stateTime = 0.0;
  uint32_t grid = 0;
  Vector3 walkNear;
  r.f64(stateTime).u32(grid);
  readVector3(r, walkNear);
  if (r) {
    r.check(std::isfinite(stateTime) && std::isfinite(walkNear.x) && std::isfinite(walkNear.y) &&
            std::isfinite(walkNear.z));
  }
  if (r) r.add(m_rules->load(stream));
  if (!r) {
    logError("Character [%s] animator: saved record is damaged", m_model->instanceName());
    return r.result() < 0 ? r.result() : -1;
  }
  m_state = state;
  m_flags = (flags & ~kHasTarget) | (target ? kHasTarget : 0u) | kLoaded;
  m_target = std::move(target);
  m_stateTime = stateTime;
  m_grid = ObjectHandle(grid);
  m_walkNearDirection = walkNear;
  return r.result();
}
