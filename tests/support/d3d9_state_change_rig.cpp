/*
 * Draws small test scenes on a Direct3D 9 device and hands one read-back pixel per run to the
 * caller's check. The constructor records the device's states as a baseline, begin() applies a
 * case's setup, run() draws and reads back three times, and end() compares the live state with the
 * baseline and puts back what differs. Within a run, a draw off the target comes between the clear
 * and the state change under test, and the visible scene follows. The same scenes go through
 * either the fixed-function pipeline or a small shader pair, with drawScene() choosing the vertex
 * layout to suit. Textures and shaders are made on first use and kept until the rig is destroyed.
 */
#include "tests/support/d3d9_state_change_rig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "platform/d3dx9/d3dx9_shader.h"

using namespace platform;

namespace state_change {

namespace {

// Width and height in pixels of the area drawn and read back. toClip() halves it as an integer, so
// it has to stay even for the quads to meet the target's edges exactly.
constexpr int kSize = 16;
// Given to the check in place of a pixel when a run cannot deliver one; a test failure has already
// been recorded by then.
constexpr uint32_t kFailed = 0xDEADBEEFu;

// A pre-transformed vertex: position, diffuse and specular colour, two
// coordinate sets.
struct TransformedVertex {
  float x, y, z, rhw;
  uint32_t diffuse, specular;
  float u0, v0, u1, v1;
};

// Takes the fixed-function transform and lighting path, so it carries a normal and has no rhw. It
// has a single coordinate set and no specular colour.
struct LitVertex {
  float x, y, z;
  float nx, ny, nz;
  uint32_t diffuse;
  float u, v;
};

// A vertex in clip space for the shader pair.
struct ClipVertex {
  float x, y, z, w;
  uint32_t diffuse;
  float u, v;
};

// Maps target pixels to clip space with y turned upwards: x = 0 gives 0 / 8 - 1 = -1 and x = 16
// gives 1, while y = 0 gives 1 and y = 16 gives -1. With w = 1 the depth passes through unchanged.
// The specular colour and the second coordinate set are dropped.
ClipVertex toClip(const TransformedVertex& v) {
  return {v.x / (kSize / 2) - 1, 1 - v.y / (kSize / 2), v.z, 1, v.diffuse, v.u0, v.v0};
}

// The four corners of the target in strip order (top left, top right,
// bottom left, bottom right: clockwise), or mirrored (counter-clockwise).
void quad(std::vector<TransformedVertex>& out, const Case& c, uint32_t colour, float z,
          bool mirrored) {
  const uint32_t corners[4][4] = {{colour, colour, colour, colour},
                                  {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu}};
  const uint32_t* colours = corners[c.scene == Scene::kGradient ? 1 : 0];
  const float w = float(kSize);
  for (int i = 0; i < 4; ++i) {
    // Swapping the columns reverses the winding while the quad still covers the same pixels, so
    // only culling and two-sided state can tell the two apart.
    const int column = mirrored ? 1 - (i & 1) : (i & 1);
    const int row = i >> 1;
    // A sloped quad ignores z and runs from depth 0 at the left edge to 1 at the right.
    const float depth = c.scene == Scene::kSloped ? float(column) : z;
    const float u = column ? c.u2 : c.u1, v = row ? c.v2 : c.v1;
    // The second coordinate set runs u the other way: with u1 = 0 and u2 = 1, the left edge has u
    // = 0 in the first set and 1 in the second. A sample therefore shows which set was used.
    out.push_back({column * w, row * w, depth, 1, colours[i], c.colour2, u, v, c.u1 + c.u2 - u, v});
  }
}

std::vector<uint32_t> solid(uint32_t colour, size_t n) { return std::vector<uint32_t>(n, colour); }

// Texels of one level, rows from the top.
struct Level {
  uint32_t width, height;
  std::vector<uint32_t> texels;
};

// Gives the mip chain of a test texture, largest level first. The list is empty for kNone, so
// texture() returns before it would index the first level.
std::vector<Level> levelsOf(Texture t) {
  static const uint32_t kLevelColours[6] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu,
                                            0xFFFFFFFFu, 0xFFFFFF00u, 0xFF00FFFFu};
  std::vector<Level> levels;
  switch (t) {
    case Texture::kNone: break;
    // The two alphas differ from each other and from opaque, so alpha as well as colour tells
    // which texel was sampled.
    case Texture::kRedGreen: levels.push_back({2, 1, {0x80FF0000u, 0x4000FF00u}}); break;
    case Texture::kRedOverGreen: levels.push_back({1, 2, {0xFFFF0000u, 0xFF00FF00u}}); break;
    case Texture::kStripes: {
      Level l{32, 1, {}};
      for (uint32_t i = 0; i < 32; ++i) l.texels.push_back(i % 2 ? 0xFFFFFFFFu : 0xFF000000u);
      levels.push_back(l);
      break;
    }
    case Texture::kMips:
    case Texture::kWideMips:
      // Each level has one colour of its own, so the pixel drawn names the level sampled. The wide
      // chain goes 32x16, 16x8, 8x4, 4x2, 2x1 and 1x1; at i = 5 the height 16 >> 5 would be 0,
      // hence the lower bound of 1.
      for (uint32_t i = 0; i < 6; ++i) {
        const uint32_t w = 32u >> i;
        const uint32_t h = t == Texture::kMips ? w : std::max(1u, 16u >> i);
        levels.push_back({w, h, solid(kLevelColours[i], size_t(w) * h)});
      }
      break;
  }
  return levels;
}

}  // namespace

