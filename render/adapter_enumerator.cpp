// The enumeration of adapters, modes and device combinations, the format bit
// counts and the card classification by description.
#include "render/adapter_enumerator.h"

#include <algorithm>
#include <cctype>

#include "core/log.h"
#include "platform/text.h"
#include "render/d3d_errors.h"

using namespace platform;

namespace {

const D3DDEVTYPE kDeviceTypes[3] = {D3DDEVTYPE_HAL, D3DDEVTYPE_REF, D3DDEVTYPE_SW};
const D3DFORMAT kBackBufferFormats[] = {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8};
const D3DFORMAT kDepthStencilCandidates[] = {D3DFMT_D16,   D3DFMT_D15S1,   D3DFMT_D24X8,
                                             D3DFMT_D24S8, D3DFMT_D24X4S4, D3DFMT_D32};
const uint32_t kIntervalCandidates[] = {D3DPRESENT_INTERVAL_IMMEDIATE, D3DPRESENT_INTERVAL_DEFAULT,
                                        D3DPRESENT_INTERVAL_ONE,       D3DPRESENT_INTERVAL_TWO,
                                        D3DPRESENT_INTERVAL_THREE,     D3DPRESENT_INTERVAL_FOUR};

bool sameMode(const D3DDISPLAYMODE& a, const D3DDISPLAYMODE& b) {
  return a.Width == b.Width && a.Height == b.Height && a.RefreshRate == b.RefreshRate &&
         a.Format == b.Format;
}

}  // namespace

bool DeviceCombo::hasDepthStencil(D3DFORMAT format) const {
  return std::find(depthStencilFormats.begin(), depthStencilFormats.end(), format) !=
         depthStencilFormats.end();
}

bool DeviceCombo::hasVertexProcessing(int kind) const {
  return std::find(vertexProcessing.begin(), vertexProcessing.end(), kind) !=
         vertexProcessing.end();
}

bool DeviceCombo::hasPresentInterval(uint32_t interval) const {
  return std::find(presentIntervals.begin(), presentIntervals.end(), interval) !=
         presentIntervals.end();
}

int colorChannelBits(D3DFORMAT format) {
  switch (format) {
    case D3DFMT_R8G8B8:
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8: return 8;
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5: return 5;
    case D3DFMT_A4R4G4B4:
    case D3DFMT_X4R4G4B4: return 4;
    case D3DFMT_R3G3B2:
    case D3DFMT_A8R3G3B2: return 2;
    case D3DFMT_A2B10G10R10:
    case D3DFMT_A2R10G10B10: return 10;
    default: return 0;
  }
}

int alphaChannelBits(D3DFORMAT format) {
  switch (format) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_A8R3G3B2: return 8;
    case D3DFMT_A1R5G5B5: return 1;
    case D3DFMT_A4R4G4B4: return 4;
    case D3DFMT_A2B10G10R10:
    case D3DFMT_A2R10G10B10: return 2;
    default: return 0;
  }
}

int depthBits(D3DFORMAT format) {
  switch (format) {
    case D3DFMT_D32: return 32;
    case D3DFMT_D15S1: return 15;
    case D3DFMT_D24S8:
    case D3DFMT_D24X8:
    case D3DFMT_D24X4S4: return 24;
    case D3DFMT_D16: return 16;
    default: return 0;
  }
}

int stencilBits(D3DFORMAT format) {
  switch (format) {
    case D3DFMT_D15S1: return 1;
    case D3DFMT_D24S8: return 8;
    case D3DFMT_D24X4S4: return 4;
    default: return 0;
  }
}

const char* deviceTypeName(int type) {
  switch (type) {
    case D3DDEVTYPE_HAL: return "HAL";
    case D3DDEVTYPE_REF: return "REF";
    case D3DDEVTYPE_SW: return "SW";
    default: return "--unknown--";
  }
}

