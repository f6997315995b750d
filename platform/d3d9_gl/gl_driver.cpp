// The OpenGL device's driver: its Direct3D object and where it reports.
#include "platform/d3d9_gl/gl_driver.h"

#include "platform/d3d9_gl/gl_device.h"

namespace platform {
namespace gl {

namespace {

IDirect3D9* createForDriver(uint32_t sdkVersion, std::string* why) {
  if (sdkVersion != D3D_SDK_VERSION && sdkVersion != D3D_SDK_VERSION + 1) return nullptr;
  return createDirect3D9(why);
}

}  // namespace

D3D9Driver direct3DDriver() {
  D3D9Driver driver;
  driver.backend = D3D9Backend::kOpenGL;
  driver.create = &createForDriver;
  driver.reportOnce = &reportOnce;
  return driver;
}

}  // namespace gl
}  // namespace platform
