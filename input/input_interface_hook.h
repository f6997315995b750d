// The 2D interface's first look at every key and mouse-button transition,
// and its mouse-event lock counter, while the handler names of the virtual
// buttons wait. The interface is not built yet: until it is, it takes no
// transition and its counter is held here, where tests set it.
#pragma once

#include <cstdint>

struct TimeFrame;

class InputInterfaceHook {
 public:
  // True when the interface consumes the transition: its text input takes
  // the key, or else its mouse-button handling takes it. Nothing yet.
  bool takesKey(uint32_t id, bool down, const TimeFrame& frame) const { return false; }

  // While above 0 the buttons hold their handler names back; never below 0.
  int mouseLockCounter() const { return m_mouseLockCounter; }
  void setMouseLockCounter(int counter) { m_mouseLockCounter = counter < 0 ? 0 : counter; }

 private:
  int m_mouseLockCounter = 0;
};
