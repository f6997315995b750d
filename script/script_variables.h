// Script variables. Thin stand-in until the variable trees land.
#pragma once

class ScriptVariables {
 public:
  bool loadDefaults() { return true; }
  void release() {}
};

extern ScriptVariables* g_scriptVariables;
