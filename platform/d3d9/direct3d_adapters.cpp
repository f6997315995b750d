// The Direct3D object's answers every device shares: adapters, modes and
// capability checks from the scripted description (the default adapter's
// modes and current mode are the desktop's), and the checks of device
// creation and reset that come before a device is made.
#include "platform/d3d9/direct3d_adapters.h"

#include <algorithm>
#include <cstring>

#include "platform/d3d9/shared_state.h"
#include "platform/d3d9/texture_level.h"
#include "platform/display.h"

namespace platform {

namespace test {

D3D9Adapter::D3D9Adapter() {
  // No four-digit model number: the engine's card classification then gives
  // the highest class.
  description = "Software Rasteriser Display Adapter";
  driver = "softd3d9.dll";
  deviceName = "\\\\.\\DISPLAY1";
  textureFilterCaps = D3DPTFILTERCAPS_MINFPOINT | D3DPTFILTERCAPS_MINFLINEAR |
                      D3DPTFILTERCAPS_MINFANISOTROPIC | D3DPTFILTERCAPS_MIPFPOINT |
                      D3DPTFILTERCAPS_MIPFLINEAR | D3DPTFILTERCAPS_MAGFPOINT |
                      D3DPTFILTERCAPS_MAGFLINEAR | D3DPTFILTERCAPS_MAGFANISOTROPIC;
  textureAddressCaps = D3DPTADDRESSCAPS_WRAP | D3DPTADDRESSCAPS_MIRROR | D3DPTADDRESSCAPS_CLAMP |
                       D3DPTADDRESSCAPS_BORDER | D3DPTADDRESSCAPS_INDEPENDENTUV |
                       D3DPTADDRESSCAPS_MIRRORONCE;
  presentationIntervals = D3DPRESENT_INTERVAL_IMMEDIATE | D3DPRESENT_INTERVAL_ONE |
                          D3DPRESENT_INTERVAL_TWO | D3DPRESENT_INTERVAL_THREE |
                          D3DPRESENT_INTERVAL_FOUR;
  multiSamples = {{D3DMULTISAMPLE_2_SAMPLES, 1}, {D3DMULTISAMPLE_4_SAMPLES, 1}};
  backBufferFormats = {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8};
  depthStencilFormats = {D3DFMT_D16, D3DFMT_D24X8, D3DFMT_D24S8};
}

D3DCAPS9 D3D9Adapter::caps(uint32_t ordinal, D3DDEVTYPE type) const {
  D3DCAPS9 c;
  c.DeviceType = type;
  c.AdapterOrdinal = ordinal;
  c.PresentationIntervals = presentationIntervals;
  c.DevCaps = devCaps;
  c.TextureFilterCaps = textureFilterCaps;
  c.CubeTextureFilterCaps = textureFilterCaps;
  c.VolumeTextureFilterCaps = textureFilterCaps;
  c.TextureAddressCaps = textureAddressCaps;
  c.VolumeTextureAddressCaps = textureAddressCaps;
  c.MaxTextureWidth = maxTextureWidth;
  c.MaxTextureHeight = maxTextureHeight;
  c.MaxVolumeExtent = 512;
  c.MaxTextureRepeat = 8192;
  c.MaxTextureAspectRatio = 4096;
  c.MaxAnisotropy = maxAnisotropy;
  c.MaxVertexW = 1e10f;
  c.MaxTextureBlendStages = 8;
  c.MaxSimultaneousTextures = 8;
  c.MaxActiveLights = 8;
  c.MaxUserClipPlanes = 6;
  c.MaxVertexBlendMatrices = 4;
  c.MaxVertexBlendMatrixIndex = 0;
  c.MaxPointSize = 64.0f;
  c.MaxPrimitiveCount = 0xFFFFF;
  c.MaxVertexIndex = 0xFFFFF;
  c.MaxStreams = 16;
  c.MaxStreamStride = 255;
  c.VertexShaderVersion = vertexShaderVersion;
  c.MaxVertexShaderConst = 256;
  c.PixelShaderVersion = pixelShaderVersion;
  c.PixelShader1xMaxValue = 8.0f;
  c.NumSimultaneousRTs = 1;
  c.MaxVShaderInstructionsExecuted = 65535;
  c.MaxPShaderInstructionsExecuted = 65535;
  return c;
}

}  // namespace test

namespace {

int typeIndex(D3DDEVTYPE type) {
  switch (type) {
    case D3DDEVTYPE_HAL: return 0;
    case D3DDEVTYPE_REF: return 1;
    case D3DDEVTYPE_SW: return 2;
  }
  return -1;
}

bool contains(const std::vector<D3DFORMAT>& list, D3DFORMAT format) {
  return std::find(list.begin(), list.end(), format) != list.end();
}

bool isDepthFormat(D3DFORMAT format) { return depthBitsOf(format) > 0; }

// Quality levels of a multisample type, 0 when the adapter lacks it.
uint32_t qualityLevelsOf(const test::D3D9Adapter& a, D3DMULTISAMPLE_TYPE type) {
  for (const auto& entry : a.multiSamples) {
    if (entry.first == type) return entry.second;
  }
  return type == D3DMULTISAMPLE_NONE ? 1 : 0;
}

// The adapter format Direct3D lists a desktop mode of these bits under;
// D3DFMT_UNKNOWN for depths it does not list.
D3DFORMAT formatOfBits(uint32_t bits) {
  if (bits == 32) return D3DFMT_X8R8G8B8;
  if (bits == 16) return D3DFMT_R5G6B5;
  return D3DFMT_UNKNOWN;
}

// The sizes every display driver offers below its desktop's (a virtual X
// server or a headless driver names only the mode it runs in).
const uint32_t kStandardSizes[][2] = {
    {640, 480},   {800, 600},   {1024, 768},  {1152, 864},  {1280, 720},  {1280, 800},
    {1280, 960},  {1280, 1024}, {1360, 768},  {1366, 768},  {1440, 900},  {1600, 900},
    {1600, 1200}, {1680, 1050}, {1920, 1080}, {1920, 1200}, {2560, 1440}, {2560, 1600},
    {3840, 2160}};

void addMode(std::vector<D3DDISPLAYMODE>& modes, const D3DDISPLAYMODE& m) {
  if (m.Format == D3DFMT_UNKNOWN || m.Width == 0 || m.Height == 0) return;
  const bool known = std::any_of(modes.begin(), modes.end(), [&](const D3DDISPLAYMODE& k) {
    return k.Width == m.Width && k.Height == m.Height && k.RefreshRate == m.RefreshRate &&
           k.Format == m.Format;
  });
  if (!known) modes.push_back(m);
}

// A display that names no mode smaller than its current one (none at all:
// SDL's offscreen driver) still runs the standard sizes up to it, as the
// driver's own list would give them, and the one it shows: those not larger
// than the desktop in either dimension, at the desktop's rate, in its
// format, where the display names no mode of that size.
void addStandardModes(std::vector<D3DDISPLAYMODE>& modes, const DEVMODEA& current) {
  const D3DFORMAT format = formatOfBits(current.dmBitsPerPel);
  if (format == D3DFMT_UNKNOWN || current.dmPelsWidth == 0 || current.dmPelsHeight == 0) return;
  const bool smaller = std::any_of(modes.begin(), modes.end(), [&](const D3DDISPLAYMODE& m) {
    return m.Format == format && (m.Width < current.dmPelsWidth || m.Height < current.dmPelsHeight);
  });
  if (smaller) return;
  for (const auto& size : kStandardSizes) {
    if (size[0] > current.dmPelsWidth || size[1] > current.dmPelsHeight) continue;
    const bool named = std::any_of(modes.begin(), modes.end(), [&](const D3DDISPLAYMODE& m) {
      return m.Format == format && m.Width == size[0] && m.Height == size[1];
    });
    if (!named) addMode(modes, D3DDISPLAYMODE{size[0], size[1], current.dmDisplayFrequency, format});
  }
  const bool shown = std::any_of(modes.begin(), modes.end(), [&](const D3DDISPLAYMODE& m) {
    return m.Format == format && m.Width == current.dmPelsWidth &&
           m.Height == current.dmPelsHeight;
  });
  if (!shown) {
    addMode(modes, D3DDISPLAYMODE{current.dmPelsWidth, current.dmPelsHeight,
                                  current.dmDisplayFrequency, format});
  }
}

// The scripted modes, or the desktop's with the standard sizes below it
// when it names none, each listed once per format, smallest first (the
// current one when the desktop lists none).
std::vector<D3DDISPLAYMODE> modesOf(const test::D3D9Adapter& a) {
  if (!a.modes.empty()) return a.modes;
  std::vector<D3DDISPLAYMODE> modes;
  for (const DEVMODEA& d : displayModes()) {
    addMode(modes, D3DDISPLAYMODE{d.dmPelsWidth, d.dmPelsHeight, d.dmDisplayFrequency,
                                  formatOfBits(d.dmBitsPerPel)});
  }
  DEVMODEA current;
  const bool hasCurrent = EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &current);
  if (hasCurrent) addStandardModes(modes, current);
  // Smallest first, as Direct3D lists a display's modes (SDL lists the
  // largest first).
  const auto smaller = [](const D3DDISPLAYMODE& x, const D3DDISPLAYMODE& y) {
    if (x.Width != y.Width) return x.Width < y.Width;
    if (x.Height != y.Height) return x.Height < y.Height;
    return x.RefreshRate < y.RefreshRate;
  };
  std::stable_sort(modes.begin(), modes.end(), smaller);
  return modes;
}

D3DDISPLAYMODE displayModeOf(const test::D3D9Adapter& a) {
  if (a.displayMode.Width != 0) return a.displayMode;
  D3DDISPLAYMODE mode;
  DEVMODEA settings;
  if (EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &settings)) {
    mode.Width = settings.dmPelsWidth;
    mode.Height = settings.dmPelsHeight;
    mode.RefreshRate = settings.dmDisplayFrequency;
    mode.Format = settings.dmBitsPerPel == 16 ? D3DFMT_R5G6B5 : D3DFMT_X8R8G8B8;
    return mode;
  }
  mode.Width = uint32_t(GetSystemMetrics(SM_CXSCREEN));
  mode.Height = uint32_t(GetSystemMetrics(SM_CYSCREEN));
  mode.RefreshRate = 60;
  mode.Format = D3DFMT_X8R8G8B8;
  return mode;
}

