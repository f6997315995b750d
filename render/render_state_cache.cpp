// The render state cache's initial and invalid states, the writers and
// readers of wanted values, the transform stack and the virtual viewport.
// The reset is in render_state_cache_reset.cpp, the flush in
// render_state_cache_flush.cpp.
#include "render/render_state_cache.h"

#include <cstring>

#include "render/float_bits.h"
#include "render/render_device.h"
#include "render/render_settings.h"
#include "render/render_state_tables.h"
#include "render/video_system.h"

using namespace platform;

namespace {

// Keeps a wanted and an applied copy of the device state and records in bit masks which entries
// the flush has to look at. Writers change the wanted copy and set marks; nothing here calls
// Direct3D itself. The two copies may be set equal only when the device is taken to hold those
// values, otherwise the applied copy has to be spoiled and marked. This value, all bits set,
// stands for an unset render state and is the readers' answer for an untracked one.
constexpr uint32_t kUnset = 0xFFFFFFFFu;

const D3DVIEWPORT9 kZeroViewport{0, 0, 0, 0, 0.0f, 0.0f};

// Truncation toward zero that stays defined for values outside int32.
int32_t truncated(float value) {
  // NaN fails the comparison as well and gives 0; exactly -2147483648 also lands here and gives
  // INT32_MIN, its right value.
  if (!(value > -2147483648.0f)) return value != value ? 0 : INT32_MIN;
  if (!(value < 2147483648.0f)) return INT32_MAX;
  return int32_t(value);
}

}  // namespace

// The arrays have no initializers, so each is filled here. Render states start as kUnset, while
// sampler and stage states start at 0.
RenderStateCache::RenderStateCache() {
  std::memset(m_samplerWanted, 0, sizeof m_samplerWanted);
  std::memset(m_samplerApplied, 0, sizeof m_samplerApplied);
  std::memset(m_stageWanted, 0, sizeof m_stageWanted);
  std::memset(m_stageApplied, 0, sizeof m_stageApplied);
  std::memset(m_renderWanted, 0xFF, sizeof m_renderWanted);
  std::memset(m_renderApplied, 0xFF, sizeof m_renderApplied);
  for (int t = 0; t < kCachedTransforms; ++t) {
    m_transformWanted[t] = identityMatrix();
    m_transformApplied.matrices[t] = identityMatrix();
  }
  std::memset(m_lightWanted, 0, sizeof m_lightWanted);
  std::memset(m_lightApplied, 0, sizeof m_lightApplied);
  std::memset(m_lightEnableWanted, 0, sizeof m_lightEnableWanted);
  std::memset(m_lightEnableApplied, 0, sizeof m_lightEnableApplied);
  std::memset(&m_material, 0, sizeof m_material);
  m_viewport = {kZeroViewport, kZeroViewport};
}

// An attached device wins over the video system's; the result is null when neither exists.
RenderDevice* RenderStateCache::renderDevice() const {
  if (m_renderDevice) return m_renderDevice;
  return g_video ? &g_video->device : nullptr;
}

IDirect3DDevice9* RenderStateCache::device() const {
  RenderDevice* d = renderDevice();
  return d ? d->d3dDevice : nullptr;
}

// A missing device or owner counts as not minimum.
bool RenderStateCache::detailsMinimum() const {
  RenderDevice* d = renderDevice();
  return d && d->owner && d->owner->profile().details == kDetailsMinimum;
}

// Records the starting values without sending them, so it fits only a device that still has its
// defaults. Transforms already saved on the stack stay there.
bool RenderStateCache::initialize() {
  fixedFunctionStages = detailsMinimum();
  for (int stage = 0; stage < kCachedSamplers; ++stage) {
    // Wrap addressing, point filtering without mip levels.
    const uint32_t defaults[kCachedSamplerStates] = {D3DTADDRESS_WRAP, D3DTADDRESS_WRAP,
                                                     D3DTADDRESS_WRAP, 0,
                                                     D3DTEXF_POINT,    D3DTEXF_POINT,
                                                     D3DTEXF_NONE,     0,
                                                     0,                1};
    // The row is copied whole, so its order must match the slots that `samplerSlot` returns.
    // Writing both copies leaves no difference to send.
    std::memcpy(m_samplerWanted[stage], defaults, sizeof defaults);
    std::memcpy(m_samplerApplied[stage], defaults, sizeof defaults);
  }
  m_samplerStages = 0;

  m_stageBlock = detailsMinimum();
  // Only the wanted copy of stage 0 is written, so its bit is set by hand below and the next flush
  // examines it.
  uint32_t* first = m_stageWanted[0];
  first[stageSlot(D3DTSS_COLOROP)] = D3DTOP_DISABLE;
  first[stageSlot(D3DTSS_ALPHAOP)] = D3DTOP_DISABLE;
  first[stageSlot(D3DTSS_TEXCOORDINDEX)] = 0;
  first[stageSlot(D3DTSS_RESULTARG)] = D3DTA_CURRENT;
  m_stageChanged |= 1u;
  m_stageDiffers |= 1u;

  std::memset(m_renderWanted, 0xFF, sizeof m_renderWanted);
  std::memset(m_renderApplied, 0xFF, sizeof m_renderApplied);
  m_renderMarks = 0;

  for (int t = 0; t < kCachedTransforms; ++t) {
    m_transformWanted[t] = identityMatrix();
    m_transformApplied.matrices[t] = identityMatrix();
  }
  m_transformMarks = 0;
  clearBindings();
  return true;
}

