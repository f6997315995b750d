// The test interface's check of what the OpenGL device's draws hand the GPU:
// a draw is a bad one when a float vertex input of the vertices it draws or
// a float constant of its shader programs is not finite or lies beyond the
// bound; vertices it does not draw, values at the bound and an unchecked
// device count nothing.
#include <cmath>
#include <limits>
#include <string>

#include "tests/platform/d3d9_gl/gl_device_shader_fixture.h"

using namespace platform;

namespace d3d9_gl_draw_inputs {

class DrawInputsTest : public GlDeviceShaderTest {
 protected:
  void TearDown() override {
    gl::test::checkDrawInputs(false);
    GlDeviceShaderTest::TearDown();
  }
};

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

TEST_F(DrawInputsTest, ADrawWithAValueThatIsNotFiniteOrBeyondTheBoundIsABadOne) {
  struct Case {
    const char* what;
    float vertexX;   // the quad's left edge
    float constant;  // c1.x of the vertex program, added to the depth
    bool bad;
    const char* says;
  };
  const float bound = gl::test::kDrawInputBound;
  const Case cases[] = {
      {"finite, small", -1.0f, 2.0f, false, ""},
      {"a constant at the bound", -1.0f, bound, false, ""},
      {"a position not a number", kNaN, 2.0f, true, "vertex 0 input of usage 0"},
      {"a position beyond the bound", -4.0f * bound, 2.0f, true, "vertex 0 input of usage 0"},
      {"a constant infinite", -1.0f, kInf, true, "vertex constant c1"},
      {"a constant beyond the bound", -1.0f, -2.0f * bound, true, "vertex constant c1"},
  };
  device->SetVertexShader(vertexShader(
      "vs_2_0\ndcl_position v0\ndcl_color v1\nmov r0, v0\nmad r0.z, v0.z, c1.y, c1.x\n"
      "mov oPos, r0\nmov oD0, v1\n"));
  device->SetPixelShader(colourPixels());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    gl::test::checkDrawInputs(true);
    const float constant[4] = {c.constant, 1.0f, 0.0f, 0.0f};
    device->SetVertexShaderConstantF(1, constant, 1);
    begin(kClear);
    drawClipQuad(c.vertexX, -1, 1, 1, 0.5f, 0xFF00FF00u);
    finish();
    const gl::test::DrawInputCheck check = gl::test::drawInputCheck();
    EXPECT_EQ(1, check.draws);
    EXPECT_EQ(c.bad ? 1 : 0, check.badDraws);
    EXPECT_NE(std::string::npos, check.first.find(c.says)) << check.first;
  }
}

// Only the vertices a draw reads count: a bad vertex beyond the drawn
// range of the stream is not the draw's; with the check off nothing counts.
TEST_F(DrawInputsTest, OnlyTheDrawnVerticesOfACheckedDeviceCount) {
  device->SetVertexShader(passThrough());
  device->SetPixelShader(colourPixels());
  const ClipVertex strip[6] = {{-1, 1, 0.5f, 1, 0xFFFFFFFFu, 0, 0, 0, 1},
                               {1, 1, 0.5f, 1, 0xFFFFFFFFu, 1, 0, 0, 1},
                               {-1, -1, 0.5f, 1, 0xFFFFFFFFu, 0, 1, 0, 1},
                               {1, -1, 0.5f, 1, 0xFFFFFFFFu, 1, 1, 0, 1},
                               {kNaN, kNaN, kNaN, kNaN, 0, kNaN, kNaN, kNaN, kNaN},
                               {kInf, kInf, kInf, kInf, 0, kInf, kInf, kInf, kInf}};
  void* data = nullptr;
  ASSERT_EQ(D3D_OK, buffer->Lock(0, sizeof strip, &data, D3DLOCK_DISCARD));
  std::memcpy(data, strip, sizeof strip);
  ASSERT_EQ(D3D_OK, buffer->Unlock());
  device->SetVertexDeclaration(clipDeclaration);
  device->SetStreamSource(0, buffer, 0, sizeof(ClipVertex));
  gl::test::checkDrawInputs(true);
  begin(kClear);
  ASSERT_EQ(D3D_OK, device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2));
  finish();
  EXPECT_EQ(1, gl::test::drawInputCheck().draws);
  EXPECT_EQ(0, gl::test::drawInputCheck().badDraws);
  // The strip from vertex 2 on reads the bad ones.
  begin(kClear);
  ASSERT_EQ(D3D_OK, device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 2, 2));
  finish();
  EXPECT_EQ(2, gl::test::drawInputCheck().draws);
  EXPECT_EQ(1, gl::test::drawInputCheck().badDraws);
  EXPECT_NE(std::string::npos, gl::test::drawInputCheck().first.find("vertex 4 input of usage 0"));
  gl::test::checkDrawInputs(false);
  begin(kClear);
  ASSERT_EQ(D3D_OK, device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 2, 2));
  finish();
  EXPECT_EQ(0, gl::test::drawInputCheck().draws);
}

}  // namespace d3d9_gl_draw_inputs
