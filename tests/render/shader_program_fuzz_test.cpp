// A deterministic mutation loop over shader bodies loaded into programs:
// whatever a damaged package body declares (element counts past a
// binding's storage, registers past the device's, broken blocks), loading,
// setting every binding and committing stay within bounds. Meant to run
// under AddressSanitizer.
#include <gtest/gtest.h>

#include "tests/render/shader_program_fixture.h"
#include "tests/support/test_support.h"

using namespace platform;

TEST_F(ShaderProgramTest, DamagedBodiesLoadAndCommitWithinBounds) {
  ShaderBodyConstant bones = constant("mBones", D3DXPC_MATRIX_COLUMNS, 10, 4, 3, 78);
  ShaderBodyConstant taps = constant("DOF_filterTaps", D3DXPC_VECTOR, 2, 1, 4, 7);
  ShaderBodyConstant weights = constant("GaussianFilter", D3DXPC_SCALAR, 1, 1, 1, 13);
  const std::vector<uint8_t> seed = writeShaderBodyBytes(
      kVertexShader20, {constant("mWorld", D3DXPC_MATRIX_ROWS, 0, 4, 4), bones, taps, weights,
                        constant("vTT0", D3DXPC_VECTOR, 9), constant("fTime", D3DXPC_SCALAR, 8)});
  LogCapture quiet;
  uint32_t state = 777;
  auto next = [&state]() {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
  };
  int bound = 0;
  for (int round = 0; round < 1500; ++round) {
    std::vector<uint8_t> body = seed;
    const int edits = 1 + int(next() % 3);
    for (int e = 0; e < edits; ++e) {
      // Mostly the constant records and types, where counts and registers live.
      const size_t at = 12 + next() % (body.size() - 16);
      body[at] = (next() % 3 == 0) ? 0xFF : uint8_t(next());
    }
    host.bodies.bodies["vs_2_0VS_SHADOWD"] = body;
    vertex.initVertex(host, 16);
    vertex.load(false);
    for (int i = 0; i < kShaderBindings; ++i) {
      VertexData* b = vertex.binding(i);
      if (!b) continue;
      ++bound;
      const D3DMATRIX m = identityMatrix();
      b->set(1, 2, 3, 4);
      b->setMatrix(m, kMatrixPlain);
      for (int k = 0; k < 310; k += 7) {
        b->setMatrixElement(k, m);
        b->setElement(k, Vector3(1, 2, 3));
        b->setFloatElement(k, 0.5f);
      }
    }
    vertex.commit();
    vertex.markUnbound();
    vertex.commit();
    vertex.release();
    if (round % 100 == 0) test::clearD3D9Calls();
  }
  EXPECT_GT(bound, 1000);
}
