// A fixture for the OpenGL device with shader programs on (through the test
// interface): vs_2_0 and ps_2_0 bodies written as token words from the
// token format's definition, clip-space quads with a colour and a
// four-component coordinate set, and the shaders made from them. Expected
// pixels are worked out from Direct3D 9's rules.
#pragma once

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/d3d9/shader_reader.h"
#include "platform/platform_backend.h"
#include "tests/platform/d3d9_gl_fixture.h"

namespace device_tokens {

using platform::ShaderRegister;

constexpr uint32_t kVs20 = 0xFFFE0200u;
constexpr uint32_t kPs20 = 0xFFFF0200u;
constexpr uint32_t kEnd = 0x0000FFFFu;
constexpr uint32_t kIdentity = 0xE4;  // .xyzw

// An instruction token: the opcode, its control bits and the count of the
// tokens that follow it.
constexpr uint32_t op(uint32_t opcode, uint32_t length, uint32_t control = 0) {
  return opcode | (control << 16) | (length << 24);
}
constexpr uint32_t dst(ShaderRegister type, uint32_t index, uint32_t mask = 0xF) {
  return platform::shaderRegisterBits(type, index) | (mask << 16);
}
constexpr uint32_t src(ShaderRegister type, uint32_t index, uint32_t swizzle = kIdentity) {
  return platform::shaderRegisterBits(type, index) | (swizzle << 16);
}
// A swizzle of four component indices.
constexpr uint32_t swz(uint32_t x, uint32_t y, uint32_t z, uint32_t w) {
  return x | (y << 2) | (z << 4) | (w << 6);
}
inline uint32_t bits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}

// Registers.
constexpr uint32_t r(uint32_t n, uint32_t mask = 0xF) { return dst(ShaderRegister::Temp, n, mask); }
constexpr uint32_t rs(uint32_t n, uint32_t s = kIdentity) { return src(ShaderRegister::Temp, n, s); }
constexpr uint32_t v(uint32_t n, uint32_t s = kIdentity) { return src(ShaderRegister::Input, n, s); }
constexpr uint32_t c(uint32_t n, uint32_t s = kIdentity) { return src(ShaderRegister::Const, n, s); }
constexpr uint32_t t(uint32_t n, uint32_t s = kIdentity) { return src(ShaderRegister::Address, n, s); }
constexpr uint32_t sampler(uint32_t n) { return src(ShaderRegister::Sampler, n); }
constexpr uint32_t oPos() { return dst(ShaderRegister::RastOut, 0); }
constexpr uint32_t oFog() { return dst(ShaderRegister::RastOut, 1, 0x1); }
constexpr uint32_t oD(uint32_t n) { return dst(ShaderRegister::AttrOut, n); }
constexpr uint32_t oT(uint32_t n) { return dst(ShaderRegister::TexCrdOut, n); }
constexpr uint32_t oC(uint32_t n, uint32_t mask = 0xF) { return dst(ShaderRegister::ColorOut, n, mask); }
constexpr uint32_t oDepth() { return dst(ShaderRegister::DepthOut, 0, 0x1); }

// Instructions, each as its words.
using Words = std::vector<uint32_t>;
inline Words mov(uint32_t d, uint32_t s) { return {op(platform::D3DSIO_MOV, 2), d, s}; }
inline Words mul(uint32_t d, uint32_t a, uint32_t b) { return {op(platform::D3DSIO_MUL, 3), d, a, b}; }
inline Words add(uint32_t d, uint32_t a, uint32_t b) { return {op(platform::D3DSIO_ADD, 3), d, a, b}; }
inline Words def(uint32_t n, float x, float y, float z, float w) {
  return {op(platform::D3DSIO_DEF, 5), dst(ShaderRegister::Const, n), bits(x), bits(y), bits(z),
          bits(w)};
}
// dcl_usageN vN of a vertex shader.
inline Words dclInput(uint32_t usage, uint32_t index, uint32_t reg) {
  return {op(platform::D3DSIO_DCL, 2), 0x80000000u | usage | (index << 16),
          dst(ShaderRegister::Input, reg)};
}
// dcl tN / dcl vN of a pixel shader.
inline Words dclTexCoord(uint32_t n) {
  return {op(platform::D3DSIO_DCL, 2), 0x80000000u, dst(ShaderRegister::Address, n)};
}
inline Words dclColour(uint32_t n) {
  return {op(platform::D3DSIO_DCL, 2), 0x80000000u, dst(ShaderRegister::Input, n)};
}
// dcl_2d / dcl_cube sN: the texture type in bits 27..30.
inline Words dclSampler(platform::ShaderSamplerType type, uint32_t n) {
  return {op(platform::D3DSIO_DCL, 2), 0x80000000u | (uint32_t(type) << 27),
          dst(ShaderRegister::Sampler, n)};
}
inline Words texld(uint32_t d, uint32_t coord, uint32_t s) {
  return {op(platform::D3DSIO_TEX, 3), d, coord, s};
}
inline Words texkill(uint32_t n) {
  return {op(platform::D3DSIO_TEXKILL, 1), dst(ShaderRegister::Address, n)};
}

