// The render device's choice of adapter and device type, with the fall-back
// to the fixed-function pipeline, and the list of offered resolutions.
#include <cstdio>

#include "core/log.h"
#include "render/render_device.h"
#include "render/video_system.h"

using namespace platform;

// Picks the adapter and device type the renderer runs on, and lists the resolutions offered to the
// player. The first search wants a non-reference device with shader major versions of at least 2
// on the profile's adapter. Failing that, or at minimum details, four options are forced to 0 and
// a HAL device is taken for the fixed pipeline. The player's own values wait in forcedOver, from
// which playerChoice rebuilds them. chosenDevice and buildModeList read the enumerator's lists and
// the stored device type, so the search has to succeed before they are of use.
bool RenderDevice::findAdapter(IDirect3D9* direct3D) {
  logSystem("Find video adapter...");
  enumerator->direct3D = direct3D;
  enumerator->minDepthBits = 16;
  enumerator->usesDepthBuffer = true;
  if (!enumerator->enumerate()) return logSystemError("Can't enumerate video adapter modes");
  VideoSettings& profile = owner->profile();
  if (profile.details != kDetailsMinimum) {
    for (const AdapterInfo& adapter : enumerator->adapters) {
      if (adapter.ordinal != profile.adapter) continue;
      for (const DeviceInfo& device : adapter.devices) {
        if (device.deviceType == D3DDEVTYPE_REF || device.combos.empty()) continue;
        const int vs = int(D3DSHADER_VERSION_MAJOR(device.caps.VertexShaderVersion));
        const int ps = int(D3DSHADER_VERSION_MAJOR(device.caps.PixelShaderVersion));
        if (vs <= 1 || ps <= 1) continue;
        logSystem("Detected vs%i.0 and ps%i.0", vs, ps);
        logSystem("Found Video accelerator: [%s]", adapter.identifier.Description);
        logSystem("DirectX render device connected to [%i:%s]", adapter.ordinal,
                  deviceTypeName(device.deviceType));
        adapterOrdinal = uint32_t(adapter.ordinal);
        deviceType = device.deviceType;
        fixedFunction = false;
        // Drops values kept by an earlier fixed-pipeline run. Otherwise a later fall-back that
        // finds an option already at 0 would hand back a stale choice.
        forcedOver = FixedPipelineChoice();
        lowEnd = gpuClassFromName(adapter.identifier.Description) < 2;
        return true;
      }
    }
  }
  fixedFunction = true;
  // The options are forced before a device is looked for, so they stay at 0 in the profile even
  // when the search below fails.
  forceFixedPipelineOptions(profile);
  logInfo("Try connect to fixed pipeline");
  for (const AdapterInfo& adapter : enumerator->adapters) {
    if (adapter.ordinal != profile.adapter) continue;
    for (const DeviceInfo& device : adapter.devices) {
      if (device.deviceType != D3DDEVTYPE_HAL || device.combos.empty()) continue;
      // Named here too: a run on the fixed pipeline says which card it has.
      logSystem("Found Video accelerator: [%s]", adapter.identifier.Description);
      logSystem("DirectX render device connected to FIXED PIPELINE adapter [%i:%s]", adapter.ordinal,
                deviceTypeName(device.deviceType));
      adapterOrdinal = uint32_t(adapter.ordinal);
      deviceType = device.deviceType;
      return true;
    }
  }
  logInfo("All devices failed");
  return false;
}

namespace {

// Forces one option to 0, keeping a value the player had (a 0 gives nothing
// back: a profile already forced keeps the choice taken the first time).
void forceOption(int32_t& option, int32_t& kept) {
  if (option != 0) kept = option;
  option = 0;
}

// Only an option still at 0 is filled in, so a non-zero value set since the forcing wins over the
// kept one.
void giveBack(int32_t& option, int32_t kept) {
  if (option == 0 && kept != FixedPipelineChoice::kNoChoice) option = kept;
}

}  // namespace

void RenderDevice::forceFixedPipelineOptions(VideoSettings& settings) {
  forceOption(settings.details, forcedOver.details);
  forceOption(settings.water, forcedOver.water);
  forceOption(settings.waterReflection, forcedOver.waterReflection);
  forceOption(settings.shadows, forcedOver.shadows);
}

