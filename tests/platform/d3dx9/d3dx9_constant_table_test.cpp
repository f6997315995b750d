// The D3DX constant table over the software device: the CTAB block as the
// body writer lays it out (checked against bytes written by hand), its
// parsing, the setters' register layouts and the refusal of broken blocks.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/d3dx9/d3dx9_shader.h"
#include "platform/d3dx9/shader_body_writer.h"
#include "tests/platform/d3d9/d3d9_fixture.h"
#include "tests/support/golden_bytes.h"

using namespace platform;

namespace {

ShaderBodyConstant constant(const char* name, D3DXPARAMETER_CLASS cls, uint16_t reg, uint16_t rows,
                            uint16_t columns, uint16_t elements = 1,
                            D3DXPARAMETER_TYPE type = D3DXPT_FLOAT) {
  ShaderBodyConstant c;
  c.name = name;
  c.parameterClass = cls;
  c.type = type;
  c.registerSet = cls == D3DXPC_OBJECT ? D3DXRS_SAMPLER : D3DXRS_FLOAT4;
  c.registerIndex = reg;
  c.rows = rows;
  c.columns = columns;
  c.elements = elements;
  return c;
}

std::string bytesOf(const std::vector<uint32_t>& tokens) {
  return std::string(reinterpret_cast<const char*>(tokens.data()), tokens.size() * 4);
}

ID3DXConstantTable* tableOf(const std::vector<uint32_t>& body) {
  ID3DXConstantTable* table = nullptr;
  EXPECT_EQ(D3D_OK, D3DXGetShaderConstantTable(body.data(), uint32_t(body.size() * 4), &table));
  return table;
}

D3DXMATRIX tens() {
  D3DXMATRIX m;
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) m.m[i][j] = float(10 * i + j);
  }
  return m;
}

}  // namespace

TEST(ShaderBodyWriter, WritesTheConstantTableBlockFieldByField) {
  const std::vector<uint32_t> body =
      writeShaderBody(kVertexShader20, {constant("mWorld", D3DXPC_MATRIX_COLUMNS, 4, 4, 4)});
  const std::string expected =
      hex("00 02 fe ff") +              // vs_2_0
      hex("fe ff 1a 00") +              // comment of 26 tokens
      "CTAB" +                          //
      hex("1c 00 00 00 48 00 00 00") +  // header size, creator at 72
      hex("00 02 fe ff 01 00 00 00") +  // version, one constant
      hex("1c 00 00 00 00 00 00 00") +  // records at 28, flags
      hex("5c 00 00 00") +              // target at 92
      hex("30 00 00 00") +              // name at 48
      hex("02 00 04 00 04 00 00 00") +  // float4 set, c4, 4 registers, reserved
      hex("38 00 00 00 00 00 00 00") +  // type at 56, no default value
      std::string("mWorld\0\0", 8) +    //
      hex("03 00 03 00 04 00 04 00") +  // matrix columns, float, 4 x 4
      hex("01 00 00 00 00 00 00 00") +  // one element, no members
      std::string("engine shader tool\0\0", 20) + std::string("vs_2_0\0\0", 8) +
      hex("ff ff 00 00");  // end
  EXPECT_EQ(hexOf(expected), hexOf(bytesOf(body)));
}

