// The control enumerations' texts, the control state's setters, rule
// scoring and the ".adb" reader and writer.
#include "animation/anim_ctrl_rules.h"

#include <cstring>
#include <string>

#include "core/field_io.h"
#include "core/log.h"
#include "world/scene_holders.h"

namespace {

// The position of a text is its enumeration value, so the order here must match AC_STANCE; the
// four lists below follow their enumerations in the same way. A text added or moved in one place
// only would give scripts and data the wrong value.
const char* const kStanceNames[] = {"crouch", "stand", "stand_item"};
const char* const kMovementNames[] = {"idle", "rotate", "walk", "run", "jump", "fall", "land"};
const char* const kDirectionNames[] = {"none", "fw",      "bk",      "left",   "right",
                                       "fw+left", "fw+right", "bk+left", "bk+right"};
const char* const kActionNames[] = {
    "none",       "open",       "knock",      "glass",     "pick",      "greeting",  "sign",
    "look",       "speak",      "listen",     "take_floor", "take_table", "take_wall", "take_up",
    "open_door",  "put_floor",  "put_table",  "put_wall",  "put_up"};
const char* const kLookNames[] = {"high", "middle", "low"};

// The length comes from the array itself, so the range that set() accepts grows and shrinks with
// the list of texts.
struct KeyTable {
  const char* const* names;
  int32_t count;
  const char* refusal;
};

template <size_t N>
constexpr KeyTable table(const char* const (&names)[N], const char* refusal) {
  return {names, int32_t(N), refusal};
}

// Indexed by AnimationControlKey, so the rows must stay in the order Stance, Movement, Direction,
// Action, Look.
const KeyTable kKeys[kAnimationControlKeys] = {
    table(kStanceNames, "invalid animation state AC_STANCE value"),
    table(kMovementNames, "invalid animation state AC_MOVEMENT value"),
    table(kDirectionNames, "invalid animation state AC_DIRECTION value"),
    table(kActionNames, "invalid animation state AC_ACTION value"),
    table(kLookNames, "invalid animation state AC_LOOK value")};

// A key cast from an integer outside 0..4 gives null, and the callers turn that into 0, null, -1
// or false instead of indexing past kKeys.
const KeyTable* keyTable(AnimationControlKey key) {
  const int32_t k = int32_t(key);
  return k >= 0 && k < kAnimationControlKeys ? &kKeys[k] : nullptr;
}

// Rules hold a sequence each: at least the mask words and the sequence's
// flags and count.
constexpr int32_t kMinRuleBytes = 4 * kAnimationControlKeys + 8;

}  // namespace

int32_t animationControlValueCount(AnimationControlKey key) {
  const KeyTable* t = keyTable(key);
  return t ? t->count : 0;
}

const char* animationControlName(AnimationControlKey key, int32_t value) {
  const KeyTable* t = keyTable(key);
  return t && value >= 0 && value < t->count ? t->names[value] : nullptr;
}

// Compares texts one by one and case-sensitively: "run" gives 3 for Movement, while "Run" gives
// -1.
int32_t animationControlValue(AnimationControlKey key, const char* text) {
  const KeyTable* t = keyTable(key);
  if (!t || !text) return -1;
  for (int32_t v = 0; v < t->count; ++v) {
    if (std::strcmp(t->names[v], text) == 0) return v;
  }
  return -1;
}

// Checks the key and the value before it touches anything, so a refused call leaves both the field
// and changeFlags as they were.
bool AnimationControlState::set(AnimationControlKey key, int32_t v) {
  const KeyTable* t = keyTable(key);
  if (!t) return false;
  // Negative values are refused too: the scoring shifts by the value.
  if (v < 0 || v >= t->count) return logError("%s", t->refusal);
  // The switch covers the five keys and keyTable() has turned away others, so the pointer is set
  // by the time it is dereferenced.
  int32_t* field = nullptr;
  switch (key) {
    case AnimationControlKey::Stance: field = &stance; break;
    case AnimationControlKey::Movement: field = &movement; break;
    case AnimationControlKey::Direction: field = &direction; break;
    case AnimationControlKey::Action: field = &action; break;
    case AnimationControlKey::Look: field = &look; break;
  }
  // Setting the value already held leaves the flags alone. A real change of any key first drops
  // the walk/run marks, so they describe the latest change only: walk to run gives 0x3, and a
  // following look change gives 0x1. kChanged is not cleared here.
  if (*field != v) {
    changeFlags = (changeFlags & ~(kWalkToRun | kRunToWalk)) | kChanged;
    if (key == AnimationControlKey::Movement) {
      // Needs the old movement, so the new value may be stored only after these two tests.
      if (*field == AC_MOVEMENT_RUN && v == AC_MOVEMENT_WALK) changeFlags |= kRunToWalk;
      if (*field == AC_MOVEMENT_WALK && v == AC_MOVEMENT_RUN) changeFlags |= kWalkToRun;
    }
  }
  *field = v;
  return true;
}

