// What each code of each virtual button does: mostly it posts a handler
// name; the move buttons, jump, run and automove also drive the main
// character's controller or the pointer motion filter, gated by the camera
// mode and the scene camera's control kind.
#include "core/camera_modes.h"
#include "input/input_button_services.h"
#include "input/input_modes.h"
#include "input/input_virtual_button.h"

namespace {

// Ties a move button to its two handlers and to its bit in the pointer motion filter.
struct Direction {
  int downHandler;
  int upHandler;
  uint32_t filterKey;
};

// Right is the default case, so callers must pass one of the four move buttons.
Direction directionOf(uint32_t button) {
  switch (button) {
    case BTN_FORWARD:
      return {HANDLER_FORWARD_DOWN, HANDLER_FORWARD_UP, 0x100};
    case BTN_BACK:
      return {HANDLER_BACK_DOWN, HANDLER_BACK_UP, 0x200};
    case BTN_LEFT:
      return {HANDLER_LEFT_DOWN, HANDLER_LEFT_UP, 0x400};
    default:
      return {HANDLER_RIGHT_DOWN, HANDLER_RIGHT_UP, 0x800};
  }
}

// Double clicks count in Observer and Game only.
bool doubleClickAllowed(int mode) {
  return mode == CAMERA_MODE_OBSERVER || mode == CAMERA_MODE_GAME;
}

}  // namespace

// The effective mode is Player while the override is on, so these tests on
// the effective mode also say that the override is off.
bool InputVirtualButton::characterMode() const {
  const int m = m_services->effectiveCameraMode();
  return m == CAMERA_MODE_GAME || m == CAMERA_MODE_2D || m == CAMERA_MODE_3D;
}

// Holds back presses in direction and moveMode. It covers the kinds of cursorOwned plus 1 and 3,
// so with kind 1 a forward press is refused while a jump still goes through.
bool InputVirtualButton::pointerOwned() const {
  const int m = m_services->effectiveCameraMode();
  if (m == CAMERA_MODE_EDITOR) return false;
  const int kind = pointerKindOfMode(m);
  return kind == 1 || kind == 2 || kind == 3 || kind == 5;
}

// The narrower test, used for jump and quit. Editor mode counts as not owned, whatever its pointer
// kind.
bool InputVirtualButton::cursorOwned() const {
  const int m = m_services->effectiveCameraMode();
  if (m == CAMERA_MODE_EDITOR) return false;
  const int kind = pointerKindOfMode(m);
  return kind == 2 || kind == 5;
}

// A scene kind of 10 leaves the choice to the camera mode; other values, negative ones included,
// are returned as they are.
int InputVirtualButton::cameraControlKind() const {
  const int kind = m_services->sceneCameraControlKind();
  if (kind == 10) return cameraKindOfMode(m_services->effectiveCameraMode());
  return kind;
}

void InputVirtualButton::direction(uint32_t button, bool down) {
  // A press is refused while the pointer owns the mouse; a release always
  // goes through, so no move key stays stuck.
  if (pointerOwned() && down) return;
  const Direction d = directionOf(button);
  post(down ? d.downHandler : d.upHandler);
  // With kind 2, pressing BTN_LEFT sets bit 0x400 in the filter; with 3 or 4 it goes to the
  // controller. For any other kind the handler posted above is the whole effect.
  const int kind = cameraControlKind();
  if (kind == 2) {
    m_services->filterSetMoveKey(d.filterKey, down);
  } else if (kind == 3 || kind == 4) {
    m_services->controllerSetMove(button, down);
  }
}

// The handler is posted even when the press is then refused because of the pointer. moveModeToggle
// is stored before the test for a negative scene kind, so the held state is kept and runSync can
// apply it later.
void InputVirtualButton::moveMode(bool down) {
  post(down ? HANDLER_MOVE_MODE_DOWN : HANDLER_MOVE_MODE_UP);
  if (pointerOwned() && down) return;
  moveModeToggle = down ? 1 : 0;
  if (m_services->sceneCameraControlKind() < 0) return;
  if (cameraControlKind() == 2) m_services->filterSetFast(down);
  if (characterMode()) m_services->controllerSetRun(down);
}

// Puts running back to what the move-mode button says, after a double click on BTN_SPECIAL0 may
// have overridden it.
void InputVirtualButton::runSync() {
  if (m_services->sceneCameraControlKind() < 0) return;
  if (cameraControlKind() == 2) m_services->filterSetFast(moveModeToggle != 0);
  if (characterMode()) m_services->controllerSetRun(moveModeToggle != 0);
}

void InputVirtualButton::stopAutomove() {
  if (characterMode()) m_services->controllerAutomove(true);
}

void InputVirtualButton::jump() {
  if (cursorOwned()) return;
  post(HANDLER_JUMP);
  // cursorOwned has already returned for kind 2 outside Editor mode, so this test can only matter
  // in Editor: there kind 2 posts the handler without a jump.
  if (pointerKindOfMode(m_services->effectiveCameraMode()) != 2) m_services->controllerJump();
}

