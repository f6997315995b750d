// The sample's vertex-debug programs on the OpenGL device: each
// VERTEXDEBUG value shows its vector of the vertex as the colour
// 0.5 v + 0.5.
#include "tests/tools/sample_shader_fixture.h"

using namespace platform;

namespace {

struct DebugVertex {
  float x, y, z;
  float nx, ny, nz;
  float bx, by, bz;
};

class SampleVertexDebugTest : public SampleShaderTest {};

TEST_F(SampleVertexDebugTest, EachValueShowsItsVectorAsAColour) {
  const D3DVERTEXELEMENT9 elements[] = {
      {0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
      {0, 12, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_NORMAL, 0},
      {0, 24, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_BINORMAL, 0},
      D3DDECL_END()};
  IDirect3DVertexDeclaration9* declaration = nullptr;
  ASSERT_EQ(device->CreateVertexDeclaration(elements, &declaration), D3D_OK);
  owned.push_back(declaration);
  // A quad over the frame with normal (0, 1, 0) and binormal (0, 0, 1): its
  // tangent, binormal x normal, is (-1, 0, 0). The light lies far along
  // +z, the eye far along +x. The camera space turns x to -z and z to x.
  const std::vector<DebugVertex> quad = {{-1, 1, 0.5f, 0, 1, 0, 0, 0, 1},
                                         {1, 1, 0.5f, 0, 1, 0, 0, 0, 1},
                                         {-1, -1, 0.5f, 0, 1, 0, 0, 0, 1},
                                         {1, -1, 0.5f, 0, 1, 0, 0, 0, 1}};
  const D3DMATRIX view = {{{0, 0, -1, 0}, {0, 1, 0, 0}, {1, 0, 0, 0}, {0, 0, 0, 1}}};
  struct Case {
    int value;
    double r, g, b;  // 0.5 v + 0.5
  };
  const Case cases[] = {
      {0, 0, 0.5, 0.5},    // tangent (-1, 0, 0)
      {1, 0.5, 0.5, 1},    // binormal (0, 0, 1)
      {2, 0.5, 1, 0.5},    // normal (0, 1, 0)
      {3, 0.5, 0.5, 1},    // to the light (0, 0, 1)
      {4, 1, 0.5, 0.5},    // to the eye (1, 0, 0)
      {5, 0.5, 0.5, 1},    // tangent in camera space (0, 0, 1)
      {6, 1, 0.5, 0.5},    // binormal in camera space (1, 0, 0)
      {7, 0.5, 1, 0.5},    // normal in camera space (0, 1, 0)
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    begin(kClear);
    const sample_shaders::Defines defines = {{"BONES", "0"},
                                             {"VERTEXDEBUG", std::to_string(c.value)}};
    useVertex("vertexdebug.vsh", defines);
    usePixel("vertexdebug.psh", {});
    setMatrix(vertexProgram, "mWorldViewProjection", platform::identityMatrix());
    if (c.value == 3) setVector(vertexProgram, "vObjectSpaceLightPos", 0, 0, 10000, 1);
    if (c.value == 4) setVector(vertexProgram, "vObjectSpaceEyePos", 10000, 0, 0, 1);
    if (c.value >= 5) setMatrix(vertexProgram, "mWorldView", view);
    drawTriangles(quad, declaration, D3DPT_TRIANGLESTRIP);
    finish();
    EXPECT_TRUE(nearColour(pixel(8, 8), argb(1, c.r, c.g, c.b)));
  }
}

}  // namespace
