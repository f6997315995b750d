// The check and completion of present parameters, from the rules the
// platform documents for D3DPRESENT_PARAMETERS.
#include "platform/d3d9/present_parameters.h"

#include <algorithm>

namespace platform {

namespace {

bool listed(const std::vector<D3DFORMAT>& list, D3DFORMAT format) {
  return std::find(list.begin(), list.end(), format) != list.end();
}

// Quality levels of a multisample type; no multisampling has one.
uint32_t qualityLevels(const PresentTarget& target, D3DMULTISAMPLE_TYPE type) {
  if (type == D3DMULTISAMPLE_NONE) return 1;
  for (const auto& entry : target.multiSamples) {
    if (entry.first == type) return entry.second;
  }
  return 0;
}

bool oneInterval(uint32_t interval) {
  return interval == D3DPRESENT_INTERVAL_IMMEDIATE || interval == D3DPRESENT_INTERVAL_ONE ||
         interval == D3DPRESENT_INTERVAL_TWO || interval == D3DPRESENT_INTERVAL_THREE ||
         interval == D3DPRESENT_INTERVAL_FOUR;
}

// The display format a full-screen chain of this back-buffer format runs
// the display in (a full-screen chain converts no colours).
D3DFORMAT displayFormatOf(D3DFORMAT backBuffer) {
  switch (backBuffer) {
    case D3DFMT_A8R8G8B8: case D3DFMT_X8R8G8B8: return D3DFMT_X8R8G8B8;
    case D3DFMT_A1R5G5B5: case D3DFMT_X1R5G5B5: return D3DFMT_X1R5G5B5;
    case D3DFMT_R5G6B5: return D3DFMT_R5G6B5;
    case D3DFMT_A2R10G10B10: return D3DFMT_A2R10G10B10;
    default: return D3DFMT_UNKNOWN;
  }
}

HRESULT checkInterval(const PresentTarget& target, const D3DPRESENT_PARAMETERS& p) {
  const uint32_t interval = p.PresentationInterval;
  if (interval == D3DPRESENT_INTERVAL_DEFAULT) return D3D_OK;
  if (!oneInterval(interval) || !(target.presentationIntervals & interval)) {
    return D3DERR_INVALIDCALL;
  }
  // A window presents at once or at the display's own pace.
  if (p.Windowed && interval != D3DPRESENT_INTERVAL_IMMEDIATE &&
      interval != D3DPRESENT_INTERVAL_ONE) {
    return D3DERR_INVALIDCALL;
  }
  return D3D_OK;
}

HRESULT completeWindowed(const PresentTarget& target, D3DPRESENT_PARAMETERS& p) {
  if (p.FullScreen_RefreshRateInHz != 0) return D3DERR_INVALIDCALL;
  if (p.BackBufferFormat == D3DFMT_UNKNOWN) p.BackBufferFormat = target.displayMode.Format;
  if (p.BackBufferWidth == 0 || p.BackBufferHeight == 0) {
    if (!target.hasWindow) return D3DERR_INVALIDCALL;
    const RECT& client = target.clientArea;
    if (p.BackBufferWidth == 0) {
      p.BackBufferWidth = uint32_t(std::max(1, client.right - client.left));
    }
    if (p.BackBufferHeight == 0) {
      p.BackBufferHeight = uint32_t(std::max(1, client.bottom - client.top));
    }
  }
  return D3D_OK;
}

// A full-screen chain takes one of the adapter's modes: its size, its
// format, and its refresh rate or the default one (0).
HRESULT checkFullScreen(const PresentTarget& target, const D3DPRESENT_PARAMETERS& p) {
  const D3DFORMAT display = displayFormatOf(p.BackBufferFormat);
  const bool found =
      std::any_of(target.modes.begin(), target.modes.end(), [&](const D3DDISPLAYMODE& m) {
        return m.Width == p.BackBufferWidth && m.Height == p.BackBufferHeight &&
               m.Format == display &&
               (p.FullScreen_RefreshRateInHz == 0 || m.RefreshRate == p.FullScreen_RefreshRateInHz);
      });
  return found ? D3D_OK : D3DERR_INVALIDCALL;
}

}  // namespace

HRESULT completePresentParameters(const PresentTarget& target, const D3DPRESENT_PARAMETERS& asked,
                                  D3DPRESENT_PARAMETERS* completed) {
  D3DPRESENT_PARAMETERS p = asked;
  *completed = asked;
  if (p.SwapEffect < D3DSWAPEFFECT_DISCARD || p.SwapEffect > D3DSWAPEFFECT_COPY) {
    return D3DERR_INVALIDCALL;
  }
  if (p.BackBufferCount == 0) p.BackBufferCount = 1;
  if (p.BackBufferCount > kMostBackBuffers) {
    completed->BackBufferCount = kMostBackBuffers;
    return D3DERR_INVALIDCALL;
  }
  if (p.SwapEffect == D3DSWAPEFFECT_COPY && p.BackBufferCount != 1) return D3DERR_INVALIDCALL;
  // Multisampling needs a discarding chain; the quality is below the levels
  // the type has.
  const uint32_t levels = qualityLevels(target, p.MultiSampleType);
  if (levels == 0 || p.MultiSampleQuality >= levels) return D3DERR_INVALIDCALL;
  if (p.MultiSampleType != D3DMULTISAMPLE_NONE && p.SwapEffect != D3DSWAPEFFECT_DISCARD) {
    return D3DERR_INVALIDCALL;
  }
  HRESULT r = checkInterval(target, p);
  if (r == D3D_OK) r = p.Windowed ? completeWindowed(target, p) : checkFullScreen(target, p);
  if (r != D3D_OK) return r;
  if (!listed(target.backBufferFormats, p.BackBufferFormat)) return D3DERR_INVALIDCALL;
  if (p.EnableAutoDepthStencil && !listed(target.depthStencilFormats, p.AutoDepthStencilFormat)) {
    return D3DERR_INVALIDCALL;
  }
  if (p.BackBufferWidth > target.largestSide || p.BackBufferHeight > target.largestSide) {
    return D3DERR_OUTOFVIDEOMEMORY;
  }
  *completed = p;
  return D3D_OK;
}

}  // namespace platform
