// Interface modules. Thin stand-in until modules land: no signals are ever queued.
#pragma once

class SFModuleScriptManager {
 public:
  // Runs due delayed calls and delivers queued signals; true when any ran.
  bool dispatchSignals(int flag) { return false; }
};

extern SFModuleScriptManager* g_sfModules;