int gpuClassFromName(const char* identifier) {
  std::string lower = identifier ? identifier : "";
  for (char& c : lower) c = platform::toLowerAnsi(c);
  // The model number is the first run of more than three digits; shorter
  // runs before it are forgotten.
  std::string number;
  size_t run = 0;
  for (char c : lower) {
    if (std::isdigit(static_cast<unsigned char>(c))) {
      number += c;
      ++run;
      continue;
    }
    if (run > 3) break;
    if (run > 0) number.clear();
    run = 0;
  }
  if (number.size() != 4) return 2;
  const int value = std::stoi(number);
  if (value == 0) return 2;
  if (lower.find("ati") != std::string::npos) return value > 9800 ? 2 : (value >= 9000 ? 1 : 0);
  if (lower.find("nvidia") != std::string::npos) return value > 6200 ? 2 : (value >= 5200 ? 1 : 0);
  return 0;
}

bool AdapterEnumerator::enumerate() {
  adapters.clear();
  allowedAdapterFormats.clear();
  if (!direct3D) return logError("Can't initialize DirectX9");
  allowedAdapterFormats.push_back(D3DFMT_X8R8G8B8);
  const uint32_t count = direct3D->GetAdapterCount();
  for (uint32_t ordinal = 0; ordinal < count; ++ordinal) {
    AdapterInfo info;
    info.ordinal = int32_t(ordinal);
    direct3D->GetAdapterIdentifier(ordinal, 0, &info.identifier);
    info.identifier.Description[sizeof info.identifier.Description - 1] = '\0';
    for (D3DFORMAT format : allowedAdapterFormats) {
      const uint32_t modes = direct3D->GetAdapterModeCount(ordinal, format);
      for (uint32_t m = 0; m < modes; ++m) {
        D3DDISPLAYMODE mode;
        if (direct3D->EnumAdapterModes(ordinal, format, m, &mode) != D3D_OK) continue;
        if (int64_t(mode.Width) < minFullscreenWidth || int64_t(mode.Height) < minFullscreenHeight ||
            colorChannelBits(mode.Format) < minColorChannelBits) {
          continue;
        }
        const bool known = std::any_of(info.modes.begin(), info.modes.end(),
                                       [&](const D3DDISPLAYMODE& k) { return sameMode(k, mode); });
        if (!known) info.modes.push_back(mode);
      }
    }
    enumerateDevices(info);
    adapters.push_back(std::move(info));
  }
  for (const AdapterInfo& adapter : adapters) {
    for (const DeviceInfo& device : adapter.devices) {
      if (!device.combos.empty()) return true;
    }
  }
  return logError("Can't find valid video adapters for game render");
}

void AdapterEnumerator::enumerateDevices(AdapterInfo& adapter) {
  for (int i = 0; i < 3; ++i) {
    DeviceInfo& device = adapter.devices[i];
    device.adapterOrdinal = adapter.ordinal;
    device.deviceType = kDeviceTypes[i];
    const HRESULT r = direct3D->GetDeviceCaps(uint32_t(adapter.ordinal), device.deviceType,
                                              &device.caps);
    bool check = true;
    if (r != D3D_OK) {
      logWarning("Can't get device(%i,%i) [%s] caps: %s", adapter.ordinal, int(device.deviceType),
                 deviceTypeName(device.deviceType), d3dErrorText(r));
      if (r == D3DERR_OUTOFVIDEOMEMORY || r == D3DERR_INVALIDDEVICE || r == D3DERR_INVALIDCALL) {
        device.adapterOrdinal = -1;
        continue;
      }
      // Without its caps a device type is still offered, unchecked.
      device.caps = D3DCAPS9();
      check = r != D3DERR_NOTAVAILABLE;
    }
    buildCombos(adapter, device, check);
  }
}

