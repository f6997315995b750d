// The rules state in saved games, kept with its animator.
#include "animation/animation_rules_state.h"

#include <cstring>
#include <string>

#include "core/field_io.h"

// Keeps the rules state as one flat record, so both methods must handle the same fields in the
// same order. Saving writes straight from the members, while loading gathers the fields in locals,
// checks the control values and only then assigns the members.
int32_t AnimationRulesState::save(DataStream& stream) const {
  FieldWriter w(stream);
  w.i32(control.changeFlags);
  for (int32_t k = 0; k < kAnimationControlKeys; ++k) {
    w.i32(control.value(AnimationControlKey(k)));
  }
  w.u32(flags);
  for (int32_t v : currentRule) w.i32(v);
  for (float v : ruleBlend) w.f32(v);
  for (float v : ruleLength) w.f32(v);
  w.text16(std::string(rulesName, strnlen(rulesName, kNameMax)));
  return w.result();
}

int32_t AnimationRulesState::load(DataStream& stream) {
  // Clearing comes before the read, so a load that fails leaves an empty name while the other
  // members keep their old values. The zeros also end the name copied below, since strncpy fills
  // at most 127 of the 128 bytes.
  std::memset(rulesName, 0, sizeof(rulesName));
  FieldReader r(stream);
  AnimationControlState state;
  int32_t values[kAnimationControlKeys] = {};
  r.i32(state.changeFlags);
  for (int32_t& v : values) r.i32(v);
  uint32_t savedFlags = 0;
  int32_t rule[AnimCtrlRulesData::kTables] = {};
  float blend[AnimCtrlRulesData::kTables] = {};
  float length[AnimCtrlRulesData::kTables] = {};
  r.u32(savedFlags);
  for (int32_t& v : rule) r.i32(v);
  for (float& v : blend) r.f32(v);
  for (float& v : length) r.f32(v);
  std::string name;
  r.text16(name);
  if (!r) return r.result();
  // The values index the rules' mask bits: a saved game outside the
  // enumerations is refused rather than taken.
  for (int32_t k = 0; k < kAnimationControlKeys; ++k) {
    const AnimationControlKey key = AnimationControlKey(k);
    if (values[k] < 0 || values[k] >= animationControlValueCount(key)) return -1;
  }
  // The indices must follow the AnimationControlKey order in which save wrote the values.
  state.stance = values[0];
  state.movement = values[1];
  state.direction = values[2];
  state.action = values[3];
  state.look = values[4];
  control = state;
  flags = savedFlags;
  std::memcpy(currentRule, rule, sizeof(rule));
  std::memcpy(ruleBlend, blend, sizeof(blend));
  std::memcpy(ruleLength, length, sizeof(length));
  std::strncpy(rulesName, name.c_str(), kNameMax);
  return r.result();
}
