// The video system. Thin stand-in until the render device lands: frames are not drawn.
#pragma once

class VideoSystem {
 public:
  bool detectDesktop() { return true; }
  void releaseDevice() {}
  void renderFrame() {}
  void presentFrame() {}
};

extern VideoSystem* g_video;
