// Device creation and the check of a reset as every backend shares them:
// the adapter and device type, the window, the behaviour flags, a display
// held by another program, the present parameters; then the backend makes
// its device.
#include <mutex>

#include "platform/d3d9/direct3d_adapters.h"
#include "platform/d3d9/shared_state.h"

namespace platform {

namespace {

// D3D_OK when the flags ask for one kind of vertex processing that the
// caps allow, and a pure device only of a card that has one.
HRESULT checkBehaviour(uint32_t behaviorFlags, const D3DCAPS9& caps) {
  const uint32_t processing = behaviorFlags & (D3DCREATE_SOFTWARE_VERTEXPROCESSING |
                                               D3DCREATE_HARDWARE_VERTEXPROCESSING |
                                               D3DCREATE_MIXED_VERTEXPROCESSING);
  const bool one = processing == D3DCREATE_SOFTWARE_VERTEXPROCESSING ||
                   processing == D3DCREATE_HARDWARE_VERTEXPROCESSING ||
                   processing == D3DCREATE_MIXED_VERTEXPROCESSING;
  if (!one) return D3DERR_INVALIDCALL;
  const bool tnl = (caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT) != 0;
  if (processing != D3DCREATE_SOFTWARE_VERTEXPROCESSING && !tnl) return D3DERR_INVALIDCALL;
  if ((behaviorFlags & D3DCREATE_PUREDEVICE) &&
      (processing != D3DCREATE_HARDWARE_VERTEXPROCESSING ||
       !(caps.DevCaps & D3DDEVCAPS_PUREDEVICE))) {
    return D3DERR_INVALIDCALL;
  }
  return D3D_OK;
}

// A full-screen device takes the display in its mode: its window becomes a
// captionless popup over that whole screen, at 0, 0 and of the back
// buffer's size (the host shows it over its desktop, the frame scaled to it).
void coverDisplay(HWND window, const D3DPRESENT_PARAMETERS& p) {
  if (p.Windowed) return;
  const uint32_t style = GetWindowStyle(window);
  const uint32_t popup = (style & ~(WS_CAPTION | WS_THICKFRAME)) | WS_POPUP;
  if (popup != style) SetWindowStyle(window, popup);
  RECT r;
  const bool placed = GetWindowRect(window, &r) && r.left == 0 && r.top == 0 &&
                      r.right == int32_t(p.BackBufferWidth) &&
                      r.bottom == int32_t(p.BackBufferHeight);
  if (!placed) SetWindowPos(window, 0, 0, int(p.BackBufferWidth), int(p.BackBufferHeight));
}

}  // namespace

HRESULT Direct3DAdapters::checkResetParameters(uint32_t ordinal, D3DPRESENT_PARAMETERS& p,
                                               HWND window) const {
  std::lock_guard<std::recursive_mutex> g(d3d9::shared().lock);
  const test::D3D9Adapter* a = adapter(ordinal);
  if (!a || !window || !IsWindow(window)) return D3DERR_INVALIDCALL;
  D3DPRESENT_PARAMETERS completed;
  const HRESULT r = completePresentParameters(presentTarget(*a, window), p, &completed);
  if (r == D3D_OK) p = completed;
  return r;
}

HRESULT Direct3DAdapters::CreateDevice(uint32_t ordinal, D3DDEVTYPE type, HWND focusWindow,
                                       uint32_t behaviorFlags, D3DPRESENT_PARAMETERS* parameters,
                                       IDirect3DDevice9** device) {
  auto finish = [&](HRESULT r) {
    d3d9::record(0, 0, "CreateDevice", r,
                 {double(ordinal), double(type), double(behaviorFlags),
                  parameters ? double(parameters->BackBufferWidth) : 0.0,
                  parameters ? double(parameters->BackBufferHeight) : 0.0,
                  parameters ? double(parameters->Windowed) : 0.0});
    return r;
  };
  if (device) *device = nullptr;
  D3DPRESENT_PARAMETERS checked;
  D3DCAPS9 caps;
  HWND window = nullptr;
  {
    std::lock_guard<std::recursive_mutex> g(d3d9::shared().lock);
    const test::D3D9Adapter* a = adapter(ordinal);
    if (!a || !device || !parameters) return finish(D3DERR_INVALIDCALL);
    HRESULT r = usable(*a, type);
    if (r != D3D_OK) return finish(r == D3DERR_NOTAVAILABLE ? r : D3DERR_INVALIDCALL);
    window = parameters->hDeviceWindow ? parameters->hDeviceWindow : focusWindow;
    if (!window || !IsWindow(window)) return finish(D3DERR_INVALIDCALL);
    caps = a->caps(ordinal, type);
    r = checkBehaviour(behaviorFlags, caps);
    if (r == D3D_OK) r = d3d9::scriptedFailure("CreateDevice");
    if (r != D3D_OK) return finish(r);
    int& held = d3d9::shared().displayHeld;
    if (held != 0) {
      // Another program holds the display: the platform answers "lost".
      if (held > 0) --held;
      return finish(D3DERR_DEVICELOST);
    }
    r = completePresentParameters(presentTarget(*a, window), *parameters, &checked);
    if (r != D3D_OK) {
      // The most back buffers a chain has, so that asking again succeeds.
      parameters->BackBufferCount = checked.BackBufferCount;
      return finish(r);
    }
  }
  IDirect3DDevice9* made = makeDevice(ordinal, type, window, behaviorFlags, checked, caps);
  if (!made) return finish(D3DERR_NOTAVAILABLE);
  *parameters = checked;
  *device = made;
  coverDisplay(window, checked);
  return finish(D3D_OK);
}

}  // namespace platform
