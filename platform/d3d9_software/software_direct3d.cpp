// The software Direct3D object: the shared adapters and checks, with
// software devices made behind them.
#include "platform/d3d9/shared_state.h"
#include "platform/d3d9_software/software_device.h"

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

}  // namespace platform
