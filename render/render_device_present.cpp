// The present parameters of the current video profile, the sampler filter
// table and address modes from the device's capabilities, the gamma ramp and
// the screen-mode log line.
#include <algorithm>
#include <cmath>

#include "core/log.h"
#include "platform/display.h"
#include "render/render_device.h"
#include "render/render_settings.h"
#include "render/video_system.h"

using namespace platform;

namespace {

// The present intervals in the order of the vSync values.
const uint32_t kIntervals[6] = {D3DPRESENT_INTERVAL_IMMEDIATE, D3DPRESENT_INTERVAL_DEFAULT,
                                D3DPRESENT_INTERVAL_ONE,       D3DPRESENT_INTERVAL_TWO,
                                D3DPRESENT_INTERVAL_THREE,     D3DPRESENT_INTERVAL_FOUR};
// Shares its index with kIntervals; a change to the order or length of one must be made in the
// other.
const char* const kIntervalNames[6] = {"None", "Default", "one", "two", "three", "four"};

const char* intervalName(uint32_t interval) {
  for (int i = 0; i < 6; ++i) {
    if (kIntervals[i] == interval) return kIntervalNames[i];
  }
  return "invalid";
}

// The highest filter type not above `limit` whose bit is in `mask`.
uint32_t pickFilter(int limit, uint32_t mask) {
  // Bit n of the mask stands for filter type n. With limit 3 and mask 7, bit 3 is missing and 2
  // (linear) is returned. Bit 0 is not tested: running out of types gives 0, no filter, anyway.
  for (int t = limit; t > 0; --t) {
    if (mask & (1u << t)) return uint32_t(t);
  }
  return 0;
}

}  // namespace

// Without a chosen device the reference goes to a static blank record, so callers can read
// capabilities without a null check.
const D3DCAPS9& RenderDevice::caps() const {
  static const D3DCAPS9 none;
  const DeviceInfo* device = chosenDevice();
  return device ? device->caps : none;
}

