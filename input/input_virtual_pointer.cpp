/*
 * Turns mouse motion and the system cursor into a bounded position on the virtual screen, and
 * scaled mouse motion into camera movement. Motion is first added to dx and dy; followSystemCursor
 * later applies it through set, zeroes it, and then lets the system cursor override the result
 * while a window handle exists. Both set and setLimits branch on the two item names: with neither
 * set the position is clamped, otherwise set leaves placement to the item service. Both classes
 * scale by the shared setup at the moment motion arrives, so a later sensitivity change does not
 * affect motion already collected.
 */
#include "input/input_virtual_pointer.h"

#include <cmath>

#include "core/field_io.h"
#include "core/game_time.h"
#include "core/log.h"
#include "input/input_setup.h"
#include "input/input_window_service.h"
#include "platform/system_parameters.h"
#include "platform/window.h"

namespace {

constexpr float kOutside = -10000.0f;

bool finite(float v) { return std::isfinite(v); }

}  // namespace

// Only the setup's address is stored here. No window is known yet, so reset takes 1024 by 768 as
// the limits; setServices does not refresh them.
InputVirtualPointer::InputVirtualPointer(InputSetup* setup) : setup(setup) {
  reset();
  x = 100.0f;
  y = 100.0f;
  dx = dy = 0.0f;
  averageSpeed = 0.0f;
  lastSampleTime = 0.0;
}

void InputVirtualPointer::setServices(InputWindowService* window, PointerLimitItems* items) {
  m_window = window;
  m_items = items;
}

void InputVirtualPointer::addMotion(float mx, float my) {
  // Motion arriving while disabled is dropped, not kept for later.
  if (!enabled || !setup) return;
  dx += setup->cursorSensitivityX * mx;
  dy += setup->cursorSensitivityY * my;
}

void InputVirtualPointer::clamp() {
  // With minX 50, maxX 20 and x 30, x rises to 50 and then drops to 20.
  if (minX > x) x = minX;
  if (minY > y) y = minY;
  if (maxX < x) x = maxX;
  if (maxY < y) y = maxY;
}

void InputVirtualPointer::set(float px, float py) {
  if (limitItem.empty() && rotationLimitItem.empty()) {
    x = px;
    y = py;
    clamp();
    return;
  }
  if (!m_items) return;
  if (!limitItem.empty()) m_items->placeByLimitItem(*this, px, py);
  // With both names set, this second placement gets the same requested point but starts from
  // wherever the first left the pointer.
  if (!rotationLimitItem.empty()) m_items->placeByRotationLimitItem(*this, px, py);
}

void InputVirtualPointer::setLimits(float newMinX, float newMinY, float newMaxX,
                                    float newMaxY) {
  minX = newMinX;
  minY = newMinY;
  maxX = newMaxX;
  maxY = newMaxY;
  // While an item is set the four values are its extent or pivot, not bounds.
  if (!limitItem.empty() || !rotationLimitItem.empty()) return;
  // A negative pair pins an axis: with x at 100, minX and maxX of -1 both become 100. This must
  // precede clamp, which would otherwise pull x to the negative maximum.
  if (minX < 0.0f) minX = x;
  if (maxX < 0.0f) maxX = x;
  if (minY < 0.0f) minY = y;
  if (maxY < 0.0f) maxY = y;
  clamp();
}

void InputVirtualPointer::followSystemCursor() {
  if (dx != 0.0f || dy != 0.0f) set(x + dx, y + dy);
  dx = dy = 0.0f;

  const bool full = m_window && m_window->isFullscreen();
  bool show = false;
  platform::POINT cursor;
  platform::GetCursorPos(&cursor);
  const bool present = m_window && m_window->handle();
  if (m_window) m_window->setWindowPresent(present);

  if (present) {
    m_window->screenToNormalized(float(cursor.x), float(cursor.y), &cursorX, &cursorY);
    if (cursorX < 0.0f || cursorX > 1.0f || cursorY < 0.0f || cursorY > 1.0f) {
      // Written directly, not through set, because clamping would bring the pointer back inside
      // the limits.
      show = true;
      x = kOutside;
      y = kOutside;
    } else {
      // Fractions become virtual-screen units: 0.5 of a width of 1024 is 512.
      cursorX *= m_window->virtualWidth();
      cursorY *= m_window->virtualHeight();
      const double now = g_gameTime ? g_gameTime->frameRealTime() : 0.0;
      const double elapsed = now - lastSampleTime;
      lastSampleTime = now;
      // Without a positive time step there is no speed to measure, and the division below needs
      // one.
      if (elapsed > 0.0) {
        const float ex = cursorX - x;
        const float ey = cursorY - y;
        const float speed = float(std::sqrt(double(ex) * ex + double(ey) * ey) / elapsed);
        // A faster sample takes over at once, a slower one is averaged in: from 300, a sample of
        // 100 gives 200, while from 100, a sample of 300 gives 300.
        if (speed > averageSpeed) averageSpeed = speed;
        averageSpeed = (speed + averageSpeed) * 0.5f;
      }
      set(cursorX, cursorY);
    }
  }

  if (m_window && m_window->managesSystemCursor()) {
    if (!full && m_window->isClosing()) show = true;
    m_window->showSystemCursor(show);
  }
}