void InputVirtualButton::dispatch(uint32_t button, ButtonCode code, const TimeFrame& frame) {
  const int mode = m_services->effectiveCameraMode();
  const bool game = mode == CAMERA_MODE_GAME;
  const bool fire = code == BUTTON_FIRE;
  switch (button) {
    case BTN_SPECIAL0:
      if (code == BUTTON_FIRE) {
        post(HANDLER_ACTION);
        // In Game mode this button also moves the character: down and double press forward, up and
        // fire release it.
        if (game) {
          direction(BTN_FORWARD, false);
          runSync();
          stopAutomove();
        }
      } else if (code == BUTTON_DOUBLE) {
        if (doubleClickAllowed(mode) && game) {
          // Run while the double click is held, without changing the toggle
          // the move-mode button set.
          const uint8_t kept = moveModeToggle;
          moveMode(true);
          // moveMode(true) may have set the toggle to 1. Put back to 0, it makes the runSync on
          // BUTTON_UP end the run; if it was 1 before, the run goes on after the release.
          moveModeToggle = kept;
          stopAutomove();
          direction(BTN_FORWARD, true);
        } else {
          post(HANDLER_ACTION);
        }
      } else if (code == BUTTON_UP) {
        if (game) {
          runSync();
          direction(BTN_FORWARD, false);
        }
      } else if (code == BUTTON_DOWN) {
        if (game) {
          stopAutomove();
          direction(BTN_FORWARD, true);
        }
      }
      return;
    case BTN_SPECIAL1:
    case BTN_GAMEMENU:
      if (fire) post(HANDLER_GAME_MENU);
      return;
    case BTN_ACTION:
      if (fire) post(HANDLER_ACTION);
      return;
    case BTN_FORWARD:
    case BTN_BACK:
    case BTN_LEFT:
    case BTN_RIGHT:
      // Fire and double codes are ignored, so a move lasts from press to release.
      if (code == BUTTON_DOWN || code == BUTTON_UP) direction(button, code == BUTTON_DOWN);
      return;
    case BTN_JUMP:
      if (fire) jump();
      return;
    case BTN_HINT:
      if (fire) post(HANDLER_HINT);
      return;
    case BTN_SWITCHMOVE:
      if (code == BUTTON_DOWN || code == BUTTON_UP) moveMode(code == BUTTON_DOWN);
      return;
    case BTN_SWITCHSTANCE:
      if (fire && characterMode()) post(HANDLER_CROUCH);
      return;
    case BTN_SWITCHCAMERA:
      if (fire) post(HANDLER_CAMERA);
      return;
    case BTN_ALWAYSRUN:
      if (fire && characterMode()) {
        post(HANDLER_ALWAYS_RUN);
        m_services->controllerFlipRun();
      }
      return;
    case BTN_AUTOMOVE:
      if (fire && characterMode()) {
        post(HANDLER_AUTO_MOVE);
        m_services->controllerAutomove(false);
      }
      return;
    case BTN_NEXTITEM:
      if (fire) post(HANDLER_NEXT_ITEM);
      return;
    case BTN_PREVITEM:
      if (fire) post(HANDLER_PREV_ITEM);
      return;
    case BTN_SCROLLUP:
      if (fire) post(HANDLER_SCROLL_UP);
      return;
    case BTN_SCROLLDOWN:
      if (fire) post(HANDLER_SCROLL_DOWN);
      return;
    case BTN_MAINMENU:
      if (fire && !handlers[HANDLER_MAIN_MENU].empty()) post(HANDLER_MAIN_MENU);
      return;
    case BTN_QUIT:
      if (fire && !cursorOwned() && !handlers[HANDLER_QUIT].empty()) post(HANDLER_QUIT);
      return;
    default:
      break;
  }
  // The cases above all return, so only buttons without a case get here, and for them only fire
  // counts.
  if (!fire) return;
  // In these ranges button and handler are paired by offset: BTN_HOT1 + 3 posts HANDLER_HOT1 + 3.
  // Both enumerations must keep the same order within a range, and a button added inside one needs
  // its handler at the same place.
  if (button >= BTN_GAMEMENUINVENTORY && button <= BTN_GAMEMENUMAPS) {
    post(HANDLER_GAME_MENU_INVENTORY + int(button - BTN_GAMEMENUINVENTORY));
  } else if (button >= BTN_QSAVE && button <= BTN_PAUSE) {
    post(HANDLER_QUICK_SAVE + int(button - BTN_QSAVE));
  } else if (button >= BTN_HOT1 && button < BTN_DBG0) {
    post(HANDLER_HOT1 + int(button - BTN_HOT1));
  } else if (button >= BTN_F1 && button < BTN_QUIT) {
    post(HANDLER_F1 + int(button - BTN_F1));
  }
  // The debug buttons do nothing.
}
