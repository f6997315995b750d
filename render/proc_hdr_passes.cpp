// The drawing operations of the depth and HDR targets: the back buffer's
// down-scaled copy, the full-screen passes (bright pass, separable Gaussian
// blur, Poisson depth of field) drawn through the interface's screen quad,
// the soft-shadow casters and the top-down area pass, and the sizing of the
// shadow targets.
#include <cmath>
#include <vector>

#include "core/log.h"
#include "core/vector3.h"
#include "render/current_parts.h"
#include "render/proc_hdr.h"
#include "render/render_core.h"
#include "render/render_lists.h"
#include "render/render_scene_services.h"
#include "render/render_settings.h"
#include "render/render_state_cache.h"
#include "render/shader_manager.h"
#include "render/still_frame_services.h"
#include "render/texture_slot.h"
#include "render/shader_constant_names.h"
#include "render/vertex_data.h"
#include "render/video_system.h"

using namespace platform;

namespace {

using namespace shader_constant;

constexpr int kScreenVertexProgram = 6;
constexpr int kBrightPixelProgram = 8;
constexpr int kPoissonPixelProgram = 10;
constexpr int kPoissonDebugPixelProgram = 11;
// Sampler sets of the sources.
constexpr int32_t kSourceSampler = 0;
constexpr int32_t kPoissonFullSampler = 17;
// Tries of a surface fetch that the device answers with "still drawing".
constexpr int kSurfaceTries = 64;

// S maps the unit square to clip space (y flipped); the view is its inverse
// and T shifts by half a pixel's worth of the projected square.
const D3DMATRIX kScreenWorld = {{{2.0f, 0.0f, 0.0f, 0.0f},
                                 {0.0f, -2.0f, 0.0f, 0.0f},
                                 {0.0f, 0.0f, 1.0f, 0.0f},
                                 {-1.0f, 1.0f, 0.0f, 1.0f}}};
const D3DMATRIX kScreenView = {{{0.5f, 0.0f, 0.0f, 0.0f},
                                {0.0f, -0.5f, 0.0f, 0.0f},
                                {0.0f, 0.0f, 1.0f, 0.0f},
                                {0.5f, 0.5f, 0.0f, 1.0f}}};
const D3DMATRIX kScreenProjection = {{{1.0f, 0.0f, 0.0f, 0.0f},
                                      {0.0f, 1.0f, 0.0f, 0.0f},
                                      {0.0f, 0.0f, 1.0f, 0.0f},
                                      {-0.5f, 0.5f, 0.0f, 1.0f}}};

bool hasTexture(const DXTextureHandler* handler) { return handler && handler->texture; }

VertexData* programBinding(ShaderProgram* program, int index) {
  return program ? program->binding(index) : nullptr;
}

void setBindingMatrix(ShaderProgram* program, int index, const D3DMATRIX& m, int mode) {
  if (VertexData* b = programBinding(program, index)) b->setMatrix(m, mode);
}

void fetchBindingShared(ShaderProgram* program, int index, int kind) {
  if (VertexData* b = programBinding(program, index)) b->fetchShared(kind);
}

void setBindingVector(ShaderProgram* program, int index, float x, float y, float z, float w) {
  if (VertexData* b = programBinding(program, index)) b->set(x, y, z, w);
}

void bindSource(TextureSlot& source, ShaderProgram* program, int index, int32_t sampler) {
  if (VertexData* b = programBinding(program, index)) {
    source.bindToStages(b->registers, sampler, false);
  }
}

void setTaps(ShaderProgram* program, int index, const FilterTap* taps, int count) {
  VertexData* b = programBinding(program, index);
  if (!b) return;
  for (int i = 0; i < count; ++i) b->setElement(i, Vector3(taps[i].x, taps[i].y, taps[i].z));
}

// The filter constants a pixel program has: the Gaussian kernels over the
// source (only for a deviation above 0) and the Poisson taps over the
// source and over the second size.
void setFilterConstants(ShaderProgram* pixel, float sourceWidth, float sourceHeight,
                        float secondWidth, float secondHeight, float offsetX, float offsetY,
                        float deviation) {
  FilterTap taps[kGaussianFilterTaps];
  if (programBinding(pixel, kGaussianFilter) &&
      gaussianKernel(kGaussianFilterTaps, sourceWidth, sourceHeight, offsetX, offsetY, deviation,
                     taps)) {
    setTaps(pixel, kGaussianFilter, taps, kGaussianFilterTaps);
  }
  if (programBinding(pixel, kGaussianFilterSmall) &&
      gaussianKernel(kGaussianFilterSmallTaps, sourceWidth, sourceHeight, offsetX, offsetY,
                     deviation, taps)) {
    setTaps(pixel, kGaussianFilterSmall, taps, kGaussianFilterSmallTaps);
  }
  const RenderSettings& s = renderSettings();
  if (programBinding(pixel, kDofFilterTaps) &&
      poissonDofTaps(sourceWidth, sourceHeight, s.hdrPoissonDofTexelXOffset,
                     s.hdrPoissonDofTexelYOffset, taps)) {
    setTaps(pixel, kDofFilterTaps, taps, kPoissonDofTaps);
  }
  if (programBinding(pixel, kDofFilterTapsLow) &&
      poissonDofTaps(secondWidth, secondHeight, s.hdrPoissonDofTexelXOffset,
                     s.hdrPoissonDofTexelYOffset, taps)) {
    setTaps(pixel, kDofFilterTapsLow, taps, kPoissonDofTaps);
  }
}

// The render states of a full-screen draw, put back afterwards.
class ScreenPassStates {
 public:
  explicit ScreenPassStates(RenderStateCache& cache) : m_cache(cache) {}
  void set() {
    for (Entry& e : m_entries) {
      e.saved = m_cache.renderState(e.state);
      m_cache.setRenderState(e.state, e.value);
    }
  }
  void restore() {
    for (const Entry& e : m_entries) {
      if (e.saved != 0xFFFFFFFFu) m_cache.setRenderState(e.state, e.saved);
    }
  }