// Works on a copy, so the settings in use stay forced while the caller gets the player's values.
// Off the fixed pipeline nothing was forced and the copy goes back unchanged.
VideoSettings RenderDevice::playerChoice(const VideoSettings& settings) const {
  VideoSettings chosen = settings;
  if (!fixedFunction) return chosen;
  giveBack(chosen.details, forcedOver.details);
  giveBack(chosen.water, forcedOver.water);
  giveBack(chosen.waterReflection, forcedOver.waterReflection);
  giveBack(chosen.shadows, forcedOver.shadows);
  return chosen;
}

// The result points into the enumerator's own list, so it must not be held across a new
// enumeration. It is null when no device has both the stored ordinal and type, which callers have
// to check.
const DeviceInfo* RenderDevice::chosenDevice() const {
  for (const AdapterInfo& adapter : enumerator->adapters) {
    if (uint32_t(adapter.ordinal) != adapterOrdinal) continue;
    for (const DeviceInfo& device : adapter.devices) {
      if (uint32_t(device.deviceType) == deviceType && device.adapterOrdinal >= 0) return &device;
    }
  }
  return nullptr;
}

// Devices of the chosen type are taken from every adapter, not just the chosen one, so the player
// can also pick a mode on another screen.
bool RenderDevice::buildModeList() {
  modes.clear();
  for (const AdapterInfo& adapter : enumerator->adapters) {
    for (const DeviceInfo& device : adapter.devices) {
      if (uint32_t(device.deviceType) != deviceType || device.adapterOrdinal < 0) continue;
      for (const DeviceCombo& combo : device.combos) {
        ModeListEntry entry;
        entry.width = int32_t(combo.mode.Width);
        entry.height = int32_t(combo.mode.Height);
        entry.adapterOrdinal = adapter.ordinal;
        char label[128];
        // Ordinals start at 0 but labels count from 1: 1024x768 on adapter 1 reads "2) 1024x768",
        // on adapter 0 plain "1024x768".
        if (adapter.ordinal != 0) {
          std::snprintf(label, sizeof label, "%i) %ix%i", adapter.ordinal + 1, entry.width,
                        entry.height);
        } else {
          std::snprintf(label, sizeof label, "%ix%i", entry.width, entry.height);
        }
        entry.label = label;
        // Combos also differ in format, refresh rate and windowing, so one size can turn up many
        // times and must be listed once.
        bool known = false;
        for (const ModeListEntry& m : modes) {
          if (m.width == entry.width && m.height == entry.height &&
              m.adapterOrdinal == entry.adapterOrdinal && m.label == entry.label) {
            known = true;
            break;
          }
        }
        if (!known) modes.push_back(std::move(entry));
      }
    }
  }
  // Neighbours move only when one is at least the other in adapter, width and
  // height alike, so sizes that are wider but lower keep their order.
  const size_t count = modes.size();
  for (size_t pass = 0; pass < count; ++pass) {
    for (size_t j = 0; j + 1 < count; ++j) {
      // After a swap the smaller entry stands first, so the second check ends the loop. 800x600
      // before 640x480 is swapped; 1280x720 before 1024x768 stays, as 720 is below 768.
      for (;;) {
        const ModeListEntry& a = modes[j];
        const ModeListEntry& b = modes[j + 1];
        const bool same = a.adapterOrdinal == b.adapterOrdinal && a.width == b.width &&
                          a.height == b.height;
        if (same || a.adapterOrdinal < b.adapterOrdinal || a.width < b.width ||
            a.height < b.height) {
          break;
        }
        std::swap(modes[j], modes[j + 1]);
      }
    }
  }
  return !modes.empty();
}

// The first entry of that size wins whatever its adapter. The index holds only until buildModeList
// runs again, and -1 means the size is not listed.
int RenderDevice::findMode(int width, int height) const {
  for (size_t i = 0; i < modes.size(); ++i) {
    if (modes[i].width == width && modes[i].height == height) return int(i);
  }
  return -1;
}
