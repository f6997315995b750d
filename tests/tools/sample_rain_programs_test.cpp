// The sample's rain programs on the OpenGL device: the tracing pass writes the same heights as the
// fixed-function height stages on the same scene, the drops fall between
// frames, and the splashes grow and fade. Expected pixels are worked out
// from the programs' arithmetic and Direct3D 9's rasterisation (pixel
// centres on whole screen coordinates, the top-left rule).
#include <cmath>

#include "tests/tools/sample_shader_fixture.h"
#include "tests/world/top_down_height_renderer.h"
#include "world/rain_grid.h"
#include "world/rain_map_tracer.h"

using namespace platform;

namespace rain_programs_test {

using Point = top_down_height_test::ScenePoint;

// A rectangle in x and z whose height runs linearly in x from h0 to h1.
struct Slab {
  float x0, z0, x1, z1, h0, h1;
};

// The ground at 0, a box top 2.5 high, a tower 300 high (its millimetres
// reach the red channel), a ramp from 0 to 2 and a slab below the ground
// seen beyond its end.
const Slab kScene[] = {{-10, -5, 8, 5, 0, 0},    {-8, -4, -6, -2, 2.5f, 2.5f},
                       {-4, 1, -2, 4, 300, 300}, {2, 0, 6, 4, 0, 2},
                       {7, -3, 9.5f, 3, -1, -1}};

using top_down_height_test::TopDownHeightRenderer;

// The slabs as a triangle list.
std::vector<Point> slabTriangles() {
  std::vector<Point> points;
  for (const Slab& s : kScene) {
    const Point a{s.x0, s.h0, s.z0}, b{s.x1, s.h1, s.z0};
    const Point c{s.x0, s.h0, s.z1}, d{s.x1, s.h1, s.z1};
    points.insert(points.end(), {a, b, c, b, d, c});
  }
  return points;
}

class SampleRainProgramsTest : public SampleShaderTest {};

TEST_F(SampleRainProgramsTest, TheTracingProgramsGiveTheHeightsOfTheFixedFunctionTrace) {
  // The box: x -10..10, z -5..5, heights -1..300: two samples a unit, one
  // segment of 64 x 32 pixels, the bottom at -11.
  const Vector3 sceneMin(-10.0f, -1.0f, -5.0f), sceneMax(10.0f, 300.0f, 5.0f);
  RainTracePlan plan;
  ASSERT_TRUE(plan.make(sceneMin, sceneMax, Vector3(-1000, -1000, -1000),
                        Vector3(1000, 1000, 1000), 2));
  ASSERT_EQ(64, plan.pixelWidth);
  ASSERT_EQ(32, plan.pixelHeight);
  ASSERT_FLOAT_EQ(-11.0f, plan.bottom);

  // The programs as the engine's top-down pass sets them: the identity
  // world and view, the area's projection, the bottom in vTT1.y.
  TopDownHeightRenderer stages(device, buffer, slabTriangles());
  TopDownHeightRenderer programs(device, buffer, slabTriangles(), [this](const D3DMATRIX& projection, float bottom) {
    useVertex("rain_map.vsh", {});
    usePixel("rain_map.psh", {});
    D3DMATRIX identity{};
    for (int i = 0; i < 4; ++i) identity.m[i][i] = 1.0f;
    setMatrix(vertexProgram, "mWorldViewProjection", projection);
    setMatrix(vertexProgram, "mWorld", identity);
    setVector(vertexProgram, "vTT1", 0.0f, bottom, 0.0f, 0.0f);
  });
  RainMapTracer byStages, byPrograms;
  const std::pair<RainMapTracer*, TopDownHeightRenderer*> runs[] = {{&byStages, &stages},
                                                           {&byPrograms, &programs}};
  for (const auto& run : runs) {
    ASSERT_TRUE(run.first->init(plan.pixelWidth, plan.pixelHeight, run.second));
    ASSERT_TRUE(run.first->trace(plan.centreX, plan.centreZ, plan.width, plan.depth, plan.top,
                                 plan.bottom));
  }

  // Pixel for pixel the same, but on the ramp, whose heights each way
  // interpolates to within a millimetre.
  const std::vector<uint8_t>& a = byStages.image(0, 0);
  const std::vector<uint8_t>& b = byPrograms.image(0, 0);
  ASSERT_EQ(a.size(), size_t(64 * 32 * 4));
  ASSERT_EQ(a.size(), b.size());
  auto millimetres = [](const uint8_t* p) { return p[2] * 65025 + p[1] * 255 + p[0]; };
  for (int row = 0; row < 32; ++row) {
    for (int column = 0; column < 64; ++column) {
      const uint8_t* p = &a[size_t(row * 64 + column) * 4];
      const uint8_t* q = &b[size_t(row * 64 + column) * 4];
      const float x = -10.0f + float(column) / 3.2f;
      const bool ramp = x >= 2.0f && x < 6.0f && row >= 16 && row < 29;
      EXPECT_EQ(p[3] != 0, q[3] != 0) << column << "," << row;
      if (ramp) {
        EXPECT_NEAR(millimetres(p), millimetres(q), 1) << column << "," << row;
      } else {
        EXPECT_EQ(std::vector<int>(p, p + 4), std::vector<int>(q, q + 4)) << column << "," << row;
      }
    }
  }
  // The encoding by hand: the ground 11000 mm over the bottom (43 x 255 +
  // 35), the box top 13500 (52 x 255 + 240), the tower 311000 (4 x 65025
  // + 199 x 255 + 155), the slab 10000 (39 x 255 + 55); beyond the slab
  // nothing.
  struct Sample {
    float x, z;
    std::vector<int> bgr;
  };
  const Sample samples[] = {{0.0f, -2.0f, {35, 43, 0}},
                            {-7.0f, -3.0f, {240, 52, 0}},
                            {-3.0f, 2.5f, {155, 199, 4}},
                            {9.0f, 0.0f, {55, 39, 0}}};
  for (const Sample& s : samples) {
    const int column = int((s.x + 10.0f) * 3.2f), row = int((s.z + 5.0f) * 3.2f);
    const uint8_t* q = &b[size_t(row * 64 + column) * 4];
    EXPECT_EQ(s.bgr, std::vector<int>(q, q + 3)) << s.x << "," << s.z;
    EXPECT_NE(0, q[3]);
  }
  EXPECT_EQ(kRainNoSurface, byPrograms.heightAt(9.8f, 0.0f));

  // The grids built from either trace are the same.
  RainGrid fromStages, fromPrograms;
  ASSERT_TRUE(fromStages.build(plan.min, plan.max, 2, byStages));
  ASSERT_TRUE(fromPrograms.build(plan.min, plan.max, 2, byPrograms));
  EXPECT_EQ(fromStages.firstStored, fromPrograms.firstStored);
  EXPECT_EQ(fromStages.validCount, fromPrograms.validCount);
  EXPECT_EQ(fromStages.subCells, fromPrograms.subCells);
  ASSERT_EQ(fromStages.samples.size(), fromPrograms.samples.size());
  for (size_t i = 0; i < fromStages.samples.size(); ++i) {
    EXPECT_LE(std::abs(int(fromStages.samples[i]) - int(fromPrograms.samples[i])), 1) << i;
  }
}

// A vertex of a rain cell's mesh: position, normal (phase, 1, 0), the
// corner, and the frame's u with the drop's value.
struct DropVertex {
  float x, y, z;
  float nx, ny, nz;
  float cornerX, cornerY;
  float u, v;
};

// The drops and splashes seen by a camera at the origin looking along +z
// (the view is the identity, so the camera's right is +x), through an
// orthographic projection of 8 x 8 units onto the 16 x 16 target: screen
// x = 8 + 2 x, screen y = 8 - 2 y.
class SampleRainBillboardTest : public SampleShaderTest {
 protected:
  void SetUp() override {
    SampleShaderTest::SetUp();
    if (HasFatalFailure()) return;
    const D3DVERTEXELEMENT9 elements[] = {
        {0, 0, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_POSITION, 0},
        {0, 12, D3DDECLTYPE_FLOAT3, 0, D3DDECLUSAGE_NORMAL, 0},
        {0, 24, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 0},
        {0, 32, D3DDECLTYPE_FLOAT2, 0, D3DDECLUSAGE_TEXCOORD, 1},
        D3DDECL_END()};
    ASSERT_EQ(device->CreateVertexDeclaration(elements, &declaration), D3D_OK);
    owned.push_back(declaration);
    usePixel("rain_render.psh", {});
    device->SetTexture(sampler(pixelProgram, "sDiffuseMap"), texture(1, 1, {0xFFFFFFFFu}));
    setVector(pixelProgram, "vColorMain", 1, 1, 1, 1);
  }

