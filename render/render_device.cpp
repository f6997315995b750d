// The render device's lifecycle: creation in its eleven steps, the vertex
// processing choice, the state machine with its recovery and fall-backs,
// the cooperative check, the release and the reload after a recreation.
#include "render/render_device.h"

#include "core/config_store.h"
#include "core/log.h"
#include "input/input_system.h"
#include "platform/clock.h"
#include "render/d3d_errors.h"
#include "render/render_core.h"
#include "render/video_services.h"
#include "render/video_system.h"
#include "script/script_engine.h"

using namespace platform;

// Creates the window, the input and the Direct3D 9 device together, and rebuilds them after a
// loss. The machine's state sits in owner->state: checkCooperative turns a failed test into
// DEVICE_LOST, and its next call lets updateState recreate everything, first with the current
// profile, then with profile 0, and failing that DEVICE_CRITICAL is reached. A loss is answered by
// a full release and a new create, not by a device Reset, after which reloadAfterReset fills the
// render core again. The constructor only sets filter defaults; create does the real work.
RenderDevice::RenderDevice(VideoSystem* owner) : owner(owner), enumerator(new AdapterEnumerator()) {
  for (SamplerFilters& entry : samplerFilters) {
    for (int i = 0; i < 2; ++i) {
      entry.mip[i] = D3DTEXF_LINEAR;
      entry.minification[i] = D3DTEXF_LINEAR;
      entry.magnification[i] = D3DTEXF_LINEAR;
    }
  }
}

RenderDevice::~RenderDevice() { releaseSyncQueries(); }

bool RenderDevice::create() {
  // A second create without a release would overwrite the pointer and leak the device it held.
  if (d3dDevice) return logError("Can't create render device: already exist");
  VideoServices& services = videoServices();
  if (services.options) services.options->reloadOptions(true);
  const VideoSettings& profile = owner->profile();
  const bool fullscreen = profile.windowMode == 0;
  if (services.window) services.window->prepareWindow(fullscreen, profile.resWidth, profile.resHeight);
  if (!services.window || !services.window->createWindow()) return logError("App window create failed");
  if (!setupPresent()) return logError("Config present setup failed");
  if (!services.window->setupWindow(!presentParameters.Windowed,
                                    int(presentParameters.BackBufferWidth),
                                    int(presentParameters.BackBufferHeight))) {
    return logError(" Can't open application window");
  }
  if (g_input && !g_input->start()) return logError("Input devices not found");
  logSystem("Input devices initialized");
  const uint32_t flags = selectVertexProcessing(vertexProcessing) | D3DCREATE_DISABLE_DRIVER_MANAGEMENT;
  if (!owner->direct3D) return logError("Can't initialize DirectX9");
  // While another program holds the display the platform answers "lost";
  // the display is asked again for a while, not for ever.
  HRESULT result = D3D_OK;
  // 100 attempts with 50 ms after each make about 5 seconds of sleep at most. Any error other than
  // D3DERR_DEVICELOST ends the loop the first time it appears.
  for (int attempt = 1;; ++attempt) {
    result = owner->direct3D->CreateDevice(adapterOrdinal, D3DDEVTYPE(deviceType),
                                           services.window->windowHandle(), flags,
                                           &presentParameters, &d3dDevice);
    if (result == D3D_OK) break;
    d3dDevice = nullptr;
    platform::Sleep(50);
    if (result != D3DERR_DEVICELOST || attempt >= kCreateDeviceAttempts) break;
  }
  if (result != D3D_OK) return logError("%s", d3dErrorText(result));
  services.window->showWindow();
  setupSyncQueries();
  services.window->refreshCursorNow();
  return true;
}

// Kinds 2 and 3 give the same flags, as do 4 and 5; within a pair only the log line differs. Kind
// 4, for example, adds 0x40 | 0x10 = 0x50, hardware processing on a pure device.
uint32_t RenderDevice::selectVertexProcessing(int kind) {
  uint32_t flags = 0;
  if (g_config && g_config->readBool("render", "disable_driver_management", false)) {
    logSystem("[render]: Disable driver management");
    flags |= D3DCREATE_DISABLE_DRIVER_MANAGEMENT;
  }
  switch (kind) {
    case 0:
      logInfo("[render] Select software VP");
      flags |= D3DCREATE_SOFTWARE_VERTEXPROCESSING;
      break;
    case 1:
      logInfo("[render] Select mixed VP");
      flags |= D3DCREATE_MIXED_VERTEXPROCESSING;
      break;
    case 2:
      logInfo("[render] Select hardware VP");
      flags |= D3DCREATE_HARDWARE_VERTEXPROCESSING;
      break;
    case 3:
      logInfo("[render] Select hardware FFP");
      flags |= D3DCREATE_HARDWARE_VERTEXPROCESSING;
      break;
    case 4:
      logInfo("[render] Select pure device hardware VP");
      flags |= D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_PUREDEVICE;
      break;
    case 5:
      logInfo("[render] Select pure device hardware FFP");
      flags |= D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_PUREDEVICE;
      break;
    default:
      break;
  }
  return flags;
}