bool AnimationControlState::setStance(int32_t v) { return set(AnimationControlKey::Stance, v); }
bool AnimationControlState::setMovement(int32_t v) { return set(AnimationControlKey::Movement, v); }
bool AnimationControlState::setDirection(int32_t v) {
  return set(AnimationControlKey::Direction, v);
}
bool AnimationControlState::setAction(int32_t v) { return set(AnimationControlKey::Action, v); }
bool AnimationControlState::setLook(int32_t v) { return set(AnimationControlKey::Look, v); }

int32_t AnimationControlState::value(AnimationControlKey key) const {
  switch (key) {
    case AnimationControlKey::Stance: return stance;
    case AnimationControlKey::Movement: return movement;
    case AnimationControlKey::Direction: return direction;
    case AnimationControlKey::Action: return action;
    case AnimationControlKey::Look: return look;
  }
  return 0;
}

// Turns each current value into one bit and tests it against that key's mask. With stance at 1 the
// bit is 0x2: a mask of 0x2 adds 10, 0x3 adds 1, and 0x1 or 0 refuses the whole rule. Two exact
// and three broader masks make 23.
int32_t AnimCtrlRule::score(const AnimationControlState& state) const {
  int32_t total = 0;
  for (int32_t k = 0; k < kAnimationControlKeys; ++k) {
    // The fields are public and can be written without set(); the & 31 keeps the shift defined for
    // such values too.
    const uint32_t bit = 1u << (uint32_t(state.value(AnimationControlKey(k))) & 31u);
    const uint32_t mask = masks[k];
    if ((mask & bit) == 0) return -1;
    total += mask == bit ? 10 : 1;
  }
  return total;
}

// Parses into local tables and moves them over only when all five are complete, so an error part
// way leaves the members empty. The name is replaced earlier, as soon as its text has been read.
int32_t AnimCtrlRulesData::read(DataStream& stream) {
  for (auto& table : tables) table.clear();
  FieldReader r(stream);
  std::string text;
  r.text8(text);
  if (!r) return r.result();
  std::memset(name, 0, sizeof(name));
  // The buffer was zeroed and its last byte is never written, so a cut name stays terminated.
  std::strncpy(name, text.c_str(), kNameMax);
  std::vector<AnimCtrlRule> read[kTables];
  for (auto& table : read) {
    int32_t count = 0;
    r.i32(count).check(count >= 0);
    // Bounds the count before resize(), so a corrupt file cannot demand a huge table. A rule takes
    // at least 28 bytes, so 10 rules need 280 left; the 64-bit product cannot overflow.
    if (r) r.check(int64_t(count) * kMinRuleBytes <= int64_t(r.remaining()));
    if (!r) return r.result();
    table.resize(size_t(count));
    for (AnimCtrlRule& rule : table) {
      for (uint32_t& mask : rule.masks) r.u32(mask);
      if (r) r.add(rule.sequence.read(stream));
      if (!r) return r.result();
    }
  }
  for (int32_t t = 0; t < kTables; ++t) tables[t] = std::move(read[t]);
  return r.result();
}

// Must keep the field order of read(). strnlen() stops at 127 characters even if the name has no
// terminator.
int32_t AnimCtrlRulesData::write(DataStream& stream) const {
  FieldWriter w(stream);
  w.text8(std::string(name, strnlen(name, kNameMax)));
  for (const auto& table : tables) {
    w.i32(int32_t(table.size()));
    for (const AnimCtrlRule& rule : table) {
      for (uint32_t mask : rule.masks) w.u32(mask);
      if (w) w.add(rule.sequence.write(stream));
    }
  }
  return w.result();
}

// Frees the holder's old rules first and hands over new ones only after a successful read, so the
// holder has null after a failure. The item's name is a starting value that read() replaces with
// the one stored in the file.
int32_t AnimCtrlRulesData::readHeader(const char* name, DataStream& stream,
                                      ResourceHolder<AnimCtrlRulesData>& holder) {
  delete holder.resource;
  holder.resource = nullptr;
  auto* rules = new AnimCtrlRulesData();
  std::strncpy(rules->name, name ? name : "", kNameMax);
  const int32_t result = rules->read(stream);
  if (result < 0) {
    delete rules;
    logResourceError("Failed read animation rules [%s] data", name ? name : "");
    return result;
  }
  holder.resource = rules;
  return result;
}

// Drops rules held from before, then sets up the holder under the new name.
bool AnimCtrlRulesResource::create(const char* name, bool report) {
  delete holder.resource;
  holder.resource = nullptr;
  m_fileMissing = !initSceneHolder(holder, name, report);
  return !m_fileMissing;
}
