// The button bindings: the defaults of section setup-defaults and the
// player's bindings in an options section (two variables per button,
// "<button>_0" and "<button>_1", holding input names).
#include <string>

#include "core/config_store.h"
#include "core/log.h"
#include "input/input_actions.h"
#include "input/input_setup.h"
#include "input/input_virtual_button.h"
#include "platform/text.h"

namespace {

constexpr size_t kNameMax = 127;

// The first id 0..153 whose name equals the text without regard to case;
// INPUT_NONE when none does.
uint32_t bindingOfText(const std::string& text) {
  struct LowerNames {
    std::string names[INPUT_NONE];
    LowerNames() {
      for (uint32_t id = 0; id < INPUT_NONE; ++id) names[id] = platform::lowerAnsi(inputNames()[id]);
    }
  };
  static const LowerNames lower;
  const std::string wanted = platform::lowerAnsi(text.substr(0, kNameMax));
  for (uint32_t id = 0; id < INPUT_NONE; ++id) {
    if (lower.names[id] == wanted) return id;
  }
  return INPUT_NONE;
}

std::string variableName(uint32_t button, int slot) {
  return std::string(virtualButtonName(button)) + (slot ? "_1" : "_0");
}

// The name a binding is written as. Unbound is "NONE"; an id outside the
// name table (a script may store any number) never fires, like "UNDEFINED".
const char* nameOfBinding(uint32_t id) {
  return id < kInputNameCount ? inputNames()[id] : inputNames()[INPUT_UNDEFINED];
}

}  // namespace

void InputVirtualButton::bindDefaults() {
  for (auto& e : entries) e = InputVirtualButtonValue();
  for (uint32_t b = 0; b < uint32_t(kVirtualButtonCount); ++b) {
    InputVirtualButtonValue& e = entries[b];
    e.flags = virtualButtonFlags(b);
    for (int slot = 0; slot < 2; ++slot) {
      const std::string& text = defaultButtonBinding(b, slot);
      if (text.empty()) continue;
      const uint32_t id = bindingOfText(text);
      if (id == INPUT_NONE) {
        logError("Invalid action key map name [%s]", text.c_str());
        continue;
      }
      (slot ? e.action1 : e.action0) = id;
    }
  }
}

void InputVirtualButton::readBindings(const char* section) {
  if (!g_config || !section) return;
  ConfigCategory& category = g_config->category(section);
  for (uint32_t b = 0; b < uint32_t(kVirtualButtonCount); ++b) {
    InputVirtualButtonValue& e = entries[b];
    for (int slot = 0; slot < 2; ++slot) {
      uint32_t& action = slot ? e.action1 : e.action0;
      int32_t index = int32_t(action < kInputNameCount ? action : INPUT_UNDEFINED);
      category.variable(variableName(b, slot), 0)
          .readEnum(index, index, inputNames(), int32_t(kInputNameCount));
      action = uint32_t(index);
    }
  }
}

void InputVirtualButton::writeBindings(const char* section) {
  if (!g_config || !section) return;
  ConfigCategory& category = g_config->category(section);
  for (uint32_t b = 0; b < uint32_t(kVirtualButtonCount); ++b) {
    for (int slot = 0; slot < 2; ++slot) {
      const uint32_t action = slot ? entries[b].action1 : entries[b].action0;
      category.variable(variableName(b, slot), 0).setText(nameOfBinding(action));
    }
  }
  g_config->saveRequest = 1;
  g_config->reloadRequest = 0;
}
