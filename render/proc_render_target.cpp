// The render-target base: creation of the target texture, the
// render-to-surface object, and the bracket of every draw into the target.
#include "render/proc_render_target.h"

#include "core/log.h"
#include "platform/d3dx9/d3dx9_texture.h"
#include "render/current_parts.h"
#include "render/d3d_errors.h"
#include "render/material_state_block.h"
#include "render/render_core.h"
#include "render/render_device.h"
#include "render/render_settings.h"
#include "render/render_state_cache.h"
#include "render/shader_manager.h"
#include "render/video_system.h"

using namespace platform;

namespace {

// Creation attempts of a target texture, the first included.
constexpr int kTargetAttempts = 7;
// A halved side below this ends the retries.
constexpr int32_t kSmallestTargetSide = 8;
// Tries of getting the drawing surface while the device is still drawing.
constexpr int kStillDrawingTries = 1000;

bool hasStencil(D3DFORMAT format) {
  return format == D3DFMT_D24S8 || format == D3DFMT_D24X4S4 || format == D3DFMT_D15S1 ||
         format == D3DFMT_D24FS8;
}

}  // namespace

ProcRenderTarget::ProcRenderTarget() {
  width = 1;
  height = 1;
  levels = 1;
  pool = D3DPOOL_DEFAULT;
}

ProcRenderTarget::~ProcRenderTarget() {
  dropDrawingSurface();
  dropRenderSurface();
}

// The pointer is cleared after the release, so calling this again, as the failure paths and the
// destructor may do, does nothing.
void ProcRenderTarget::dropDrawingSurface() {
  if (drawingSurface) drawingSurface->Release();
  drawingSurface = nullptr;
}

void ProcRenderTarget::dropRenderSurface() {
  if (renderSurface) renderSurface->Release();
  renderSurface = nullptr;
}

void ProcRenderTarget::releaseSource() {
  dropDrawingSurface();
  dropRenderSurface();
}

