// The render core. Thin stand-in until rendering lands.
#pragma once

struct TimeFrame;

class RenderCore {
 public:
  bool initialize(int first, int second) { return true; }
  bool loadDeviceObjects() { return true; }
  void showSplash() {}
  void releaseResources() {}
  void shutdown() {}
  void updateStillFrame(const TimeFrame& frame) {}
  void ageResources(const TimeFrame& frame) {}
};

extern RenderCore* g_renderCore;