TEST(ShaderConstantTable, ReadsTheDescriptionsOfAWrittenBody) {
  const std::vector<uint32_t> body = writeShaderBody(
      kPixelShader20, {constant("vColor", D3DXPC_VECTOR, 2, 1, 4),
                       constant("sDiffuseMap", D3DXPC_OBJECT, 1, 1, 1, 1, D3DXPT_SAMPLER2D),
                       constant("bones", D3DXPC_MATRIX_ROWS, 10, 3, 4, 5)});
  ID3DXConstantTable* table = tableOf(body);
  ASSERT_NE(nullptr, table);
  D3DXCONSTANTTABLE_DESC desc;
  ASSERT_EQ(D3D_OK, table->GetDesc(&desc));
  EXPECT_EQ(kPixelShader20, desc.Version);
  EXPECT_EQ(3u, desc.Constants);
  EXPECT_STREQ("engine shader tool", desc.Creator);

  struct Row {
    const char* name;
    D3DXREGISTER_SET set;
    uint32_t reg, count;
    D3DXPARAMETER_CLASS cls;
    D3DXPARAMETER_TYPE type;
    uint32_t rows, columns, elements, bytes;
  };
  const Row rows[] = {
      {"vColor", D3DXRS_FLOAT4, 2, 1, D3DXPC_VECTOR, D3DXPT_FLOAT, 1, 4, 1, 16},
      {"sDiffuseMap", D3DXRS_SAMPLER, 1, 1, D3DXPC_OBJECT, D3DXPT_SAMPLER2D, 1, 1, 1, 4},
      {"bones", D3DXRS_FLOAT4, 10, 15, D3DXPC_MATRIX_ROWS, D3DXPT_FLOAT, 3, 4, 5, 240},
  };
  for (uint32_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(rows[i].name);
    D3DXHANDLE h = table->GetConstant(nullptr, i);
    ASSERT_NE(nullptr, h);
    EXPECT_EQ(h, table->GetConstantByName(nullptr, rows[i].name));
    D3DXCONSTANT_DESC c;
    uint32_t count = 1;
    ASSERT_EQ(D3D_OK, table->GetConstantDesc(h, &c, &count));
    EXPECT_EQ(1u, count);
    EXPECT_STREQ(rows[i].name, c.Name);
    EXPECT_EQ(rows[i].set, c.RegisterSet);
    EXPECT_EQ(rows[i].reg, c.RegisterIndex);
    EXPECT_EQ(rows[i].count, c.RegisterCount);
    EXPECT_EQ(rows[i].cls, c.Class);
    EXPECT_EQ(rows[i].type, c.Type);
    EXPECT_EQ(rows[i].rows, c.Rows);
    EXPECT_EQ(rows[i].columns, c.Columns);
    EXPECT_EQ(rows[i].elements, c.Elements);
    EXPECT_EQ(rows[i].bytes, c.Bytes);
  }
  EXPECT_EQ(nullptr, table->GetConstant(nullptr, 3));
  EXPECT_EQ(nullptr, table->GetConstantByName(nullptr, "missing"));
  EXPECT_EQ(1u, table->GetSamplerIndex(table->GetConstantByName(nullptr, "sDiffuseMap")));
  EXPECT_EQ(uint32_t(-1), table->GetSamplerIndex(table->GetConstantByName(nullptr, "vColor")));
  table->Release();
}

