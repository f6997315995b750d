// The script host. Thin stand-in until the Lua engine lands: it loads no
// scripts, so a start function finds nothing to run.
#pragma once

struct TimeFrame;

class ScriptEngine {
 public:
  bool open() { return true; }
  void close() {}
  // False when the host has no scripts loaded (the stand-in never has).
  bool hasScripts() const { return false; }
  // Runs a global script function by name; true on success.
  bool runFunction(const char* name) { return true; }
  // Counts the delays of queued calls down by the frame's real delta.
  void advanceTime(const TimeFrame& frame) {}
  // Runs the due queued calls; true when any ran.
  bool runDueCalls() { return false; }
};

extern ScriptEngine* g_scriptEngine;
