// The walking controllers' script handler names and their record, and the
// state texts and action-name check they share.
#include "characters/controller_handlers.h"

#include <cctype>
#include <cstring>
#include <vector>

#include "animation/animation_rules_state.h"
#include "core/field_io.h"
#include "core/log.h"

namespace {

// Keeps the script handler names of a walking controller in fixed slots, saves and loads them as
// length-prefixed text, and gives the controllers shared helpers for state texts and action names.
// Event, attribute and action names pass through loweredName before they are compared, so the
// tables here must be in lower case. The order of this table decides which slot an event fills and
// where it stands in the record, so it has to match the Index enum.
constexpr const char* kEventNames[ControllerHandlers::kCount] = {"onmovedone", "onbeforemovedone",
                                                                 "onactiondone"};

// The text lower-cased and cut at the name limit.
std::string loweredName(const char* text) {
  std::string out;
  if (!text) return out;
  for (size_t i = 0; text[i] && i < ControllerHandlers::kNameMax; ++i) {
    // The cast matters for characters above 127: where char is signed they are negative, and
    // tolower is not defined for such values.
    out.push_back(char(std::tolower(static_cast<unsigned char>(text[i]))));
  }
  return out;
}

// Takes a length, so the text need not end in a zero. At most 127 characters are copied, which
// leaves room for the closing zero in the 128-byte slot.
void storeName(char (&slot)[ControllerHandlers::kNameMax + 1], const char* text, size_t n) {
  if (n > ControllerHandlers::kNameMax) n = ControllerHandlers::kNameMax;
  if (n > 0) std::memcpy(slot, text, n);
  slot[n] = '\0';
}

}  // namespace

bool ControllerHandlers::setEvent(const char* event, const char* handler) {
  const std::string name = loweredName(event);
  for (int32_t i = 0; i < kCount; ++i) {
    if (name == kEventNames[i]) {
      // A null handler is stored as empty text, which is the unset state.
      const char* text = handler ? handler : "";
      storeName(m_names[i], text, std::strlen(text));
      return true;
    }
  }
  return logError("Controller not support event with name [%s]", name.c_str());
}

void ControllerHandlers::clear() {
  for (auto& slot : m_names) slot[0] = '\0';
}

const char* ControllerHandlers::name(int32_t index) const {
  if (index < 0 || index >= kCount) return "";
  return m_names[index];
}

int32_t ControllerHandlers::save(DataStream& stream) const {
  FieldWriter w(stream);
  for (const auto& slot : m_names) {
    // The closing zero is not saved: "walk" becomes the length 4 and four bytes.
    const size_t n = strnlen(slot, kNameMax);
    w.u16(uint16_t(n)).bytes(slot, int32_t(n));
  }
  return w.result();
}

int32_t ControllerHandlers::load(DataStream& stream) {
  FieldReader r(stream);
  // The names are gathered here and copied over m_names in one step at the end, so a damaged
  // record changes none of them.
  char names[kCount][kNameMax + 1] = {};
  for (auto& slot : names) {
    uint16_t length = 0;
    r.u16(length);
    if (!r) break;
    // A name longer than its field keeps the first 127 characters; the
    // rest is read past so the record stays in step.
    const int32_t kept = length > kNameMax ? int32_t(kNameMax) : int32_t(length);
    char text[kNameMax + 1] = {};
    r.bytes(text, kept);
    // A length of 200 keeps 127 characters and reads the other 73 into a scratch buffer.
    if (length > kNameMax) {
      std::vector<char> rest(size_t(length) - kNameMax);
      r.bytes(rest.data(), int32_t(rest.size()));
    }
    if (!r) break;
    // A zero inside the saved bytes ends the name there.
    storeName(slot, text, strnlen(text, size_t(kept)));
  }
  if (!r) {
    logError("Controller event handler names: saved record is damaged");
    return r.result();
  }
  std::memcpy(m_names, names, sizeof(m_names));
  return r.result();
}

std::string controllerStateText(const AnimationRulesState& rules, const char* attribute,
                                const char* unsupportedMessage) {
  // The position in this list is cast to AnimationControlKey below, so the order must follow that
  // enum.
  static constexpr const char* kAttributes[kAnimationControlKeys] = {"stance", "movement",
                                                                     "direction", "action", "look"};
  const std::string name = loweredName(attribute);
  if (!name.empty()) {
    for (int32_t k = 0; k < kAnimationControlKeys; ++k) {
      if (name != kAttributes[k]) continue;
      const AnimationControlKey key = AnimationControlKey(k);
      const char* text = animationControlName(key, rules.control.value(key));
      return text ? text : "unknown";
    }
    logError("Invalid CONTROLLER_ATTRIBUTES map name [%s]", name.c_str());
  }
  logError("%s", unsupportedMessage ? unsupportedMessage : "");
  return std::string();
}

void checkActionName(const char* action) {
  const std::string name = loweredName(action);
  // A null action also ends here, since loweredName turns it into empty text; neither case is
  // logged.
  if (name.empty()) return;
  if (animationControlValue(AnimationControlKey::Action, name.c_str()) < 0) {
    logError("Invalid AC_ACTION map name [%s]", name.c_str());
  }
}
