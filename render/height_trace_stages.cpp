// The height-writing texture stages: the ramp texture, the stage table
// with its transforms, and its two writers (through the render state cache
// and straight to a device).
#include "render/height_trace_stages.h"

#include <cstring>

#include "render/material_state_block.h"
#include "render/render_state_cache.h"

using namespace platform;

namespace {

// Turns height into colour by splitting millimetres into three base-255 digits, one for each
// texture stage. create() fills the ramp that maps a coordinate to a digit, stageTransform() maps
// y to that coordinate, and describe() writes the whole set-up once for either sink, the state
// cache or a bare device. Create the ramp and set the bottom before applying, since both are read
// at that moment. Scope publishes the stages through g_active for the surface passes.
const HeightTraceStages* g_active = nullptr;

// Millimetres per world unit, and the weight of each stage's channel.
constexpr double kMillimetres = 1000.0;
// Powers of 255, the ramp's width, because a digit runs from 0 to 254. A height of 1000 mm is 3 x
// 255 + 235, which gives blue 235, green 3 and red 0.
constexpr double kChannelWeights[HeightTraceStages::kStages] = {1.0, 255.0, 65025.0};

// The stage table's writer into the cache and the material state.
struct CacheSink {
  RenderStateCache& cache;
  MaterialStateBlock& state;
  void stage(uint32_t s, D3DTEXTURESTAGESTATETYPE type, uint32_t value) {
    cache.setStageState(s, type, value);
  }
  void sampler(uint32_t s, D3DSAMPLERSTATETYPE type, uint32_t value) {
    cache.setSamplerState(s, type, value);
  }
  void transform(D3DTRANSFORMSTATETYPE type, const D3DMATRIX& m) { cache.setTransform(type, m); }
  void render(D3DRENDERSTATETYPE type, uint32_t value) { cache.setRenderState(type, value); }
  void texture(uint32_t s, IDirect3DBaseTexture9* t) { state.setTexture(s, t); }
  // Culling, blending, alpha test, depth test and fog go through the material state here but as
  // raw render states in DeviceSink, so a change to one needs its counterpart in the other.
  void surfaceStates() {
    state.setCull(MaterialStateBlock::kCullNone);
    state.setBlend(0);
    state.setAlphaTest(MaterialStateBlock::kAlphaOff);
    state.setDepthFunction(6);
    state.setFog(MaterialStateBlock::kFogOff, 0.0f, 0.0f);
  }
};

struct DeviceSink {
  IDirect3DDevice9* device;
  void stage(uint32_t s, D3DTEXTURESTAGESTATETYPE type, uint32_t value) {
    device->SetTextureStageState(s, type, value);
  }
  void sampler(uint32_t s, D3DSAMPLERSTATETYPE type, uint32_t value) {
    device->SetSamplerState(s, type, value);
  }
  void transform(D3DTRANSFORMSTATETYPE type, const D3DMATRIX& m) { device->SetTransform(type, &m); }
  void render(D3DRENDERSTATETYPE type, uint32_t value) { device->SetRenderState(type, value); }
  void texture(uint32_t s, IDirect3DBaseTexture9* t) { device->SetTexture(s, t); }
  void surfaceStates() {
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, 0);
    device->SetRenderState(D3DRS_ALPHATESTENABLE, 0);
    device->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
    device->SetRenderState(D3DRS_FOGENABLE, 0);
  }
};

}  // namespace

bool HeightTraceStages::create(IDirect3DDevice9* device) {
  // Lets a repeated call replace the ramp, and leaves m_ramp null on each failure path below.
  release();
  if (!device) return false;
  IDirect3DTexture9* texture = nullptr;
  if (FAILED(device->CreateTexture(kRampWidth, kRampRows, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED,
                                   &texture, nullptr)) ||
      !texture) {
    return false;
  }
  D3DLOCKED_RECT locked;
  // A row needs 255 x 4 = 1020 bytes. The pitch may be larger, so the fill steps by pitch; a
  // smaller one would make rows overlap.
  if (FAILED(texture->LockRect(0, &locked, nullptr, 0)) || !locked.pBits || locked.Pitch <= 0 ||
      uint32_t(locked.Pitch) < kRampWidth * 4) {
    texture->Release();
    return false;
  }
  for (uint32_t row = 0; row < kRampRows; ++row) {
    auto* line = static_cast<uint8_t*>(locked.pBits) + size_t(row) * size_t(locked.Pitch);
    for (uint32_t column = 0; column < kRampWidth; ++column) {
      const uint32_t texel = rampTexel(column, row);
      std::memcpy(line + size_t(column) * 4, &texel, 4);
    }
  }
  texture->UnlockRect(0);
  m_ramp = texture;
  return true;
}

void HeightTraceStages::release() {
  if (m_ramp) m_ramp->Release();
  m_ramp = nullptr;
}

uint32_t HeightTraceStages::rampTexel(uint32_t column, uint32_t row) {
  // Column 200 gives 0xFF0000C8 in row 0, 0xFF00C800 in row 1 and 0xFFC80000 in row 2. A column
  // out of range counts as 0, and the remaining row is opaque black.
  const uint32_t k = column < kRampWidth ? column : 0;
  // Rows 0, 1 and 2 carry the value in blue, green and red.
  return row < uint32_t(kStages) ? 0xFF000000u | (k << (8 * row)) : 0xFF000000u;
}