// Settles usage and pool, lets D3DX adjust the request, creates the texture with halving retries,
// then makes the render-to-surface object to match. On success width, height and format hold what
// was really created, which may differ from what was asked for.
bool ProcRenderTarget::allocateTarget(IDirect3DTexture9** out) {
  if (out) *out = nullptr;
  // The old object was made for the earlier size and format. Dropping it also lets the
  // `!renderSurface` test further down make a new one.
  dropRenderSurface();
  if (options & kOptionInterfaceImage) {
    state |= kStateInterfaceImage;
  } else {
    state &= ~kStateInterfaceImage;
  }
  IDirect3DDevice9* device = currentDevice();
  if (!device) return false;

  uint32_t targetUsage = usage;
  D3DPOOL targetPool = D3DPOOL(pool);
  if (dynamic) {
    targetUsage |= D3DUSAGE_DYNAMIC;
    // Direct3D 9 refuses dynamic textures in the managed pool and render targets outside the
    // default pool, so these usages override the configured pool.
    targetPool = D3DPOOL_DEFAULT;
  }
  if (targetUsage & D3DUSAGE_RENDERTARGET) targetPool = D3DPOOL_DEFAULT;

  // Unset sizes such as -1 become 1, since a negative number would turn into a huge unsigned one.
  uint32_t w = width > 0 ? uint32_t(width) : 1;
  uint32_t h = height > 0 ? uint32_t(height) : 1;
  uint32_t levelCount = levels;
  D3DFORMAT targetFormat = D3DFORMAT(format);
  // D3DX changes the size, level count and format in place to values the device supports, and the
  // creation below uses those adjusted values.
  if (FAILED(D3DXCheckTextureRequirements(device, &w, &h, &levelCount, targetUsage,
                                          &targetFormat, targetPool))) {
    logError("ProcRenderTarget: Can't find valid texture format (W=%i H=%i, F=%08X, Usage=%08X).",
             int(width), int(height), format, usage);
    return false;
  }

  IDirect3DTexture9* made = nullptr;
  HRESULT result = D3D_OK;
  // A 1024 x 512 request can go down to 16 x 8, the seventh and last attempt. A 64 x 16 request is
  // tried again at 32 x 8 and then given up, because the next height would be 4. Both sides are
  // halved together, which keeps the proportions apart from rounding.
  for (int attempt = 0; attempt < kTargetAttempts; ++attempt) {
    result = device->CreateTexture(w, h, levelCount, targetUsage, targetFormat, targetPool, &made,
                                   nullptr);
    if (SUCCEEDED(result) && made) break;
    if (made) made->Release();
    made = nullptr;
    // Leaves before another halving, so no size is logged that will not be tried.
    if (attempt + 1 == kTargetAttempts) break;
    const int32_t halfW = int32_t(w) >> 1, halfH = int32_t(h) >> 1;
    if (halfW < kSmallestTargetSide || halfH < kSmallestTargetSide) {
      logInfo("Can't reduce image [%s] more", name.c_str());
      break;
    }
    w = uint32_t(halfW);
    h = uint32_t(halfH);
    logInfo("Reduce image [%s] size to %ix%i", name.c_str(), halfW, halfH);
  }
  if (!made) {
    logSystemError("Cannot allocate texture [%s]. Reason: [%s]", name.c_str(),
                   d3dErrorText(result));
    return false;
  }

  D3DSURFACE_DESC desc;
  // Takes the size from the texture itself, because the viewport and the render-to-surface object
  // must match the real level 0.
  if (made->GetLevelDesc(0, &desc) == D3D_OK) {
    w = desc.Width;
    h = desc.Height;
  }
  width = int32_t(w);
  height = int32_t(h);
  format = uint32_t(targetFormat);
  textureType = kType2D;
  // With `out` the caller owns the new texture, and the handler's own texture and memory count
  // stay as they were. Otherwise the old texture is released only now, so a failed creation above
  // leaves it in place.
  if (out) {
    *out = made;
  } else {
    if (texture) texture->Release();
    texture = made;
    measureMemory(true);
  }

  if (renderable && !renderSurface) {
    const D3DPRESENT_PARAMETERS& present = g_video->device.presentParameters;
    D3DFORMAT depthFormat = D3DFMT_D16;
    // The device's automatic depth format is used only if that buffer is enabled and its format
    // known; in other cases D16 stands.
    if (depthBuffer && present.EnableAutoDepthStencil &&
        present.AutoDepthStencilFormat != D3DFMT_UNKNOWN) {
      depthFormat = present.AutoDepthStencilFormat;
    }
    if (FAILED(D3DXCreateRenderToSurface(device, w, h, targetFormat, depthBuffer, depthFormat,
                                         &renderSurface))) {
      renderSurface = nullptr;
      dropDrawingSurface();
      return false;
    }
  }
  return true;
}

