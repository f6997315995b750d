// The script handlers a walking controller (a character or a boat) calls
// when a walk ends or an action finishes, and the state and action-name
// helpers both controllers share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class AnimationRulesState;
class DataStream;

class ControllerHandlers {
 public:
  static constexpr size_t kNameMax = 127;
  static constexpr int32_t kCount = 3;
  enum Index : int32_t { kMoveDone = 0, kBeforeMoveDone = 1, kActionDone = 2 };

  ControllerHandlers() { clear(); }

  // The event name is compared case-blind with "onmovedone",
  // "onbeforemovedone" and "onactiondone"; the handler (cut at 127
  // characters) keeps its case. Any other event logs "Controller not
  // support event with name [%s]" and answers false.
  bool setEvent(const char* event, const char* handler);
  void clear();
  // Empty text when unset or out of range.
  const char* name(int32_t index) const;

  // Each name as a u16 length and its bytes. A length above 127 is cut
  // there and the rest skipped. Bytes or negative (logged).
  int32_t save(DataStream& stream) const;
  int32_t load(DataStream& stream);

 private:
  char m_names[kCount][kNameMax + 1];
};

// The value name of one of the rules' "stance", "movement", "direction",
// "action" or "look" controls ("unknown" outside its list). Another
// attribute logs "Invalid CONTROLLER_ATTRIBUTES map name [%s]" and then the
// given message; an empty attribute logs only the message. Both give an
// empty text.
std::string controllerStateText(const AnimationRulesState& rules, const char* attribute,
                                const char* unsupportedMessage);
// Logs "Invalid AC_ACTION map name [%s]" for a non-empty name (lower-cased,
// cut at 127) that names no action.
void checkActionName(const char* action);
