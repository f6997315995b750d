// Shader programs over the software device: loading bodies by full name,
// binding constants by the name table, the draw commit's uploads as the
// device records them, and the device shader's lifecycle.
#include <gtest/gtest.h>

#include <cstring>

#include "render/d3d_errors.h"
#include "tests/render/render_test_values.h"
#include "tests/render/shader_program_fixture.h"
#include "tests/support/test_support.h"

using namespace platform;

namespace {

constexpr int kWorldBinding = 32;
constexpr int kBonesBinding = 29;
constexpr int kTT0Binding = 45;
constexpr int kDiffuseMapBinding = 0;

}  // namespace

TEST_F(ShaderProgramTest, InitTakesTheRegistrysEntryAndSource) {
  vertex.initVertex(host, 16);
  EXPECT_EQ("VS_SHADOWD", vertex.entryName());
  EXPECT_EQ("vs_2_0VS_SHADOWD", vertex.fullName());
  EXPECT_EQ(201, vertex.sourceId());
  EXPECT_TRUE(vertex.hasSource());

  pixel.initPixel(host, 30, "ps-variant");
  EXPECT_EQ("ps_2_0ps-variant", pixel.fullName());
  EXPECT_FALSE(pixel.hasSource());  // slot 30 has no source

  ShaderProgram none;
  EXPECT_EQ("", none.fullName());
  EXPECT_EQ(ShaderKind::None, none.kind());
}

TEST_F(ShaderProgramTest, NamesBindWithoutTheirDollarAndCase) {
  for (const char* name : {"$mWorld", "MWORLD", "mWorld"}) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(loadVertex({constant(name, D3DXPC_MATRIX_ROWS, 8, 4, 4)}));
    VertexData* world = vertex.binding(kWorldBinding);
    ASSERT_NE(nullptr, world);
    EXPECT_EQ(kVertexDataMatrix, world->kind);
    EXPECT_EQ(8, world->registers[0]);
    world->setMatrix(matrixOf(1), kMatrixPlain);
    vertex.commit();
    EXPECT_EQ(1.0f, vertexRegister(8)[0]);
    EXPECT_EQ(16.0f, vertexRegister(11)[3]);
    vertex.release();
  }
}

TEST_F(ShaderProgramTest, AConstantNamedTwiceAddsItsRegister) {
  LogCapture log;
  ASSERT_TRUE(loadVertex({constant("$mWorld", D3DXPC_MATRIX_ROWS, 0, 4, 4),
                          constant("mWorld", D3DXPC_MATRIX_ROWS, 8, 4, 4),
                          constant("notAConstantOfOurs", D3DXPC_VECTOR, 20)}));
  ASSERT_NE(nullptr, vertex.binding(kWorldBinding));
  EXPECT_EQ(0, vertex.binding(kWorldBinding)->registers[0]);
  EXPECT_EQ(8, vertex.binding(kWorldBinding)->registers[1]);
  EXPECT_EQ(-1, vertex.binding(kWorldBinding)->registers[2]);
  int bound = 0;
  for (int i = 0; i < kShaderBindings; ++i) bound += vertex.binding(i) ? 1 : 0;
  EXPECT_EQ(1, bound);
  EXPECT_TRUE(log.messages().empty());
}