Rig::Rig(IDirect3DDevice9* device, StateOf state, bool defaultStage)
    : m_device(device), m_state(std::move(state)) {
  // Set before the states are recorded, so it becomes part of the baseline and end() keeps it
  // between cases.
  if (!defaultStage) m_device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_DIFFUSE);
  const DeviceState& s = m_state();
  m_renderStates.assign(s.renderStates, s.renderStates + kD3DRenderStateLimit);
  // Stage and sampler states are stored flat, one row after another; end() finds an entry at row *
  // limit + type, so both places must use the same limits.
  for (uint32_t stage = 0; stage < kDeviceStages; ++stage) {
    m_stageStates.insert(m_stageStates.end(), s.stageStates[stage],
                         s.stageStates[stage] + kD3DStageStateLimit);
  }
  for (uint32_t sampler = 0; sampler < 16; ++sampler) {
    m_samplerStates.insert(m_samplerStates.end(), s.samplerStates[sampler],
                           s.samplerStates[sampler] + kD3DSamplerStateLimit);
  }
  m_material = s.material;
  m_scissor = s.scissorRect;
  m_device->GetClipPlane(0, m_plane);
  // The offsets in these three declarations follow the vertex structs above member by member, and
  // the strides are 40, 36 and 28 bytes. A change to a struct needs the same change here.
  const D3DVERTEXELEMENT9 transformed[] = {
      {0, 0, D3DDECLTYPE_FLOAT4, 0, D3DDECLUSAGE_POSITIONT, 0},
      {0, 16, D3DDECLTYPE_D3DCOLOR, 0, D3DDECLUSAGE_COLOR, 0},
      {0, 20, D3DDECLTYPE_D3DCOLOR, 0, D3DDECLUSAGE_COLOR, 1},
      {0, 24, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 0},
      {0, 32, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 1},
      D3DDECL_END()};
  const D3DVERTEXELEMENT9 lit[] = {{0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
                                   {0, 12, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_NORMAL, 0},
                                   {0, 24, D3DDECLTYPE_D3DCOLOR, 0, D3DDECLUSAGE_COLOR, 0},
                                   {0, 28, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 0},
                                   D3DDECL_END()};
  const D3DVERTEXELEMENT9 clip[] = {{0, 0, D3DDECLTYPE_FLOAT4, 0, D3DDECLUSAGE_POSITION, 0},
                                    {0, 16, D3DDECLTYPE_D3DCOLOR, 0, D3DDECLUSAGE_COLOR, 0},
                                    {0, 20, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 0},
                                    D3DDECL_END()};
  EXPECT_EQ(D3D_OK, m_device->CreateVertexDeclaration(transformed, &m_transformed));
  EXPECT_EQ(D3D_OK, m_device->CreateVertexDeclaration(lit, &m_lit));
  EXPECT_EQ(D3D_OK, m_device->CreateVertexDeclaration(clip, &m_clip));
  EXPECT_EQ(D3D_OK, m_device->CreateVertexBuffer(4096, D3DUSAGE_DYNAMIC, 0, D3DPOOL_DEFAULT,
                                                 &m_vertices, nullptr));
  EXPECT_EQ(D3D_OK, m_device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &m_back));
  // GetRenderTargetData() copies only into a system-memory surface with the size and format of its
  // source, so the rig relies on a 16 by 16 back buffer in this format.
  EXPECT_EQ(D3D_OK, m_device->CreateOffscreenPlainSurface(kSize, kSize, D3DFMT_A8R8G8B8,
                                                          D3DPOOL_SYSTEMMEM, &m_copy, nullptr));
  EXPECT_EQ(D3D_OK, m_device->CreateQuery(D3DQUERYTYPE_EVENT, &m_frameEnd));
}

