// The Direct3D object as every device's backend shares it: reference
// counting, the adapters, modes and capability checks answered from the
// scripted description (d3d9_test.h), and device creation up to the point
// where a backend makes its device: the checks of the adapter, the window,
// the behaviour flags, a held display and the present parameters
// (present_parameters.h). A backend derives from it, makes its device in
// makeDevice and may narrow what the adapter offers.
#pragma once

#include <cstdint>

#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/d3d9_test.h"
#include "platform/d3d9/present_parameters.h"

namespace platform {

class Direct3DAdapters : public IDirect3D9 {
 public:
  uint32_t AddRef() override;
  uint32_t Release() override;
  uint32_t GetAdapterCount() override;
  HRESULT GetAdapterIdentifier(uint32_t adapter, uint32_t flags,
                               D3DADAPTER_IDENTIFIER9* identifier) override;
  uint32_t GetAdapterModeCount(uint32_t adapter, D3DFORMAT format) override;
  HRESULT EnumAdapterModes(uint32_t adapter, D3DFORMAT format, uint32_t mode,
                           D3DDISPLAYMODE* out) override;
  HRESULT GetAdapterDisplayMode(uint32_t adapter, D3DDISPLAYMODE* out) override;
  HRESULT CheckDeviceType(uint32_t adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat,
                          D3DFORMAT backBufferFormat, bool windowed) override;
  HRESULT CheckDeviceFormat(uint32_t adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat,
                            uint32_t usage, D3DRESOURCETYPE resourceType,
                            D3DFORMAT checkFormat) override;
  HRESULT CheckDeviceMultiSampleType(uint32_t adapter, D3DDEVTYPE type, D3DFORMAT surfaceFormat,
                                     bool windowed, D3DMULTISAMPLE_TYPE multiSample,
                                     uint32_t* qualityLevels) override;
  HRESULT CheckDepthStencilMatch(uint32_t adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat,
                                 D3DFORMAT renderTargetFormat,
                                 D3DFORMAT depthStencilFormat) override;
  HRESULT GetDeviceCaps(uint32_t adapter, D3DDEVTYPE type, D3DCAPS9* caps) override;
  // Checks the call, completes the parameters (written back on success)
  // and has the backend make the device.
  HRESULT CreateDevice(uint32_t adapter, D3DDEVTYPE type, HWND focusWindow,
                       uint32_t behaviorFlags, D3DPRESENT_PARAMETERS* parameters,
                       IDirect3DDevice9** device) override;
  // The same check of the present parameters for a device's Reset, against
  // the device's adapter and window; `parameters` is completed in place.
  HRESULT checkResetParameters(uint32_t adapter, D3DPRESENT_PARAMETERS& parameters,
                               HWND window) const;

 protected:
  Direct3DAdapters() = default;
  ~Direct3DAdapters() override = default;
  // Makes the device once every check has passed (`caps` are the
  // adapter's, `parameters` complete); null when it cannot be made.
  virtual IDirect3DDevice9* makeDevice(uint32_t adapter, D3DDEVTYPE type, HWND window,
                                       uint32_t behaviorFlags,
                                       const D3DPRESENT_PARAMETERS& parameters,
                                       const D3DCAPS9& caps) = 0;
  // What the backend's devices can present, narrowed from the adapter's.
  virtual void narrowPresentTarget(PresentTarget& target) const {}

 private:
  // The scripted adapter, or null for an ordinal out of range.
  const test::D3D9Adapter* adapter(uint32_t ordinal) const;
  // D3D_OK when the device type of the adapter answers its caps.
  HRESULT usable(const test::D3D9Adapter& a, D3DDEVTYPE type) const;
  PresentTarget presentTarget(const test::D3D9Adapter& a, HWND window) const;

  uint32_t m_references = 1;
};

}  // namespace platform
