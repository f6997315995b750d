// The software device's shader constant registers and the token walk with
// which it takes shader byte code.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/d3dx9/shader_body_writer.h"
#include "tests/platform/d3d9/d3d9_fixture.h"

using namespace platform;

class D3D9ShaderConstants : public D3D9Test {
 protected:
  void SetUp() override {
    D3D9Test::SetUp();
    device = createDevice(windowed(64, 64));
    ASSERT_NE(nullptr, device);
    soft = static_cast<SoftwareDevice9*>(device);
    test::clearD3D9Calls();
  }
  void TearDown() override {
    if (device) device->Release();
    D3D9Test::TearDown();
  }

  IDirect3DDevice9* device = nullptr;
  SoftwareDevice9* soft = nullptr;
};

TEST_F(D3D9ShaderConstants, KeepsAndRecordsFloatRegisters) {
  const float values[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  ASSERT_EQ(D3D_OK, device->SetVertexShaderConstantF(254, values, 2));
  ASSERT_EQ(D3D_OK, device->SetPixelShaderConstantF(0, values + 4, 1));
  EXPECT_EQ(5.0f, soft->state().vertexConstant(255)[0]);
  EXPECT_EQ(4.0f, soft->state().vertexConstant(254)[3]);
  EXPECT_EQ(8.0f, soft->state().pixelConstant(0)[3]);

  float back[8] = {};
  ASSERT_EQ(D3D_OK, device->GetVertexShaderConstantF(254, back, 2));
  EXPECT_EQ(std::vector<float>(values, values + 8), std::vector<float>(back, back + 8));

  const auto calls = test::d3d9Calls("SetVertexShaderConstantF");
  ASSERT_EQ(1u, calls.size());
  EXPECT_EQ(std::vector<double>({254, 2, 1, 2, 3, 4, 5, 6, 7, 8}), calls[0].args);

  // The copy of the state a draw keeps holds the registers of its time.
  std::shared_ptr<const platform::DeviceState> drawn = soft->snapshot();
  const float later[4] = {9, 9, 9, 9};
  ASSERT_EQ(D3D_OK, device->SetVertexShaderConstantF(255, later, 1));
  EXPECT_EQ(5.0f, drawn->vertexConstant(255)[0]);
  EXPECT_EQ(9.0f, soft->state().vertexConstant(255)[0]);
  EXPECT_EQ(4.0f, soft->state().vertexConstant(254)[3]);
}

TEST_F(D3D9ShaderConstants, KeepsAndRecordsIntegerAndBooleanRegisters) {
  const int32_t ints[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  const int32_t flags[2] = {1, 0};
  ASSERT_EQ(D3D_OK, device->SetVertexShaderConstantI(14, ints, 2));
  ASSERT_EQ(D3D_OK, device->SetPixelShaderConstantI(0, ints + 4, 1));
  ASSERT_EQ(D3D_OK, device->SetVertexShaderConstantB(14, flags, 2));
  ASSERT_EQ(D3D_OK, device->SetPixelShaderConstantB(3, flags, 1));
  EXPECT_EQ(5, soft->state().constants->vertexInt[15][0]);
  EXPECT_EQ(8, soft->state().constants->pixelInt[0][3]);
  EXPECT_EQ(1, soft->state().constants->vertexBool[14]);
  EXPECT_EQ(0, soft->state().constants->vertexBool[15]);
  EXPECT_EQ(1, soft->state().constants->pixelBool[3]);
  int32_t back[8] = {};
  ASSERT_EQ(D3D_OK, device->GetVertexShaderConstantI(14, back, 2));
  EXPECT_EQ(std::vector<int32_t>(ints, ints + 8), std::vector<int32_t>(back, back + 8));
  ASSERT_EQ(D3D_OK, device->GetPixelShaderConstantB(3, back, 1));
  EXPECT_EQ(1, back[0]);
  const auto calls = test::d3d9Calls("SetVertexShaderConstantB");
  ASSERT_EQ(1u, calls.size());
  EXPECT_EQ(std::vector<double>({14, 2, 1, 0}), calls[0].args);
  // Sixteen registers of each.
  EXPECT_EQ(D3DERR_INVALIDCALL, device->SetVertexShaderConstantI(15, ints, 2));
  EXPECT_EQ(D3DERR_INVALIDCALL, device->SetPixelShaderConstantB(16, flags, 1));
  EXPECT_EQ(D3DERR_INVALIDCALL, device->SetPixelShaderConstantI(0, nullptr, 1));
}

TEST_F(D3D9ShaderConstants, RefusesRangesPastTheRegisters) {
  const float values[8] = {};
  struct Case {
    bool vertex;
    uint32_t start, count;
  };
  const Case cases[] = {
      {true, 255, 2}, {true, 256, 1}, {true, 0xFFFFFFFFu, 2}, {false, 224, 1}, {false, 223, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.vertex << " " << c.start << " " << c.count);
    const HRESULT r = c.vertex ? device->SetVertexShaderConstantF(c.start, values, c.count)
                               : device->SetPixelShaderConstantF(c.start, values, c.count);
    EXPECT_EQ(D3DERR_INVALIDCALL, r);
  }
  EXPECT_EQ(D3DERR_INVALIDCALL, device->SetVertexShaderConstantF(0, nullptr, 1));
}

TEST_F(D3D9ShaderConstants, ShadersRunToTheirEndTokenPastLiteralsAndComments) {
  // A def instruction (length 5) whose literals look like an end token and
  // a comment; the walk steps over both by the instruction's length.
  const std::vector<uint32_t> def = {0x05000051u, 0xA00F0000u, 0x0000FFFFu, 0x0003FFFEu, 0u, 0u};
  const std::vector<uint32_t> body = writeShaderBody(kVertexShader20, {}, def);
  IDirect3DVertexShader9* shader = nullptr;
  ASSERT_EQ(D3D_OK, device->CreateVertexShader(body.data(), &shader));
  uint32_t size = 0;
  ASSERT_EQ(D3D_OK, shader->GetFunction(nullptr, &size));
  EXPECT_EQ(uint32_t(body.size() * 4), size);
  shader->Release();

  struct Case {
    const char* what;
    bool vertex;
    uint32_t version;
  };
  const Case refused[] = {
      {"pixel code for a vertex shader", true, kPixelShader20},
      {"vertex code for a pixel shader", false, kVertexShader20},
      {"a model the caps lack", true, 0xFFFE0300u},
      {"no model at all", false, 0xFFFF0700u},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(c.what);
    const std::vector<uint32_t> code = writeShaderBody(c.version, {});
    IDirect3DVertexShader9* vs = nullptr;
    IDirect3DPixelShader9* ps = nullptr;
    const HRESULT r = c.vertex ? device->CreateVertexShader(code.data(), &vs)
                               : device->CreatePixelShader(code.data(), &ps);
    EXPECT_EQ(D3DERR_INVALIDCALL, r);
    EXPECT_EQ(nullptr, vs);
    EXPECT_EQ(nullptr, ps);
  }
}