  // Programs and the constants every frame shares: the projection, the
  // camera's inverse view, the pass's vTT0 (splashes) and vTT1.
  void useProgram(bool splash, const std::vector<float>& tt0, const std::vector<float>& tt1) {
    useVertex("rain_drops.vsh", {{"RIPPLE", splash ? "1" : "0"}});
    D3DMATRIX projection{};
    projection.m[0][0] = projection.m[1][1] = 0.25f;
    projection.m[3][2] = 0.5f;
    projection.m[3][3] = 1.0f;
    setMatrix(vertexProgram, "mWorldViewProjection", projection);
    D3DMATRIX identity{};
    for (int i = 0; i < 4; ++i) identity.m[i][i] = 1.0f;
    setMatrix(vertexProgram, "mViewInverse", identity);
    // Only the splashes read vTT0 (their speed).
    if (splash) setVector(vertexProgram, "vTT0", tt0[0], tt0[1], tt0[2], tt0[3]);
    setVector(vertexProgram, "vTT1", tt1[0], tt1[1], tt1[2], tt1[3]);
    if (!splash) setVector(vertexProgram, "vWaveOffset", 0, 0, 0, 0);
  }

  // One billboard on the ground point (x, -3, z), of phase 0 and value 32,
  // at animation time t; the pixels of the frame.
  std::vector<uint32_t> frameAt(float t, float x = 0, float z = 5) {
    setVector(vertexProgram, "vTT2", t);
    const float y = -3;
    const DropVertex quad[4] = {{x, y, z, 0, 1, 0, -0.5f, 1, 0, 32},
                                {x, y, z, 0, 1, 0, -0.5f, 0, 0, 32},
                                {x, y, z, 0, 1, 0, 0.5f, 1, 1, 32},
                                {x, y, z, 0, 1, 0, 0.5f, 0, 1, 32}};
    begin(kClear);
    drawStrip(quad, declaration);
    finish();
    std::vector<uint32_t> frame;
    for (uint32_t row = 0; row < kHeight; ++row) {
      for (uint32_t column = 0; column < kWidth; ++column) {
        frame.push_back(pixel(column, row) & 0xFFFFFFu);
      }
    }
    return frame;
  }