float InputVirtualPointer::doubleClickInterval() const {
  return float(platform::GetDoubleClickTime()) * 0.001f;
}

void InputVirtualPointer::reset() {
  const float width = m_window ? m_window->virtualWidth() : 1024.0f;
  const float height = m_window ? m_window->virtualHeight() : 768.0f;
  // The item names still hold here, so with an item set the values are
  // only stored.
  setLimits(0.0f, 0.0f, width, height);
  limitItem.clear();
  if (!rotationLimitItem.empty()) {
    // The service finds the item by name, so the mark has to go before the name is cleared.
    if (m_items) m_items->unmarkRotationLimitItem(rotationLimitItem);
    rotationLimitItem.clear();
  }
  dx = dy = 0.0f;
}

int32_t InputVirtualPointer::write(DataStream& stream) const {
  // The field order must match read. Pending motion and the speed average are not saved.
  FieldWriter w(stream);
  w.u8(enabled).f32(x).f32(y).f32(minX).f32(minY).f32(maxX).f32(maxY);
  w.text16(limitItem).text16(rotationLimitItem);
  return w.result();
}

int32_t InputVirtualPointer::read(DataStream& stream) {
  // The names go first, so a failed read leaves no item set, while the other fields keep their
  // values because they are assigned only after all checks.
  limitItem.clear();
  rotationLimitItem.clear();
  FieldReader r(stream);
  uint8_t storedEnabled = 0;
  float v[6] = {};
  std::string limit, rotation;
  r.u8(storedEnabled);
  for (float& f : v) r.f32(f);
  r.text16(limit, kItemNameMax).text16(rotation, kItemNameMax);
  if (!r) {
    if (r.lastTextLength() > kItemNameMax) {
      logError("Invalid pointer limit name length [%u] in saved data", r.lastTextLength());
    } else {
      logError("Pointer section is truncated in saved data");
    }
    return r.result();
  }
  // A NaN would pass through clamp unchanged, since its comparisons are all false.
  for (float f : v) {
    if (!finite(f)) {
      logError("Invalid pointer value in saved data");
      return -1;
    }
  }
  enabled = storedEnabled;
  x = v[0];
  y = v[1];
  minX = v[2];
  minY = v[3];
  maxX = v[4];
  maxY = v[5];
  limitItem = limit;
  rotationLimitItem = rotation;
  return r.result();
}

void CameraMotionAccumulator::add(float mx, float my) {
  if (!enabled || !setup) return;
  // Inversion affects dy alone; dx and the wheel keep their direction.
  const float sign = setup->invertCamera ? -1.0f : 1.0f;
  dx += setup->cameraSensitivityX * mx;
  dy += sign * setup->cameraSensitivityY * my;
}

void CameraMotionAccumulator::addWheel(float w) {
  if (!enabled || !setup) return;
  dz += setup->wheelSensitivity * w;
}

int32_t CameraMotionAccumulator::write(DataStream& stream) const {
  FieldWriter w(stream);
  w.u8(enabled).f32(dx).f32(dy).f32(dz);
  return w.result();
}

int32_t CameraMotionAccumulator::read(DataStream& stream) {
  FieldReader r(stream);
  uint8_t storedEnabled = 0;
  // Values are read into locals so that a truncated or non-finite section leaves the accumulator
  // unchanged.
  float v[3] = {};
  r.u8(storedEnabled).f32(v[0]).f32(v[1]).f32(v[2]);
  if (!r) {
    logError("Camera motion section is truncated in saved data");
    return r.result();
  }
  if (!finite(v[0]) || !finite(v[1]) || !finite(v[2])) {
    logError("Invalid camera motion value in saved data");
    return -1;
  }
  enabled = storedEnabled;
  dx = v[0];
  dy = v[1];
  dz = v[2];
  return r.result();
}
