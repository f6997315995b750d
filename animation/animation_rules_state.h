// An animator's hold on a model's animation-control rules: the control state
// its animator sets, the rules the model is bound to, and the choice of the
// best-fitting rules' sequences for the body and face layers.
#pragma once

#include <cstdint>

#include "animation/anim_ctrl_rules.h"

class DataStream;
class Model;

class AnimationRulesState {
 public:
  static constexpr uint32_t kActive = 0x1;
  static constexpr uint32_t kBound = 0x2;
  static constexpr int32_t kNameMax = 127;
  // currentRule values besides rule indices.
  static constexpr int32_t kNoRule = -1;
  static constexpr int32_t kReset = -2;

  // Inactive, standing and looking ahead, bound to the rules named after
  // the model's resource.
  explicit AnimationRulesState(Model& model);

  // Binds to "<rules>.<instance name>" when that file exists (silently
  // looked up), else to `rules` itself; logged when neither exists.
  // Whether the state is bound.
  bool bindRulesMap(const char* rules);
  // Switching resets the per-table memory; switching off marks the state
  // changed so that the first choice after reactivation runs. Answers `on`.
  bool setActive(bool on);
  // Activates `other` and hands it this state's five values.
  void copyControlState(AnimationRulesState& other) const;
  // Starts the best rules' sequences of the body and face tables when the
  // control state changed. False when unbound, inactive, when the rules
  // cannot be had, or when a sequence could not be prepared or started.
  bool chooseAnimations();

  // Control state, flags, current rules, lead-in and play times, then the
  // rules name with a u16 length. The byte count or the first negative
  // stream result; a load with a control value outside its enumeration
  // fails with -1.
  int32_t save(DataStream& stream) const;
  int32_t load(DataStream& stream);

  bool active() const { return (flags & kActive) != 0; }
  bool bound() const { return (flags & kBound) != 0; }
  Model& model() const { return m_model; }

  char rulesName[kNameMax + 1] = {};
  uint32_t flags = 0;
  AnimationControlState control;
  int32_t currentRule[AnimCtrlRulesData::kTables] = {};
  float ruleBlend[AnimCtrlRulesData::kTables] = {};
  float ruleLength[AnimCtrlRulesData::kTables] = {};

 private:
  // The rules, their header loaded on first use; null when unavailable.
  AnimCtrlRulesData* rules() const;
  // Index of one of the best-scoring rules of the table, or -1.
  int32_t pickRule(const std::vector<AnimCtrlRule>& table) const;
  // Table 0's entries renamed for the held item and their durations taken;
  // false (logged) without an item or with a missing animation.
  bool applyHeldItem(AnimationSequence& sequence) const;

  Model& m_model;
};
