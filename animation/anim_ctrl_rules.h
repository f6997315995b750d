// Animation-control rules: the five small enumerations in which animators
// describe what a model is doing, the control state that holds them, and
// the compiled rules (".adb") that map a state onto animation sequences.
// Items of the rules manager (animation_data_managers.h).
#pragma once

#include <cstdint>
#include <vector>

#include "animation/animation_sequence.h"
#include "render/resource_holder.h"
#include "render/resource_item.h"
#include "render/resource_object.h"

class DataStream;

enum AC_STANCE : int32_t { AC_STANCE_CROUCH, AC_STANCE_STAND, AC_STANCE_STAND_ITEM };
enum AC_MOVEMENT : int32_t {
  AC_MOVEMENT_IDLE,
  AC_MOVEMENT_ROTATE,
  AC_MOVEMENT_WALK,
  AC_MOVEMENT_RUN,
  AC_MOVEMENT_JUMP,
  AC_MOVEMENT_FALL,
  AC_MOVEMENT_LAND
};
enum AC_DIRECTION : int32_t {
  AC_DIRECTION_NONE,
  AC_DIRECTION_FW,
  AC_DIRECTION_BK,
  AC_DIRECTION_LEFT,
  AC_DIRECTION_RIGHT,
  AC_DIRECTION_FW_LEFT,
  AC_DIRECTION_FW_RIGHT,
  AC_DIRECTION_BK_LEFT,
  AC_DIRECTION_BK_RIGHT
};
enum AC_ACTION : int32_t {
  AC_ACTION_NONE,
  AC_ACTION_OPEN,
  AC_ACTION_KNOCK,
  AC_ACTION_GLASS,
  AC_ACTION_PICK,
  AC_ACTION_GREETING,
  AC_ACTION_SIGN,
  AC_ACTION_LOOK,
  AC_ACTION_SPEAK,
  AC_ACTION_LISTEN,
  AC_ACTION_TAKE_FLOOR,
  AC_ACTION_TAKE_TABLE,
  AC_ACTION_TAKE_WALL,
  AC_ACTION_TAKE_UP,
  AC_ACTION_OPEN_DOOR,
  AC_ACTION_PUT_FLOOR,
  AC_ACTION_PUT_TABLE,
  AC_ACTION_PUT_WALL,
  AC_ACTION_PUT_UP
};
enum AC_LOOK : int32_t { AC_LOOK_HIGH, AC_LOOK_MIDDLE, AC_LOOK_LOW };

// The five keys of a control state, in the order of masks and records.
enum class AnimationControlKey : int32_t { Stance, Movement, Direction, Action, Look };
constexpr int32_t kAnimationControlKeys = 5;

// The number of values of a key's enumeration (3, 7, 9, 19, 3).
int32_t animationControlValueCount(AnimationControlKey key);
// The text that names a value to scripts and data; null outside the
// enumeration.
const char* animationControlName(AnimationControlKey key, int32_t value);
// The value a text names (exact match), or -1.
int32_t animationControlValue(AnimationControlKey key, const char* text);

struct AnimationControlState {
  // changeFlags bits.
  static constexpr int32_t kChanged = 0x1;
  static constexpr int32_t kWalkToRun = 0x2;
  static constexpr int32_t kRunToWalk = 0x4;

  // A value outside the enumeration is refused (logged, false) and the
  // previous value stays.
  bool setStance(int32_t v);
  bool setMovement(int32_t v);
  bool setDirection(int32_t v);
  bool setAction(int32_t v);
  bool setLook(int32_t v);
  bool set(AnimationControlKey key, int32_t v);
  int32_t value(AnimationControlKey key) const;

  int32_t changeFlags = 0;
  int32_t stance = AC_STANCE_STAND;
  int32_t movement = AC_MOVEMENT_IDLE;
  int32_t direction = AC_DIRECTION_NONE;
  int32_t action = AC_ACTION_NONE;
  int32_t look = AC_LOOK_MIDDLE;
};

struct AnimCtrlRule {
  // 10 for each key whose mask accepts only the current value, 1 for a
  // broader mask; -1 when any mask refuses its value (5..50 otherwise).
  int32_t score(const AnimationControlState& state) const;

  AnimationSequence sequence;
  // Bit v accepts value v: stance, movement, direction, action, look.
  uint32_t masks[kAnimationControlKeys] = {};
};

class AnimCtrlRulesData : public ResourceObject {
 public:
  static constexpr int32_t kTables = 5;
  static constexpr int32_t kNameMax = 127;
  // Table 0 plays on the body layer, table 3 on the face layer; the others
  // are kept but never chosen from.
  static constexpr int32_t kBodyTable = 0;
  static constexpr int32_t kFaceTable = 3;

  // The kind's header reader: creates the rules in `holder.resource` named
  // after the item and reads them; on a short or malformed file logs
  // "Failed read animation rules [%s] data" and answers a negative value.
  static int32_t readHeader(const char* name, DataStream& stream,
                            ResourceHolder<AnimCtrlRulesData>& holder);

  // The ".adb" form: u8 name length and the name; then per table an i32
  // count and the rules (five i32 masks and the sequence's stream form).
  // Counts are checked against the bytes left; a name longer than 127
  // characters keeps 127. The bytes read or a negative error; the tables
  // are empty after an error.
  int32_t read(DataStream& stream);
  int32_t write(DataStream& stream) const;

  char name[kNameMax + 1] = {};
  std::vector<AnimCtrlRule> tables[kTables];
};

inline constexpr ResourceKind kAnimCtrlRulesResourceKind{"anim rules data", "anim rules", ".adb",
                                                         "", "", ".xls", ""};

class AnimCtrlRulesResource : public ResourceItem<AnimCtrlRulesData> {
 public:
  explicit AnimCtrlRulesResource(const char* name)
      : ResourceItem(kAnimCtrlRulesResourceKind, name) {}

  // Names the holder and looks its ".adb" up: a missing file marks the
  // holder unavailable for good, logged as "Fail while create ..." when
  // `report`. False when the file is missing.
  bool create(const char* name, bool report);
  bool fileMissing() const { return m_fileMissing; }

  // The rules, once their header is loaded; null before.
  AnimCtrlRulesData* data() const { return holder.headerLoaded() ? holder.resource : nullptr; }

 private:
  bool m_fileMissing = false;
};
