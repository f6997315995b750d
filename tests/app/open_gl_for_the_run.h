// The OpenGL device for one run of the game, on a desktop of the given size,
// with its shader programs on or off (off: the fixed-function passes draw);
// the test programs' software device and their 1920 x 1080 desktop back
// afterwards, whatever happens.
#pragma once

#include "platform/d3d9/d3d9_backend.h"
#include "platform/d3d9/d3d9_test.h"
#include "platform/window.h"

class OpenGlForTheRun {
 public:
  enum Shaders { kWithShaders, kFixedFunction };
  OpenGlForTheRun(int width, int height, Shaders shaders) {
    platform::test::setScreenSize(width, height);
    platform::setDefaultD3D9Backend(platform::D3D9Backend::kOpenGL);
    platform::test::d3d9Script().openGLShaders = shaders == kWithShaders ? 1 : 0;
  }
  ~OpenGlForTheRun() {
    platform::test::d3d9Script().openGLShaders = -1;
    platform::setDefaultD3D9Backend(platform::D3D9Backend::kSoftware);
    platform::test::setScreenSize(1920, 1080);
  }
  OpenGlForTheRun(const OpenGlForTheRun&) = delete;
  OpenGlForTheRun& operator=(const OpenGlForTheRun&) = delete;
};
