// Binding a model to its animation-control rules and choosing the rules'
// sequences whenever the animator changed the control state.
#include "animation/animation_rules_state.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "animation/animation_data_managers.h"
#include "animation/model_animation_component.h"
#include "core/log.h"
#include "objects/model.h"
#include "objects/model_resource.h"

namespace {

// Row K: the tables whose running rule (above 0) keeps table K from
// choosing. The diagonal is never consulted.
constexpr bool kExcludedBy[AnimCtrlRulesData::kTables][AnimCtrlRulesData::kTables] = {
    {true, true, true, false, false},
    {false, true, false, false, false},
    {false, false, true, false, false},
    {false, false, false, false, false},
    {false, false, false, false, false}};

// Clearing the whole buffer first leaves the last byte zero, since at most kNameMax characters are
// copied after it: a longer name is cut but still terminated. The text must not lie inside the
// buffer, as it would be wiped before the copy.
void copyName(char (&out)[AnimationRulesState::kNameMax + 1], const char* text) {
  std::memset(out, 0, sizeof(out));
  std::strncpy(out, text ? text : "", AnimationRulesState::kNameMax);
}

}  // namespace

// The initial setActive(false) also raises the changed mark, so the first choice after activation
// evaluates the rules.
AnimationRulesState::AnimationRulesState(Model& model) : m_model(model) {
  bindRulesMap(model.resource().name());
  setActive(false);
}

// Rules made for this one instance win over the general ones: for rules "guard" and an instance
// "gate1" the key "guard.gate1" is tried first, then "guard". The bound mark is dropped at the
// start and rulesName is written only on success, so after a failure the old name may remain and
// only the mark tells whether it counts.
bool AnimationRulesState::bindRulesMap(const char* rules) {
  flags &= ~kBound;
  const char* name = rules ? rules : "";
  AnimCtrlRulesManager* manager = g_animation ? g_animation->rules.get() : nullptr;
  if (manager) {
    std::string key = std::string(name) + "." + m_model.instanceName();
    // An instance's own rules are optional: their absence is not reported.
    AnimCtrlRulesResource* own = manager->findOrCreate(key.c_str(), false);
    if (own && !own->fileMissing()) {
      flags |= kBound;
      copyName(rulesName, key.c_str());
    } else {
      AnimCtrlRulesResource* general = manager->findOrCreate(name, true);
      if (general && !general->fileMissing()) {
        flags |= kBound;
        copyName(rulesName, name);
      }
    }
  }
  if (!bound()) {
    logError("Object [%s]: Required animation rules map [%s] for model [%s]",
             m_model.instanceName(), name, m_model.resource().name());
  }
  return bound();
}

// Returns the requested state, not the previous one. Switching off raises the changed mark even
// when the rules were off already, while the per-table records are reset only on a real switch, so
// a repeated call with the same value keeps the running rules.
bool AnimationRulesState::setActive(bool on) {
  const uint32_t before = flags;
  if (on) {
    flags |= kActive;
  } else {
    flags &= ~kActive;
    control.changeFlags |= AnimationControlState::kChanged;
  }
  if ((before ^ flags) & kActive) {
    for (int32_t k = 0; k < AnimCtrlRulesData::kTables; ++k) {
      currentRule[k] = kReset;
      ruleBlend[k] = 0.0f;
      ruleLength[k] = 0.0f;
    }
  }
  return on;
}

// The target is activated first, because activation may reset its rule records. The five control
// values then go through its setters, and its change flags are not overwritten with this object's.
void AnimationRulesState::copyControlState(AnimationRulesState& other) const {
  other.setActive(true);
  other.control.setStance(control.stance);
  other.control.setMovement(control.movement);
  other.control.setDirection(control.direction);
  other.control.setAction(control.action);
  other.control.setLook(control.look);
}

// The item is looked up by name on every call and its header loaded on first need, so no pointer
// to the rules is kept between calls.
AnimCtrlRulesData* AnimationRulesState::rules() const {
  AnimCtrlRulesManager* manager = g_animation ? g_animation->rules.get() : nullptr;
  AnimCtrlRulesResource* item = manager ? manager->findOrCreate(rulesName, true) : nullptr;
  if (!item || item->fileMissing()) return nullptr;
  ResourceHolder<AnimCtrlRulesData>& holder = item->holder;
  if (!holder.headerLoaded() && !holder.loadHeader()) return nullptr;
  return item->data();
}

// Picks at random among the rules that share the highest positive score. With scores 0, 3, 5, 5, 2
// the 3 is listed first, the first 5 clears the list, the second 5 joins it, and the result is
// index 2 or 3. Scores of zero or below never match, so a table without a positive score gives
// kNoRule.
int32_t AnimationRulesState::pickRule(const std::vector<AnimCtrlRule>& table) const {
  int32_t best = 0;
  std::vector<int32_t> candidates;
  for (size_t i = 0; i < table.size(); ++i) {
    const int32_t score = table[i].score(control);
    if (score <= 0 || score < best) continue;
    if (score > best) {
      best = score;
      candidates.clear();
    }
    candidates.push_back(int32_t(i));
  }
  if (candidates.empty()) return kNoRule;
  return candidates[size_t(std::rand()) % candidates.size()];
}

