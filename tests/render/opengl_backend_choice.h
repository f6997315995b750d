// Makes the OpenGL device the one new video systems take while it lives;
// a fixture lists it as a base before the fixture that makes the video.
#pragma once

#include "platform/d3d9/d3d9_backend.h"

struct OpenGLBackendChoice {
  OpenGLBackendChoice() { platform::setDefaultD3D9Backend(platform::D3D9Backend::kOpenGL); }
  ~OpenGLBackendChoice() { platform::setDefaultD3D9Backend(platform::D3D9Backend::kSoftware); }
};
