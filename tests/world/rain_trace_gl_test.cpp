// The rain map traced for real on the OpenGL device: a small scene of
// known heights (a ground, a box top, a ramp, a slab below the ground)
// drawn from above with the top-down projection and the height-writing
// texture stages into a render target with a depth buffer, read back, and
// sampled into the grid. The expected cells are worked out from the geometry: each sample
// takes the pixel it falls in, and a pixel shows the highest piece whose
// area holds the pixel's centre, that piece's height at the centre, written
// to the nearest millimetre. Direct3D 9 puts pixel c's centre on the whole
// screen coordinate c, so column c of a segment samples the world at
// x0 + c / (pixels a unit); the top-left rule covers a centre on a piece's
// low x or low z edge (its left or top edge on the target) and not one on
// its high edges.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <vector>

#include "tests/platform/d3d9_gl/d3d9_gl_fixture.h"
#include "world/rain_grid.h"
#include "tests/world/top_down_height_renderer.h"
#include "world/rain_map_tracer.h"

using namespace platform;

namespace {

using Point = top_down_height_test::ScenePoint;

// A piece of the scene: a rectangle in x and z whose height is a function
// of x (flat or sloped).
struct Piece {
  float x0, z0, x1, z1;
  std::function<float(float)> height;
};

// The scene's pieces, in the order they are drawn: the ground at 0 over
// x -10..8, a box top 2.5 high over x -8..-6, z -4..-2, a ramp rising from
// 0 at x 2 to 2 at x 6 over z 0..4, and last a slab 1 below the ground over
// x 7..9.5, z -3..3, hidden by the ground where both are (the depth test,
// not the order, decides) and seen beyond the ground's end. Beyond x 9.5
// there is no surface.
const std::vector<Piece>& scenePieces() {
  static const std::vector<Piece> pieces = {
      {-10.0f, -5.0f, 8.0f, 5.0f, [](float) { return 0.0f; }},
      {-8.0f, -4.0f, -6.0f, -2.0f, [](float) { return 2.5f; }},
      {2.0f, 0.0f, 6.0f, 4.0f, [](float x) { return (x - 2.0f) * 0.5f; }},
      {7.0f, -3.0f, 9.5f, 3.0f, [](float) { return -1.0f; }},
  };
  return pieces;
}

// The pieces as a triangle list; a ramp cut into strips along x so that
// its height varies only along its own edges.
std::vector<Point> pieceTriangles() {
  std::vector<Point> points;
  for (const Piece& p : scenePieces()) {
    const Point a{p.x0, p.height(p.x0), p.z0}, b{p.x1, p.height(p.x1), p.z0};
    const Point c{p.x0, p.height(p.x0), p.z1}, d{p.x1, p.height(p.x1), p.z1};
    points.insert(points.end(), {a, b, c, b, d, c});
  }
  return points;
}

// The height the trace gives at a world point, worked out from the pieces:
// the pixel the point falls in, the highest piece at that pixel's centre
// (low edges inside, high edges outside), to the nearest millimetre above
// the bottom.
class ExpectedHeights final : public RainHeightSource {
 public:
  // `unitsX` and `unitsZ`: the world size of one pixel (exact in binary
  // here, so that a centre on an edge is found on it).
  ExpectedHeights(float originX, float originZ, double unitsX, double unitsZ, float bottom)
      : m_x0(originX), m_z0(originZ), m_ux(unitsX), m_uz(unitsZ), m_bottom(bottom) {}

  float heightAt(float x, float z) const override {
    double cx = 0.0, cz = 0.0;
    centre(x, z, cx, cz);
    bool hit = false;
    double top = 0.0;
    for (const Piece& p : scenePieces()) {
      if (cx < p.x0 || cx >= p.x1 || cz < p.z0 || cz >= p.z1) continue;
      const double h = p.height(float(cx));
      if (!hit || h > top) top = h;
      hit = true;
    }
    if (!hit) return kRainNoSurface;
    const int32_t mm = int32_t(std::floor((top - m_bottom) * 1000.0 + 0.5));
    return float(mm * 0.001) + m_bottom;
  }

  // Whether the point's pixel centre lies on the ramp, whose heights the
  // device interpolates (a millimetre either way).
  bool onRamp(float x, float z) const {
    double cx = 0.0, cz = 0.0;
    centre(x, z, cx, cz);
    return cx >= 2.0 && cx < 6.0 && cz >= 0.0 && cz < 4.0;
  }