void AdapterEnumerator::buildCombos(AdapterInfo& adapter, DeviceInfo& device, bool check) {
  const uint32_t ordinal = uint32_t(adapter.ordinal);
  for (const D3DDISPLAYMODE& mode : adapter.modes) {
    for (D3DFORMAT backBuffer : kBackBufferFormats) {
      if (alphaChannelBits(backBuffer) < minAlphaChannelBits) continue;
      for (bool windowed : {false, true}) {
        if (!windowed && requiresWindowed) continue;
        if (windowed && requiresFullscreen) continue;
        if (check && direct3D->CheckDeviceType(ordinal, device.deviceType, mode.Format, backBuffer,
                                               windowed) != D3D_OK) {
          continue;
        }
        DeviceCombo combo;
        combo.adapterOrdinal = adapter.ordinal;
        combo.mode = mode;
        combo.deviceType = device.deviceType;
        combo.adapterFormat = mode.Format;
        combo.backBufferFormat = backBuffer;
        combo.windowed = windowed;
        if (check) {
          if (usesDepthBuffer) {
            buildDepthStencilList(combo);
            if (combo.depthStencilFormats.empty()) continue;
          }
          buildMultiSampleList(combo);
          if (combo.multiSamples.empty()) continue;
          buildConflictList(combo);
          buildVertexProcessingList(device, combo);
          if (combo.vertexProcessing.empty()) continue;
          buildPresentIntervalList(device, combo);
        } else {
          if (usesDepthBuffer) combo.depthStencilFormats.push_back(D3DFMT_D16);
          combo.multiSamples.push_back({D3DMULTISAMPLE_NONE, 1});
          buildPresentIntervalList(device, combo);
        }
        device.combos.push_back(std::move(combo));
      }
    }
  }
}

void AdapterEnumerator::buildDepthStencilList(DeviceCombo& combo) {
  const uint32_t ordinal = uint32_t(combo.adapterOrdinal);
  for (D3DFORMAT candidate : kDepthStencilCandidates) {
    if (depthBits(candidate) < minDepthBits || stencilBits(candidate) < minStencilBits) continue;
    if (direct3D->CheckDeviceFormat(ordinal, combo.deviceType, combo.adapterFormat,
                                    D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE, candidate) != D3D_OK) {
      continue;
    }
    if (direct3D->CheckDepthStencilMatch(ordinal, combo.deviceType, combo.adapterFormat,
                                         combo.backBufferFormat, candidate) != D3D_OK) {
      continue;
    }
    combo.depthStencilFormats.push_back(candidate);
  }
}

void AdapterEnumerator::buildMultiSampleList(DeviceCombo& combo) {
  for (uint32_t t = 0; t <= 16; ++t) {
    uint32_t levels = 0;
    if (direct3D->CheckDeviceMultiSampleType(uint32_t(combo.adapterOrdinal), combo.deviceType,
                                             combo.backBufferFormat, combo.windowed,
                                             D3DMULTISAMPLE_TYPE(t), &levels) == D3D_OK) {
      combo.multiSamples.push_back({D3DMULTISAMPLE_TYPE(t), levels});
    }
  }
}

void AdapterEnumerator::buildConflictList(DeviceCombo& combo) {
  for (D3DFORMAT format : combo.depthStencilFormats) {
    for (const auto& sample : combo.multiSamples) {
      if (direct3D->CheckDeviceMultiSampleType(uint32_t(combo.adapterOrdinal), combo.deviceType,
                                               format, combo.windowed, sample.first,
                                               nullptr) != D3D_OK) {
        combo.conflicts.push_back({format, sample.first});
      }
    }
  }
}

void AdapterEnumerator::buildVertexProcessingList(const DeviceInfo& device, DeviceCombo& combo) {
  combo.vertexProcessing.push_back(0);
  if (device.caps.DevCaps & D3DDEVCAPS_HWTRANSFORMANDLIGHT) {
    combo.vertexProcessing.insert(combo.vertexProcessing.end(), {1, 2, 3});
    if (device.caps.DevCaps & D3DDEVCAPS_PUREDEVICE) {
      combo.vertexProcessing.insert(combo.vertexProcessing.end(), {4, 5});
    }
  }
}

void AdapterEnumerator::buildPresentIntervalList(const DeviceInfo& device, DeviceCombo& combo) {
  for (uint32_t interval : kIntervalCandidates) {
    if (combo.windowed && (interval == D3DPRESENT_INTERVAL_TWO ||
                           interval == D3DPRESENT_INTERVAL_THREE ||
                           interval == D3DPRESENT_INTERVAL_FOUR)) {
      continue;
    }
    if (interval == D3DPRESENT_INTERVAL_DEFAULT ||
        (device.caps.PresentationIntervals & interval) != 0) {
      combo.presentIntervals.push_back(interval);
    }
  }
}
