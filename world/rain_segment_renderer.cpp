// The rain tracer's renderer over the render core's "ProcRainMap" target:
// the slot's set-up, the top-down area pass per segment with the bottom
// height as the tracing pass's constant, and the read-back of the pixels.
#include "world/rain_segment_renderer.h"

#include <cstring>

#include "core/log.h"
#include "platform/d3d9/d3d9.h"
#include "render/element_pass_steps.h"
#include "render/proc_render_target.h"
#include "render/render_core.h"
#include "render/shader_constant_names.h"
#include "render/shader_manager.h"
#include "render/texture_manager.h"
#include "render/video_system.h"

using namespace platform;

namespace {

// Slot options of a render target: render target, uncompressed, no mip maps.
constexpr uint32_t kTargetSlotOptions = 0x100300;
// The vertex program of the tracing pass ("VS_RAINMAP").
constexpr int kTraceVertexProgram = 2;

// One level of A8R8G8B8 with a depth buffer, so that the first surface from
// above wins, cleared to 0: no colour and no alpha where nothing is hit.
void sizeTarget(ProcRenderTarget& target, int32_t width, int32_t height) {
  target.setSize(width, height);
  target.format = D3DFMT_A8R8G8B8;
  target.levels = 1;
  target.setDepthBuffer(true);
  target.setClearColour(0);
}

}  // namespace

RainTargetRenderer::~RainTargetRenderer() { release(); }

ProcRenderTarget* RainTargetRenderer::target() const {
  return dynamic_cast<ProcRenderTarget*>(m_slot.currentHandler());
}

void RainTargetRenderer::release() {
  // Mode 1: the target's texture goes with the slot's reference.
  m_slot.release(1);
  m_stages.release();
}

bool RainTargetRenderer::prepare(int32_t segmentWidth, int32_t segmentHeight) {
  release();
  if (segmentWidth <= 0 || segmentHeight <= 0) return false;
  m_slot.set(0, "ProcRainMap", 0, 0, 0);
  // Sized before the slot takes it: an allocated texture manager makes the
  // texture as soon as the handler is attached.
  if (g_renderCore && g_renderCore->textureManager) {
    DXTextureHandler* found = g_renderCore->textureManager->findHandler(m_slot.name);
    if (ProcRenderTarget* registered = dynamic_cast<ProcRenderTarget*>(found)) {
      if (registered->width != segmentWidth || registered->height != segmentHeight) {
        registered->release();
      }
      sizeTarget(*registered, segmentWidth, segmentHeight);
    }
  }
  if (!m_slot.allocate(1, 0, kTargetSlotOptions, false, true) || !target()) {
    release();
    return false;
  }
  // Without shaders the heights are written by texture stages reading a
  // ramp texture.
  if (g_video && g_video->device.isFixedFunction() && !m_stages.create(g_video->device.d3dDevice)) {
    release();
    return false;
  }
  return true;
}

bool RainTargetRenderer::renderSegment(float centreX, float centreZ, float sizeX, float sizeZ,
                                       float /*top*/, float bottom, int32_t width,
                                       int32_t height, std::vector<uint8_t>& bgra) {
  ProcRenderTarget* held = target();
  if (!held) return logError("Empty rain map texture handler");
  if (width <= 0 || height <= 0) return false;
  if (held->width != width || held->height != height) {
    held->release();
    sizeTarget(*held, width, height);
  }
  // The tracing pass writes the height above this bottom. The area pass's
  // fixed depth range spans every height the grid can hold, so the top
  // needs no setting of its own. vTT1: each surface's pass sets vTT0 to its
  // texture transform.
  if (g_renderCore && g_renderCore->shaderManager) {
    element_pass::setVector(&g_renderCore->shaderManager->vertexProgram(kTraceVertexProgram),
                            shader_constant::kVTT1, 0.0f, bottom, 0.0f, 0.0f);
  }
  held->shadowArea = ProcRenderTarget::ShadowArea{centreX, centreZ, sizeX, sizeZ, bottom};
  m_stages.setBottom(bottom);
  bool drawn = false;
  {
    const HeightTraceStages::Scope stages(m_stages.ramp() ? &m_stages : nullptr);
    drawn = held->renderShadow();
  }
  if (m_stages.ramp() && g_renderCore && g_renderCore->stateCache) {
    HeightTraceStages::restore(*g_renderCore->stateCache,
                               g_renderCore->shaderManager->materialState());
  }
  if (!drawn || !held->texture) return false;
  return readBack(*held, width, height, bgra);
}

bool RainTargetRenderer::readBack(ProcRenderTarget& target, int32_t width, int32_t height,
                                  std::vector<uint8_t>& bgra) {
  IDirect3DDevice9* device = g_video ? g_video->device.d3dDevice : nullptr;
  auto* texture = static_cast<IDirect3DTexture9*>(target.texture);
  IDirect3DSurface9* level = nullptr;
  IDirect3DSurface9* copy = nullptr;
  HRESULT result = E_FAIL;
  if (device && texture && SUCCEEDED(texture->GetSurfaceLevel(0, &level)) && level &&
      SUCCEEDED(device->CreateOffscreenPlainSurface(uint32_t(width), uint32_t(height),
                                                    D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &copy,
                                                    nullptr)) &&
      copy) {
    // A device that keeps answering "still drawing" is given up on, not
    // waited for without end.
    for (int tries = 0; tries < kReadBackTries; ++tries) {
      result = device->GetRenderTargetData(level, copy);
      if (result != D3DERR_WASSTILLDRAWING) break;
    }
  }
  if (level) level->Release();
  if (FAILED(result)) {
    if (copy) copy->Release();
    return logError("Can't get rain map surface");
  }
  D3DLOCKED_RECT locked;
  if (FAILED(copy->LockRect(&locked, nullptr, D3DLOCK_READONLY))) {
    copy->Release();
    bgra.clear();
    return logError("Can't lock render surface");
  }
  const size_t rowBytes = size_t(width) * 4;
  // Rows padded beyond the image's width are copied row by row; a pitch
  // narrower than a row cannot hold the image.
  const bool fits = locked.pBits && locked.Pitch >= 0 && size_t(locked.Pitch) >= rowBytes;
  if (fits) {
    bgra.assign(rowBytes * size_t(height), 0);
    const auto* source = static_cast<const uint8_t*>(locked.pBits);
    for (int32_t y = 0; y < height; ++y) {
      std::memcpy(bgra.data() + size_t(y) * rowBytes, source + size_t(y) * size_t(locked.Pitch),
                  rowBytes);
    }
  }
  copy->UnlockRect();
  copy->Release();
  if (!fits) return logError("Rain map render tracer: Invalid pitch in image");
  return true;
}