Rig::~Rig() {
  // The device holds references to whatever is bound, so everything is unbound before the rig
  // gives up its own references.
  m_device->SetVertexDeclaration(nullptr);
  m_device->SetStreamSource(0, nullptr, 0, 0);
  m_device->SetVertexShader(nullptr);
  m_device->SetPixelShader(nullptr);
  for (uint32_t i = 0; i < 2; ++i) m_device->SetTexture(i, nullptr);
  for (auto& entry : m_textures) entry.second->Release();
  IDirect3DUnknown* owned[] = {m_transformed, m_lit, m_clip, m_vertices, m_back, m_copy,
                               m_passThrough, m_colourPixels, m_texturePixels, m_frameEnd};
  for (IDirect3DUnknown* o : owned) {
    // The shaders exist only if a shader case was drawn, so entries may be null.
    if (o) o->Release();
  }
}

// The slot is the stage or sampler number and plays no part for render states. A refused state is
// recorded as a test failure and the case goes on.
void Rig::set(const StateName& name, uint32_t value) {
  HRESULT r = D3D_OK;
  switch (name.kind) {
    case Kind::kRender:
      r = m_device->SetRenderState(D3DRENDERSTATETYPE(name.type), value);
      break;
    case Kind::kStage:
      r = m_device->SetTextureStageState(name.slot, D3DTEXTURESTAGESTATETYPE(name.type), value);
      break;
    case Kind::kSampler:
      r = m_device->SetSamplerState(name.slot, D3DSAMPLERSTATETYPE(name.type), value);
      break;
  }
  EXPECT_EQ(D3D_OK, r) << "state " << name.type << " of " << name.slot << " to " << value;
}

// Runs the cases whose pipeline mask includes the given pipeline and returns how many there were,
// so a caller can notice that none matched.
int Rig::runCases(const std::vector<Case>& cases, Pipeline pipeline, const Check& check) {
  int ran = 0;
  for (const Case& c : cases) {
    if (!(c.pipelines & pipeline)) continue;
    ++ran;
    begin(c);
    // The runs use the first values, the second values, then the first again, so a change is seen
    // in both directions.
    for (int index = 0; index < 3; ++index) {
      const uint32_t pixel = run(c, index, pipeline == kShaderPair);
      check(c, index, pixel);
    }
    end();
  }
  return ran;
}

// A case's prepareDevice may change only what end() restores or drawScene() sets anew; anything
// else carries over into the following cases.
void Rig::begin(const Case& c) {
  for (const StateValue& v : c.setup) set(v.name, v.value);
  if (c.prepareDevice) c.prepareDevice(m_device);
  m_device->SetTexture(0, texture(c.bound));
}