void recordCall(const char* method, HRESULT result, std::initializer_list<double> args) {
  d3d9::record(0, 0, method, result, args);
}

}  // namespace

uint32_t Direct3DAdapters::AddRef() { return ++m_references; }

uint32_t Direct3DAdapters::Release() {
  const uint32_t left = --m_references;
  if (left == 0) delete this;
  return left;
}

const test::D3D9Adapter* Direct3DAdapters::adapter(uint32_t ordinal) const {
  const auto& adapters = d3d9::shared().script.adapters;
  return ordinal < adapters.size() ? &adapters[ordinal] : nullptr;
}

HRESULT Direct3DAdapters::usable(const test::D3D9Adapter& a, D3DDEVTYPE type) const {
  const int index = typeIndex(type);
  if (index < 0) return D3DERR_INVALIDCALL;
  return a.capsResult[index];
}

uint32_t Direct3DAdapters::GetAdapterCount() {
  std::lock_guard<std::recursive_mutex> g(d3d9::shared().lock);
  const uint32_t count = uint32_t(d3d9::shared().script.adapters.size());
  recordCall("GetAdapterCount", D3D_OK, {double(count)});
  return count;
}

HRESULT Direct3DAdapters::GetAdapterIdentifier(uint32_t ordinal, uint32_t flags,
                                                D3DADAPTER_IDENTIFIER9* id) {
  std::lock_guard<std::recursive_mutex> g(d3d9::shared().lock);
  const test::D3D9Adapter* a = adapter(ordinal);
  HRESULT r = (!a || !id) ? D3DERR_INVALIDCALL : d3d9::scriptedFailure("GetAdapterIdentifier");
  if (r == D3D_OK) {
    *id = D3DADAPTER_IDENTIFIER9();
    std::strncpy(id->Driver, a->driver.c_str(), sizeof id->Driver - 1);
    std::strncpy(id->Description, a->description.c_str(), sizeof id->Description - 1);
    std::strncpy(id->DeviceName, a->deviceName.c_str(), sizeof id->DeviceName - 1);
    id->VendorId = a->vendorId;
    id->DeviceId = a->deviceId;
  }
  recordCall("GetAdapterIdentifier", r, {double(ordinal), double(flags)});
  return r;
}