// The applied values become all ones, which ordinary values do not match, and the wanted sampler,
// stage and render states survive to be sent again. Lights, material, viewport, buffers and
// shaders lose their wanted values too, so callers must set them anew.
void RenderStateCache::invalidate() {
  std::memset(m_samplerApplied, 0xFF, sizeof m_samplerApplied);
  std::memset(m_stageApplied, 0xFF, sizeof m_stageApplied);
  std::memset(m_renderApplied, 0xFF, sizeof m_renderApplied);
  markAll();
  clearBindings();
}

// Each mask gets one low bit per entry: the eleven transforms give (1 << 11) - 1 = 0x7FF. The
// render states need the 64-bit shift, and their count must stay below 64.
void RenderStateCache::markAll() {
  m_samplerStages = (1u << kCachedSamplers) - 1;
  m_stageChanged = m_stageDiffers = (1u << kCachedStages) - 1;
  m_renderMarks = (uint64_t(1) << kCachedRenderStates) - 1;
  m_transformMarks = (1u << kCachedTransforms) - 1;
}

// Bindings, lights, material, viewport and shaders, both wanted and applied.
void RenderStateCache::clearBindings() {
  m_declaration = {kNoVertexLayout, kNoVertexLayout};
  m_stream = {nullptr, nullptr};
  m_stride = {0, 0};
  m_indices = {nullptr, nullptr};
  std::memset(m_lightWanted, 0, sizeof m_lightWanted);
  std::memset(m_lightApplied, 0, sizeof m_lightApplied);
  std::memset(m_lightEnableWanted, 0, sizeof m_lightEnableWanted);
  std::memset(m_lightEnableApplied, 0, sizeof m_lightEnableApplied);
  std::memset(&m_material, 0, sizeof m_material);
  m_viewport = {kZeroViewport, kZeroViewport};
  // Both copies agree now, so nothing is left to send until a writer sets a mark again.
  m_lightsMarked = m_materialMarked = m_viewportMarked = false;
  m_vertexShader = {nullptr, nullptr};
  m_pixelShader = {nullptr, nullptr};
}

// The applied pointers are cleared too: a new buffer may get the address of a released one and
// would then look already bound.
void RenderStateCache::forgetBuffers() {
  m_declaration = {kNoVertexLayout, kNoVertexLayout};
  m_stream = {nullptr, nullptr};
  m_stride = {0, 0};
  m_indices = {nullptr, nullptr};
  clearShaders();
}

// The applied shaders stay, so the flush can still see that the device holds one that is no longer
// wanted.
void RenderStateCache::clearShaders() {
  m_vertexShader.wanted = nullptr;
  m_pixelShader.wanted = nullptr;
}

void RenderStateCache::resetSamplerStages() {
  for (int stage = 0; stage < kCachedStages; ++stage) {
    m_stageWanted[stage][stageSlot(D3DTSS_TEXCOORDINDEX)] = uint32_t(stage);
  }
  m_stageChanged |= (1u << kCachedStages) - 1;
  m_stageDiffers |= (1u << kCachedStages) - 1;
}

