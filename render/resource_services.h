// What the resource managers ask of the subsystems built after them: the
// game core's critical section and loading progress, and whether the
// application is in its debug exit. The application connects the
// implementations at start-up; while one is not connected a device
// allocation takes no lock, progress goes nowhere and the debug exit is
// never on.
#pragma once

#include "platform/process.h"

class ResourceGameCoreService {
 public:
  virtual ~ResourceGameCoreService() = default;
  // The section that guards every resource's device allocation and the
  // drawing of a loading frame.
  virtual platform::CriticalSection& loaderSection() = 0;
  // The loading progress; stage 16 only pumps the window messages.
  virtual void progressStep(int stage, float fraction) = 0;
};

class ResourceApplicationService {
 public:
  virtual ~ResourceApplicationService() = default;
  // True once the debug exit has begun: releases and destructors then leave
  // out their warnings about resources still held.
  virtual bool inDebugExit() const = 0;
};

struct ResourceServices {
  ResourceApplicationService* application = nullptr;
  ResourceGameCoreService* gameCore = nullptr;
};

ResourceServices& resourceServices();

// Progress stages of the loading progress step.
constexpr int kProgressPumpOnly = 16;
// The stage number of managers without a stage of their own.
constexpr int kProgressNoStage = 17;

void resourceProgressStep(int stage, float fraction);
bool resourcesInDebugExit();

// Holds the game core's section for its lifetime. It is taken by retrying a
// non-blocking enter with 5 ms sleeps, so a thread that draws a loading
// frame is never blocked outright by a long allocation.
class GameCoreSectionLock {
 public:
  GameCoreSectionLock();
  ~GameCoreSectionLock();
  GameCoreSectionLock(const GameCoreSectionLock&) = delete;
  GameCoreSectionLock& operator=(const GameCoreSectionLock&) = delete;

 private:
  platform::CriticalSection* m_section = nullptr;
};