uint32_t Direct3DAdapters::GetAdapterModeCount(uint32_t ordinal, D3DFORMAT format) {
  std::lock_guard<std::recursive_mutex> g(d3d9::shared().lock);
  const test::D3D9Adapter* a = adapter(ordinal);
  uint32_t count = 0;
  if (a) {
    for (const D3DDISPLAYMODE& m : modesOf(*a)) count += m.Format == format ? 1 : 0;
  }
  recordCall("GetAdapterModeCount", D3D_OK, {double(ordinal), double(format), double(count)});
  return count;
}

HRESULT Direct3DAdapters::EnumAdapterModes(uint32_t ordinal, D3DFORMAT format, uint32_t mode,
                                            D3DDISPLAYMODE* out) {
  std::lock_guard<std::recursive_mutex> g(d3d9::shared().lock);
  const test::D3D9Adapter* a = adapter(ordinal);
  HRESULT r = (!a || !out) ? D3DERR_INVALIDCALL : d3d9::scriptedFailure("EnumAdapterModes");
  if (r == D3D_OK) {
    r = D3DERR_INVALIDCALL;
    uint32_t index = 0;
    for (const D3DDISPLAYMODE& m : modesOf(*a)) {
      if (m.Format != format) continue;
      if (index++ == mode) {
        *out = m;
        r = D3D_OK;
        break;
      }
    }
  }
  recordCall("EnumAdapterModes", r, {double(ordinal), double(format), double(mode)});
  return r;
}

