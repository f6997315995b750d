/*
 * Carries a device from setup to reading: format, buffer size and cooperative level change only
 * while it is not acquired, feed() fills the buffer while it is, and GetDeviceData empties it.
 * Acquire, Poll and an idle GetDeviceData first try to answer from the flags that publish()
 * stores, and otherwise go to a locked version of themselves. A foreground device loses its
 * acquisition with the focus, and the next successful Acquire queues releases for keys read as
 * down.
 */
#include "platform/dinput/device.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "platform/clock.h"

namespace platform {
namespace dinput {

uint32_t Device::AddRef() {
  std::lock_guard<std::recursive_mutex> g(st().lock);
  return ++m_refs;
}

uint32_t Device::Release() {
  std::lock_guard<std::recursive_mutex> g(st().lock);
  uint32_t left = --m_refs;
  if (left == 0) {
    auto& list = st().devices;
    for (size_t i = 0; i < list.size(); ++i) {
      if (list[i] == this) {
        list.erase(list.begin() + long(i));
        break;
      }
    }
    delete this;
  }
  return left;
}

HRESULT Device::GetCapabilities(DIDEVCAPS* caps) {
  std::lock_guard<std::recursive_mutex> g(st().lock);
  if (HRESULT hr = enter(DirectInputCall::GetCapabilities, m_name)) return hr;
  if (!caps) return DIERR_POINTER;
  if (caps->dwSize != sizeof(DIDEVCAPS)) return DIERR_INVALIDPARAM;
  caps->dwFlags = DIDC_ATTACHED;
  caps->dwDevType = m_attached.description.devType;
  caps->dwAxes = m_attached.description.axes;
  caps->dwButtons = m_attached.description.buttons;
  caps->dwPOVs = std::min(m_attached.description.povs, 4u);
  return DI_OK;
}

HRESULT Device::EnumObjects(LPDIENUMDEVICEOBJECTSCALLBACKA callback, void* ref, uint32_t flags) {
  std::vector<DIDEVICEOBJECTINSTANCEA> objects;
  {
    std::lock_guard<std::recursive_mutex> g(st().lock);
    if (HRESULT hr = enter(DirectInputCall::EnumObjects, m_name)) return hr;
    if (!callback) return DIERR_INVALIDPARAM;
    objects = objectList(flags);
  }
  // The callback works on a copy after this lock is released, so a slow one does not hold up other
  // threads.
  for (const auto& o : objects) {
    if (callback(&o, ref) == DIENUM_STOP) break;
  }
  return DI_OK;
}

HRESULT Device::SetCooperativeLevel(HWND window, uint32_t flags) {
  std::lock_guard<std::recursive_mutex> g(st().lock);
  if (HRESULT hr = enter(DirectInputCall::SetCooperativeLevel, m_name)) return hr;
  // Exactly one flag of each pair must be given: 0x5 splits into share 1 and focus 4 and passes,
  // 0x7 gives share 3 and is refused.
  const uint32_t share = flags & (DISCL_EXCLUSIVE | DISCL_NONEXCLUSIVE);
  const uint32_t focus = flags & (DISCL_FOREGROUND | DISCL_BACKGROUND);
  if (share == 0 || share == (DISCL_EXCLUSIVE | DISCL_NONEXCLUSIVE) || focus == 0 ||
      focus == (DISCL_FOREGROUND | DISCL_BACKGROUND)) {
    return DIERR_INVALIDPARAM;
  }
  if (!window || !IsWindow(window)) return DIERR_INVALIDPARAM;
  if (m_acquired) return DIERR_ACQUIRED;
  m_window = window;
  m_cooperative = flags;
  m_focusWindow.store((flags & DISCL_FOREGROUND) ? window : nullptr, std::memory_order_relaxed);
  return DI_OK;
}

HRESULT Device::SetDataFormat(const DIDATAFORMAT* format) {
  std::lock_guard<std::recursive_mutex> g(st().lock);
  if (HRESULT hr = enter(DirectInputCall::SetDataFormat, m_name)) return hr;
  if (!format) return DIERR_INVALIDPARAM;
  if (m_acquired) return DIERR_ACQUIRED;
  const uint32_t k = kind();
  // Formats are told apart by address, so a copy of a standard one is refused even with equal
  // contents.
  const bool fits = (format == &c_dfDIMouse && k == DI8DEVTYPE_MOUSE) ||
                    (format == &c_dfDIKeyboard && k == DI8DEVTYPE_KEYBOARD) ||
                    (format == &c_dfDIJoystick && k >= DI8DEVTYPE_JOYSTICK &&
                     k <= DI8DEVTYPE_DRIVING);
  if (!fits) return DIERR_INVALIDPARAM;
  m_format = format;
  return DI_OK;
}

HRESULT Device::SetProperty(uint32_t property, const DIPROPHEADER* header) {
  std::lock_guard<std::recursive_mutex> g(st().lock);
  if (HRESULT hr = enter(DirectInputCall::SetProperty, m_name)) return hr;
  if (property != DIPROP_BUFFERSIZE) return DIERR_UNSUPPORTED;
  if (!header) return DIERR_POINTER;
  // dwSize has to be that of the whole DIPROPDWORD, because the cast below reads dwData behind the
  // header.
  if (header->dwSize != sizeof(DIPROPDWORD) || header->dwHeaderSize != sizeof(DIPROPHEADER) ||
      header->dwHow != DIPH_DEVICE || header->dwObj != 0) {
    return DIERR_INVALIDPARAM;
  }
  if (m_acquired) return DIERR_ACQUIRED;
  const uint32_t size = reinterpret_cast<const DIPROPDWORD*>(header)->dwData;
  if (size > kMaxInputBufferSize) return DIERR_INVALIDPARAM;
  m_bufferSize = size;
  while (m_buffer.size() > m_bufferSize) m_buffer.pop_back();
  publish();
  return DI_OK;
}

HRESULT Device::Acquire() {
  // Acquired means a format is set, and no format can be set meanwhile.
  if (quietlyAcquired(kAcquired, kAcquired)) {
    m_state.calls.addOwn(uint32_t(DirectInputCall::Acquire), m_name);
    return DI_NOEFFECT;
  }
  return acquireLocked();
}

HRESULT Device::Unacquire() {
  std::lock_guard<std::recursive_mutex> g(st().lock);
  st().calls.add(kUnacquireCall, m_name);
  if (!m_acquired) return DI_NOEFFECT;
  // Unread records are lost; unlike a loss of focus, this does not ask the next Acquire for
  // release records.
  dropAcquisition();
  return DI_OK;
}

HRESULT Device::Poll() {
  // The backend's joysticks hand over their changes here.
  if (m_attached.joystick >= 0) pollJoysticks();
  // Keyboards and mice need no polling; a success that did nothing.
  if (quietlyAcquired(kAcquired, kAcquired)) {
    m_state.calls.addOwn(uint32_t(DirectInputCall::Poll), m_name);
    return DI_NOEFFECT;
  }
  return pollLocked();
}

HRESULT Device::GetDeviceData(uint32_t recordSize, DIDEVICEOBJECTDATA* records,
                              uint32_t* inOut, uint32_t flags) {
  // The idle frame's read: nothing buffered and no overflow to report.
  if (inOut && recordSize == sizeof(DIDEVICEOBJECTDATA) &&
      quietlyAcquired(kAcquired | kBuffered | kHasData, kAcquired | kBuffered)) {
    m_state.calls.addOwn(uint32_t(DirectInputCall::GetDeviceData), m_name);
    *inOut = 0;
    return DI_OK;
  }
  return getDeviceDataLocked(recordSize, records, inOut, flags);
}

// Returns true only when the record was buffered. Takes no lock itself, so the caller must hold
// the one that guards the buffer and the sequence.
bool Device::feed(uint32_t offset, uint32_t data) {
  if (!isAcquired() || m_bufferSize == 0 || !m_format) return false;
  if (offset >= m_format->dwDataSize) return false;
  // A full buffer keeps its old records and drops the new one: with a size of 16, the 17th unread
  // record only sets the overflow flag.
  if (m_buffer.size() >= m_bufferSize) {
    m_overflow = true;
    publish();
    return false;
  }
  DIDEVICEOBJECTDATA r{};
  r.dwOfs = offset;
  r.dwData = data;
  r.dwTimeStamp = GetTickCount();
  r.dwSequence = ++st().sequence;
  m_buffer.push_back(r);
  publish();
  return true;
}

test::InputDeviceState Device::stateForTest() {
  test::InputDeviceState s;
  s.live = true;
  // Asked before the buffer is counted, because isAcquired() can drop the acquisition and empty
  // it.
  s.acquired = isAcquired();
  s.window = m_window;
  s.cooperativeFlags = m_cooperative;
  s.format = m_format;
  s.bufferSize = m_bufferSize;
  s.buffered = int(m_buffer.size());
  return s;
}

// Packs the state into one atomic word for the paths without the lock. It must follow every change
// to the acquisition, the buffer size, the records or the overflow flag, or those paths answer
// from old state. A pending overflow counts as data even with an empty buffer, so that
// GetDeviceData takes the locked path and reports it.
void Device::publish() {
  const uint32_t quick = (m_acquired ? kAcquired : 0u) | (m_bufferSize ? kBuffered : 0u) |
                         (!m_buffer.empty() || m_overflow ? kHasData : 0u);
  m_quick.store(quick, std::memory_order_release);
}

HRESULT Device::acquireLocked() {
  std::lock_guard<std::recursive_mutex> g(m_state.lock);
  if (HRESULT hr = enter(DirectInputCall::Acquire, m_name)) return hr;
  if (!m_format) return DIERR_INVALIDPARAM;
  // Checked before m_acquired, so a device whose window lost the focus gets the error and not
  // DI_NOEFFECT.
  if (!holdsFocus()) return DIERR_OTHERAPPHASPRIO;
  if (m_acquired) return DI_NOEFFECT;
  m_acquired = true;
  // Comes before publish(), which has to count the queued releases as data.
  if (m_releaseOnAcquire) releaseWhatWasRead();
  publish();
  return DI_OK;
}

HRESULT Device::pollLocked() {
  std::lock_guard<std::recursive_mutex> g(m_state.lock);
  if (HRESULT hr = enter(DirectInputCall::Poll, m_name)) return hr;
  if (!isAcquired()) return DIERR_NOTACQUIRED;
  return DI_NOEFFECT;
}

HRESULT Device::getDeviceDataLocked(uint32_t recordSize, DIDEVICEOBJECTDATA* records,
                                    uint32_t* inOut, uint32_t flags) {
  std::lock_guard<std::recursive_mutex> g(m_state.lock);
  if (HRESULT hr = enter(DirectInputCall::GetDeviceData, m_name)) return hr;
  if (!inOut) return DIERR_POINTER;
  if (recordSize != sizeof(DIDEVICEOBJECTDATA)) return DIERR_INVALIDPARAM;
  if (m_bufferSize == 0) return DIERR_NOTBUFFERED;
  if (!isAcquired()) return DIERR_NOTACQUIRED;
  size_t n = m_buffer.size() < *inOut ? m_buffer.size() : size_t(*inOut);
  if (records) {
    for (size_t i = 0; i < n; ++i) records[i] = m_buffer[i];
  }
  if (!(flags & DIGDD_PEEK)) {
    // Records dropped through a null `records` count as read too; this must come before the erase.
    for (size_t i = 0; i < n; ++i) noteRead(m_buffer[i]);
  }
  if (n && !(flags & DIGDD_PEEK)) m_buffer.erase(m_buffer.begin(), m_buffer.begin() + long(n));
  *inOut = uint32_t(n);
  // A peek leaves the flag set, so the next real read still reports the overflow.
  const bool overflowed = m_overflow;
  if (!(flags & DIGDD_PEEK)) m_overflow = false;
  publish();
  return overflowed ? DI_BUFFEROVERFLOW : DI_OK;
}

bool Device::holdsFocus() const {
  if (!(m_cooperative & DISCL_FOREGROUND) || !m_window) return true;
  return IsWindow(m_window) && GetForegroundWindow() == m_window;
}

// Not a plain getter: it checks the focus while the device is acquired and, once that is gone,
// drops the acquisition and marks the device for releases at the next Acquire.
bool Device::isAcquired() {
  if (m_acquired && !holdsFocus()) {
    dropAcquisition();
    m_releaseOnAcquire = true;
  }
  return m_acquired;
}

// Mouse axes report motion and have no held state, so only the buttons, from offset 12, need a
// release.
bool Device::releasedWithTheFocus(uint32_t offset) const {
  const uint32_t k = kind();
  if (k == DI8DEVTYPE_KEYBOARD) return true;
  return k == DI8DEVTYPE_MOUSE && offset >= DIMOFS_BUTTON0;
}

void Device::noteRead(const DIDEVICEOBJECTDATA& r) {
  if (!releasedWithTheFocus(r.dwOfs)) return;
  if (r.dwData & 0x80) {
    m_readDown.insert(r.dwOfs);
  } else {
    m_readDown.erase(r.dwOfs);
  }
}

// A key held while the focus left may come up unseen, and the caller would go on taking it for
// held. If W (0x11) was read as down, this queues a record with offset 0x11 and dwData 0, which
// means up.
void Device::releaseWhatWasRead() {
  m_releaseOnAcquire = false;
  for (uint32_t offset : m_readDown) {
    if (m_buffer.size() >= m_bufferSize) break;
    DIDEVICEOBJECTDATA r{};
    r.dwOfs = offset;
    r.dwTimeStamp = GetTickCount();
    r.dwSequence = ++st().sequence;
    m_buffer.push_back(r);
  }
  m_readDown.clear();
}

// m_readDown stays, because releaseWhatWasRead() needs it after the focus returns.
void Device::dropAcquisition() {
  m_acquired = false;
  m_buffer.clear();
  m_overflow = false;
  publish();
}

std::vector<DIDEVICEOBJECTINSTANCEA> Device::objectList(uint32_t flags) const {
  std::vector<DIDEVICEOBJECTINSTANCEA> out;
  auto add = [&](uint32_t type, uint32_t offset, const std::string& text) {
    if (flags != DIDFT_ALL && !(flags & type)) return;
    DIDEVICEOBJECTINSTANCEA o;
    o.dwOfs = offset;
    o.dwType = type;
    std::strncpy(o.tszName, text.c_str(), sizeof o.tszName - 1);
    out.push_back(o);
  };
  const auto& d = m_attached.description;
  const uint32_t k = kind();
  // Eight u32 axes fill offsets 0 to 31; the hats follow from 32 and end at 48, where the buttons
  // begin.
  static const uint32_t kJoyAxes[] = {DIJOFS_X, DIJOFS_Y, 8, 12, 16, 20, DIJOFS_SLIDER0, 28};
  for (uint32_t i = 0; i < d.axes && i < 8; ++i) {
    add(DIDFT_AXIS, k == DI8DEVTYPE_MOUSE ? i * 4 : kJoyAxes[i], "Axis " + std::to_string(i));
  }
  // Keys start at 1, so the cap of 255 below ends at offset 255, the last of the 256 key bytes.
  const uint32_t base = k == DI8DEVTYPE_MOUSE ? DIMOFS_BUTTON0
                        : k == DI8DEVTYPE_KEYBOARD ? 1 : DIJOFS_BUTTON0;
  // A joystick's hats, each a u32 from offset 32.
  for (uint32_t i = 0; i < d.povs && i < 4; ++i) {
    add(DIDFT_POV, 32 + i * 4, "POV " + std::to_string(i));
  }
  for (uint32_t i = 0; i < d.buttons && i < 255; ++i) {
    add(DIDFT_BUTTON, base + i, "Button " + std::to_string(i));
  }
  return out;
}

}  // namespace dinput
}  // namespace platform
