// The render device: the adapter choice and the mode list, the present
// parameters of the current video profile, the Direct3D device with its
// state machine (create, lost, recreate, safe profile, critical error), the
// frame brackets and present, and the event queries that pace the frames.
// The device creates and destroys the main window and starts and stops the
// input with it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/d3d9/d3d9.h"
#include "platform/library.h"
#include "render/adapter_enumerator.h"

struct ARGBColor;
class VideoSettings;
class VideoSystem;

// The player's own values of the options that a device without shaders
// forces to 0 for the run (details, water, water reflection, shadows), kept
// so that the options file goes on holding them for a later run on a device
// with shaders. kNoChoice where there is nothing to give back: the option
// held 0 already, or the player has chosen it anew during the run.
struct FixedPipelineChoice {
  static constexpr int32_t kNoChoice = -1;
  int32_t details = kNoChoice;
  int32_t water = kNoChoice;
  int32_t waterReflection = kNoChoice;
  int32_t shadows = kNoChoice;
};

// The states of the device machine.
enum DeviceState : int32_t {
  DEVICE_CREATE = 0,
  DEVICE_CREATE_SAFE = 1,
  DEVICE_LOST = 2,
  DEVICE_RECREATE_SAFE = 3,
  DEVICE_READY = 4,
  DEVICE_CRITICAL = 5,
};

// One entry of the sampler filter table: a (mip, minification,
// magnification) triple for the profile's filtering and one for the highest.
struct SamplerFilters {
  uint32_t mip[2];
  uint32_t minification[2];
  uint32_t magnification[2];
};

// How many times CreateDevice is tried while another program holds the
// display (50 ms apart) before the creation counts as failed.
constexpr int kCreateDeviceAttempts = 100;

class RenderDevice {
 public:
  explicit RenderDevice(VideoSystem* owner);
  ~RenderDevice();
  RenderDevice(const RenderDevice&) = delete;
  RenderDevice& operator=(const RenderDevice&) = delete;

  // Lifecycle.
  bool create();
  uint32_t selectVertexProcessing(int kind);
  bool updateState();
  bool recreate();
  bool checkCooperative();
  // Releases the queries, the device, the input and the window; harmless
  // when nothing is held.
  void release();
  bool releaseAll() {
    release();
    return true;
  }
  bool reloadAfterReset();

  // Frames.
  bool beginFrame();
  bool endFrameAndPresent();
  bool beginScene();
  bool endScene();
  bool clearAndSetViewport(bool clear);
  // The back buffer's rectangle after the camera's aspect fitting with (x, y).
  void getScreenRect(platform::RECT* out, float x, float y);
  bool setClipPlane(const float* plane);
  void updatePostProcessing();
  bool isFixedFunction() const;
  // Whether the depth of field is drawn, so the camera measures its focus:
  // the current profile's pp_depth is yes, its details are not minimum and
  // the post effects are not suppressed (the video system's post-processing
  // switch, which the debug switch turns off).
  bool depthOfFieldActive() const;

  // Frame pacing.
  void setupSyncQueries();
  void waitSyncQuery();
  void releaseSyncQueries();

  // Adapters and modes.
  bool findAdapter(platform::IDirect3D9* direct3D);
  bool buildModeList();
  int findMode(int width, int height) const;

  // Present parameters.
  bool setupPresent();
  void setupSamplerStates();
  void buildGammaRamp(float gamma);
  void logScreenMode();
  const platform::D3DCAPS9& caps() const;

  VideoSystem* owner;
  std::unique_ptr<AdapterEnumerator> enumerator;
  uint32_t adapterOrdinal = 0;
  uint32_t deviceType = platform::D3DDEVTYPE_HAL;
  platform::D3DPRESENT_PARAMETERS presentParameters;
  bool fixedFunction = false;
  // What the fixed-function pipeline took from the player's options.
  FixedPipelineChoice forcedOver;
  // Forces the four options to 0 for the run, keeping the player's values.
  void forceFixedPipelineOptions(VideoSettings& settings);
  // The options as the player chose them: each forced field that still
  // holds the forced 0 gets the player's value back (what "setup.ini"
  // keeps; the run goes on with the forced ones).
  VideoSettings playerChoice(const VideoSettings& settings) const;
  bool lowEnd = false;
  platform::IDirect3DDevice9* d3dDevice = nullptr;
  int vertexProcessing = 0;
  platform::D3DGAMMARAMP gammaRamp;
  // Oldest first.
  std::vector<platform::IDirect3DQuery9*> syncQueries;
  std::vector<ModeListEntry> modes;

  SamplerFilters samplerFilters[18];
  uint32_t maxAnisotropy = 1;
  uint32_t capsMaxAnisotropy = 1;
  // Indexed by a texture slot's address value: clamp, wrap, mirror, border.
  uint32_t addressModes[4] = {platform::D3DTADDRESS_CLAMP, platform::D3DTADDRESS_WRAP,
                              platform::D3DTADDRESS_MIRROR, platform::D3DTADDRESS_BORDER};
  float displayWidthMm = 0.0f;
  float displayHeightMm = 0.0f;
  float screenWidthPixels = 0.0f;
  float screenHeightPixels = 0.0f;
  float backBufferWidth = 0.0f;
  float backBufferHeight = 0.0f;

 private:
  // The chosen adapter's device info, or null before the choice.
  const DeviceInfo* chosenDevice() const;
  // Releases the render core's device data and the device (twice, as the
  // recovery does), then creates the device again.
  bool recreateDevice();

  bool m_criticalReported = false;
};

// Packs red, green and blue (1.0 full) into 0x00RRGGBB: a channel above 1.0
// counts as 1.0, is scaled by 255, truncated, and gives its low 8 bits.
uint32_t colorToD3DColor(float red, float green, float blue);
uint32_t colorToD3DColor(const ARGBColor& colour);

// Loads "d3d9.dll" and creates its Direct3D object; null when the library or
// its entry is missing (the entry's absence is logged). The loaded library
// goes to `library` for the caller to free after the object.
platform::IDirect3D9* loadDirect3D9(uint32_t sdkVersion, platform::HMODULE* library);