// Fits the entry names to the attached item. With an item "cup", "idle_*_loop" becomes
// "idle_cup_loop" and "hold_" becomes "hold_cup"; only the first star is replaced. The duration is
// computed again because the name now means another animation. The loop goes on after a missing
// one, so every missing name is logged.
bool AnimationRulesState::applyHeldItem(AnimationSequence& sequence) const {
  ModelScene* scene = m_model.owner();
  Model* item = scene ? scene->ownerModelOf(&m_model) : nullptr;
  if (!item) {
    return logError("Stand Item require attached child object for model [%s] (%s)",
                    m_model.instanceName(), m_model.resource().name());
  }
  const std::string itemName = item->instanceName();
  bool allFound = true;
  for (int32_t i = 0; i < sequence.entries.count(); ++i) {
    AnimationSequenceEntry& entry = sequence.entries[i];
    std::string name = entry.name;
    const size_t star = name.find('*');
    if (star != std::string::npos) {
      name.replace(star, 1, itemName);
    } else {
      name += itemName;
    }
    copyName(entry.name, name.c_str());
    if (!entry.computeDuration()) {
      logError("Can't find animation [%s] for object [%s] (%s)", entry.name, itemName.c_str(),
               item->resource().name());
      allFound = false;
    }
  }
  return allFound;
}

// True also when nothing changed since the last choice. The rules are fetched before that test, so
// absent rules give false even for an unchanged state.
bool AnimationRulesState::chooseAnimations() {
  if (!active() || !bound()) return false;
  AnimCtrlRulesData* data = rules();
  if (!data) return false;
  if (!(control.changeFlags & AnimationControlState::kChanged)) return true;
  control.changeFlags &= ~AnimationControlState::kChanged;
  bool result = true;
  for (int32_t table : {AnimCtrlRulesData::kBodyTable, AnimCtrlRulesData::kFaceTable}) {
    int32_t choice = pickRule(data->tables[table]);
    // A running rule of an excluding table overrides the score and forces kNoRule. Index 0 does
    // not count as running here. currentRule is updated table by table, so where the matrix links
    // body and face, the face is tested against the body's new choice.
    for (int32_t other = 0; other < AnimCtrlRulesData::kTables; ++other) {
      if (other != table && kExcludedBy[table][other] && currentRule[other] > 0) choice = kNoRule;
    }
    // A rule that is chosen again keeps playing instead of restarting. A change to kNoRule is
    // recorded but starts nothing, and nothing here stops what already plays.
    if (choice == currentRule[table]) continue;
    currentRule[table] = choice;
    if (choice == kNoRule) continue;

    // The renaming for a held item and the blend change below are written to this local sequence.
    AnimationSequence sequence;
    sequence.flags = data->tables[table][size_t(choice)].sequence.flags;
    sequence.entries = data->tables[table][size_t(choice)].sequence.entries;
    if (table == AnimCtrlRulesData::kBodyTable && control.stance == AC_STANCE_STAND_ITEM &&
        !applyHeldItem(sequence)) {
      return false;
    }
    if (sequence.entries.count() > 0) {
      AnimationSequenceEntry& first = sequence.entries[0];
      // A change between walking and running gets a blend period of 1.0 in place of the rule's
      // own. This must come before ruleBlend is stored, so that the record matches what is played.
      if (control.changeFlags &
          (AnimationControlState::kWalkToRun | AnimationControlState::kRunToWalk)) {
        first.blendPeriod = 1.0;
      }
      ruleBlend[table] = float(first.blendPeriod);
      double length = first.length;
      // A relative length counts in units of the animation's duration and is scaled by speed:
      // length 3 at speed 1.5 with duration 2.0 gives 3 / 1.5 * 2.0 = 4.0.
      if (first.flags & AnimationSequenceEntry::kLengthRelative) {
        length = length / first.speed * first.duration;
      }
      // A random start takes 1.0 off the recorded length, so 4.0 becomes 3.0. A length of 0.5
      // stays as it is, since the subtraction would make it negative.
      if ((first.flags & AnimationSequenceEntry::kRandomStart) && length >= 1.0) length -= 1.0;
      ruleLength[table] = float(length);
    }
    auto* animation = dynamic_cast<ModelAnimationComponent*>(m_model.animation());
    const int32_t layer = table == AnimCtrlRulesData::kFaceTable ? 1 : 0;
    // A failed start is logged and makes the result false, but the loop still goes on to the other
    // table.
    if (!animation || !animation->playSequence(sequence, layer, table, false, true, true)) {
      logError("Fail to append control animation sequence for object [%s]",
               m_model.instanceName());
      result = false;
    }
  }
  return result;
}
