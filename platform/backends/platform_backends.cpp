// The one place that knows every backend library and registers each.
#include "platform/backends/platform_backends.h"

#include "platform/d3d9_gl/gl_driver.h"
#include "platform/d3d9_software/software_driver.h"
#include "platform/host_backend.h"
#include "platform/sdl/sdl_host.h"

namespace platform {

void installPlatformBackends() {
  registerD3D9Driver(softwareDirect3DDriver());
  registerD3D9Driver(gl::direct3DDriver());
  registerHostBackend(sdlHostBackend());
}

}  // namespace platform
