// The render core. Thin stand-in until rendering lands: it creates the
// device at the first initialisation, owns the render state cache (made
// ready at the first device creation and reset whenever the device objects
// are made again), and its frame checks the device and begins the frame
// without drawing anything (render_core.cpp).
#pragma once

#include <memory>

struct TimeFrame;
class RenderStateCache;

class RenderCore {
 public:
  RenderCore();
  ~RenderCore();
  RenderCore(const RenderCore&) = delete;
  RenderCore& operator=(const RenderCore&) = delete;

  bool initialize(int first, int second);
  bool initDevice(int first, int second);
  bool loadDeviceObjects();
  bool ensureDeviceObjects() { return loadDeviceObjects(); }
  bool loadResources(bool reload) { return true; }
  bool loadTexturesAndMovies(bool reload) { return true; }
  void showSplash() {}
  void releaseResources() { deviceObjectsLoaded = false; }
  void shutdown() {}
  void updateStillFrame(const TimeFrame& frame) {}
  void ageResources(const TimeFrame& frame) {}
  bool renderFrame();

  std::unique_ptr<RenderStateCache> stateCache;
  bool deviceObjectsLoaded = false;
  // The post-effect switch, copied from the video system every frame.
  int postEffects = 0;
  int frameCounter = 0;  // 0..999
};

extern RenderCore* g_renderCore;
