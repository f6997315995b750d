// A software device, a shader program host (shader_test_host.h) and a
// vertex and a pixel program for program tests.
#pragma once

#include <string>
#include <vector>

#include "platform/d3dx9/shader_body_writer.h"
#include "render/shader_program.h"
#include "tests/platform/d3d9/d3d9_fixture.h"
#include "tests/render/shader_test_host.h"

class ShaderProgramTest : public D3D9Test {
 protected:
  void SetUp() override {
    D3D9Test::SetUp();
    device = createDevice(windowed(64, 64));
    ASSERT_NE(nullptr, device);
    host.currentDevice = device;
    platform::test::clearD3D9Calls();
  }
  void TearDown() override {
    vertex.release();
    pixel.release();
    if (device) device->Release();
    D3D9Test::TearDown();
  }

  static platform::ShaderBodyConstant constant(
      const char* name, platform::D3DXPARAMETER_CLASS cls, uint16_t reg, uint16_t rows = 1,
      uint16_t columns = 4, uint16_t elements = 1,
      platform::D3DXPARAMETER_TYPE type = platform::D3DXPT_FLOAT) {
    platform::ShaderBodyConstant c;
    c.name = name;
    c.parameterClass = cls;
    c.type = type;
    c.registerSet =
        cls == platform::D3DXPC_OBJECT ? platform::D3DXRS_SAMPLER : platform::D3DXRS_FLOAT4;
    c.registerIndex = reg;
    c.rows = rows;
    c.columns = columns;
    c.elements = elements;
    return c;
  }

  // Vertex slot 16 ("VS_SHADOWD") and pixel slot 16 ("PS_SHADOWCAST") with
  // these constants in their bodies.
  void storeVertex(const std::vector<platform::ShaderBodyConstant>& constants) {
    host.bodies.bodies["vs_2_0VS_SHADOWD"] =
        platform::writeShaderBodyBytes(platform::kVertexShader20, constants);
  }
  void storePixel(const std::vector<platform::ShaderBodyConstant>& constants) {
    host.bodies.bodies["ps_2_0PS_SHADOWCAST"] =
        platform::writeShaderBodyBytes(platform::kPixelShader20, constants);
  }
  bool loadVertex(const std::vector<platform::ShaderBodyConstant>& constants) {
    storeVertex(constants);
    vertex.initVertex(host, 16);
    return vertex.load(false);
  }
  bool loadPixel(const std::vector<platform::ShaderBodyConstant>& constants) {
    storePixel(constants);
    pixel.initPixel(host, 16);
    return pixel.load(false);
  }
  static size_t vertexUploads() {
    return platform::test::d3d9Calls("SetVertexShaderConstantF").size();
  }
  const float* vertexRegister(int r) const {
    return static_cast<platform::SoftwareDevice9*>(device)->state().vertexConstant(r);
  }

  TestShaderHost host;
  ShaderProgram vertex;
  ShaderProgram pixel;
  platform::IDirect3DDevice9* device = nullptr;
};