TEST_F(ShaderProgramTest, ObjectConstantsBindSamplersAndWarnOfUnsupportedTypes) {
  struct Case {
    const char* what;
    D3DXPARAMETER_CLASS cls;
    D3DXPARAMETER_TYPE type;
    int kind;  // of the binding at sDiffuseMap, 0 for none
    bool warns;
  };
  const Case cases[] = {
      {"sampler 2D", D3DXPC_OBJECT, D3DXPT_SAMPLER2D, kVertexDataSampler, false},
      {"sampler cube", D3DXPC_OBJECT, D3DXPT_SAMPLERCUBE, kVertexDataSampler, false},
      {"texture", D3DXPC_OBJECT, D3DXPT_TEXTURE, 0, false},
      {"texture 2D", D3DXPC_OBJECT, D3DXPT_TEXTURE2D, 0, false},
      {"texture cube", D3DXPC_OBJECT, D3DXPT_TEXTURECUBE, 0, false},
      {"texture 1D", D3DXPC_OBJECT, D3DXPT_TEXTURE1D, 0, true},
      {"pixel shader object", D3DXPC_OBJECT, D3DXPT_PIXELSHADER, 0, true},
      {"structure", D3DXPC_STRUCT, D3DXPT_VOID, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LogCapture log;
    ShaderBodyConstant k = constant("sDiffuseMap", c.cls, 0, 1, 1, 1, c.type);
    ASSERT_TRUE(loadPixel({k}));
    VertexData* b = pixel.binding(kDiffuseMapBinding);
    EXPECT_EQ(c.kind, b ? b->kind : 0);
    EXPECT_EQ(c.warns ? 1 : 0,
              log.count("Unsupported variable type [sdiffusemap] in function [PS_SHADOWCAST]"));
    EXPECT_EQ(c.warns ? 1u : 0u, log.messages().size());
    pixel.release();
  }
}

TEST_F(ShaderProgramTest, TheFirstCommitUploadsEverythingThenOnlyWhatChanged) {
  ASSERT_TRUE(loadVertex(
      {constant("vTT0", D3DXPC_VECTOR, 3), constant("mWorld", D3DXPC_MATRIX_COLUMNS, 4, 4, 4)}));
  VertexData* tt0 = vertex.binding(kTT0Binding);
  ASSERT_NE(nullptr, tt0);
  tt0->set(1, 2, 3, 4);
  vertex.commit();
  EXPECT_EQ(2u, vertexUploads());
  EXPECT_TRUE(vertex.isBound());
  EXPECT_EQ(vertex.vertexShader(), host.cache.vertexShader());
  EXPECT_EQ(4.0f, vertexRegister(3)[3]);

  // The value it already holds: nothing goes up.
  test::clearD3D9Calls();
  tt0->set(1, 2, 3, 4);
  vertex.commit();
  EXPECT_EQ(0u, vertexUploads());

  // Set and set back within the frame: it was dirty, so it goes up.
  tt0->set(5, 5, 5, 5);
  tt0->set(1, 2, 3, 4);
  vertex.commit();
  ASSERT_EQ(1u, vertexUploads());
  EXPECT_EQ(3.0, test::d3d9Calls("SetVertexShaderConstantF")[0].args[0]);

  // A new selection uploads every binding again.
  test::clearD3D9Calls();
  vertex.markUnbound();
  vertex.commit();
  EXPECT_EQ(2u, vertexUploads());
}

TEST_F(ShaderProgramTest, SeventyEightBonesUploadOnce) {
  ASSERT_TRUE(loadVertex({constant("mBones", D3DXPC_MATRIX_COLUMNS, 10, 4, 3, 78)}));
  VertexData* bones = vertex.binding(kBonesBinding);
  ASSERT_NE(nullptr, bones);
  EXPECT_EQ(kVertexDataMatrixArray, bones->kind);
  vertex.commit();
  test::clearD3D9Calls();
  for (int i = 0; i < 78; ++i) ASSERT_TRUE(bones->setMatrixElement(i, matrixOf(float(i))));
  vertex.commit();
  const auto calls = test::d3d9Calls("SetVertexShaderConstantF");
  ASSERT_EQ(1u, calls.size());
  EXPECT_EQ(10.0, calls[0].args[0]);
  EXPECT_EQ(78.0 * 3, calls[0].args[1]);
  // The last bone's first column (rows of the matrix starting at 77).
  EXPECT_EQ(77.0f, vertexRegister(10 + 77 * 3)[0]);
  EXPECT_EQ(77.0f + 12.0f, vertexRegister(10 + 77 * 3)[3]);

  test::clearD3D9Calls();
  vertex.commit();
  EXPECT_EQ(0u, vertexUploads());
}

TEST_F(ShaderProgramTest, AFailedDeviceCreationIsLoggedOnceAndNotRetried) {
  ASSERT_TRUE(loadVertex({constant("vTT0", D3DXPC_VECTOR, 3)}));
  test::d3d9Script().failures["CreateVertexShader"] = test::D3D9Failure{E_FAIL, 0, -1};
  LogCapture log;
  vertex.commit();
  vertex.commit();
  vertex.commit();
  const std::string message =
      std::string("Cannot create vertex shader [VS_SHADOWD]: ") + d3dErrorText(E_FAIL);
  EXPECT_EQ(1, log.count(message));
  EXPECT_EQ(1u, test::d3d9Calls("CreateVertexShader").size());
  EXPECT_FALSE(vertex.isLoaded());
  EXPECT_EQ(0u, vertexUploads());

  // Loading it again makes it usable.
  test::d3d9Script().failures.clear();
  ASSERT_TRUE(vertex.load(false));
  vertex.commit();
  EXPECT_TRUE(vertex.isCreated());
  EXPECT_EQ(1u, vertexUploads());
}

TEST_F(ShaderProgramTest, LoadFailuresLeaveNoBody) {
  struct Case {
    const char* what;
    bool store;
    bool failReads;
    const char* message;
  };
  const Case cases[] = {
      {"missing body", false, false, "Can't find shader [VS_SHADOWD]: update you'r shaders DB"},
      {"failed read", true, true, "Can't load cached shader [VS_SHADOWD]: read failed."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    host.bodies.bodies.clear();
    if (c.store) storeVertex({});
    host.bodies.failReads = c.failReads;
    LogCapture log;
    vertex.initVertex(host, 16);
    EXPECT_FALSE(vertex.load(false));
    EXPECT_EQ(1, log.count(c.message));
    EXPECT_EQ(nullptr, vertex.body());
    EXPECT_FALSE(vertex.isLoaded());
  }
}

TEST_F(ShaderProgramTest, SlotsWithoutSourceLoadNothingUnlessForced) {
  LogCapture log;
  vertex.initVertex(host, 3);
  EXPECT_TRUE(vertex.load(false));
  EXPECT_EQ(nullptr, vertex.body());
  EXPECT_FALSE(vertex.isLoaded());
  EXPECT_TRUE(log.messages().empty());
  EXPECT_FALSE(vertex.load(true));
  EXPECT_EQ(1, log.count("Can't find shader []: update you'r shaders DB"));
}

TEST_F(ShaderProgramTest, ABodyWithoutEndTokenNeverReachesTheDevice) {
  std::vector<uint8_t> body =
      writeShaderBodyBytes(kVertexShader20, {constant("vTT0", D3DXPC_VECTOR, 3)});
  body.resize(body.size() - 4);
  host.bodies.bodies["vs_2_0VS_SHADOWD"] = body;
  vertex.initVertex(host, 16);
  LogCapture log;
  EXPECT_TRUE(vertex.load(false));  // the table is missing: an empty error line
  EXPECT_EQ(1, log.count(""));
  EXPECT_EQ(nullptr, vertex.binding(kTT0Binding));
  vertex.commit();
  EXPECT_EQ(0u, test::d3d9Calls("CreateVertexShader").size());
  EXPECT_EQ(1, log.count(std::string("Cannot create vertex shader [VS_SHADOWD]: ") +
                         d3dErrorText(D3DERR_INVALIDCALL)));
}

TEST_F(ShaderProgramTest, ReleasesKeepOnlyTheSource) {
  const int before = test::liveD3D9ResourceCount();
  ASSERT_TRUE(loadPixel({constant("vColorMain", D3DXPC_VECTOR, 0)}));
  pixel.commit();
  EXPECT_EQ(before + 1, test::liveD3D9ResourceCount());
  EXPECT_EQ(pixel.pixelShader(), host.cache.pixelShader());
  EXPECT_EQ(ShaderProgram::kHasSource | ShaderProgram::kBound | ShaderProgram::kLoaded |
                ShaderProgram::kCreated,
            pixel.flags());

  // Around a device loss only the device object goes.
  pixel.releaseDeviceShader();
  EXPECT_EQ(nullptr, host.cache.pixelShader());
  EXPECT_EQ(before, test::liveD3D9ResourceCount());
  EXPECT_TRUE(pixel.isLoaded());
  EXPECT_NE(nullptr, pixel.binding(20));
  pixel.commit();  // made again lazily
  EXPECT_TRUE(pixel.isCreated());

  pixel.release();
  EXPECT_EQ(ShaderProgram::kHasSource, pixel.flags());
  EXPECT_EQ(nullptr, pixel.body());
  EXPECT_EQ(nullptr, pixel.constantTable());
  EXPECT_EQ(nullptr, pixel.binding(20));
  EXPECT_EQ(before, test::liveD3D9ResourceCount());
}
