// The software Direct3D object: the shared adapters and checks, with
// software devices made behind them.
#include "platform/platform_backend.h"
#include "platform/d3d9/shared_state.h"
#include "platform/d3d9_software/software_device.h"
#include "platform/d3d9_software/software_driver.h"

namespace platform {

IDirect3DDevice9* SoftwareDirect3D9::makeDevice(uint32_t adapter, D3DDEVTYPE type, HWND window,
                                                uint32_t behaviorFlags,
                                                const D3DPRESENT_PARAMETERS& parameters,
                                                const D3DCAPS9& caps) {
  return new SoftwareDevice9(this, adapter, type, window, behaviorFlags, parameters, caps);
}

IDirect3D9* softwareDirect3DCreate9(uint32_t sdkVersion) {
  // An object built for another interface version is refused, as the
  // platform's runtime refuses it.
  if (sdkVersion != D3D_SDK_VERSION && sdkVersion != D3D_SDK_VERSION + 1) return nullptr;
  d3d9::record(0, 0, "Direct3DCreate9", D3D_OK, {double(sdkVersion)});
  return new SoftwareDirect3D9();
}

namespace {

IDirect3D9* createForDriver(uint32_t sdkVersion, std::string* why) {
  return softwareDirect3DCreate9(sdkVersion);
}

}  // namespace

D3D9Driver softwareDirect3DDriver() {
  D3D9Driver driver;
  driver.backend = D3D9Backend::kSoftware;
  driver.create = &createForDriver;
  driver.reportOnce = &platformReportOnce;
  return driver;
}

}  // namespace platform
