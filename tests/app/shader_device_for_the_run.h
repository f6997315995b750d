// The OpenGL device with shader programs for one run of the game, on a
// desktop of the given size; the test programs' software device and their
// 1920 x 1080 desktop back afterwards.
#pragma once

#include "platform/d3d9/d3d9_backend.h"
#include "platform/d3d9/d3d9_test.h"
#include "platform/window.h"

class ShaderDeviceForTheRun {
 public:
  ShaderDeviceForTheRun(int width, int height) {
    platform::test::setScreenSize(width, height);
    platform::setDefaultD3D9Backend(platform::D3D9Backend::kOpenGL);
    platform::test::d3d9Script().openGLShaders = 1;
  }
  ~ShaderDeviceForTheRun() {
    platform::test::d3d9Script().openGLShaders = -1;
    platform::setDefaultD3D9Backend(platform::D3D9Backend::kSoftware);
    platform::test::setScreenSize(1920, 1080);
  }
  ShaderDeviceForTheRun(const ShaderDeviceForTheRun&) = delete;
  ShaderDeviceForTheRun& operator=(const ShaderDeviceForTheRun&) = delete;
};
