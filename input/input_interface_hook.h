// The 2D interface's first look at every key and mouse-button transition,
// and its mouse-event lock counter. The interface is built after the input:
// the application connects its handling and the reading of its counter
// here; until then (and in tests without it) the interface takes no
// transition, and the counter is held here, where tests set it.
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

  // The interface's own lock counter, once connected.
  using LockReader = std::function<int()>;
  void setLockReader(LockReader reader) { m_lockReader = std::move(reader); }

  // While above 0 the buttons hold their handler names back; never below 0.
  // The connected reader's value, else the one set here.
  int mouseLockCounter() const {
    const int counter = m_lockReader ? m_lockReader() : m_mouseLockCounter;
    return counter < 0 ? 0 : counter;
  }
  void setMouseLockCounter(int counter) { m_mouseLockCounter = counter < 0 ? 0 : counter; }

 private:
  KeyTaker m_taker;
  LockReader m_lockReader;
  int m_mouseLockCounter = 0;
};
