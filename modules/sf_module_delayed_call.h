// One delayed call of a module function ("call" with a delay, "lockcall"):
// the function, its two texts, the seconds left and whether it holds a lock
// on the interface's mouse events until it runs.
#pragma once

#include <string>

class SFModuleScript;

struct SFModuleDelayedCall {
  std::string function;  // as passed, a leading "~" kept; at most 127 characters
  std::string argument1, argument2;
  double time = 0.0;
  bool locked = false;
  // The lock was taken in this run and is part of the interface's lock
  // count. A lock read from a saved game is not (loading leaves the count
  // alone), so giving it back lowers nothing. Never saved.
  bool counted = false;

  // Same function and both texts equal (exact comparison).
  bool same(const std::string& name, const std::string& a1, const std::string& a2) const {
    return function == name && argument1 == a1 && argument2 == a2;
  }
  bool quiet() const { return !function.empty() && function[0] == '~'; }
  // Takes (on) or gives back (off) one mouse-event lock of the registry; a
  // request that does not match the state is logged and refused. Only a
  // counted lock lowers the count when it goes.
  bool setMouseLock(const SFModuleScript* module, bool on);
  // Gives a held lock back (through the module when known) and empties
  // the texts.
  void clear(const SFModuleScript* module);
};
