/*
 * Turns key transitions, wheel records and elapsed time into button codes and script handler
 * names. onKey stamps the entries with press and click times, and update, run after the frame's
 * device pass, compares those times with the setup's limits to produce hold and repeat codes.
 * Codes go through dispatch, while captured keys and wheel steps post their handler directly. All
 * names posted here pass through postHandler, which queues them for the scripts or keeps them
 * until a later update finds the mouse lock counter at zero.
 */
#include "input/input_virtual_button.h"

#include <cmath>
#include <cstring>

#include "core/field_io.h"
#include "core/game_time.h"
#include "core/log.h"
#include "input/input_actions.h"
#include "input/input_button_services.h"
#include "input/input_setup.h"
#include "script/script_engine.h"

namespace {

// Modifier bits.
constexpr uint32_t kLeftAlt = 0x02;
constexpr uint32_t kLeftShift = 0x04;
constexpr uint32_t kLeftControl = 0x08;
constexpr uint32_t kRightAlt = 0x10;
constexpr uint32_t kRightShift = 0x20;
constexpr uint32_t kRightControl = 0x40;

// Indexed by ButtonHandler, so the order must match that enum exactly. A name left out would shift
// the later ones and leave a null at the end.
const char* const kHandlerNames[HANDLER_COUNT] = {
    "onCatch",
    "onAction",
    "onBtnJump",
    "onBtnHint",
    "onBtnFwDown",
    "onBtnFwUp",
    "onBtnBkDown",
    "onBtnBkUp",
    "onBtnStepLeftDown",
    "onBtnStepLeftUp",
    "onBtnStepRightDown",
    "onBtnStepRightUp",
    "onAlwaysRun",
    "onAutoMove",
    "onSwitchMoveMode",
    "onSetMoveModeDown",
    "onSetMoveModeUp",
    "onCrouch",
    "onCamera",
    "onNextItem",
    "onPrevItem",
    "onScrollDown",
    "onScrollUp",
    "onOpenMainMenu",
    "onOpenGameMenu",
    "onOpenGameMenuInventory",
    "onOpenGameMenuDialogs",
    "onOpenGameMenuReports",
    "onOpenGameMenuDocuments",
    "onOpenGameMenuMaps",
    "onQuickSave",
    "onQuickLoad",
    "onPause",
    "onHot1", "onHot2", "onHot3", "onHot4", "onHot5", "onHot6", "onHot7", "onHot8", "onHot9",
    "onDebug0", "onDebug1", "onDebug2", "onDebug3", "onDebug4",
    "onDebug5", "onDebug6", "onDebug7", "onDebug8", "onDebug9",
    "onF1", "onF2", "onF3", "onF4", "onF5", "onF6",
    "onF7", "onF8", "onF9", "onF10", "onF11", "onF12",
    "onQuitGame",
};

// Zero means the key is not a modifier, and onKey relies on that to skip the modifier update.
uint32_t modifierOf(uint32_t id) {
  switch (id) {
    case INPUT_LCONTROL:
      return kLeftControl;
    case INPUT_LALT:
      return kLeftAlt;
    case INPUT_LSHIFT:
      return kLeftShift;
    case INPUT_RCONTROL:
      return kRightControl;
    case INPUT_RALT:
      return kRightAlt;
    case INPUT_RSHIFT:
      return kRightShift;
    default:
      return 0;
  }
}

// A shared stand-by object, so m_services is never null and its callers need no check.
InputButtonServices& noServices() {
  static InputButtonServices none;
  return none;
}

}  // namespace

const char* buttonHandlerName(int handler) {
  return handler >= 0 && handler < HANDLER_COUNT ? kHandlerNames[handler] : nullptr;
}

InputVirtualButton::InputVirtualButton(InputSetup* setup)
    : setup(setup), m_services(&noServices()) {}

void InputVirtualButton::setServices(InputButtonServices* services) {
  m_services = services ? services : &noServices();
}

bool InputVirtualButton::init() {
  capture = 0;
  clearTransient();
  return true;
}

void InputVirtualButton::clearTransient() {
  for (auto& e : entries) e.clearTransient();
  modifiers = 0;
  scrollAccumulator = 0.0;
  moveModeToggle = 0;
}