 private:
  struct Entry {
    D3DRENDERSTATETYPE state;
    uint32_t value;
    uint32_t saved;
  };
  RenderStateCache& m_cache;
  Entry m_entries[5] = {
      {D3DRS_ZENABLE, 0, 0},
      {D3DRS_ZWRITEENABLE, 0, 0},
      {D3DRS_ALPHABLENDENABLE, 0, 0},
      {D3DRS_ALPHATESTENABLE, 0, 0},
      {D3DRS_CULLMODE, D3DCULL_NONE, 0},
  };
};

// The full-screen pass into `target`, whose texture and sources the caller
// has checked: begin drawing, the screen transforms, vertex program 6 and
// `pixelProgram` with their constants (`constants` adds the pass's own),
// the screen quad, the camera's matrices back, end drawing. True also when
// drawing could not begin.
template <typename Constants>
bool renderScreenPass(ProcRenderTarget& target, int pixelProgram, const Constants& constants) {
  RenderCore* core = g_renderCore;
  if (!core || !core->shaderManager || !core->stateCache) return false;
  if (!target.beginRender(true)) return true;
  ShaderManager& shaders = *core->shaderManager;
  RenderStateCache& cache = *core->stateCache;
  ShaderSharedValues& shared = *shaders.sharedValues();

  shared.view = kScreenView;
  shared.viewInverse = kScreenWorld;
  shared.projection = kScreenProjection;
  multiplyMatrices(kScreenView, kScreenProjection, shared.viewProjection);
  cache.setTransform(D3DTS_WORLD, kScreenWorld);
  cache.setTransform(D3DTS_VIEW, kScreenView);
  cache.setTransform(D3DTS_PROJECTION, kScreenProjection);

  ShaderProgram* vertex = shaders.setVertexShader(kScreenVertexProgram);
  ShaderProgram* pixel = shaders.setPixelShader(pixelProgram);

  const RenderSettings& s = renderSettings();
  const float virtualWidth = float(s.sfVirtualWidth);
  const float virtualHeight = float(s.sfVirtualHeight);
  D3DMATRIX quad = identityMatrix();
  quad.m[0][0] = virtualWidth;
  quad.m[1][1] = virtualHeight;
  // The target has a texture, so its size is at least 1 x 1.
  quad.m[3][0] = (s.hdrTexelXOffset / float(target.width) + 0.5f) * virtualWidth;
  quad.m[3][1] = (s.hdrTexelYOffset / float(target.height) + 0.5f) * virtualHeight;

  setBindingMatrix(vertex, kMWorld, quad, kMatrixPlain);
  setBindingMatrix(vertex, kMWorldViewProjection, quad, kMatrixWorldViewProjection);
  setBindingMatrix(vertex, kMWorldView, quad, kMatrixWorldView);
  fetchBindingShared(vertex, kMViewProjection, kSharedViewProjection);
  fetchBindingShared(vertex, kMViewInverse, kSharedViewInverse);
  setBindingVector(vertex, kFTime, shared.time, 0.0f, 0.0f, 0.0f);
  setBindingVector(vertex, kVTT0, 1.0f, 1.0f, 0.0f, 0.0f);
  setBindingVector(pixel, kFTime, shared.time, 0.0f, 0.0f, 0.0f);
  constants(pixel);

  // The quad binds its own stream: the cache forgets its one so that the
  // next draw binds it again.
  cache.setVertexStream(nullptr, kNoVertexLayout, 0);
  core->commitDrawState(false);
  ScreenPassStates states(cache);
  states.set();
  cache.flush();
  if (core->stillFrame) core->stillFrame->drawScreenQuad();
  states.restore();

  ShaderSharedValues::copyCameraMatrices(shared, shaders.cameraSource());
  target.endRender();
  return true;
}

// Level 0 of the texture, fetched again while the device is still drawing.
IDirect3DSurface9* levelZero(IDirect3DBaseTexture9* texture) {
  auto* plain = static_cast<IDirect3DTexture9*>(texture);
  IDirect3DSurface9* surface = nullptr;
  for (int i = 0; i < kSurfaceTries; ++i) {
    const HRESULT r = plain->GetSurfaceLevel(0, &surface);
    if (r == D3D_OK) return surface;
    surface = nullptr;
    if (r != D3DERR_WASSTILLDRAWING) break;
  }
  return nullptr;
}

}  // namespace