// States changed by the previous run stay in force through this run's clear and its first draw. In
// the second run, for example, values[0] still applies until the loop below sets values[1].
uint32_t Rig::run(const Case& c, int index, bool shaders) {
  if (m_device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL,
                      c.clearColour, c.clearZ, c.clearStencil) != D3D_OK ||
      m_device->BeginScene() != D3D_OK) {
    ADD_FAILURE() << c.name << ": the clear or the scene was refused";
    return kFailed;
  }
  // A draw outside the target takes up whatever the clear left for the
  // next draw to set again, so that the state set now has to reach the
  // scene's draws by itself.
  drawScene(c, shaders, true);
  const std::vector<uint32_t>& values = c.values[index == 1 ? 1 : 0];
  // Values pair with the changed states by position, so each list needs at least as many entries
  // as there are changed states.
  for (size_t i = 0; i < c.changed.size(); ++i) set(c.changed[i], values[i]);
  drawScene(c, shaders, false);
  m_device->EndScene();
  if (!frameEnded()) {
    ADD_FAILURE() << c.name << ": the frame did not end within " << m_frameLimit.count()
                  << " ms";
    return kFailed;
  }
  return readPixel(c.x, c.y);
}

// Waits for the GPU to pass an event query issued after the scene. Returns false if the query is
// absent or refused, if the limit passes, or if GetData() reports an error such as a lost device.
bool Rig::frameEnded() {
  if (!m_frameEnd || m_frameEnd->Issue(D3DISSUE_END) != D3D_OK) return false;
  const auto deadline = std::chrono::steady_clock::now() + m_frameLimit;
  // Polled as the engine polls it, without a buffer.
  HRESULT r = S_FALSE;
  // S_FALSE means still pending. The flush flag pushes queued commands to the GPU; without it the
  // query might sit unsent while this loop waits.
  while ((r = m_frameEnd->GetData(nullptr, 0, D3DGETDATA_FLUSH)) == S_FALSE) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return r == S_OK;
}

// Builds the scene's vertices, uploads them and draws. With outside set, the same geometry and
// bindings are used but nothing lands on the target.
void Rig::drawScene(const Case& c, bool shaders, bool outside) {
  if (shaders && !makeShaders()) return;
  m_device->SetVertexShader(shaders ? m_passThrough : nullptr);
  m_device->SetPixelShader(!shaders                        ? nullptr
                           : c.bound == Texture::kNone ? m_colourPixels
                                                       : m_texturePixels);
  std::vector<TransformedVertex> transformed;
  std::vector<LitVertex> lit;
  switch (c.scene) {
    case Scene::kPoint:
      transformed.push_back({8, 8, c.z, 1, c.colour, c.colour2, 0.5f, 0.5f, 0.5f, 0.5f});
      break;
    case Scene::kTwoQuads:
    case Scene::kCcwQuads:
      quad(transformed, c, c.colour, c.z, c.scene == Scene::kCcwQuads);
      quad(transformed, c, c.colour2, c.z2, c.scene == Scene::kCcwQuads);
      break;
    case Scene::kLit:
      // The shader pair does no lighting, so it gets a plain quad in the case's colour instead.
      if (shaders) {
        quad(transformed, c, c.colour, c.z, false);
        break;
      }
      for (int i = 0; i < 4; ++i) {
        const float column = float(i & 1), row = float(i >> 1);
        // Corners lie at -1 and 1, which fills the target as long as the transforms are identity.
        // The normal points towards the viewer and has the case's length, which need not be 1, so
        // normalising it can make a visible difference.
        lit.push_back({column * 2 - 1, 1 - row * 2, c.z, 0, 0, -c.normalLength, c.colour,
                       column ? c.u2 : c.u1, row ? c.v2 : c.v1});
      }
      break;
    default: quad(transformed, c, c.colour, c.z, false);
  }
  // Far left of the target: clipped away whole.
  for (TransformedVertex& v : transformed) {
    // The shift comes before toClip(), so it is in pixels here: x from 0 to 16 becomes -100 to
    // -84, or -13.5 to -11.5 in clip space, well left of -1.
    if (outside) v.x -= 100;
  }
  for (LitVertex& v : lit) {
    if (outside) v.x -= 100;
  }
  std::vector<ClipVertex> clip;
  if (shaders) {
    for (const TransformedVertex& v : transformed) clip.push_back(toClip(v));
  }
  // Only one list is used per draw: with shaders, lit stays empty and the transformed vertices
  // have been converted to clip; otherwise a filled lit list takes precedence.
  const void* data = shaders          ? static_cast<const void*>(clip.data())
                     : !lit.empty() ? static_cast<const void*>(lit.data())
                                    : static_cast<const void*>(transformed.data());
  const uint32_t count = uint32_t(shaders ? clip.size() : !lit.empty() ? lit.size()
                                                                       : transformed.size());
  const uint32_t stride = shaders          ? sizeof(ClipVertex)
                          : !lit.empty() ? sizeof(LitVertex)
                                         : sizeof(TransformedVertex);
  void* to = nullptr;
  // Each run fills the buffer twice from offset 0. Discarding gives fresh memory, so the first
  // draw's vertices are not overwritten while the GPU may still need them.
  if (m_vertices->Lock(0, count * stride, &to, D3DLOCK_DISCARD) != D3D_OK) {
    ADD_FAILURE() << c.name << ": the vertex buffer does not lock";
    return;
  }
  std::memcpy(to, data, size_t(count) * stride);
  m_vertices->Unlock();
  m_device->SetVertexDeclaration(shaders ? m_clip : !lit.empty() ? m_lit : m_transformed);
  m_device->SetStreamSource(0, m_vertices, 0, stride);
  if (c.scene == Scene::kPoint) {
    m_last = {D3DPT_POINTLIST, 0, 1};
    EXPECT_EQ(D3D_OK, drawLastAgain()) << c.name;
    return;
  }
  // Every quad is its own strip of four vertices and two triangles, so a two-quad scene draws from
  // vertex 0 and then from vertex 4.
  for (uint32_t first = 0; first < count; first += 4) {
    m_last = {D3DPT_TRIANGLESTRIP, first, 2};
    EXPECT_EQ(D3D_OK, drawLastAgain()) << c.name;
  }
}