// A body: the version, the instructions in order, the end token.
inline Words body(uint32_t version, std::initializer_list<Words> instructions) {
  Words out{version};
  for (const Words& w : instructions) out.insert(out.end(), w.begin(), w.end());
  out.push_back(kEnd);
  return out;
}

}  // namespace device_tokens

// A vertex in clip space with a colour and a four-component set.
struct ClipVertex {
  float x, y, z, w;
  uint32_t colour;
  float s, t, r, q;
};

class GlDeviceShaderTest : public D3D9GlTest {
 protected:
  void SetUp() override {
    shaderPrograms = 1;
    D3D9GlTest::SetUp();
    if (HasFatalFailure()) return;
    platform::setPlatformReporter([this](const std::string& line) { reports.push_back(line); });
    const platform::D3DVERTEXELEMENT9 clip[] = {
        {0, 0, platform::D3DDECLTYPE_FLOAT4, 0, platform::D3DDECLUSAGE_POSITION, 0},
        {0, 16, platform::D3DDECLTYPE_D3DCOLOR, 0, platform::D3DDECLUSAGE_COLOR, 0},
        {0, 20, platform::D3DDECLTYPE_FLOAT4, 0, platform::D3DDECLUSAGE_TEXCOORD, 0},
        platform::D3DDECL_END()};
    ASSERT_EQ(device->CreateVertexDeclaration(clip, &clipDeclaration), platform::D3D_OK);
    owned.push_back(clipDeclaration);
  }
  void TearDown() override {
    platform::setPlatformReporter(nullptr);
    D3D9GlTest::TearDown();
  }

  platform::IDirect3DVertexShader9* vertexShader(const device_tokens::Words& words) {
    platform::IDirect3DVertexShader9* s = nullptr;
    EXPECT_EQ(device->CreateVertexShader(words.data(), &s), platform::D3D_OK);
    if (s) owned.push_back(s);
    return s;
  }
  platform::IDirect3DPixelShader9* pixelShader(const device_tokens::Words& words) {
    platform::IDirect3DPixelShader9* s = nullptr;
    EXPECT_EQ(device->CreatePixelShader(words.data(), &s), platform::D3D_OK);
    if (s) owned.push_back(s);
    return s;
  }

  // The vertex shader that hands its inputs on: v0 position, v1 colour,
  // v2 the coordinate set.
  platform::IDirect3DVertexShader9* passThrough() {
    using namespace device_tokens;
    return vertexShader(body(kVs20, {dclInput(platform::D3DDECLUSAGE_POSITION, 0, 0),
                                     dclInput(platform::D3DDECLUSAGE_COLOR, 0, 1),
                                     dclInput(platform::D3DDECLUSAGE_TEXCOORD, 0, 2),
                                     mov(oPos(), v(0)), mov(oD(0), v(1)), mov(oT(0), v(2))}));
  }

  // A quad over clip-space x1..x2, y1..y2 (y up) at depth z, the set
  // running from (s1, t1) at the top left to (s2, t2) at the bottom right.
  void drawClipQuad(float x1, float y1, float x2, float y2, float z, uint32_t colour,
                    float s1 = 0, float t1 = 0, float s2 = 1, float t2 = 1) {
    const ClipVertex q[4] = {{x1, y2, z, 1, colour, s1, t1, 0, 1},
                             {x2, y2, z, 1, colour, s2, t1, 0, 1},
                             {x1, y1, z, 1, colour, s1, t2, 0, 1},
                             {x2, y1, z, 1, colour, s2, t2, 0, 1}};
    drawStrip(q, clipDeclaration);
  }

  static constexpr uint32_t kClear = 0xFF000000u;

  platform::gl::Device9& gl9() { return *static_cast<platform::gl::Device9*>(device); }

  platform::IDirect3DVertexDeclaration9* clipDeclaration = nullptr;
  std::vector<std::string> reports;
};