  // The frame's expected pixels: `grey` over columns c0..c1 and rows
  // r0..r1 (inclusive), black elsewhere.
  static std::vector<uint32_t> rect(uint32_t c0, uint32_t c1, uint32_t r0, uint32_t r1,
                                    uint32_t grey) {
    std::vector<uint32_t> frame;
    for (uint32_t row = 0; row < kHeight; ++row) {
      for (uint32_t column = 0; column < kWidth; ++column) {
        const bool inside = column >= c0 && column <= c1 && row >= r0 && row <= r1;
        frame.push_back(inside ? grey * 0x010101u : 0u);
      }
    }
    return frame;
  }

  static void expectFrame(const std::vector<uint32_t>& want, const std::vector<uint32_t>& got) {
    ASSERT_EQ(want.size(), got.size());
    for (size_t i = 0; i < want.size(); ++i) {
      for (int shift : {16, 8, 0}) {
        EXPECT_NEAR(int((want[i] >> shift) & 0xFF), int((got[i] >> shift) & 0xFF), 1)
            << "pixel " << i % kWidth << "," << i / kWidth;
      }
    }
  }

  IDirect3DVertexDeclaration9* declaration = nullptr;
};

TEST_F(SampleRainBillboardTest, ADropFallsBetweenFramesAndStartsAgainEachCycle) {
  // Size 1, height 0.625: a drop of value 32 falls from 20 units over the
  // ground once every 32 units of time, a streak 1 wide and a tenth of its
  // fall, 2, long.
  useProgram(false, {16, 1.0f / 16, 0.25f, 0}, {1, 0.625f, 0, 0});
  // t 28: m = 0.875, the foot 0.125 x 20 = 2.5 over the ground (y -0.5,
  // screen 9), the head at y 1.5 (screen 5): rows 5 to 8, columns 7 and 8.
  const std::vector<uint32_t> first = frameAt(28);
  expectFrame(rect(7, 8, 5, 8, 255), first);
  // t 30.4: m = 0.95, the foot 1 over the ground (y -2, screen 12): rows 8
  // to 11.
  expectFrame(rect(7, 8, 8, 11, 255), frameAt(30.4f));
  // t 60 is t 28 of the next cycle.
  expectFrame(first, frameAt(60));
}

TEST_F(SampleRainBillboardTest, ADropDriftsWithTheWindByItsHeight) {
  useProgram(false, {16, 1.0f / 16, 0.25f, 0}, {1, 0.625f, 0, 0});
  // A wind of 0.2 along x a unit of height: at t 28 the streak spans the
  // same rows 5 to 8 as without wind (pixel centres 4.5 to 3 over the
  // ground), each row moved right by its height x 0.2, from 0.9 (screen
  // 8.8 to 10.8) to 0.6 (8.2 to 10.2): columns 9 and 10, where the still
  // drop covers 7 and 8.
  setVector(vertexProgram, "vWaveOffset", 0.2f);
  expectFrame(rect(9, 10, 5, 8, 255), frameAt(28));
}

TEST_F(SampleRainBillboardTest, ADropTurnsToTheCamera) {
  useProgram(false, {16, 1.0f / 16, 0.25f, 0}, {1, 0.625f, 0, 0});
  // The camera at the origin looking along +x: its right is -z (the first
  // row of its world matrix, the inverse view), and the view takes world
  // -z to camera x, so the projection gives screen x = 8 - 2 z.
  const D3DMATRIX cameraWorld = {{{0, 0, -1, 0}, {0, 1, 0, 0}, {1, 0, 0, 0}, {0, 0, 0, 1}}};
  const D3DMATRIX viewProjection = {
      {{0, 0, 0, 0}, {0, 0.25f, 0, 0}, {-0.25f, 0, 0, 0}, {0, 0, 0.5f, 1}}};
  setMatrix(vertexProgram, "mViewInverse", cameraWorld);
  setMatrix(vertexProgram, "mWorldViewProjection", viewProjection);
  // A drop 5 ahead, at t 28: the streak faces the camera, 1 wide across
  // its right as before (columns 7 and 8), rows 5 to 8. Turned along
  // world x it would be seen edge on and cover nothing.
  expectFrame(rect(7, 8, 5, 8, 255), frameAt(28, 5, 0));
}

TEST_F(SampleRainBillboardTest, ASplashGrowsAndFadesOverItsCycle) {
  // Speed 2, size 1, growth 2: a splash of value 32 cycles every 16 units
  // of time, growing from 1 to 3 units while its alpha falls from 1 to 0;
  // blended over black it shows alpha x 255.
  device->SetRenderState(D3DRS_ALPHABLENDENABLE, 1);
  device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
  device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_INVSRCALPHA);
  useProgram(true, {16, 1.0f / 16, 2, 0}, {1, 2, 0, 0});
  // t 4: m = 8 / 32 = 0.25: 1.5 units wide and high on the ground (y -3):
  // screen x 6.5 to 9.5, y 11 to 14; alpha 0.75 (191).
  expectFrame(rect(7, 9, 11, 13, 191), frameAt(4));
  // t 12: m = 0.75: 2.5 units: x 5.5 to 10.5, y 9 to 14; alpha 0.25 (64).
  expectFrame(rect(6, 10, 9, 13, 64), frameAt(12));
}

}  // namespace rain_programs_test
