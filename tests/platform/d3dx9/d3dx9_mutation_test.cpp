// A deterministic mutation loop over shader bodies: damaged CTAB blocks and
// token streams must be refused or read within the body, never past it.
// Meant to run under AddressSanitizer.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "platform/d3dx9/d3dx9_shader.h"
#include "platform/d3dx9/shader_body_writer.h"
#include "tests/platform/d3d9/d3d9_fixture.h"

using namespace platform;

namespace {

std::vector<uint32_t> seedBody(uint32_t version) {
  std::vector<ShaderBodyConstant> constants(5);
  const char* names[] = {"mWorld", "vTT0", "mBones", "fTime", "sDiffuseMap"};
  const D3DXPARAMETER_CLASS classes[] = {D3DXPC_MATRIX_ROWS, D3DXPC_VECTOR, D3DXPC_MATRIX_COLUMNS,
                                         D3DXPC_SCALAR, D3DXPC_OBJECT};
  for (int i = 0; i < 5; ++i) {
    constants[i].name = names[i];
    constants[i].parameterClass = classes[i];
    constants[i].registerIndex = uint16_t(i * 8);
    constants[i].rows = classes[i] == D3DXPC_VECTOR || classes[i] == D3DXPC_SCALAR ? 1 : 4;
    constants[i].columns = classes[i] == D3DXPC_SCALAR ? 1 : (i == 2 ? 3 : 4);
    constants[i].elements = i == 2 ? 2 : 1;
    if (classes[i] == D3DXPC_OBJECT) {
      constants[i].type = D3DXPT_SAMPLER2D;
      constants[i].registerSet = D3DXRS_SAMPLER;
    }
  }
  return writeShaderBody(version, constants, {0x05000051u, 0xA00F0000u, 1, 2, 3, 4});
}

}  // namespace

class ShaderBodyMutation : public D3D9Test {};

TEST_F(ShaderBodyMutation, DamagedBodiesAreReadWithinTheirBytes) {
  IDirect3DDevice9* device = createDevice(windowed(32, 32));
  ASSERT_NE(nullptr, device);
  const std::vector<uint32_t> seeds[2] = {seedBody(kVertexShader20), seedBody(kPixelShader20)};
  uint32_t state = 12345;
  auto next = [&state]() {
    state = state * 1103515245u + 12345u;
    return state >> 8;
  };
  int accepted = 0;
  for (int round = 0; round < 3000; ++round) {
    const std::vector<uint32_t>& seed = seeds[round % 2];
    size_t bytes = seed.size() * 4;
    std::unique_ptr<uint8_t[]> copy(new uint8_t[bytes]);
    std::memcpy(copy.get(), seed.data(), bytes);
    const int edits = 1 + int(next() % 4);
    for (int e = 0; e < edits; ++e) {
      const size_t at = next() % bytes;
      switch (next() % 3) {
        case 0:
          copy[at] = uint8_t(next());
          break;
        case 1:
          copy[at] ^= uint8_t(1u << (next() % 8));
          break;
        default:
          copy[at] = (next() % 2) ? 0xFF : 0x00;
          break;
      }
    }
    if (next() % 8 == 0) bytes = (next() % (bytes / 4)) * 4;  // truncated
    // An exact-size block so that any read past the body is caught.
    std::unique_ptr<uint32_t[]> body(new uint32_t[bytes / 4 + (bytes == 0)]);
    std::memcpy(body.get(), copy.get(), bytes);

    const uint32_t size = D3DXGetShaderSize(body.get(), uint32_t(bytes));
    ASSERT_LE(size, bytes);
    ID3DXConstantTable* table = nullptr;
    if (D3DXGetShaderConstantTable(body.get(), uint32_t(bytes), &table) == D3D_OK) {
      ASSERT_NE(nullptr, table);
      ++accepted;
      D3DXCONSTANTTABLE_DESC desc;
      ASSERT_EQ(D3D_OK, table->GetDesc(&desc));
      const D3DXMATRIX matrices[2] = {identityMatrix(), identityMatrix()};
      const float floats[4] = {1, 2, 3, 4};
      for (uint32_t i = 0; i < desc.Constants && i < 64; ++i) {
        D3DXHANDLE h = table->GetConstant(nullptr, i);
        D3DXCONSTANT_DESC c;
        uint32_t count = 1;
        ASSERT_EQ(D3D_OK, table->GetConstantDesc(h, &c, &count));
        table->SetMatrixArray(device, h, matrices, 2);
        table->SetFloatArray(device, h, floats, 4);
      }
      table->Release();
    }
    if (size > 0) {
      IDirect3DVertexShader9* vs = nullptr;
      IDirect3DPixelShader9* ps = nullptr;
      if (device->CreateVertexShader(body.get(), &vs) == D3D_OK) vs->Release();
      if (device->CreatePixelShader(body.get(), &ps) == D3D_OK) ps->Release();
    }
  }
  // The loop is only worth its time when many damaged bodies still parse.
  EXPECT_GT(accepted, 300);
  device->Release();
}