D3DMATRIX HeightTraceStages::stageTransform(int stage, float bottom) {
  D3DMATRIX m;
  std::memset(&m, 0, sizeof m);
  const int s = stage < 0 ? 0 : stage >= kStages ? kStages - 1 : stage;
  // One ramp period of 255 texels spans the channel's weight x 255
  // millimetres.
  const double period = kChannelWeights[s] * double(kRampWidth);
  // Row 1 scales y into u and row 3 adds the offset. At stage 0 with bottom 2, a y of 2.1 gives
  // (2100 - 2000 + 0.5) / 255 = 0.394, which falls in the middle of texel 100.
  m.m[1][0] = float(kMillimetres / period);
  m.m[3][0] = float((0.5 - kMillimetres * double(bottom)) / period);
  // The row centres are 0.125, 0.375 and 0.625, so point sampling cannot slip into a neighbouring
  // row.
  m.m[3][1] = (float(s) + 0.5f) / float(kRampRows);
  m.m[3][3] = 1.0f;
  return m;
}

template <typename Sink>
void HeightTraceStages::describe(Sink& sink) const {
  for (uint32_t s = 0; s < uint32_t(kStages); ++s) {
    // Stage 0 starts the sum and the later stages add to it. Each ramp row fills a different
    // colour channel, so the additions never mix or saturate.
    sink.stage(s, D3DTSS_COLOROP, s == 0 ? D3DTOP_SELECTARG1 : D3DTOP_ADD);
    sink.stage(s, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    sink.stage(s, D3DTSS_COLORARG2, D3DTA_CURRENT);
    sink.stage(s, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
    // Alpha is taken from the ramp once and then passed along, so it stays at 255.
    sink.stage(s, D3DTSS_ALPHAARG1, s == 0 ? D3DTA_TEXTURE : D3DTA_CURRENT);
    sink.stage(s, D3DTSS_RESULTARG, D3DTA_CURRENT);
    // Coordinates come from the vertex position, so the mesh's own texture coordinates play no
    // part.
    sink.stage(s, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACEPOSITION | s);
    sink.stage(s, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
    sink.transform(D3DTRANSFORMSTATETYPE(D3DTS_TEXTURE0 + s), stageTransform(int(s), m_bottom));
    // Wrapping does the modulo: u keeps its fraction, which leaves this stage's digit and drops
    // the higher ones.
    sink.sampler(s, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
    sink.sampler(s, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
    // Filtering would blend neighbouring digits, worst at the wrap from 254 to 0, and give false
    // heights.
    sink.sampler(s, D3DSAMP_MINFILTER, D3DTEXF_POINT);
    sink.sampler(s, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
    sink.sampler(s, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
    sink.texture(s, m_ramp);
  }
  sink.stage(uint32_t(kStages), D3DTSS_COLOROP, D3DTOP_DISABLE);
  sink.stage(uint32_t(kStages), D3DTSS_ALPHAOP, D3DTOP_DISABLE);
  // Lighting and specular are off, as the written colour is a number that must reach the target
  // unchanged.
  sink.render(D3DRS_LIGHTING, 0);
  sink.render(D3DRS_SPECULARENABLE, 0);
  sink.render(D3DRS_ZENABLE, 1);
  sink.render(D3DRS_ZWRITEENABLE, 1);
  sink.render(D3DRS_COLORWRITEENABLE, 0xF);
  sink.render(D3DRS_FILLMODE, D3DFILL_SOLID);
  sink.render(D3DRS_CLIPPLANEENABLE, 0);
  sink.surfaceStates();
}

void HeightTraceStages::apply(RenderStateCache& cache, MaterialStateBlock& state) const {
  CacheSink sink{cache, state};
  describe(sink);
}

void HeightTraceStages::applyToDevice(IDirect3DDevice9* device) const {
  if (!device) return;
  DeviceSink sink{device};
  describe(sink);
}

// Writes fixed values rather than ones saved by apply(), so it needs no instance.
void HeightTraceStages::restore(RenderStateCache& cache, MaterialStateBlock& state) {
  for (uint32_t s = 0; s < uint32_t(kStages); ++s) {
    cache.setStageState(s, D3DTSS_TEXCOORDINDEX, s);
    cache.setStageState(s, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
    cache.setSamplerState(s, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
    cache.setSamplerState(s, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
    state.setTexture(s, nullptr);
    // At once: the ramp may be released before the next draw.
    if (IDirect3DDevice9* device = cache.targetDevice()) device->SetTexture(s, nullptr);
  }
}

const HeightTraceStages* HeightTraceStages::active() { return g_active; }

// Remembering the previous stages lets scopes nest, and passing null suspends a trace for the
// scope. Only the pointer is kept, so the stages must outlive the scope.
HeightTraceStages::Scope::Scope(const HeightTraceStages* stages) : m_previous(g_active) {
  g_active = stages;
}

HeightTraceStages::Scope::~Scope() { g_active = m_previous; }