bool ProcHDR::downsampleBackBuffer() {
  IDirect3DDevice9* d = currentDevice();
  if (!texture || !d) return false;
  RECT fitted{0, 0, 0, 0};
  g_video->device.getScreenRect(&fitted, -1.0f, -1.0f);
  const D3DPRESENT_PARAMETERS& present = g_video->device.presentParameters;

  IDirect3DSurface9* level = levelZero(texture);
  IDirect3DSurface9* back = nullptr;
  if (d->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back) != D3D_OK) back = nullptr;
  bool copied = false;
  if (level && back) {
    // The picture is the camera's fitted part of the back buffer: a copy of
    // the whole back buffer is only the picture when the camera fills it
    // (a narrower fit would bring its bars along and squeeze the picture
    // between them when the layers show it over the virtual screen).
    const bool fillsBackBuffer = fitted.left == 0 && fitted.top == 0 &&
                                 uint32_t(fitted.right) == present.BackBufferWidth &&
                                 uint32_t(fitted.bottom) == present.BackBufferHeight;
    if (uint32_t(width) == present.BackBufferWidth &&
        uint32_t(height) == present.BackBufferHeight && fillsBackBuffer) {
      copied = d->StretchRect(back, nullptr, level, nullptr, D3DTEXF_NONE) == D3D_OK;
    } else {
      const RECT whole{0, 0, width, height};
      copied = d->StretchRect(back, &fitted, level, &whole, D3DTEXF_NONE) == D3D_OK;
    }
  }
  if (back) back->Release();
  if (level) level->Release();
  state |= kStateAlpha;
  return copied;
}

bool ProcHDR::renderBrightPass(TextureSlot& source) {
  if (!texture) return false;
  if (!hasTexture(source.currentHandler())) {
    return logError("Can't generate [%s] procedure texture: source not allocated", name.c_str());
  }
  float bloom[3] = {0.0f, 0.0f, 0.0f};
  if (g_renderCore && g_renderCore->sky) g_renderCore->sky->bloomValues(bloom);
  return renderScreenPass(*this, kBrightPixelProgram, [&](ShaderProgram* pixel) {
    setBindingVector(pixel, kVTT0, bloom[0], bloom[1], bloom[2], 0.0f);
    bindSource(source, pixel, kSDiffuseMap, kSourceSampler);
  });
}

bool ProcRenderTarget::renderGaussianBlur(TextureSlot& source, float offsetX, float offsetY,
                                          float coefficient, int32_t pixelProgram, int32_t power) {
  if (!texture) return false;
  const DXTextureHandler* from = source.currentHandler();
  if (!hasTexture(from)) {
    return logError("Can't generate [%s] procedure texture: source not allocated", name.c_str());
  }
  // The coefficient is the kernel's deviation, which divides.
  if (!(coefficient > 0.0f)) {
    return logError("Can't generate [%s] procedure texture: blur deviation %g is not above 0",
                    name.c_str(), double(coefficient));
  }
  if (power < 0) {
    const float divisor = std::ldexp(1.0f, power < -30 ? 30 : -power);
    offsetX /= divisor;
    offsetY /= divisor;
  }
  const float sourceWidth = float(from->width);
  const float sourceHeight = float(from->height);
  return renderScreenPass(*this, pixelProgram, [&](ShaderProgram* pixel) {
    setFilterConstants(pixel, sourceWidth, sourceHeight, float(width), float(height), offsetX,
                       offsetY, coefficient);
    bindSource(source, pixel, kSDiffuseMap, kSourceSampler);
  });
}