bool ProcRenderTarget::beginRender(bool clear) {
  IDirect3DDevice9* device = currentDevice();
  if (!renderable || !device) return false;
  if (!texture) return logError("First allocate render target texture, then render");
  // A target whose render-to-surface object could not be made cannot be
  // drawn into.
  if (!renderSurface) {
    return logError("Render target [%s] has no render-to-surface object", name.c_str());
  }

  // The target must not stay bound to a stage while it is drawn into.
  if (g_renderCore && g_renderCore->shaderManager && g_renderCore->stateCache) {
    g_renderCore->clearTextureStages(g_renderCore->shaderManager->materialState());
    g_renderCore->stateCache->flush();
  }

  dropDrawingSurface();
  auto* target = static_cast<IDirect3DTexture9*>(texture);
  // Preset so that the loop is entered. Only this result repeats the call, at once and without
  // waiting; success or another error ends the loop.
  HRESULT result = D3DERR_WASSTILLDRAWING;
  for (int tries = 0; tries < kStillDrawingTries && result == D3DERR_WASSTILLDRAWING; ++tries) {
    result = target->GetSurfaceLevel(0, &drawingSurface);
  }
  if (FAILED(result) || !drawingSurface) {
    drawingSurface = nullptr;
    return false;
  }

  D3DVIEWPORT9 viewport;
  viewport.X = 0;
  viewport.Y = 0;
  viewport.Width = uint32_t(width);
  viewport.Height = uint32_t(height);
  viewport.MinZ = 0.0f;
  viewport.MaxZ = 1.0f;
  result = renderSurface->BeginScene(drawingSurface, &viewport);
  if (FAILED(result)) {
    dropDrawingSurface();
    logError("Failed begin scene for RT texture [%s]: %s", name.c_str(), d3dErrorText(result));
    // Only a memory shortage shrinks the target: 512 x 256 is made again from 256 x 128. This call
    // still returns false, because no scene was begun; a later call can draw into the smaller
    // texture.
    if (result == D3DERR_OUTOFVIDEOMEMORY || result == E_OUTOFMEMORY) {
      // Never below one pixel, however often the device runs out.
      width = width > 1 ? width >> 1 : 1;
      height = height > 1 ? height >> 1 : 1;
      logInfo("Try reduce texture [%s] size to %ix%i", name.c_str(), int(width), int(height));
      release();
      allocate();
    }
    return false;
  }

  // Everything drawn into a target writes all its channels: the frame's
  // mask leaves alpha out while the scene is drawn, and the shadow atlas is
  // nothing but alpha.
  if (g_renderCore && g_renderCore->stateCache) {
    RenderStateCache& cache = *g_renderCore->stateCache;
    // The mask is saved only while the field holds its "not drawing" value. A second begin without
    // an end between them thus keeps the frame's mask instead of saving the 15 set below.
    if (frameColourWrite == 0xFFFFFFFFu) frameColourWrite = cache.renderState(D3DRS_COLORWRITEENABLE);
    cache.setRenderState(D3DRS_COLORWRITEENABLE, 15);
    cache.flush();
  }

  if (clear) {
    // The background colour is made fully opaque, so 0x00102030 clears as 0xFF102030. A colour
    // given through `setClearColour` is used as it is, alpha included.
    const uint32_t colour =
        ownClearColour ? clearColour : colorToD3DColor(renderSettings().backColor) | 0xFF000000u;
    uint32_t flags = D3DCLEAR_TARGET;
    if (depthBuffer) {
      flags |= D3DCLEAR_ZBUFFER;
      D3DXRTS_DESC desc;
      // The format is read from the object itself, since `depthBuffer` alone does not tell whether
      // stencil bits exist. Direct3D fails a clear that asks for stencil on a buffer without it,
      // and then nothing is cleared.
      if (renderSurface->GetDesc(&desc) == D3D_OK && hasStencil(desc.DepthStencilFormat)) {
        flags |= D3DCLEAR_STENCIL;
      }
    }
    device->Clear(0, nullptr, flags, colour, 1.0f, 0);
  }
  if (depthBuffer) device->SetGammaRamp(0, D3DSGR_CALIBRATE, &g_video->device.gammaRamp);
  return true;
}

bool ProcRenderTarget::endRender() {
  if (!renderable) return false;
  if (!renderSurface) {
    dropDrawingSurface();
    return false;
  }
  // The surface is released only after the scene has ended, because D3DX may still have to copy
  // the finished image into it.
  renderSurface->EndScene(0);
  dropDrawingSurface();
  // A mask is put back only if `beginRender` saved one. Resetting the field afterwards makes the
  // next begin read the frame's mask afresh.
  if (frameColourWrite != 0xFFFFFFFFu && g_renderCore && g_renderCore->stateCache) {
    g_renderCore->stateCache->setRenderState(D3DRS_COLORWRITEENABLE, frameColourWrite);
  }
  frameColourWrite = 0xFFFFFFFFu;
  return true;
}