HRESULT Direct3DAdapters::GetAdapterDisplayMode(uint32_t ordinal, D3DDISPLAYMODE* out) {
  std::lock_guard<std::recursive_mutex> g(d3d9::shared().lock);
  const test::D3D9Adapter* a = adapter(ordinal);
  HRESULT r = (!a || !out) ? D3DERR_INVALIDCALL : d3d9::scriptedFailure("GetAdapterDisplayMode");
  if (r == D3D_OK) *out = displayModeOf(*a);
  recordCall("GetAdapterDisplayMode", r, {double(ordinal)});
  return r;
}

HRESULT Direct3DAdapters::CheckDeviceType(uint32_t ordinal, D3DDEVTYPE type,
                                           D3DFORMAT adapterFormat, D3DFORMAT backBufferFormat,
                                           bool windowed) {
  std::lock_guard<std::recursive_mutex> g(d3d9::shared().lock);
  const test::D3D9Adapter* a = adapter(ordinal);
  HRESULT r = !a ? D3DERR_INVALIDCALL : usable(*a, type);
  if (r == D3D_OK) r = d3d9::scriptedFailure("CheckDeviceType");
  if (r == D3D_OK) {
    // The display runs in X8R8G8B8 only; a window shares the display's format.
    const bool ok = adapterFormat == D3DFMT_X8R8G8B8 &&
                    contains(a->backBufferFormats, backBufferFormat) &&
                    (!windowed || displayModeOf(*a).Format == adapterFormat);
    if (!ok) r = D3DERR_NOTAVAILABLE;
  }
  recordCall("CheckDeviceType", r,
             {double(ordinal), double(type), double(adapterFormat), double(backBufferFormat),
              windowed ? 1.0 : 0.0});
  return r;
}

HRESULT Direct3DAdapters::CheckDeviceFormat(uint32_t ordinal, D3DDEVTYPE type,
                                             D3DFORMAT adapterFormat, uint32_t usage,
                                             D3DRESOURCETYPE resourceType,
                                             D3DFORMAT checkFormat) {
  std::lock_guard<std::recursive_mutex> g(d3d9::shared().lock);
  const test::D3D9Adapter* a = adapter(ordinal);
  HRESULT r = !a ? D3DERR_INVALIDCALL : usable(*a, type);
  if (r == D3D_OK) r = d3d9::scriptedFailure("CheckDeviceFormat");
  if (r == D3D_OK) {
    bool ok;
    if (usage & D3DUSAGE_DEPTHSTENCIL) {
      ok = contains(a->depthStencilFormats, checkFormat);
    } else if ((resourceType == D3DRTYPE_TEXTURE || resourceType == D3DRTYPE_CUBETEXTURE) &&
               !(usage & D3DUSAGE_RENDERTARGET)) {
      ok = textureFormatLayout(checkFormat).bytes != 0 &&
           (a->textureFormats.empty() || contains(a->textureFormats, checkFormat));
    } else {
      ok = contains(a->backBufferFormats, checkFormat) && !isDepthFormat(checkFormat);
    }
    if (adapterFormat != D3DFMT_X8R8G8B8) ok = false;
    if (!ok) r = D3DERR_NOTAVAILABLE;
  }
  recordCall("CheckDeviceFormat", r,
             {double(ordinal), double(type), double(adapterFormat), double(usage),
              double(resourceType), double(checkFormat)});
  return r;
}

