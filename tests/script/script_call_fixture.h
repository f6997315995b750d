// A script call made from its arguments, the delay and the label, for the
// call and queue tests.
#pragma once

#include <string>
#include <vector>

#include "script/script_call.h"

inline ScriptCall makeCall(const std::vector<std::string>& args, double delay = 0.0,
                           const char* label = "") {
  ScriptCall call;
  for (const auto& a : args) call.addArgument(a.c_str());
  call.delay = delay;
  call.setLabel(label);
  return call;
}
