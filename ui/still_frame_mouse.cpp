// The interface's mouse input: which item is under the cursor (the
// mouse-over update, with the cursor-transparent items above it), the
// buttons with their double clicks and holds, the lock of all mouse events
// and the delay of held-back mouse-over events.
//
// Handlers run inside the update and the button dispatch and may delete
// items, this one's neighbours included. Both hold the registry's loop
// guard, so that an item deleted meanwhile stays parked until they end, and
// skip parked items; a deletion also takes the item out of the lists kept
// here.
#include <algorithm>
#include <cmath>

#include "core/camera_modes.h"
#include "core/log.h"
#include "input/input_actions.h"
#include "input/input_system.h"
#include "platform/system_parameters.h"
#include "script/script_events.h"
#include "ui/still_frame_data.h"
#include "ui/still_frame_item_events.h"
#include "ui/still_frame_script_data_item.h"
#include "ui/still_frame_settings.h"
#include "ui/still_frame_ui_services.h"

namespace {

// Events whose handler makes an item one the cursor can be over (the
// double-down events and onAction do not count).
constexpr int kMouseScanEvents[] = {ON_MOUSE_OVER, ON_MOUSE_OUT,   ON_MOUSE_DOWN,
                                    ON_MOUSE_UP,   ON_MOUSE1_DOWN, ON_MOUSE1_UP};

bool mouseCandidate(const StillFrameScriptDataItem& item) {
  for (int event : kMouseScanEvents) {
    if (!item.events.isEmpty(event)) return true;
  }
  return false;
}

bool mouseListed(const std::vector<StillFrameScriptDataItem*>& list,
                 const StillFrameScriptDataItem* item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

// Whether the camera mode lets the interface answer the mouse; without the
// application the interface has the screen to itself.
bool mouseModeAnswers() {
  StillFrameUiServices* services = stillFrameUiServices();
  switch (services ? services->cameraMode() : CAMERA_MODE_STILLFRAME) {
    case CAMERA_MODE_DIALOG_CURSOR:
    case CAMERA_MODE_STILLFRAME:
    case CAMERA_MODE_EDITOR:
    case CAMERA_MODE_2D:
    case CAMERA_MODE_3D:
    case CAMERA_MODE_PLAYER:
      return true;
    default:
      return false;
  }
}

// The input pointer's position in virtual interface pixels; the origin
// without an input.
void mouseCursor(float& x, float& y) {
  x = 0.0f;
  y = 0.0f;
  if (g_input) {
    x = g_input->pointer().x;
    y = g_input->pointer().y;
  }
}

float mouseDoubleClickInterval() {
  if (g_input) return g_input->pointer().doubleClickInterval();
  return float(platform::GetDoubleClickTime()) * 0.001f;
}

// Whether the item's held-back onMouseOver waits for its re-check; the over
// is held on the item that receives the item's events.
bool mouseOverPending(StillFrameScriptDataItem& item) {
  return stillFrameSettings().supportDelayedOver && item.eventTarget().pendingOverTime > 0.0;
}

// The button of a device input id: 0 left, 1 right, -1 for any other id.
int mouseButtonOf(uint32_t id) {
  if (id == INPUT_MBTN0) return 0;
  if (id == INPUT_MBTN0 + 1) return 1;
  return -1;
}

}  // namespace

StillFrameScriptDataItem* StillFrameData::scanMouse(
    float x, float y, const std::vector<StillFrameScriptDataItem*>& items) {
  for (;;) {
    StillFrameScriptDataItem* found = nullptr;
    int32_t best = -1;
    // From the last entry: ties go to the entry nearer the end.
    for (size_t i = items.size(); i-- > 0;) {
      StillFrameScriptDataItem* item = items[i];
      if (!live(item) || !mouseCandidate(*item) || mouseListed(m_mouseChain, item)) continue;
      // A cursor callback up the item's parents is a script: it may delete
      // the item.
      if (StillFrameScriptDataItem::hitTestMouse(*item, best, x, y) && live(item)) {
        found = item;
        best = item->mouseKey();
      }
    }
    // Deleted by a later item's callback: the scan runs again without it.
    if (found && !live(found)) continue;
    if (!found || !(found->flags & StillFrameScriptDataItem::kCursorTransparent)) return found;
    // What lies beneath a cursor-transparent item is under the cursor too.
    m_mouseChain.push_back(found);
  }
}

bool StillFrameData::updateMouseOver(bool clear) {
  if (mouseLock != 0) return true;
  LoopScope loop(*this);
  m_mouseChain.clear();
  StillFrameScriptDataItem* found = nullptr;
  if (!clear && mouseModeAnswers()) {
    float x, y;
    mouseCursor(x, y);
    found = scanMouse(x, y, snapshot());
  }

  // Marked items no longer under the cursor leave. A handler may change the
  // list: after each event the walk starts again.
  for (bool again = true; again;) {
    again = false;
    for (size_t i = 0; i < m_markedOver.size(); ++i) {
      StillFrameScriptDataItem* item = m_markedOver[i];
      if (mouseListed(m_mouseChain, item)) continue;
      m_markedOver[i] = m_markedOver.back();
      m_markedOver.pop_back();
      if (live(item)) StillFrameScriptDataItem::fireEvent(*item, ON_MOUSE_OUT, nullptr, false);
      again = true;
      break;
    }
  }

  if (m_overItem && m_overItem != found) {
    StillFrameScriptDataItem* left = m_overItem;
    m_overItem = nullptr;
    if (!left->link.followsCursor()) {
      StillFrameScriptDataItem::fireEvent(*left, ON_MOUSE_OUT, nullptr, false);
    }
  }

  if (!m_mouseChain.empty()) {
    // A handler may run the update again, which rebuilds the chain.
    const std::vector<StillFrameScriptDataItem*> chain = m_mouseChain;
    for (StillFrameScriptDataItem* item : chain) {
      if (!live(item)) continue;
      if (mouseListed(m_markedOver, item)) {
        if (mouseOverPending(*item)) {
          StillFrameScriptDataItem::fireEvent(*item, ON_MOUSE_OVER, nullptr, true);
        }
      } else {
        m_markedOver.push_back(item);
        StillFrameScriptDataItem::fireEvent(*item, ON_MOUSE_OVER, nullptr, false);
      }
    }
  }

  // The found item may have gone with a handler above.
  if (found && live(found)) {
    if (found != m_overItem) {
      m_overItem = found;
      StillFrameScriptDataItem::fireEvent(*found, ON_MOUSE_OVER, nullptr, false);
    } else if (mouseOverPending(*found)) {
      StillFrameScriptDataItem::fireEvent(*found, ON_MOUSE_OVER, nullptr, true);
    }
  }
  return true;
}

bool StillFrameData::onMouseButton(uint32_t id, bool pressed) {
  if (mouseLock != 0) return false;
  LoopScope loop(*this);
  updateMouseOver(false);

  m_buttonTargets.clear();
  m_buttonTargets.push_back(m_overItem);
  for (StillFrameScriptDataItem* item : m_items) {
    if (item && item->link.followsCursor()) m_buttonTargets.push_back(item);
  }

  int32_t delivered = 0;
  const int button = mouseButtonOf(id);
  if (button >= 0 && mouseModeAnswers()) {
    const int down = button ? ON_MOUSE1_DOWN : ON_MOUSE_DOWN;
    const int doubleDown = button ? ON_MOUSE1_DBL_DOWN : ON_MOUSE_DBL_DOWN;
    int event = button ? ON_MOUSE1_UP : ON_MOUSE_UP;
    bool doubleClick = false;
    if (pressed) {
      const double now = stillFrameMouseTime();
      double& last = button ? lastRightPress : lastLeftPress;
      const double interval = now - last;
      last = now;
      if (interval < double(mouseDoubleClickInterval()) && now > clickLockUntil) {
        doubleClick = true;
        last = 0.0;  // a third click starts a new pair
      }
      event = down;
    }
    // Handlers may delete targets: a deleted one leaves the list as null.
    StillFrameScriptDataItem* first = m_buttonTargets.front();
    for (size_t i = 0; i < m_buttonTargets.size(); ++i) {
      StillFrameScriptDataItem* item = m_buttonTargets[i];
      if (!live(item) || (i > 0 && item == first)) continue;
      int chosen = -1;
      if (doubleClick && !item->events.isEmpty(doubleDown)) {
        chosen = doubleDown;
      } else if (!item->events.isEmpty(event)) {
        chosen = event;
      }
      if (chosen < 0) continue;
      StillFrameScriptDataItem::fireEvent(*item, chosen, nullptr, false);
      ++delivered;
    }
  }
  recordButtonPress(id, pressed);
  return delivered > 0;
}

void StillFrameData::recordButtonPress(uint32_t id, bool pressed) {
  const int button = mouseButtonOf(id);
  if (button < 0) return;
  if (!pressed) {
    pressTime[button] = -1.0;
    return;
  }
  pressTime[button] = stillFrameMouseTime();
  float x, y;
  mouseCursor(x, y);
  pressPos[button][0] = float(int32_t(x));
  pressPos[button][1] = float(int32_t(y));
  pressPos[button][2] = 0.0f;
}

bool StillFrameData::isMouseHeld(int32_t button) const {
  if (button < 0 || button > 1 || !(pressTime[button] > 0.0)) return false;
  const StillFrameSettings& settings = stillFrameSettings();
  if (!(stillFrameMouseTime() - pressTime[button] > double(settings.mouseHoldStartTime))) {
    return false;
  }
  float x, y;
  mouseCursor(x, y);
  const float dx = float(int32_t(x)) - pressPos[button][0];
  const float dy = float(int32_t(y)) - pressPos[button][1];
  return std::sqrt(dx * dx + dy * dy) > float(settings.mouseHoldStartDistance);
}

void StillFrameData::resetDblClick(float seconds) {
  logInfo("Reset DblClick and lock for %.2f sec", double(seconds));
  lastLeftPress = lastRightPress = 0.0;
  clickLockUntil = stillFrameMouseTime() + double(seconds);
}

void StillFrameData::lockMouseEvents(bool lock) {
  mouseLock += lock ? 1 : -1;
  if (mouseLock < 0) {
    mouseLock = 0;
    logScriptError("SF MOUSE EVENTS lock/unlock pair broken!!");
  }
  logInfo("%s SF Mouse events (%i)", lock ? "Lock" : "Unlock", mouseLock);
}

void StillFrameData::updateSelection(StillFrameScriptDataItem* item) {
  if (item && item != m_overItem) return;
  updateMouseOver(true);
  updateMouseOver(false);
}

void StillFrameData::updateDelayedOverDelay() {
  const StillFrameSettings& s = stillFrameSettings();
  const double speed = g_input ? double(g_input->pointer().averageSpeed) : 0.0;
  const double range = double(s.delayedOverMaxSpeed) - double(s.delayedOverMinSpeed);
  double c = 0.0;
  if (range > 0.0) {
    c = (speed - double(s.delayedOverMinSpeed)) / range;
  } else {
    c = speed >= double(s.delayedOverMaxSpeed) ? 1.0 : 0.0;
  }
  c = std::min(1.0, std::max(0.0, c));
  m_delayedOverDelay =
      double(s.delayedOverMinTime) + c * (double(s.delayedOverMaxTime) - double(s.delayedOverMinTime));
}

void StillFrameData::dropMouseItem(const StillFrameScriptDataItem* item) {
  auto chained = std::find(m_mouseChain.begin(), m_mouseChain.end(), item);
  if (chained != m_mouseChain.end()) {
    *chained = m_mouseChain.back();
    m_mouseChain.pop_back();
  }
  // The button dispatch may be walking the targets: keep their places.
  std::replace(m_buttonTargets.begin(), m_buttonTargets.end(),
               const_cast<StillFrameScriptDataItem*>(item),
               static_cast<StillFrameScriptDataItem*>(nullptr));
}
