// A call of a global script function by name: the function name and up to
// five string arguments, a delay and a label naming the call's origin in log
// lines. Calls run at once or wait in the script context's queue.
#pragma once

#include <string>
#include <vector>

class ScriptContext;
struct lua_State;

class ScriptCall {
 public:
  // The label and every argument hold at most this many characters.
  static constexpr size_t kTextMax = 127;
  // The function name and at most five arguments.
  static constexpr size_t kMaxEntries = 6;

  // delay = `delay`, no label, the function name as the only entry.
  void initNoArgs(const char* name, float delay);
  // delay = `delay`, no label, the function name and the two arguments.
  void initTwoArgs(const char* name, const char* first, const char* second, float delay);
  // delay = `delay`, no label, the function name and the four arguments.
  void initWithFourArgs(const char* name, const char* first, const char* second, const char* third,
                        const char* fourth, float delay);
  void setLabel(const char* label);
  // Appends an entry (the function name first), cut to 127 characters.
  void addArgument(const char* text);

  // "f('1', 'x');", "f();" or "NULL" for a call without entries.
  std::string text() const;
  const char* name() const { return args.empty() ? "" : args[0].c_str(); }

  // Runs the call on the context's state; true when the function ran
  // without error. Does not look at the engine's disabled flag.
  bool invoke(ScriptContext& context) const;

  double delay = 0.0;  // seconds still to wait; due at 0 or less
  std::string label;
  std::vector<std::string> args;
};

// Fills a call from the arguments of a Lua C function: a leading number is
// the delay in milliseconds, every other argument goes through "tostring".
// False when a conversion gave no text (the arguments read so far stay).
bool readEventArgs(ScriptCall& call, lua_State* state);