// Turns the profile into present parameters by finding a device combo with the wanted format, size
// and windowing. It needs the adapter already chosen. The parameters are reset before the search
// result is known, so a failed call does not keep the previous ones.
bool RenderDevice::setupPresent() {
  VideoSettings& profile = owner->profile();
  // The depth effect stores scene depth in the back buffer's alpha, so it needs a format that has
  // an alpha channel.
  const D3DFORMAT backBuffer = (profile.ppDepth == 1 && profile.details != kDetailsMinimum)
                                   ? D3DFMT_A8R8G8B8
                                   : D3DFMT_X8R8G8B8;
  const bool windowed = profile.windowMode != 0;
  int width, height;
  if (!windowed) {
    profile.importDesktopResolution();
    width = profile.resWidth;
    height = profile.resHeight;
  } else {
    width = renderSettings().sfVirtualWidth;
    height = renderSettings().sfVirtualHeight;
    D3DDISPLAYMODE display;
    // The display mode is read only after the call has succeeded. If either side is too large both
    // are replaced: 1920x1080 on a 1366x768 desktop becomes 1366x768. The 64-bit casts keep the
    // comparison with a signed size from turning unsigned.
    if (owner->direct3D &&
        owner->direct3D->GetAdapterDisplayMode(adapterOrdinal, &display) == D3D_OK &&
        (int64_t(display.Width) < width || int64_t(display.Height) < height)) {
      logInfo("FIX FOR SMALL SCREEN: game %ix%i --> to DESKTOP RESOLUTION %ix%i", width, height,
              int(display.Width), int(display.Height));
      width = int(display.Width);
      height = int(display.Height);
    }
  }
  logInfo("Setup present for %ix%i", width, height);

  int aim;
  if (owner->desktopFrequency != 0 && owner->desktopFrequency <= 85 && profile.frequency == 0) {
    aim = owner->desktopFrequency;
  } else {
    aim = videoFrequencyHz(profile.frequency);
    logInfo("Use user frequency aim [%i]", aim);
  }

  static const std::vector<DeviceCombo> kNoCombos;
  const DeviceInfo* device = chosenDevice();
  const std::vector<DeviceCombo>& combos = device ? device->combos : kNoCombos;
  auto matches = [&](const DeviceCombo& c) {
    return c.backBufferFormat == backBuffer && int64_t(c.mode.Width) == width &&
           int64_t(c.mode.Height) == height && c.windowed == windowed;
  };
  // Finds the highest matching rate not above the aim: with 60, 75 and 85 Hz and an aim of 75, it
  // is 75. It stays 0 if every rate is higher, and full screen then accepts only a combo whose
  // rate is 0. A window ignores the rate.
  uint32_t best = 0;
  for (const DeviceCombo& c : combos) {
    if (matches(c) && int64_t(c.mode.RefreshRate) <= aim) best = std::max(best, c.mode.RefreshRate);
  }
  presentParameters = D3DPRESENT_PARAMETERS();
  const DeviceCombo* chosen = nullptr;
  for (const DeviceCombo& c : combos) {
    if (matches(c) && (windowed || c.mode.RefreshRate == best)) {
      chosen = &c;
      break;
    }
  }
  if (!chosen) return logError("Valid resolution NOT found");

  const int plain[4] = {4, 2, 1, 0};
  const int fixed[4] = {5, 3, 1, 0};
  // The lists are in order of preference and the first value the combo supports wins. Minimum
  // details uses its own list.
  const int* order = profile.details != kDetailsMinimum ? plain : fixed;
  vertexProcessing = 0;
  for (int i = 0; i < 4; ++i) {
    if (chosen->hasVertexProcessing(order[i])) {
      vertexProcessing = order[i];
      break;
    }
  }

  D3DPRESENT_PARAMETERS& p = presentParameters;
  p.Windowed = windowed ? 1 : 0;
  // endFrameAndPresent passes a source rectangle only for the copy effect, since Direct3D 9
  // refuses one with discard. The copy effect in turn allows a single back buffer.
  p.SwapEffect = windowed ? D3DSWAPEFFECT_COPY : D3DSWAPEFFECT_DISCARD;
  p.BackBufferCount = windowed ? 1 : 2;
  p.hDeviceWindow = nullptr;
  // Direct3D 9 requires a refresh rate of 0 for a windowed device.
  p.FullScreen_RefreshRateInHz = windowed ? 0 : chosen->mode.RefreshRate;
  p.PresentationInterval = D3DPRESENT_INTERVAL_DEFAULT;
  // Steps down from the wanted interval to the nearest one offered. A vSync of 4 (three) on a
  // combo without three and two ends at index 2 (one). If nothing at or below it is offered, the
  // default set above stays.
  for (int i = std::min(std::max(profile.vSync, 0), 5); i >= 0; --i) {
    if (chosen->hasPresentInterval(kIntervals[i])) {
      p.PresentationInterval = kIntervals[i];
      break;
    }
  }
  p.BackBufferFormat = chosen->backBufferFormat;
  p.BackBufferWidth = chosen->mode.Width;
  p.BackBufferHeight = chosen->mode.Height;
  p.EnableAutoDepthStencil = 1;
  p.AutoDepthStencilFormat =
      chosen->hasDepthStencil(D3DFMT_D24S8) ? D3DFMT_D24S8 : D3DFMT_D15S1;
  p.MultiSampleType = D3DMULTISAMPLE_NONE;
  p.MultiSampleQuality = 0;
  if (!windowed && !chosen->multiSamples.empty()) {
    const int last = int(chosen->multiSamples.size()) - 1;
    // The setting is an index into the combo's own list, clamped so that a value saved for another
    // device cannot run past the end.
    const auto& sample = chosen->multiSamples[size_t(std::min(std::max(profile.aa, 0), last))];
    p.MultiSampleType = sample.first;
    // The second value is a count of quality levels, while Direct3D takes an index from 0: 4
    // levels give quality 3.
    p.MultiSampleQuality = sample.second > 0 ? sample.second - 1 : 0;
  }

  // Must follow the back buffer size, which the point sprite test in there compares with the
  // screen.
  setupSamplerStates();
  buildGammaRamp(profile.gamma);
  backBufferWidth = float(p.BackBufferWidth);
  backBufferHeight = float(p.BackBufferHeight);
  screenWidthPixels = float(GetSystemMetrics(SM_CXSCREEN));
  screenHeightPixels = float(GetSystemMetrics(SM_CYSCREEN));
  if (HDC info = CreateICA("DISPLAY", nullptr, nullptr, nullptr)) {
    displayWidthMm = float(GetDeviceCaps(info, HORZSIZE));
    displayHeightMm = float(GetDeviceCaps(info, VERTSIZE));
    DeleteDC(info);
  }
  if (displayWidthMm == 0.0f) displayWidthMm = 3.0f;
  logScreenMode();
  return true;
}

