// The 2D interface's first look at every key and mouse-button transition,
// and its mouse-event lock counter. The interface is built after the input:
// the application connects its handling here; until then (and in tests
// without it) the interface takes no transition, and the counter is held
// here, where tests set it.
#pragma once

#include <cstdint>
#include <functional>

struct TimeFrame;

class InputInterfaceHook {
 public:
  // True when the interface consumes the transition (its text input takes
  // the key, or else its mouse-button handling takes it).
  using KeyTaker = std::function<bool(uint32_t id, bool down, const TimeFrame& frame)>;

  void setKeyTaker(KeyTaker taker) { m_taker = std::move(taker); }
  bool takesKey(uint32_t id, bool down, const TimeFrame& frame) const {
    return m_taker && m_taker(id, down, frame);
  }

  // While above 0 the buttons hold their handler names back; never below 0.
  int mouseLockCounter() const { return m_mouseLockCounter; }
  void setMouseLockCounter(int counter) { m_mouseLockCounter = counter < 0 ? 0 : counter; }

 private:
  KeyTaker m_taker;
  int m_mouseLockCounter = 0;
};
