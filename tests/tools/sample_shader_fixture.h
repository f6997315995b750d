// A fixture for the sample's shader programs on the OpenGL device: a
// program is built from its source under sample/shaders as the shader
// package tool builds it (the engine's defines, then the variant's own),
// made into a device shader, and its constants are set by name through the
// body's constant table, as the engine's bindings set them.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/d3dx9/d3dx9_shader.h"
#include "tests/platform/d3d9_gl/gl_device_shader_fixture.h"
#include "tests/support/test_support.h"
#include "tools/shaderpack/shader_build.h"

namespace sample_shaders {

using Defines = std::vector<std::pair<std::string, std::string>>;

inline std::string folder() { return std::string(testSourceDir()) + "/sample/shaders"; }

}  // namespace sample_shaders

class SampleShaderTest : public GlDeviceShaderTest {
 protected:
  struct Program {
    platform::ID3DXConstantTable* table = nullptr;
  };

  void TearDown() override {
    for (Program* p : {&vertexProgram, &pixelProgram}) {
      if (p->table) p->table->Release();
      p->table = nullptr;
    }
    GlDeviceShaderTest::TearDown();
  }

  // The body of FILE built with the engine's defines and `defines`; the
  // test fails with the build's errors when it refuses.
  std::vector<uint32_t> build(const std::string& file, const sample_shaders::Defines& defines,
                              Program& program) {
    std::vector<ShaderDefine> all = engineShaderDefines();
    for (const auto& d : defines) all.push_back({d.first, d.second});
    std::vector<uint32_t> body;
    std::string errors;
    EXPECT_TRUE(buildShaderProgram(sample_shaders::folder(), file, all, body, errors))
        << file << ": " << errors;
    if (program.table) program.table->Release();
    program.table = nullptr;
    if (!body.empty()) {
      EXPECT_EQ(platform::D3DXGetShaderConstantTable(body.data(), uint32_t(body.size() * 4),
                                                     &program.table),
                platform::D3D_OK);
    }
    return body;
  }

  // Builds and sets the vertex program FILE with `defines`.
  void useVertex(const std::string& file, const sample_shaders::Defines& defines) {
    const std::vector<uint32_t> body = build(file, defines, vertexProgram);
    ASSERT_FALSE(body.empty());
    platform::IDirect3DVertexShader9* s = nullptr;
    ASSERT_EQ(device->CreateVertexShader(body.data(), &s), platform::D3D_OK);
    owned.push_back(s);
    device->SetVertexShader(s);
  }
  void usePixel(const std::string& file, const sample_shaders::Defines& defines) {
    const std::vector<uint32_t> body = build(file, defines, pixelProgram);
    ASSERT_FALSE(body.empty());
    platform::IDirect3DPixelShader9* s = nullptr;
    ASSERT_EQ(device->CreatePixelShader(body.data(), &s), platform::D3D_OK);
    owned.push_back(s);
    device->SetPixelShader(s);
  }

  platform::D3DXHANDLE handle(const Program& p, const std::string& name) {
    platform::D3DXHANDLE h = p.table ? p.table->GetConstantByName(nullptr, name.c_str()) : nullptr;
    EXPECT_NE(nullptr, h) << name << " is not declared";
    return h;
  }
  void setVector(const Program& p, const std::string& name, float x, float y = 0, float z = 0,
                 float w = 0) {
    if (platform::D3DXHANDLE h = handle(p, name)) {
      const platform::D3DXVECTOR4 v = {x, y, z, w};
      EXPECT_EQ(platform::D3D_OK, p.table->SetVector(device, h, &v)) << name;
    }
  }
  void setFloat(const Program& p, const std::string& name, float x) {
    if (platform::D3DXHANDLE h = handle(p, name)) {
      EXPECT_EQ(platform::D3D_OK, p.table->SetFloat(device, h, x)) << name;
    }
  }
  void setMatrix(const Program& p, const std::string& name, const platform::D3DMATRIX& m) {
    if (platform::D3DXHANDLE h = handle(p, name)) {
      const platform::D3DXMATRIX matrix = m;
      EXPECT_EQ(platform::D3D_OK, p.table->SetMatrix(device, h, &matrix)) << name;
    }
  }
  void setMatrixArray(const Program& p, const std::string& name,
                      const std::vector<platform::D3DMATRIX>& m) {
    if (platform::D3DXHANDLE h = handle(p, name)) {
      std::vector<platform::D3DXMATRIX> matrices(m.begin(), m.end());
      EXPECT_EQ(platform::D3D_OK,
                p.table->SetMatrixArray(device, h, matrices.data(), uint32_t(matrices.size())))
          << name;
    }
  }
  // The sampler register a sampler constant names.
  uint32_t sampler(const Program& p, const std::string& name) {
    platform::D3DXHANDLE h = handle(p, name);
    return h ? p.table->GetSamplerIndex(h) : 0u;
  }

  // Draws `vertices` as a list of triangles or as a strip.
  template <typename V>
  void drawTriangles(const std::vector<V>& vertices,
                     platform::IDirect3DVertexDeclaration9* declaration,
                     platform::D3DPRIMITIVETYPE type = platform::D3DPT_TRIANGLELIST) {
    void* data = nullptr;
    const uint32_t bytes = uint32_t(vertices.size() * sizeof(V));
    ASSERT_LE(bytes, 4096u);
    ASSERT_EQ(buffer->Lock(0, bytes, &data, platform::D3DLOCK_DISCARD), platform::D3D_OK);
    std::memcpy(data, vertices.data(), bytes);
    ASSERT_EQ(buffer->Unlock(), platform::D3D_OK);
    device->SetVertexDeclaration(declaration);
    device->SetStreamSource(0, buffer, 0, sizeof(V));
    const uint32_t n = uint32_t(vertices.size());
    const uint32_t primitives = type == platform::D3DPT_TRIANGLESTRIP ? n - 2 : n / 3;
    ASSERT_EQ(device->DrawPrimitive(type, 0, primitives), platform::D3D_OK);
  }

  Program vertexProgram;
  Program pixelProgram;
};
