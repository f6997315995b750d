// The enumeration of adapters, display modes and device combinations, made
// once at start: for each adapter its modes and, per device type (HAL, REF,
// SW), the combinations of mode, back-buffer format and window mode that the
// device can run, with their depth-stencil formats, multisample types,
// vertex-processing kinds and present intervals.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/d3d9/d3d9.h"

struct DeviceCombo {
  int32_t adapterOrdinal = 0;
  platform::D3DDISPLAYMODE mode;
  platform::D3DDEVTYPE deviceType = platform::D3DDEVTYPE_HAL;
  platform::D3DFORMAT adapterFormat = platform::D3DFMT_UNKNOWN;
  platform::D3DFORMAT backBufferFormat = platform::D3DFMT_UNKNOWN;
  bool windowed = false;
  std::vector<platform::D3DFORMAT> depthStencilFormats;
  // Multisample types with their quality-level counts.
  std::vector<std::pair<platform::D3DMULTISAMPLE_TYPE, uint32_t>> multiSamples;
  // Depth-stencil formats that cannot be used with a multisample type.
  std::vector<std::pair<platform::D3DFORMAT, platform::D3DMULTISAMPLE_TYPE>> conflicts;
  std::vector<int> vertexProcessing;
  std::vector<uint32_t> presentIntervals;

  bool hasDepthStencil(platform::D3DFORMAT format) const;
  bool hasVertexProcessing(int kind) const;
  bool hasPresentInterval(uint32_t interval) const;
};

struct DeviceInfo {
  int32_t adapterOrdinal = -1;  // -1: the device type cannot be used
  platform::D3DDEVTYPE deviceType = platform::D3DDEVTYPE_HAL;
  platform::D3DCAPS9 caps;
  std::vector<DeviceCombo> combos;
};

struct AdapterInfo {
  int32_t ordinal = 0;
  platform::D3DADAPTER_IDENTIFIER9 identifier;
  std::vector<platform::D3DDISPLAYMODE> modes;
  DeviceInfo devices[3];  // HAL, REF, SW
};

class AdapterEnumerator {
 public:
  // Clears the lists and enumerates every adapter of `direct3D`; false (with
  // the reason logged) when there is no Direct3D object or no device type of
  // any adapter has a combination.
  bool enumerate();

  platform::IDirect3D9* direct3D = nullptr;
  std::vector<platform::D3DFORMAT> allowedAdapterFormats;
  std::vector<AdapterInfo> adapters;
  // The requirements.
  int minFullscreenWidth = 640;
  int minFullscreenHeight = 480;
  int minColorChannelBits = 5;
  int minAlphaChannelBits = 0;
  int minDepthBits = 15;
  int minStencilBits = 0;
  bool usesDepthBuffer = false;
  bool requiresWindowed = false;
  bool requiresFullscreen = false;

 private:
  void enumerateDevices(AdapterInfo& adapter);
  void buildCombos(AdapterInfo& adapter, DeviceInfo& device, bool check);
  void buildDepthStencilList(DeviceCombo& combo);
  void buildMultiSampleList(DeviceCombo& combo);
  void buildConflictList(DeviceCombo& combo);
  void buildVertexProcessingList(const DeviceInfo& device, DeviceCombo& combo);
  void buildPresentIntervalList(const DeviceInfo& device, DeviceCombo& combo);
};

// Channel bit counts of the published formats (0 for others).
int colorChannelBits(platform::D3DFORMAT format);
int alphaChannelBits(platform::D3DFORMAT format);
int depthBits(platform::D3DFORMAT format);
int stencilBits(platform::D3DFORMAT format);

// "HAL", "REF", "SW" or "--unknown--".
const char* deviceTypeName(int type);

// The card's class 0..2 from its description.
int gpuClassFromName(const char* identifier);

// One offered resolution of the mode list.
struct ModeListEntry {
  int32_t width = 0;
  int32_t height = 0;
  int32_t adapterOrdinal = 0;
  std::string label;  // at most 127 characters
};