// Repeats the latest draw without touching any binding or state. It relies on drawScene() having
// filled m_last and on its buffer and declaration still being bound.
HRESULT Rig::drawLastAgain() { return m_device->DrawPrimitive(m_last.type, m_last.start, m_last.count); }

// Returns the pixel as 0xAARRGGBB. The coordinates are not checked, so they must lie between 0 and
// 15.
uint32_t Rig::readPixel(int x, int y) {
  D3DLOCKED_RECT locked;
  if (!m_back || !m_copy || m_device->GetRenderTargetData(m_back, m_copy) != D3D_OK ||
      m_copy->LockRect(&locked, nullptr, D3DLOCK_READONLY) != D3D_OK) {
    ADD_FAILURE() << "the back buffer is not read back";
    return kFailed;
  }
  uint32_t pixel = 0;
  // Rows are stepped by Pitch, which may be larger than the 64 bytes the pixels of a row take.
  std::memcpy(&pixel, static_cast<const uint8_t*>(locked.pBits) + y * locked.Pitch + x * 4, 4);
  m_copy->UnlockRect();
  return pixel;
}

// Makes each texture once and keeps it by kind. The rig owns the reference until its destructor,
// so callers must not release the result. A failed creation is not stored, and the next request
// tries again.
IDirect3DBaseTexture9* Rig::texture(Texture t) {
  if (t == Texture::kNone) return nullptr;
  auto found = m_textures.find(t);
  if (found != m_textures.end()) return found->second;
  const std::vector<Level> levels = levelsOf(t);
  IDirect3DTexture9* made = nullptr;
  EXPECT_EQ(D3D_OK, m_device->CreateTexture(levels[0].width, levels[0].height,
                                            uint32_t(levels.size()), 0, D3DFMT_A8R8G8B8,
                                            D3DPOOL_MANAGED, &made, nullptr));
  if (!made) return nullptr;
  for (uint32_t i = 0; i < levels.size(); ++i) {
    D3DLOCKED_RECT locked;
    EXPECT_EQ(D3D_OK, made->LockRect(i, &locked, nullptr, 0));
    for (uint32_t y = 0; y < levels[i].height; ++y) {
      // Copied row by row because the texels are tightly packed while the locked level has its own
      // pitch.
      std::memcpy(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch,
                  &levels[i].texels[size_t(y) * levels[i].width], levels[i].width * 4);
    }
    made->UnlockRect(i);
  }
  m_textures[t] = made;
  return made;
}