bool RenderDevice::recreateDevice() {
  // Resources have to be given up before the device they were made on. The release that follows
  // also clears d3dDevice, without which create would refuse to run.
  if (g_renderCore) g_renderCore->releaseResources();
  release();
  release();
  return create();
}

// Makes at most one transition per call, so a failed attempt returns false and the fallback is
// tried on the next call. A lost device that cannot be recreated with its profile goes to
// DEVICE_RECREATE_SAFE, and the second call ends in DEVICE_READY or DEVICE_CRITICAL.
bool RenderDevice::updateState() {
  int32_t& state = owner->state;
  switch (state) {
    case DEVICE_CREATE:
      state = create() ? DEVICE_READY : DEVICE_CREATE_SAFE;
      break;
    case DEVICE_CREATE_SAFE:
      owner->currentProfile = 0;
      state = create() ? DEVICE_READY : DEVICE_CRITICAL;
      break;
    case DEVICE_LOST:
      if (recreateDevice()) {
        state = DEVICE_READY;
        reloadAfterReset();
        if (VideoApplicationService* app = videoServices().application) {
          app->runScriptFunction("system_after_device_recreate");
        }
        return true;
      }
      logError("Can't restore D3D device: Back to safe settings");
      state = DEVICE_RECREATE_SAFE;
      break;
    case DEVICE_RECREATE_SAFE:
      owner->currentProfile = 0;
      if (recreateDevice()) {
        state = DEVICE_READY;
        reloadAfterReset();
        return true;
      }
      logError("Can't restore safe D3D device");
      state = DEVICE_CRITICAL;
      break;
    case DEVICE_READY:
      break;
    case DEVICE_CRITICAL:
      // Said once: the run ends here as a failure, the release follows.
      if (!m_criticalReported) {
        m_criticalReported = true;
        logError("Critical D3D error: Can't create D3D Device");
        // Flushed before the application is told to end the run, so that the message is written
        // out by then.
        if (g_log) g_log->flush(true);
        if (VideoApplicationService* app = videoServices().application) app->endFailedRun();
      }
      break;
    default:
      state = DEVICE_CRITICAL;
      break;
  }
  return state == DEVICE_READY;
}

bool RenderDevice::recreate() {
  release();
  owner->state = DEVICE_CREATE;
  m_criticalReported = false;
  // Ends after at most two turns: a failed create leaves DEVICE_CREATE_SAFE, and the safe attempt
  // then gives DEVICE_READY or DEVICE_CRITICAL. The critical error is not logged here but by a
  // later updateState, for which m_criticalReported was cleared above.
  for (;;) {
    if (updateState()) break;
    if (owner->state == DEVICE_CRITICAL) return false;
  }
  updatePostProcessing();
  return true;
}

bool RenderDevice::checkCooperative() {
  if (d3dDevice && owner->state == DEVICE_READY) {
    if (d3dDevice->TestCooperativeLevel() == D3D_OK) return true;
    owner->state = DEVICE_LOST;
    return false;
  }
  // The answer is false even when this call restores the device; the next call tests the new
  // device and can then return true.
  updateState();
  return false;
}

void RenderDevice::release() {
  // The queries belong to the device and go before it; the window goes last because the device
  // presents into it.
  releaseSyncQueries();
  if (d3dDevice) {
    d3dDevice->Release();
    d3dDevice = nullptr;
  }
  if (g_input) g_input->stop();
  if (VideoWindowService* window = videoServices().window) window->destroyWindow();
}

bool RenderDevice::reloadAfterReset() {
  VideoGameCoreService* gameCore = videoServices().gameCore;
  if (gameCore) gameCore->startReload();
  if (g_renderCore) {
    g_renderCore->loadDeviceObjects();
    g_renderCore->loadResources(true);
    g_renderCore->loadTexturesAndMovies(true);
  }
  // Scripts are enabled again only after the three loads, so they do not run against a half-filled
  // render core.
  if (g_scriptEngine) g_scriptEngine->setDisabled(false);
  if (gameCore) gameCore->finishReload();
  return true;
}

void RenderDevice::updatePostProcessing() {
  const VideoSettings& p = owner->profile();
  const bool disabled =
      g_config && g_config->readBool("debug", "debug_disable_postprocessing", false);
  // With ppDepth 0, ppBloom 1, details above the minimum and the debug switch unset, the result is
  // true. Minimum details make it false whatever the two effects say.
  owner->postProcessing =
      (p.ppDepth == 1 || p.ppBloom == 1) && p.details != kDetailsMinimum && !disabled;
}

bool RenderDevice::depthOfFieldActive() const {
  const VideoSettings& p = owner->profile();
  // owner->postProcessing holds the result of the last updatePostProcessing, while the profile is
  // read now. Bloom alone can set it, so ppDepth has to be tested as well.
  return p.ppDepth == 1 && p.details != kDetailsMinimum && owner->postProcessing;
}

bool RenderDevice::isFixedFunction() const {
  return fixedFunction || owner->profile().details == kDetailsMinimum;
}