// Fills two filter sets per entry: slot 0 follows the texture setting, slot 1 asks for level 3
// whatever the setting. pickFilter then lowers each wish to what the device can do.
void RenderDevice::setupSamplerStates() {
  const D3DCAPS9& c = caps();
  const uint32_t f = c.TextureFilterCaps;
  const uint32_t minMask = 1u | ((f & D3DPTFILTERCAPS_MINFANISOTROPIC) ? 8u : 0u) |
                           ((f & D3DPTFILTERCAPS_MINFLINEAR) ? 4u : 0u) |
                           ((f & D3DPTFILTERCAPS_MINFPOINT) ? 2u : 0u);
  const uint32_t magMask = 1u | ((f & D3DPTFILTERCAPS_MAGFANISOTROPIC) ? 8u : 0u) |
                           ((f & D3DPTFILTERCAPS_MAGFLINEAR) ? 4u : 0u) |
                           ((f & D3DPTFILTERCAPS_MAGFPOINT) ? 2u : 0u);
  // There is no bit 3 here, as mip filtering has no anisotropic type; a wish for 3 ends at linear
  // or lower.
  const uint32_t mipMask = 1u | ((f & D3DPTFILTERCAPS_MIPFLINEAR) ? 4u : 0u) |
                           ((f & D3DPTFILTERCAPS_MIPFPOINT) ? 2u : 0u);
  capsMaxAnisotropy = c.MaxAnisotropy;
  int level;
  switch (std::min(std::max(owner->profile().texture, 0), 2)) {
    case 0:
      level = 2;
      maxAnisotropy = 1;
      break;
    case 1:
      level = 3;
      // Half of the device's limit: 16 gives 8.
      maxAnisotropy = capsMaxAnisotropy / 2;
      break;
    default:
      level = 3;
      maxAnisotropy = capsMaxAnisotropy;
      break;
  }
  const bool fits = owner->screenWidth >= float(presentParameters.BackBufferWidth) &&
                    owner->screenHeight >= float(presentParameters.BackBufferHeight);
  for (int e = 0; e < 18; ++e) {
    // These entries are skipped, so they keep whatever they held before.
    if (e == 6 || e == 9 || e == 10) continue;
    if (e == 14 && !fits) logInfo("Use point sprite filter for best image quality");
    SamplerFilters& entry = samplerFilters[e];
    for (int i = 0; i < 2; ++i) {
      const int l = i == 0 ? level : 3;
      int mip = l, minification = l, magnification = l;
      if (e == 14) {
        // Entry 14 never goes above point filtering between mip levels, and drops to point
        // throughout when the back buffer is larger than the screen.
        mip = 1;
        if (!fits) minification = magnification = 1;
      } else if (e == 15) {
        mip = 0;
        minification = 1;
      } else if (e == 16) {
        mip = 0;
      } else if (e == 17) {
        mip = 0;
        minification = magnification = 1;
      }
      entry.mip[i] = pickFilter(mip, mipMask);
      entry.minification[i] = pickFilter(minification, minMask);
      entry.magnification[i] = pickFilter(magnification, magMask);
    }
  }
  const uint32_t a = c.TextureAddressCaps;
  addressModes[0] = (a & D3DPTADDRESSCAPS_CLAMP) ? D3DTADDRESS_CLAMP : D3DTADDRESS_WRAP;
  addressModes[1] = D3DTADDRESS_WRAP;
  addressModes[2] = (a & D3DPTADDRESSCAPS_MIRROR) ? D3DTADDRESS_MIRROR : D3DTADDRESS_WRAP;
  // Falls back to mode 0, which may itself have become wrap, so addressModes[0] has to be set
  // first.
  addressModes[3] = (a & D3DPTADDRESSCAPS_BORDER) ? D3DTADDRESS_BORDER : addressModes[0];
  buildGammaRamp(owner->profile().gamma);
}

void RenderDevice::buildGammaRamp(float gamma) {
  // Gamma 0 gives exponent 1, a straight ramp where entry 128 is 32896. Gamma 0.25 gives 0.5 and
  // brightens the middle; a negative gamma darkens it. Entries 0 and 255 stay at 0 and 65535 in
  // every case.
  double exponent = 1.0 - 2.0 * double(gamma);
  // A ramp steeper than this would lose every dark level (also for NaN).
  if (!(exponent >= 0.1)) exponent = 0.1;
  for (int i = 0; i < 256; ++i) {
    const double value = 65535.0 * std::pow(double(i) / 255.0, exponent);
    const uint16_t v = uint16_t(std::min(65535.0, std::max(0.0, value)));
    gammaRamp.red[i] = v;
    gammaRamp.green[i] = v;
    gammaRamp.blue[i] = v;
  }
}

// Reads the finished present parameters, so it shows what was chosen rather than what the profile
// asked for. In window mode the rate is logged as 0.
void RenderDevice::logScreenMode() {
  const D3DPRESENT_PARAMETERS& p = presentParameters;
  logSystem("Screen [%i][%i](%i) [%s] (AA [%i][%i]) %ix%i, %i Hz, %sbit%s", int(p.BackBufferFormat),
            int(p.AutoDepthStencilFormat), int(p.BackBufferCount),
            intervalName(p.PresentationInterval), int(p.MultiSampleType),
            int(p.MultiSampleQuality), int(p.BackBufferWidth), int(p.BackBufferHeight),
            int(p.FullScreen_RefreshRateInHz), p.AutoDepthStencilFormat == D3DFMT_D16 ? "16" : "32",
            p.Windowed ? ", Window mode" : "");
}