void InputVirtualButton::onKey(uint32_t id, bool down, uint32_t, const TimeFrame& frame) {
  const double now = frame.system().total;
  const double holdLimit = setup ? double(setup->buttonHoldLimit) : 0.5;

  // Updated before the interface's look, so a modifier released while the interface takes keys
  // does not stay set.
  if (const uint32_t bit = modifierOf(id)) {
    modifiers = down ? (modifiers | bit) : (modifiers & ~bit);
  }

  // The interface looks first; a key it takes leaves the first button bound
  // to it as if it had never been pressed.
  if (m_services->interfaceTakesKey(id, down, frame)) {
    for (auto& e : entries) {
      if (e.boundTo(id)) {
        e.clearTransient();
        break;
      }
    }
    return;
  }

  const bool alt = (modifiers & (kLeftAlt | kRightAlt)) != 0;
  const bool others =
      (modifiers & (kLeftShift | kLeftControl | kRightShift | kRightControl)) != 0;
  if (alt && !others && id == INPUT_F4) {
    m_services->exitAltF4();
    return;
  }

  // Capture lasts for one press, which no button sees. The release that follows goes through the
  // loop below as usual.
  if (capture && down) {
    capturedInput = id;
    capture = 0;
    post(HANDLER_CATCH);
    return;
  }

  // The loop does not stop at the first match: a key bound to several buttons drives each of them.
  for (uint32_t i = 0; i < uint32_t(kVirtualButtonCount); ++i) {
    InputVirtualButtonValue& e = entries[i];
    if (!e.boundTo(id)) continue;
    const uint16_t flags = e.flags;
    if (down) {
      const bool wasDown = e.down != 0;
      e.pressTime = now;
      e.down = 1;
      // With a limit of 0.5, a press at 10.0 is remembered and one at 10.3 gives BUTTON_DOUBLE.
      // That clears lastClickTime, so a third press starts a new pair. It also sets pressTime to
      // 0, so the release is not taken for a short press, and a BUTTON_HOLD button still down
      // counts as held at the next update.
      if (flags & BUTTON_DOUBLE_CLICK) {
        if (e.lastClickTime > 0.0) {
          const double lastClick = e.lastClickTime;
          e.lastClickTime = 0.0;
          e.pressTime = 0.0;
          if (now - lastClick < holdLimit) {
            dispatch(i, BUTTON_DOUBLE, frame);
          } else {
            if (flags & BUTTON_FIRE_ON_PRESS) dispatch(i, BUTTON_FIRE, frame);
            e.lastClickTime = now;
          }
        } else {
          e.lastClickTime = now;
        }
      } else if ((flags & BUTTON_FIRE_ON_PRESS) && !wasDown) {
        dispatch(i, BUTTON_FIRE, frame);
      }
      if (flags & BUTTON_DOWN_CODE) dispatch(i, BUTTON_DOWN, frame);
    } else {
      // Needs a recorded press, so a release whose press was captured or taken by the interface
      // does not fire. The up code below has no such condition.
      if (e.down && (flags & BUTTON_FIRE_ON_RELEASE)) dispatch(i, BUTTON_FIRE, frame);
      if (flags & BUTTON_UP_CODE) dispatch(i, BUTTON_UP, frame);
      e.down = 0;
      e.holdFired = 0;
      // With a limit of 0.5 and a press at 10.0, a release at 10.3 is short and may fire. One at
      // 10.7 instead sends a BUTTON_HOLD button the up code that matches the down code from
      // update.
      if (now - e.pressTime < holdLimit) {
        if (flags & BUTTON_FIRE_ON_SHORT) dispatch(i, BUTTON_FIRE, frame);
      } else if (flags & BUTTON_HOLD) {
        dispatch(i, BUTTON_UP, frame);
      }
    }
  }
}