void RenderStateCache::setVirtualViewport(const VirtualRect& rect, bool viewportOnly) {
  RenderDevice* rd = renderDevice();
  const RenderSettings& settings = renderSettings();
  // Both sizes are divisors below; on this exit the old viewport and view matrix stay wanted.
  if (!rd || settings.sfVirtualWidth <= 0 || settings.sfVirtualHeight <= 0) return;
  RECT screen;
  rd->getScreenRect(&screen, -1.0f, -1.0f);
  const float X = float(screen.left), Y = float(screen.top);
  const float W = float(screen.right - screen.left), H = float(screen.bottom - screen.top);
  const float sx = W / float(settings.sfVirtualWidth);
  const float sy = H / float(settings.sfVirtualHeight);

  const float realX = X + sx * rect.x, realY = Y + sy * rect.y;
  const float realW = sx * rect.width, realH = sy * rect.height;
  const int32_t x0 = truncated(realX), y0 = truncated(realY);
  const int32_t w0 = truncated(realW), h0 = truncated(realH);
  D3DVIEWPORT9& v = m_viewport.wanted;
  v.X = uint32_t(x0);
  v.Y = uint32_t(y0);
  v.Width = uint32_t(w0);
  v.Height = uint32_t(h0);
  v.MinZ = 0.0f;
  v.MaxZ = 1.0f;
  m_viewportMarked = true;
  if (viewportOnly) return;

  // The parts cut off by the truncation are put back into the matrix, so
  // the rectangle still fills the clip square of the truncated viewport.
  const float kx = (realW - float(w0)) / W * rect.width;
  const float ky = (realH - float(h0)) / H * rect.height;
  const float a = 1.0f / (rect.width + kx);
  const float b = 1.0f / (rect.height + ky);
  // With no pixels cut off, a rectangle at x 100 and 200 wide gives a = 1/200 and tx = -2, so x
  // 100 maps to -1 and x 300 to 1. The y scale is negative because virtual y grows downward and
  // clip y upward.
  const float tx = -2.0f * a * (rect.x - (realX - float(x0)) / W * rect.width - kx / 2.0f) - 1.0f;
  const float ty = 1.0f + 2.0f * b * (rect.y - (realY - float(y0)) / H * rect.height - ky / 2.0f);
  D3DMATRIX& view = m_transformWanted[kTransformView];
  view = D3DMATRIX{{{2.0f * a, 0.0f, 0.0f, 0.0f},
                    {0.0f, -2.0f * b, 0.0f, 0.0f},
                    {0.0f, 0.0f, 1.0f, 0.0f},
                    {tx, ty, 0.0f, 1.0f}}};
  // The matrix was written in place, not through `setTransform`, so its mark is set here.
  m_transformMarks |= uint64_t(1) << kTransformView;
}

// Saves what was last applied, so a transform written since the last flush is not in the block.
void RenderStateCache::pushState() { m_transformStack.push_back(m_transformApplied); }

void RenderStateCache::popState() {
  if (!m_transformStack.empty()) m_transformStack.pop_back();
}

// Direct3D takes float states as raw bits in a 32-bit value: 1.0f is passed as 0x3F800000.
bool RenderStateCache::setRenderStateFloat(D3DRENDERSTATETYPE state, float value) {
  return setRenderState(state, floatBits(value));
}

// Marks the lights even when the value is unchanged, unlike `setRenderState`, which compares.
bool RenderStateCache::setLight(int index, const D3DLIGHT9& light) {
  if (index < 0 || index >= kCachedLights) return false;
  m_lightWanted[index] = light;
  m_lightsMarked = true;
  return true;
}

bool RenderStateCache::enableLight(int index, bool enable) {
  if (index < 0 || index >= kCachedLights) return false;
  m_lightEnableWanted[index] = enable;
  m_lightsMarked = true;
  return true;
}

// Answers with the wanted value, so a write shows before it is flushed.
uint32_t RenderStateCache::renderState(D3DRENDERSTATETYPE state) const {
  const int slot = renderSlot(state);
  return slot < 0 ? kUnset : m_renderWanted[slot];
}

uint32_t RenderStateCache::samplerState(uint32_t stage, D3DSAMPLERSTATETYPE type) const {
  const int slot = samplerSlot(type);
  return stage < uint32_t(kCachedSamplers) && slot >= 0 ? m_samplerWanted[stage][slot] : kUnset;
}

// A tracked state that was not written yet reads as 0, not kUnset, because the constructor zeroes
// the stages.
uint32_t RenderStateCache::stageState(uint32_t stage, D3DTEXTURESTAGESTATETYPE type) const {
  const int slot = stageSlot(type);
  return stage < uint32_t(kCachedStages) && slot >= 0 ? m_stageWanted[stage][slot] : kUnset;
}

// The static identity gives an untracked state something lasting to refer to. For a tracked one
// the reference follows later writes; copy the matrix to keep the old value.
const D3DMATRIX& RenderStateCache::transform(D3DTRANSFORMSTATETYPE state) const {
  static const D3DMATRIX identity = identityMatrix();
  const int slot = transformSlot(state);
  return slot < 0 ? identity : m_transformWanted[slot];
}
