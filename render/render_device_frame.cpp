// The render device's frame: begin and end with present, the scene restart
// around post effects, the clear and viewport, the screen rectangle, the
// clip plane (its switch goes through the state cache) and the event queries that keep the CPU at most n - 1 frames
// ahead of the GPU. A wait for a query is bounded: a GPU that does not
// reach it in kSyncQueryWaitSeconds leaves the device lost, as does a
// device that answers the poll lost.
#include <cmath>
#include <cstdint>

#include "core/argb_color.h"
#include "core/log.h"
#include "platform/clock.h"
#include "render/render_core.h"
#include "render/render_device.h"
#include "render/render_settings.h"
#include "render/render_state_cache.h"
#include "render/video_services.h"
#include "render/video_system.h"

using namespace platform;

namespace {

uint32_t channelByte(float value) {
  if (value > 1.0f) value = 1.0f;
  const double scaled = std::trunc(double(value) * 255.0);
  // Only the low 8 bits are used; values below any channel's range wrap.
  if (!(scaled >= -2147483648.0)) return 0;
  return uint32_t(int64_t(scaled)) & 0xFFu;
}

// The clear's alpha byte from the sky's clear level s: min((s + 1) / 2, 1).
uint32_t clearAlpha(float level) {
  float a = (level + 1.0f) / 2.0f;
  if (!(a > 0.0f)) a = 0.0f;
  if (a > 1.0f) a = 1.0f;
  return uint32_t(a * 255.0f) << 24;
}

double clockSeconds() {
  int64_t counter = 0, frequency = 1;
  platform::QueryPerformanceCounter(&counter);
  platform::QueryPerformanceFrequency(&frequency);
  return double(counter) / double(frequency > 0 ? frequency : 1);
}

}  // namespace

// Polls a query until its commands are done, the device answers it lost or
// the bound passes on the platform clock.
RenderDevice::SyncWait RenderDevice::waitFor(IDirect3DQuery9* query) {
  double start = -1.0;
  for (;;) {
    const HRESULT answer = query->GetData(nullptr, 0, D3DGETDATA_FLUSH);
    if (answer == D3DERR_DEVICELOST) return SyncWait::kLost;
    // Another failure only ends the wait, as a reached query does.
    if (answer != S_FALSE) return SyncWait::kReached;
    const double now = clockSeconds();
    if (start < 0.0) {
      start = now;
    } else if (now - start >= kSyncQueryWaitSeconds) {
      return SyncWait::kTimedOut;
    }
  }
}

void RenderDevice::syncQueryLost(SyncWait wait) {
  // A device that answered lost said why itself.
  if (wait == SyncWait::kTimedOut) {
    logError("Render: the GPU has not reached the frame's sync query in %i s: device lost",
             int(kSyncQueryWaitSeconds));
  }
  if (d3dDevice && owner->state == DEVICE_READY) owner->state = DEVICE_LOST;
}

uint32_t colorToD3DColor(float red, float green, float blue) {
  return (channelByte(red) << 16) | (channelByte(green) << 8) | channelByte(blue);
}

uint32_t colorToD3DColor(const ARGBColor& colour) {
  return colorToD3DColor(colour.r, colour.g, colour.b);
}

bool RenderDevice::beginFrame() {
  if (!checkCooperative()) return false;
  if (d3dDevice->BeginScene() != D3D_OK) return false;
  if (!clearAndSetViewport(true)) return false;
  if (!presentParameters.Windowed) d3dDevice->SetGammaRamp(0, D3DSGR_CALIBRATE, &gammaRamp);
  return true;
}

bool RenderDevice::endFrameAndPresent() {
  if (!checkCooperative()) return false;
  d3dDevice->EndScene();
  HRESULT result;
  if (presentParameters.SwapEffect == D3DSWAPEFFECT_COPY) {
    const RECT source{0, 0, int32_t(presentParameters.BackBufferWidth),
                      int32_t(presentParameters.BackBufferHeight)};
    result = d3dDevice->Present(&source, nullptr, nullptr, nullptr);
  } else {
    result = d3dDevice->Present(nullptr, nullptr, nullptr, nullptr);
  }
  waitSyncQuery();
  if (result != D3D_OK) return checkCooperative();
  return true;
}

bool RenderDevice::beginScene() {
  if (!checkCooperative()) return false;
  clearAndSetViewport(false);
  return d3dDevice->BeginScene() == D3D_OK;
}

