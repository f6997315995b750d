// The character animator's record: i32 state, u32 flags, the target when
// flag 0x400 is set, f64 state time, u32 grid handle, the walk-near
// direction and the rules state's record.
#include <string>

#include "characters/animator_support.h"
#include "characters/character_animator.h"
#include "characters/controller_target.h"
#include "objects/model.h"

int32_t CharacterAnimator::save(DataStream& stream) {
  if (m_target) {
    m_flags |= kHasTarget;
  } else {
    m_flags &= ~kHasTarget;
  }
  return writeAnimatorRecord(stream, m_state, m_flags, m_target.get(), m_stateTime, m_grid,
                             m_walkNearDirection, *m_rules);
}

int32_t CharacterAnimator::load(DataStream& stream) {
  release();
  AnimatorRecord record;
  const std::string owner = std::string("Character [") + m_model->instanceName() + "] animator";
  const int32_t result =
      readAnimatorRecord(stream, CharacterAnimatorState_COUNT, owner, record, *m_rules);
  if (result < 0) return result;
  m_state = record.state;
  m_flags = (record.flags & ~kHasTarget) | (record.target ? kHasTarget : 0u) | kLoaded;
  m_target = std::move(record.target);
  m_stateTime = record.stateTime;
  m_grid = ObjectHandle(record.grid);
  m_walkNearDirection = record.vector;
  return result;
}
