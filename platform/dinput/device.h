// A DirectInput device of this platform: one class for every kind (mouse,
// keyboard, joystick and the other game controllers), told apart by the
// data formats it accepts and where its records come from (the window's
// messages, the joysticks' polled state, tests). Internal to
// platform/dinput/.
//
// The calls a game makes every frame (Acquire, Poll, GetDeviceData) answer
// without the lock while the device is acquired with nothing buffered and
// the caller is the game's thread, from atomics the locked calls keep up
// to date.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <set>
#include <string>
#include <vector>

#include "platform/dinput.h"
#include "platform/dinput/input_state.h"

namespace platform {
namespace dinput {

class Device final : public IDirectInputDevice8A {
 public:
  explicit Device(const Attached& attached)
      : m_attached(attached),
        m_state(st()),
        m_name(m_state.calls.nameId(attached.description.instanceName)) {}

  const std::string& name() const { return m_attached.description.instanceName; }
  int joystick() const { return m_attached.joystick; }
  uint32_t kind() const { return kindOf(m_attached.description.devType); }

  uint32_t AddRef() override;
  uint32_t Release() override;
  HRESULT GetCapabilities(DIDEVCAPS* caps) override;
  HRESULT EnumObjects(LPDIENUMDEVICEOBJECTSCALLBACKA callback, void* ref,
                      uint32_t flags) override;
  HRESULT SetCooperativeLevel(HWND window, uint32_t flags) override;
  HRESULT SetDataFormat(const DIDATAFORMAT* format) override;
  HRESULT SetProperty(uint32_t property, const DIPROPHEADER* header) override;
  HRESULT Acquire() override;
  HRESULT Unacquire() override;
  HRESULT Poll() override;
  HRESULT GetDeviceData(uint32_t recordSize, DIDEVICEOBJECTDATA* records, uint32_t* inOut,
                        uint32_t flags) override;

  // Buffers one record when the device takes input now; false otherwise
  // (not acquired, not buffered, an offset outside its format, or full).
  bool feed(uint32_t offset, uint32_t data);

  // The foreground window changed: a device that lost its focus lets go.
  void noticeFocus() { isAcquired(); }

  test::InputDeviceState stateForTest();

 private:
  // Bits of m_quick.
  static constexpr uint32_t kAcquired = 0x1;
  static constexpr uint32_t kBuffered = 0x2;  // a buffer size is set
  static constexpr uint32_t kHasData = 0x4;   // records or an overflow wait

  ~Device() override = default;

  // Copies what the calls that skip the lock look at; under the lock, after
  // every change of it.
  void publish();

  // The per-frame calls when they cannot answer without the lock; out of
  // line, so that the quiet answers need no stack frame.
  [[gnu::noinline]] HRESULT acquireLocked();
  [[gnu::noinline]] HRESULT pollLocked();
  [[gnu::noinline]] HRESULT getDeviceDataLocked(uint32_t recordSize, DIDEVICEOBJECTDATA* records,
                                                uint32_t* inOut, uint32_t flags);

  // Whether a call may answer without the lock: made by the thread that
  // owns the call record, no test failure set, the bits of m_quick under
  // `mask` equal to `want` (kAcquired among them), and the focus still
  // held. Everything else, the loss of focus that unacquires the device
  // included, takes the locked path.
  bool quietlyAcquired(uint32_t mask, uint32_t want) const {
    if (!m_state.calls.owned()) return false;
    if (m_state.anyFailure.load(std::memory_order_acquire)) return false;
    if ((m_quick.load(std::memory_order_acquire) & mask) != want) return false;
    const HWND focus = m_focusWindow.load(std::memory_order_relaxed);
    return !focus || GetForegroundWindow() == focus;
  }

  // A foreground device takes input only while its window is the active one.
  bool holdsFocus() const;

  // Losing the focus unacquires a foreground device, as the system does.
  // What the reader last saw held is released when the focus comes back.
  bool isAcquired();

  // The keyboard's keys and the mouse's buttons, whose records come from
  // the window's messages (a joystick's come from its polled state, which
  // still holds what is held).
  bool releasedWithTheFocus(uint32_t offset) const;

  void noteRead(const DIDEVICEOBJECTDATA& r);

  // A key or button the reader saw go down while the focus was lost never
  // showed its release: the first records after the focus returns do.
  void releaseWhatWasRead();

  void dropAcquisition();

  std::vector<DIDEVICEOBJECTINSTANCEA> objectList(uint32_t flags) const;

  Attached m_attached;
  InputState& m_state;
  uint32_t m_name;  // in the call record
  uint32_t m_refs = 1;
  HWND m_window = nullptr;
  uint32_t m_cooperative = DISCL_NONEXCLUSIVE | DISCL_BACKGROUND;
  const DIDATAFORMAT* m_format = nullptr;
  uint32_t m_bufferSize = 0;
  bool m_acquired = false;
  bool m_overflow = false;
  // Keys and buttons whose last record the reader took was a press.
  std::set<uint32_t> m_readDown;
  bool m_releaseOnAcquire = false;
  std::deque<DIDEVICEOBJECTDATA> m_buffer;
  std::atomic<uint32_t> m_quick{0};
  // The window whose activation a foreground device needs; null for a
  // background device.
  std::atomic<HWND> m_focusWindow{nullptr};
};

}  // namespace dinput
}  // namespace platform