HRESULT Direct3DAdapters::CheckDeviceMultiSampleType(uint32_t ordinal, D3DDEVTYPE type,
                                                      D3DFORMAT surfaceFormat, bool windowed,
                                                      D3DMULTISAMPLE_TYPE multiSample,
                                                      uint32_t* qualityLevels) {
  std::lock_guard<std::recursive_mutex> g(d3d9::shared().lock);
  const test::D3D9Adapter* a = adapter(ordinal);
  HRESULT r = !a ? D3DERR_INVALIDCALL : usable(*a, type);
  if (r == D3D_OK) r = d3d9::scriptedFailure("CheckDeviceMultiSampleType");
  uint32_t levels = 0;
  if (r == D3D_OK) {
    const bool known = contains(a->backBufferFormats, surfaceFormat) ||
                       contains(a->depthStencilFormats, surfaceFormat);
    levels = known ? qualityLevelsOf(*a, multiSample) : 0;
    if (levels == 0) r = D3DERR_NOTAVAILABLE;
  }
  if (qualityLevels) *qualityLevels = levels;
  recordCall("CheckDeviceMultiSampleType", r,
             {double(ordinal), double(type), double(surfaceFormat), windowed ? 1.0 : 0.0,
              double(multiSample)});
  return r;
}

HRESULT Direct3DAdapters::CheckDepthStencilMatch(uint32_t ordinal, D3DDEVTYPE type,
                                                  D3DFORMAT adapterFormat,
                                                  D3DFORMAT renderTargetFormat,
                                                  D3DFORMAT depthStencilFormat) {
  std::lock_guard<std::recursive_mutex> g(d3d9::shared().lock);
  const test::D3D9Adapter* a = adapter(ordinal);
  HRESULT r = !a ? D3DERR_INVALIDCALL : usable(*a, type);
  if (r == D3D_OK) r = d3d9::scriptedFailure("CheckDepthStencilMatch");
  if (r == D3D_OK && !(contains(a->depthStencilFormats, depthStencilFormat) &&
                       contains(a->backBufferFormats, renderTargetFormat))) {
    r = D3DERR_NOTAVAILABLE;
  }
  recordCall("CheckDepthStencilMatch", r,
             {double(ordinal), double(type), double(adapterFormat), double(renderTargetFormat),
              double(depthStencilFormat)});
  return r;
}

HRESULT Direct3DAdapters::GetDeviceCaps(uint32_t ordinal, D3DDEVTYPE type, D3DCAPS9* caps) {
  std::lock_guard<std::recursive_mutex> g(d3d9::shared().lock);
  const test::D3D9Adapter* a = adapter(ordinal);
  HRESULT r = (!a || !caps) ? D3DERR_INVALIDCALL : usable(*a, type);
  if (r == D3D_OK) r = d3d9::scriptedFailure("GetDeviceCaps");
  if (r == D3D_OK) *caps = a->caps(ordinal, type);
  recordCall("GetDeviceCaps", r, {double(ordinal), double(type)});
  return r;
}

PresentTarget Direct3DAdapters::presentTarget(const test::D3D9Adapter& a, HWND window) const {
  PresentTarget target;
  target.displayMode = displayModeOf(a);
  target.modes = modesOf(a);
  target.backBufferFormats = a.backBufferFormats;
  target.depthStencilFormats = a.depthStencilFormats;
  target.multiSamples = a.multiSamples;
  target.presentationIntervals = a.presentationIntervals;
  target.hasWindow = window && GetClientRect(window, &target.clientArea);
  narrowPresentTarget(target);
  return target;
}

}  // namespace platform
