// A fixture for the OpenGL device with shader programs on (through the test
// interface): vs_2_0 and ps_2_0 shaders made from assembly text through
// D3DXAssembleShader, and clip-space quads with a colour and a
// four-component coordinate set. Expected pixels are worked out from
// Direct3D 9's rules.
#pragma once

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/d3dx9/d3dx9_shader.h"
#include "platform/platform_backend.h"
#include "tests/platform/d3d9_gl/d3d9_gl_fixture.h"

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

  // The tokens of assembly `text`; the test fails with the assembler's
  // errors when it refuses.
  std::vector<uint32_t> assemble(const std::string& text) {
    platform::ID3DXBuffer* shader = nullptr;
    platform::ID3DXBuffer* errors = nullptr;
    const platform::HRESULT r = platform::D3DXAssembleShader(text.data(), uint32_t(text.size()), nullptr,
                                                   nullptr, 0, &shader, &errors);
    std::vector<uint32_t> words;
    if (shader) {
      const auto* w = static_cast<const uint32_t*>(shader->GetBufferPointer());
      words.assign(w, w + shader->GetBufferSize() / 4);
      shader->Release();
    }
    EXPECT_EQ(platform::D3D_OK, r)
        << text << "\n" << (errors ? static_cast<const char*>(errors->GetBufferPointer()) : "");
    if (errors) errors->Release();
    return words;
  }

  platform::IDirect3DVertexShader9* vertexShader(const std::string& text) {
    const std::vector<uint32_t> words = assemble(text);
    platform::IDirect3DVertexShader9* s = nullptr;
    if (words.empty()) return nullptr;
    EXPECT_EQ(device->CreateVertexShader(words.data(), &s), platform::D3D_OK);
    if (s) owned.push_back(s);
    return s;
  }
  platform::IDirect3DPixelShader9* pixelShader(const std::string& text) {
    const std::vector<uint32_t> words = assemble(text);
    platform::IDirect3DPixelShader9* s = nullptr;
    if (words.empty()) return nullptr;
    EXPECT_EQ(device->CreatePixelShader(words.data(), &s), platform::D3D_OK);
    if (s) owned.push_back(s);
    return s;
  }

  // The vertex shader that hands its inputs on: v0 position, v1 colour,
  // v2 the coordinate set.
  platform::IDirect3DVertexShader9* passThrough() {
    return vertexShader(
        "vs_2_0\n"
        "dcl_position v0\n"
        "dcl_color v1\n"
        "dcl_texcoord v2\n"
        "mov oPos, v0\n"
        "mov oD0, v1\n"
        "mov oT0, v2\n");
  }
  // The pixel shader that writes its colour input.
  platform::IDirect3DPixelShader9* colourPixels() {
    return pixelShader("ps_2_0\ndcl v0\nmov oC0, v0\n");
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