bool ProcHDR::renderPoissonDof(TextureSlot& fullSource, TextureSlot& blurSource) {
  if (!texture) return false;
  const DXTextureHandler* full = fullSource.currentHandler();
  const DXTextureHandler* blur = blurSource.currentHandler();
  if (!hasTexture(full)) {
    return logError("Can't generate [%s] procedure texture: full source not allocated",
                    name.c_str());
  }
  if (!hasTexture(blur)) {
    return logError("Can't generate [%s] procedure texture: blur source not allocated",
                    name.c_str());
  }
  const RenderSettings& s = renderSettings();
  const int program = s.hdrDebugPoisson ? kPoissonDebugPixelProgram : kPoissonPixelProgram;
  const float fullWidth = float(full->width);
  const float fullHeight = float(full->height);
  const float blurWidth = float(blur->width);
  const float blurHeight = float(blur->height);
  return renderScreenPass(*this, program, [&](ShaderProgram* pixel) {
    // Deviation 0: the pass has no Gaussian kernel.
    setFilterConstants(pixel, fullWidth, fullHeight, blurWidth, blurHeight,
                       s.hdrDepthBlurOffsetX, s.hdrDepthBlurOffsetY, 0.0f);
    bindSource(fullSource, pixel, kSDiffuseMap, kPoissonFullSampler);
    bindSource(blurSource, pixel, kSLightMap, kSourceSampler);
  });
}

void ProcRenderTarget::sizeShadowTarget() {
  format = D3DFMT_A8;
  usage = D3DUSAGE_RENDERTARGET;
  levels = 1;
  int32_t details = 2;
  int32_t quality = 1;
  int32_t shadows = 1;
  if (g_video) {
    details = g_video->profile().details;
    quality = g_video->profile().quality;
    shadows = g_video->profile().shadows;
  }
  const int32_t qualityShift = quality <= 0 ? 2 : quality == 1 ? 1 : 0;
  const int32_t shift = (details < 2 ? 1 : 0) + qualityShift;
  const ShadowSettings& s = shadowSettings();
  width = s.textureMaxWidth >> shift;
  height = s.textureMaxHeight >> shift;
  if (shadows == 2 && details == 2) {
    if (width > s.softTextureMax) width = s.softTextureMax;
    if (height > s.softTextureMax) height = s.softTextureMax;
  }
  depthBuffer = false;
  setClearColour(0);
}

bool ProcRenderTarget::renderShadowCasters() {
  if (!texture || !currentDevice()) return false;
  if (!beginRender(true)) return true;
  if (RenderSceneService* scene = renderCoreServices().scene) {
    for (const std::vector<RenderShadowCaster*>& group : scene->softShadowCasterGroups()) {
      for (RenderShadowCaster* caster : group) {
        if (caster) caster->shadowBoneAnchor();
      }
    }
  }
  endRender();
  return true;
}

D3DMATRIX ProcRenderTarget::topDownProjection(const ShadowArea& area) {
  const float w = area.width;
  const float d = area.depth;
  // x runs over the area's width and z over its depth (flipped), both
  // about the centre (x0, z0); the height y becomes depth 0.5 - 0.0005 y.
  return {{{2.0f / w, 0.0f, 0.0f, 0.0f},
           {0.0f, 0.0f, -0.0005f, 0.0f},
           {0.0f, -2.0f / d, 0.0f, 0.0f},
           {-2.0f * area.x0 / w, 2.0f * area.z0 / d, 0.5f, 1.0f}}};
}

bool ProcRenderTarget::renderShadow() {
  if (!currentDevice()) return false;
  const ShadowArea area = shadowArea;
  // The projection divides by the area's sides.
  if (!(area.width > 0.0f) || !(area.depth > 0.0f)) {
    return logError("Can't render [%s] top-down area: its size is %gx%g", name.c_str(),
                    double(area.width), double(area.depth));
  }
  if (!texture) {
    format = D3DFMT_A8R8G8B8;
    dynamic = true;
    levels = 1;
    // Drawn into below, so a render target whatever the caller made it.
    usage |= D3DUSAGE_RENDERTARGET;
    if (!allocateTarget()) return false;
  }
  if (!beginRender(true)) return true;
  RenderCore* core = g_renderCore;
  if (core) {
    core->resetCurrentShaders();
    const D3DMATRIX projection = topDownProjection(area);
    ShaderSharedValues& shared = *core->shaderManager->sharedValues();
    shared.view = identityMatrix();
    shared.viewInverse = identityMatrix();
    shared.projection = projection;
    shared.viewProjection = projection;
    core->stateCache->setTransform(D3DTS_WORLD, identityMatrix());
    core->stateCache->setTransform(D3DTS_VIEW, identityMatrix());
    core->stateCache->setTransform(D3DTS_PROJECTION, projection);
    if (core->renderLists) {
      // Inside a frame the lists stay locked after the pass.
      const bool locked = core->renderLists->locked();
      core->renderLists->renderTopDownArea(area.x0, area.z0, area.value);
      if (locked) core->renderLists->lock();
    }
  }
  endRender();
  return true;
}
