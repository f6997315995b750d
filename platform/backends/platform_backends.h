// Fills the platform's tables of backends with every backend built in: the
// software and OpenGL Direct3D devices and the SDL host of the window,
// input and sound. A program calls it once at start-up, before it makes any
// service; which backend serves is chosen apart (d3d9_backend.h,
// platform_backend.h).
#pragma once

namespace platform {

void installPlatformBackends();

}  // namespace platform