TEST(ShaderConstantTable, RefusesBodiesItCannotRead) {
  const std::vector<uint32_t> good =
      writeShaderBody(kVertexShader20, {constant("vTT0", D3DXPC_VECTOR, 0, 1, 4)});
  // Offsets from the body's start, in tokens: version 0, comment 1, code 2,
  // header 3..9, record 10..14.
  struct Case {
    const char* what;
    size_t token;  // a token to overwrite (0 for none)
    uint32_t value;
    size_t cut;  // tokens to drop from the end
  };
  const Case cases[] = {
      {"no end token inside the body", 0, 0, 1},
      {"not a shader version", 0, 0x12345678u, 0},
      {"no CTAB code", 2, 0x41414141u, 0},
      {"constant count beyond the block", 6, 1000, 0},
      {"records outside the block", 7, 0x7FFFFFF0u, 0},
      {"header size beyond the block", 3, 0x10000, 0},
      {"name outside the block", 10, 5000, 0},
      {"type outside the block", 13, 4000, 0},
      {"unknown register set", 11, 9, 0},
      {"comment running past the end", 1, shaderCommentToken(0x7000), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint32_t> body = good;
    if (c.token || c.value) body[c.token] = c.value;
    body.resize(body.size() - c.cut);
    ID3DXConstantTable* table = reinterpret_cast<ID3DXConstantTable*>(1);
    EXPECT_EQ(D3DXERR_INVALIDDATA,
              D3DXGetShaderConstantTable(body.data(), uint32_t(body.size() * 4), &table));
    EXPECT_EQ(nullptr, table);
  }
  // A name without its terminator inside the block.
  std::vector<uint32_t> body = good;
  const uint32_t blockBytes = (((body[1] >> 16) & 0x7FFF) - 1) * 4;
  body[10] = blockBytes - 2;
  std::memset(reinterpret_cast<uint8_t*>(&body[3]) + blockBytes - 2, 'x', 2);
  ID3DXConstantTable* table = nullptr;
  EXPECT_EQ(D3DXERR_INVALIDDATA,
            D3DXGetShaderConstantTable(body.data(), uint32_t(body.size() * 4), &table));
}

TEST(ShaderConstantTable, ShaderSizeStopsAtTheEndTokenWithinTheBody) {
  const std::vector<uint32_t> body =
      writeShaderBody(kVertexShader20, {}, {0x01000002u, 0x800F0000u});
  EXPECT_EQ(uint32_t(body.size() * 4),
            D3DXGetShaderSize(body.data(), uint32_t(body.size() * 4) + 8));
  EXPECT_EQ(0u, D3DXGetShaderSize(body.data(), uint32_t(body.size() * 4) - 4));
  EXPECT_EQ(0u, D3DXGetShaderSize(body.data(), 4));
  EXPECT_EQ(0u, D3DXGetShaderSize(nullptr, 100));
}

class ShaderConstantSetters : public D3D9Test {
 protected:
  void SetUp() override {
    D3D9Test::SetUp();
    device = createDevice(windowed(64, 64));
    ASSERT_NE(nullptr, device);
    soft = static_cast<SoftwareDevice9*>(device);
  }
  void TearDown() override {
    if (device) device->Release();
    D3D9Test::TearDown();
  }
  std::vector<float> vertexRegister(uint32_t r) const {
    const float* v = soft->state().vertexConstant(r);
    return {v[0], v[1], v[2], v[3]};
  }
  std::vector<float> pixelRegister(uint32_t r) const {
    const float* v = soft->state().pixelConstant(r);
    return {v[0], v[1], v[2], v[3]};
  }

  IDirect3DDevice9* device = nullptr;
  SoftwareDevice9* soft = nullptr;
};

TEST_F(ShaderConstantSetters, MatricesGoByRowsOrByColumnsAsTheirClassAsks) {
  ID3DXConstantTable* table = tableOf(
      writeShaderBody(kVertexShader20, {constant("byRows", D3DXPC_MATRIX_ROWS, 0, 4, 3),
                                        constant("byColumns", D3DXPC_MATRIX_COLUMNS, 8, 4, 3)}));
  ASSERT_NE(nullptr, table);
  const D3DXMATRIX m = tens();
  ASSERT_EQ(D3D_OK, table->SetMatrix(device, "byRows", &m));
  ASSERT_EQ(D3D_OK, table->SetMatrix(device, "byColumns", &m));
  using V = std::vector<float>;
  EXPECT_EQ(V({0, 1, 2, 0}), vertexRegister(0));
  EXPECT_EQ(V({10, 11, 12, 0}), vertexRegister(1));
  EXPECT_EQ(V({20, 21, 22, 0}), vertexRegister(2));
  EXPECT_EQ(V({30, 31, 32, 0}), vertexRegister(3));
  EXPECT_EQ(V({0, 10, 20, 30}), vertexRegister(8));
  EXPECT_EQ(V({1, 11, 21, 31}), vertexRegister(9));
  EXPECT_EQ(V({2, 12, 22, 32}), vertexRegister(10));
  EXPECT_EQ(V({0, 0, 0, 0}), vertexRegister(11));

  // Transposed, the rows constant holds the columns.
  ASSERT_EQ(D3D_OK, table->SetMatrixTranspose(device, "byRows", &m));
  EXPECT_EQ(V({0, 10, 20, 0}), vertexRegister(0));
  EXPECT_EQ(V({3, 13, 23, 0}), vertexRegister(3));
  table->Release();
}

TEST_F(ShaderConstantSetters, ArraysStopAtTheRegistersTheConstantDeclares) {
  ShaderBodyConstant bones = constant("bones", D3DXPC_MATRIX_COLUMNS, 4, 4, 3, 2);
  bones.registerCount = 4;  // two elements would take 6
  ID3DXConstantTable* table =
      tableOf(writeShaderBody(kVertexShader20, {bones, constant("taps", D3DXPC_VECTOR, 20, 1, 2, 3),
                                                constant("weights", D3DXPC_SCALAR, 30, 1, 1, 2)}));
  ASSERT_NE(nullptr, table);
  const float sentinel[4] = {7, 7, 7, 7};
  device->SetVertexShaderConstantF(8, sentinel, 1);
  device->SetVertexShaderConstantF(32, sentinel, 1);
  const D3DXMATRIX two[2] = {tens(), tens()};
  ASSERT_EQ(D3D_OK, table->SetMatrixArray(device, "bones", two, 2));
  using V = std::vector<float>;
  EXPECT_EQ(V({0, 10, 20, 30}), vertexRegister(7));  // second matrix, first column
  EXPECT_EQ(V({7, 7, 7, 7}), vertexRegister(8));

  const D3DXVECTOR4 taps[3] = {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}};
  ASSERT_EQ(D3D_OK, table->SetVectorArray(device, "taps", taps, 5));
  EXPECT_EQ(V({1, 2, 0, 0}), vertexRegister(20));
  EXPECT_EQ(V({9, 10, 0, 0}), vertexRegister(22));

  const float weights[4] = {0.5f, 0.25f, 9, 9};
  ASSERT_EQ(D3D_OK, table->SetFloatArray(device, "weights", weights, 4));
  EXPECT_EQ(V({0.5f, 0, 0, 0}), vertexRegister(30));
  EXPECT_EQ(V({0.25f, 0, 0, 0}), vertexRegister(31));
  EXPECT_EQ(V({7, 7, 7, 7}), vertexRegister(32));
  table->Release();
}