void InputVirtualButton::update(const TimeFrame& frame) {
  // Held names go out in the order they were held, ahead of anything the timers below post.
  if (m_services->mouseLockCounter() == 0 && !m_heldBack.empty()) {
    for (const HeldName& held : m_heldBack) {
      if (g_scriptEngine) g_scriptEngine->postCallText(held.text);
    }
    m_heldBack.release();
  }

  const double now = frame.system().total;
  const double holdLimit = setup ? double(setup->buttonHoldLimit) : 0.5;
  const double repeatPeriod = setup ? double(setup->buttonRepeatPeriod) : 0.5;
  for (uint32_t i = 0; i < uint32_t(kVirtualButtonCount); ++i) {
    InputVirtualButtonValue& e = entries[i];
    if (!e.isBound()) continue;
    // holdFired limits this to one down code per press; the release resets it.
    if ((e.flags & BUTTON_HOLD) && e.down && !e.holdFired && now - e.pressTime > holdLimit) {
      e.holdFired = 1;
      dispatch(i, BUTTON_DOWN, frame);
    }
    if (e.lastClickTime != 0.0 && now - e.lastClickTime > holdLimit) e.lastClickTime = 0.0;
    if ((e.flags & BUTTON_REPEAT) && e.down && now - e.pressTime > repeatPeriod) {
      // Moves on by one period instead of to the current time, so late frames do not slow the
      // rhythm: with 0.5 and a press at 10.0, the fires fall due after 10.5, 11.0 and so on. Each
      // update fires at most once per button.
      e.pressTime += repeatPeriod;
      dispatch(i, BUTTON_FIRE, frame);
    }
  }
}

void InputVirtualButton::scroll(float delta) {
  // The device layer never sends more than 1000 per record; anything that
  // is not a number would keep the loop below from ending.
  if (!std::isfinite(delta)) return;
  // A change of direction drops what was left from the other one, so the new direction responds at
  // once.
  if ((delta < 0.0f && scrollAccumulator > 0.0) || (delta > 0.0f && scrollAccumulator < 0.0)) {
    scrollAccumulator = 0.0;
  }
  // The factor is 1/120, which makes one notch about 1.0.
  scrollAccumulator += double(delta * 0.008333334f);
  if (std::fabs(scrollAccumulator) > 0.0) {
    int count = 0;
    do {
      if (scrollAccumulator < 0.0) {
        post(HANDLER_SCROLL_DOWN);
        scrollAccumulator += 1.0;
      } else {
        post(HANDLER_SCROLL_UP);
        scrollAccumulator -= 1.0;
      }
      // The growing count is the bound that ends the loop. A delta of 360 gives about 3: the first
      // step leaves 2, more than 1, and the second leaves 1, not more than 2, so two names are
      // posted. Even half a notch posts once.
      ++count;
    } while (std::fabs(scrollAccumulator) > count);
  }
}

void InputVirtualButton::postHandler(const std::string& name) {
  if (m_services->mouseLockCounter() <= 0) {
    if (g_scriptEngine) g_scriptEngine->postCallText(name.c_str());
    return;
  }
  HeldName held;
  std::memset(held.text, 0, sizeof held.text);
  // strncpy adds no terminator to a name that fills the buffer; the zeroed last byte supplies it.
  // Longer names are cut to 255 characters, and duplicates are compared after the cut.
  std::strncpy(held.text, name.c_str(), sizeof held.text - 1);
  for (const HeldName& waiting : m_heldBack) {
    if (std::strcmp(waiting.text, held.text) == 0) return;
  }
  m_heldBack.append(held);
}

int32_t InputVirtualButton::write(DataStream& stream) const {
  FieldWriter w(stream);
  // The handler names follow in enum order without a count, so changing ButtonHandler changes the
  // saved format.
  w.u8(0).u8(capture).u8(moveModeToggle).u32(capturedInput);
  for (const std::string& name : handlers) w.text32(name);
  return w.result();
}

int32_t InputVirtualButton::read(DataStream& stream) {
  FieldReader r(stream);
  uint8_t ignored = 0, storedCapture = 0, storedToggle = 0;
  uint32_t storedCaptured = 0;
  // Everything is read into locals first, so a failed read leaves the current state untouched.
  std::string names[HANDLER_COUNT];
  r.u8(ignored).u8(storedCapture).u8(storedToggle).u32(storedCaptured);
  for (std::string& name : names) r.text32(name, kSavedNameMax);
  if (!r) {
    if (r.lastTextLength() > kSavedNameMax) {
      logError("Invalid button handler name length [%u] in saved data", r.lastTextLength());
    } else {
      logError("Button section is truncated in saved data");
    }
    return r.result();
  }
  capture = storedCapture;
  // InputVirtualDevices::read calls clearTransient afterwards, which zeroes this toggle again;
  // capture and the handler names stay.
  moveModeToggle = storedToggle;
  capturedInput = storedCaptured;
  for (int i = 0; i < HANDLER_COUNT; ++i) handlers[i].swap(names[i]);
  return r.result();
}