// Assembles and creates the shader pair on first use; a set vertex shader marks the work as done.
bool Rig::makeShaders() {
  if (m_passThrough) return true;
  // Copies the byte code into 32-bit words so that the D3DX buffer can be released at once. The
  // result is empty if assembly produced no shader.
  auto assemble = [](const std::string& text) {
    ID3DXBuffer* shader = nullptr;
    ID3DXBuffer* errors = nullptr;
    const HRESULT r = D3DXAssembleShader(text.data(), uint32_t(text.size()), nullptr, nullptr, 0,
                                         &shader, &errors);
    std::vector<uint32_t> words;
    if (shader) {
      const auto* w = static_cast<const uint32_t*>(shader->GetBufferPointer());
      words.assign(w, w + shader->GetBufferSize() / 4);
      shader->Release();
    }
    EXPECT_EQ(D3D_OK, r) << text;
    if (errors) errors->Release();
    return words;
  };
  const std::vector<uint32_t> vs = assemble(
      "vs_2_0\ndcl_position v0\ndcl_color v1\ndcl_texcoord v2\n"
      "mov oPos, v0\nmov oD0, v1\nmov oT0, v2\n");
  const std::vector<uint32_t> colour = assemble("ps_2_0\ndcl v0\nmov oC0, v0\n");
  // Texture and vertex colour are multiplied, but alpha comes from the vertex alone, so a texel's
  // alpha such as 0x80 does not reach the output here.
  const std::vector<uint32_t> textured = assemble(
      "ps_2_0\ndcl v0\ndcl t0.xy\ndcl_2d s0\ntexld r0, t0, s0\n"
      "mul r1.xyz, r0, v0\nmov r1.w, v0.w\nmov oC0, r1\n");
  if (vs.empty() || colour.empty() || textured.empty()) return false;
  EXPECT_EQ(D3D_OK, m_device->CreateVertexShader(vs.data(), &m_passThrough));
  EXPECT_EQ(D3D_OK, m_device->CreatePixelShader(colour.data(), &m_colourPixels));
  EXPECT_EQ(D3D_OK, m_device->CreatePixelShader(textured.data(), &m_texturePixels));
  return m_passThrough && m_colourPixels && m_texturePixels;
}

// Restores the baseline by setting only states that differ from it. Type 0 names no state, so the
// loops start at 1.
void Rig::end() {
  const DeviceState& s = m_state();
  for (uint32_t type = 1; type < kD3DRenderStateLimit; ++type) {
    if (DeviceState::isRenderState(type) && s.renderStates[type] != m_renderStates[type]) {
      set({Kind::kRender, 0, type}, m_renderStates[type]);
    }
  }
  for (uint32_t stage = 0; stage < kDeviceStages; ++stage) {
    for (uint32_t type = 1; type < kD3DStageStateLimit; ++type) {
      const uint32_t base = m_stageStates[stage * kD3DStageStateLimit + type];
      if (DeviceState::isStageState(type) && s.stageStates[stage][type] != base) {
        set({Kind::kStage, stage, type}, base);
      }
    }
  }
  for (uint32_t sampler = 0; sampler < 16; ++sampler) {
    for (uint32_t type = 1; type < kD3DSamplerStateLimit; ++type) {
      const uint32_t base = m_samplerStates[sampler * kD3DSamplerStateLimit + type];
      if (s.samplerStates[sampler][type] != base) set({Kind::kSampler, sampler, type}, base);
    }
  }
  m_device->SetTexture(0, nullptr);
  // Enabling or disabling a light that was never set makes Direct3D create a default one, so light
  // 0 is touched only if it exists.
  if (s.lights.count(0)) m_device->LightEnable(0, 0);
  m_device->SetMaterial(&m_material);
  m_device->SetScissorRect(&m_scissor);
  m_device->SetClipPlane(0, m_plane);
  // The texture transform is not part of the recorded baseline; it goes back to identity, whatever
  // it was before.
  const D3DMATRIX identity = identityMatrix();
  m_device->SetTransform(D3DTS_TEXTURE0, &identity);
  // Clearing comes last so that the restored scissor settings apply to it rather than the case's.
  m_device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, 0xFF000000u,
                  1.0f, 0);
}

}  // namespace state_change