bool RenderDevice::endScene() {
  if (!checkCooperative()) return false;
  if (VideoGameCoreService* gameCore = videoServices().gameCore) gameCore->flushSkyBatch();
  return d3dDevice->EndScene() == D3D_OK;
}

bool RenderDevice::clearAndSetViewport(bool clear) {
  if (!d3dDevice) return false;
  D3DVIEWPORT9 viewport;
  viewport.X = 0;
  viewport.Y = 0;
  viewport.Width = presentParameters.BackBufferWidth;
  viewport.Height = presentParameters.BackBufferHeight;
  viewport.MinZ = 0.0f;
  viewport.MaxZ = 1.0f;
  HRESULT last = d3dDevice->SetViewport(&viewport);

  // Without a current sky the whole back buffer takes the background colour
  // at full opacity.
  const ARGBColor& back = renderSettings().backColor;
  ARGBColor sky = back;
  float level = 1.0f;
  VideoGameCoreService* gameCore = videoServices().gameCore;
  if (clear && !(gameCore && gameCore->skyClear(sky, level))) {
    sky = back;
    level = 1.0f;
  }
  const uint32_t alpha = clearAlpha(level);
  if (clear) {
    last = d3dDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER,
                            colorToD3DColor(back) | alpha, 1.0f, 0);
    if (last != D3D_OK) return false;
  }
  if (VideoCameraService* camera = videoServices().camera) {
    camera->fitViewportAspect(viewport, -1.0f, -1.0f);
  }
  last = d3dDevice->SetViewport(&viewport);
  if (clear) {
    last = d3dDevice->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER,
                            colorToD3DColor(sky) | alpha, 1.0f, 0);
  }
  return last == D3D_OK;
}

void RenderDevice::getScreenRect(RECT* out, float x, float y) {
  if (!out) return;
  D3DVIEWPORT9 viewport;
  viewport.X = 0;
  viewport.Y = 0;
  viewport.Width = presentParameters.BackBufferWidth;
  viewport.Height = presentParameters.BackBufferHeight;
  viewport.MinZ = 0.0f;
  viewport.MaxZ = 1.0f;
  if (VideoCameraService* camera = videoServices().camera) camera->fitViewportAspect(viewport, x, y);
  out->left = int32_t(viewport.X);
  out->top = int32_t(viewport.Y);
  out->right = int32_t(viewport.X + viewport.Width);
  out->bottom = int32_t(viewport.Y + viewport.Height);
}

bool RenderDevice::setClipPlane(const float* plane) {
  if (!d3dDevice) return false;
  if (plane) d3dDevice->SetClipPlane(0, plane);
  // The cache sends the switch with the next draw's states.
  if (g_renderCore) {
    g_renderCore->stateCache->setRenderState(D3DRS_CLIPPLANEENABLE, plane ? 1u : 0u);
  }
  return true;
}

void RenderDevice::setupSyncQueries() {
  if (!d3dDevice) return;
  releaseSyncQueries();
  const int length = renderSettings().syncQueryLength;
  if (length < 2) return;
  for (int i = 0; i < length; ++i) {
    IDirect3DQuery9* query = nullptr;
    if (d3dDevice->CreateQuery(D3DQUERYTYPE_EVENT, &query) != D3D_OK || !query) {
      logError("Sync Query not available");
      releaseSyncQueries();
      return;
    }
    query->Issue(D3DISSUE_END);
    syncQueries.push_back(query);
    const SyncWait wait = waitFor(query);
    if (wait != SyncWait::kReached) {
      // A device that answered lost is made again by the next frame's
      // check; one whose GPU only never answered goes without pacing.
      syncQueryLost(wait);
      releaseSyncQueries();
      return;
    }
  }
  logSystem("Render: initialize query sync for %i frames", length);
}

void RenderDevice::waitSyncQuery() {
  if (syncQueries.empty()) return;
  IDirect3DQuery9* oldest = syncQueries.front();
  const SyncWait wait = waitFor(oldest);
  if (wait != SyncWait::kReached) syncQueryLost(wait);
  oldest->Issue(D3DISSUE_END);
  syncQueries.erase(syncQueries.begin());
  syncQueries.push_back(oldest);
}

void RenderDevice::releaseSyncQueries() {
  // A lost device's GPU is not waited for, nor after one wait has failed.
  bool waiting = d3dDevice && owner->state == DEVICE_READY;
  for (IDirect3DQuery9* query : syncQueries) {
    if (waiting && waitFor(query) != SyncWait::kReached) waiting = false;
    query->Release();
  }
  syncQueries.clear();
  syncQueries.shrink_to_fit();
}