TEST_F(ShaderConstantSetters, PixelTablesWritePixelRegistersAndRefuseWhatTheyCannotSet) {
  ID3DXConstantTable* table = tableOf(writeShaderBody(
      kPixelShader20,
      {constant("vColor", D3DXPC_VECTOR, 3, 1, 4), constant("fTime", D3DXPC_SCALAR, 5, 1, 1),
       constant("sMap", D3DXPC_OBJECT, 0, 1, 1, 1, D3DXPT_SAMPLER2D)}));
  ASSERT_NE(nullptr, table);
  const D3DXVECTOR4 colour{0.1f, 0.2f, 0.3f, 0.4f};
  ASSERT_EQ(D3D_OK, table->SetVector(device, "vColor", &colour));
  ASSERT_EQ(D3D_OK, table->SetFloat(device, table->GetConstantByName(nullptr, "fTime"), 2.5f));
  using V = std::vector<float>;
  EXPECT_EQ(V({0.1f, 0.2f, 0.3f, 0.4f}), pixelRegister(3));
  EXPECT_EQ(V({2.5f, 0, 0, 0}), pixelRegister(5));
  EXPECT_EQ(V({0, 0, 0, 0}), vertexRegister(3));

  EXPECT_EQ(D3DERR_INVALIDCALL, table->SetFloat(device, "sMap", 1.0f));
  EXPECT_EQ(D3DERR_INVALIDCALL, table->SetFloat(device, "missing", 1.0f));
  EXPECT_EQ(D3DERR_INVALIDCALL, table->SetFloat(nullptr, "fTime", 1.0f));
  table->Release();
}
