// The video system: the Direct3D object, the desktop, the profiles and the
// frame entry points of the main loop.
#include "render/video_system.h"

#include "core/log.h"
#include "platform/display.h"
#include "platform/system_info.h"
#include "render/render_core.h"
#include "render/video_services.h"

// Brings up Direct3D 9 from a library loaded at run time, reads the desktop mode, and passes frame
// and release calls on to the render core and the device. The constructor loads the library and
// records a failure in state; detectDesktop() then needs the Direct3D object to choose the adapter
// before it builds the mode list. In a frame, renderFrame() comes before presentFrame(), which
// ends and presents it.
VideoSystem* g_video = nullptr;

VideoServices& videoServices() {
  // Built on the first call, so it is ready whatever the order of static initialisation; its
  // pointers start null.
  static VideoServices services;
  return services;
}

namespace {

void logProcessors() {
  platform::SYSTEM_INFO info;
  // The native variant reports the real processor even to a 32-bit process on 64-bit Windows.
  platform::GetNativeSystemInfo(&info);
  const int count = int(info.dwNumberOfProcessors);
  switch (info.wProcessorArchitecture) {
    case platform::PROCESSOR_ARCHITECTURE_INTEL:
      logInfo("Detected %i Intel CPU(s)", count);
      break;
    case platform::PROCESSOR_ARCHITECTURE_ALPHA:
      logInfo("Detected %i Alpha CPU(s)", count);
      break;
    case platform::PROCESSOR_ARCHITECTURE_IA64:
      logInfo("Detected %i IA64 CPU(s)", count);
      break;
    case platform::PROCESSOR_ARCHITECTURE_AMD64:
      logInfo("Detected %i AMD64 CPU(s)", count);
      break;
    default:
      logInfo("%i Processor(s) architecture unknown", count);
      break;
  }
}

}  // namespace

platform::IDirect3D9* loadDirect3D9(uint32_t sdkVersion, platform::HMODULE* library) {
  // Cleared first so that each failing return leaves the caller no module to free.
  if (library) *library = nullptr;
  platform::HMODULE module = platform::LoadLibraryA("d3d9.dll");
  if (!module) return nullptr;
  auto create = reinterpret_cast<platform::Direct3DCreate9Proc>(
      platform::GetProcAddress(module, "Direct3DCreate9"));
  if (!create) {
    logError("DirectX9 not present on this PC");
    platform::FreeLibrary(module);
    return nullptr;
  }
  platform::IDirect3D9* direct3D = create(sdkVersion);
  if (!direct3D) {
    platform::FreeLibrary(module);
    return nullptr;
  }
  if (library) *library = module;
  return direct3D;
}

// The device receives this object before direct3D and m_library are initialised, as they are
// declared after it, so its constructor must not read them.
VideoSystem::VideoSystem() : device(this) {
  // The safe profile: full screen at 640 x 480 with plain filtering.
  VideoSettings& safe = profiles[0];
  safe.windowMode = 0;
  safe.resWidth = 640;
  safe.resHeight = 480;
  safe.bits = 1;
  safe.aa = 0;
  safe.details = 2;
  safe.texture = 0;
  safe.vSync = 1;
  currentProfile = 1;
  logProcessors();
  state = DEVICE_CREATE;
  direct3D = loadDirect3D9(platform::D3D_SDK_VERSION, &m_library);
  if (!direct3D) state = DEVICE_CRITICAL;
}

VideoSystem::~VideoSystem() {
  // The order matters: the device goes before the Direct3D object that made it, and the library
  // last, because the code of both lives in it.
  device.release();
  if (direct3D) direct3D->Release();
  direct3D = nullptr;
  if (m_library) platform::FreeLibrary(m_library);
  m_library = nullptr;
}

bool VideoSystem::detectDesktop() {
  platform::DEVMODEA mode;
  if (platform::EnumDisplaySettingsA(nullptr, platform::ENUM_CURRENT_SETTINGS, &mode)) {
    desktopWidth = int(mode.dmPelsWidth);
    desktopHeight = int(mode.dmPelsHeight);
    desktopFrequency = int(mode.dmDisplayFrequency);
    logSystem("Detected desktop frequency %iHz", desktopFrequency);
    screenWidth = float(platform::GetSystemMetrics(platform::SM_CXSCREEN));
    screenHeight = float(platform::GetSystemMetrics(platform::SM_CYSCREEN));
    logSystem("Detected desktop physics size %i x %i", int(screenWidth), int(screenHeight));
  } else {
    // Not fatal: a desktop size still at 0 makes importDesktopResolution() fall back to 1024 x
    // 768.
    logSystemError("Can't get current desktop settings");
  }
  if (!device.findAdapter(direct3D)) return false;
  if (!device.buildModeList()) return logError("Can't find valid resolutions for this render device");
  return true;
}

bool VideoSystem::renderFrame() {
  if (!device.d3dDevice) return false;
  if (g_renderCore) {
    // Copied before each drawn frame, so a change of postProcessing shows in the next one.
    g_renderCore->postEffects = postProcessing ? 1 : 0;
    return g_renderCore->renderFrame();
  }
  return false;
}

bool VideoSystem::presentFrame() { return device.endFrameAndPresent(); }

bool VideoSystem::releaseDevice() {
  if (device.d3dDevice) {
    // The core's resources belong to the device, so they go first. The Direct3D object and the
    // library stay loaded.
    if (g_renderCore) g_renderCore->releaseResources();
    device.release();
  }
  return true;
}