 private:
  // The centre of the pixel that (x, z) falls in.
  void centre(float x, float z, double& cx, double& cz) const {
    cx = m_x0 + std::floor((double(x) - m_x0) / m_ux) * m_ux;
    cz = m_z0 + std::floor((double(z) - m_z0) / m_uz) * m_uz;
  }

  double m_x0, m_z0, m_ux, m_uz;
  float m_bottom;
};

class RainTraceGlTest : public D3D9GlTest {};

TEST_F(RainTraceGlTest, TheTracedSceneGivesTheCellsOfItsGeometry) {
  // The box of the scene: x -10..10, z -5..5, heights -1..2.5; two
  // samples a unit make one segment of 64 x 32 pixels, 3.2 pixels a unit.
  const Vector3 sceneMin(-10.0f, -1.0f, -5.0f), sceneMax(10.0f, 2.5f, 5.0f);
  RainTracePlan plan;
  ASSERT_TRUE(plan.make(sceneMin, sceneMax, Vector3(-100, -100, -100), Vector3(100, 100, 100), 2));
  ASSERT_EQ(64, plan.pixelWidth);
  ASSERT_EQ(32, plan.pixelHeight);
  EXPECT_FLOAT_EQ(-11.0f, plan.bottom);

  top_down_height_test::TopDownHeightRenderer renderer(device, buffer, pieceTriangles());
  RainMapTracer tracer;
  LogCapture log;
  ASSERT_TRUE(tracer.init(plan.pixelWidth, plan.pixelHeight, &renderer));
  ASSERT_TRUE(tracer.trace(plan.centreX, plan.centreZ, plan.width, plan.depth, plan.top,
                           plan.bottom));
  EXPECT_EQ(1, renderer.segments);
  EXPECT_TRUE(log.has("rain map progress = 100%"));
  EXPECT_TRUE(log.has("Rain map render tracer is DONE"));
  EXPECT_FALSE(log.contains("is empty"));

  // Every pixel: the highest piece at its centre, or none (all black).
  const ExpectedHeights expected(-10.0f, -5.0f, 20.0 / 64.0, 10.0 / 32.0, plan.bottom);
  for (int row = 0; row < 32; ++row) {
    for (int column = 0; column < 64; ++column) {
      const float x = -10.0f + (float(column) + 0.25f) / 3.2f;
      const float z = -5.0f + (float(row) + 0.25f) / 3.2f;
      const float want = expected.heightAt(x, z), got = tracer.heightAt(x, z);
      if (expected.onRamp(x, z)) {
        EXPECT_NEAR(want, got, 0.0011f) << column << "," << row;
      } else {
        EXPECT_FLOAT_EQ(want, got) << column << "," << row;
      }
    }
  }

  // The cells: the grid built from the trace and the one built from the
  // geometry store the same sub-cells, with the same samples (the ramp's
  // within one step of a 32nd).
  RainGrid traced, worked;
  ASSERT_TRUE(traced.build(plan.min, plan.max, 2, tracer));
  ASSERT_TRUE(worked.build(plan.min, plan.max, 2, expected));
  EXPECT_EQ(2, traced.cellsX);
  EXPECT_EQ(1, traced.cellsZ);
  EXPECT_EQ(worked.firstStored, traced.firstStored);
  EXPECT_EQ(worked.validCount, traced.validCount);
  EXPECT_EQ(worked.subCells, traced.subCells);
  ASSERT_EQ(worked.samples.size(), traced.samples.size());
  for (size_t i = 0; i < worked.samples.size(); ++i) {
    EXPECT_LE(std::abs(int(worked.samples[i]) - int(traced.samples[i])), 1) << i;
  }
  // The box top stands 2.5 high (80 in 32nds), the ground 0 (also over
  // the slab), the slab -1 beyond the ground, and past the slab there is
  // no surface.
  EXPECT_EQ(rainSampleOf(tracer.heightAt(-7.0f, -3.0f)), 80);
  EXPECT_EQ(rainSampleOf(tracer.heightAt(-2.0f, 2.0f)), 0);
  EXPECT_EQ(rainSampleOf(tracer.heightAt(7.5f, 0.0f)), 0);
  EXPECT_EQ(rainSampleOf(tracer.heightAt(9.0f, 0.0f)), -32);
  EXPECT_EQ(tracer.heightAt(9.8f, 0.0f), kRainNoSurface);
}

}  // namespace
