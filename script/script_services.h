// What the script host asks of the subsystems built after it: the
// application (whether this launch runs scripts at all, ending the program)
// and the game core (the flag that tells it a queued script call runs). The
// application connects the implementations at start-up; while one is not
// connected the host behaves as a plain run would without it.
#pragma once

class ScriptApplicationService {
 public:
  virtual ~ScriptApplicationService() = default;
  // True in the package-building launch modes, which open no Lua state.
  virtual bool isPackageBuild() const = 0;
  // Ends the program with `code` (the scripts' "quitGame").
  virtual void exit(int code) = 0;
  // Ends the program on a failure: its run then ends with the failure
  // result (the scripts' "quitGame" with a reason).
  virtual void exitOnFailure() { exit(3); }
};

class ScriptGameCoreService {
 public:
  virtual ~ScriptGameCoreService() = default;
  // Sets or clears the game core's flag that a queued script call runs; the
  // previous state of the flag.
  virtual bool setQueuedCallRunning(bool running) = 0;
};

struct ScriptServices {
  ScriptApplicationService* application = nullptr;
  ScriptGameCoreService* gameCore = nullptr;
};

ScriptServices& scriptServices();
