// The rain's cells: the camera's cell, the wanted cells with their shares
// and visibility, the slots that keep the meshes, the cell mesh with its
// jitter, values and frames, the shares of the two passes, the triangle
// count and the settings of section "rain".
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <utility>
#include <vector>

#include "core/config_store.h"
#include "core/random.h"
#include "objects/intersection_obbox.h"
#include "tests/support/test_support.h"
#include "world/rain_cells.h"
#include "world/rain_grid.h"
#include "world/rain_settings.h"
#include "world/rain_setup.h"

namespace {

// Builds small grids from height lambdas and follows them through the rain cell functions:
// collecting wanted cells around the camera, assigning them to slots, and building and measuring a
// cell's mesh. Ground turns a lambda into a height source, gridOver makes the grid from it, LeftOf
// stands in for the camera's view and records the boxes it was asked about, and vertexAt reads
// mesh vertices back for checking. The settings test works on global state and puts it back at its
// end.
class Ground : public RainHeightSource {
 public:
  explicit Ground(std::function<float(float, float)> f) : m_f(std::move(f)) {}
  float heightAt(float x, float z) const override { return m_f(x, z); }

 private:
  std::function<float(float, float)> m_f;
};

// Cells x 0..cellsX-1, z 0..cellsZ-1 from the origin (0, 0, 0).
RainGrid gridOver(int32_t cellsX, int32_t cellsZ, int32_t n, std::function<float(float, float)> f) {
  RainGrid grid;
  // A cell is 10 units wide, hence the factor. EXPECT is used because a fatal ASSERT can't stand
  // in a function that returns a value.
  EXPECT_TRUE(grid.build(Vector3(0.0f, 0.0f, 0.0f),
                         Vector3(10.0f * float(cellsX), 5.0f, 10.0f * float(cellsZ)), n,
                         Ground(std::move(f))));
  return grid;
}

// Sees every box whose centre x is below `limit`.
class LeftOf : public Intersection {
 public:
  explicit LeftOf(float limit) : limit(limit) {}
  IntersectionType type() const override { return IntersectionType_FRUSTUM; }
  bool intersects(const Intersection* other) const override {
    const auto* box = dynamic_cast<const IntersectionOBBox*>(other);
    if (!box) return false;
    // Recorded before the verdict, so boxes that are turned down count too; the members are
    // mutable because intersects is const.
    boxes.push_back(box->centre());
    halfSizes = box->halfSizes();
    return box->centre().x < limit;
  }
  void setTransform(const Matrix34&) override {}
  void setupUniform(const Matrix34&, float) override {}
  void setupHalfSizes(const Matrix34&, const Vector3&) override {}
  const Matrix34& transform() const override { return placement; }
  float radius() const override { return 0.0f; }
  int32_t save(DataStream&) const override { return 0; }
  int32_t load(DataStream&) override { return 0; }

  float limit;
  mutable std::vector<Vector3> boxes;
  mutable Vector3 halfSizes;
  Matrix34 placement = Matrix34(1.0f);
};

// Ten floats, 40 bytes, the same stride vertexAt steps by. The order of the members must follow
// the mesh layout, since the bytes are copied straight in.
struct Vertex {
  float position[3], normal[3], uv[2], uv2[2];
};

Vertex vertexAt(ZelkMeshStream& mesh, int32_t i) {
  Vertex v;
  // Copying avoids reading floats through a byte pointer that may not be aligned for them.
  std::memcpy(&v, mesh.vertexData() + size_t(i) * 40, sizeof v);
  return v;
}

TEST(RainCells, TheCameraCellIsTruncatedTowardZero) {
  // The distance from the origin is divided by 10 and cut toward zero: -5 gives -0.5 and so cell
  // 0, where rounding down would give -1, and 12 - (-20) = 32 gives 3. The huge camera position
  // must end at a bound, because converting it to int32_t directly would be undefined.
  const struct {
    float camera, origin;
    int32_t cell;
  } cases[] = {{35.0f, 0.0f, 3},   {9.99f, 0.0f, 0},   {-5.0f, 0.0f, 0},
               {-15.0f, 0.0f, -1}, {12.0f, -20.0f, 3}, {1.0e30f, 0.0f, 100000000}};
  for (const auto& c : cases) {
    EXPECT_EQ(c.cell, rainCameraCell(c.camera, c.origin)) << c.camera << " " << c.origin;
  }
}

TEST(RainCells, TheCameraCellAndTheCornersGetTheirShares) {
  const RainGrid grid = gridOver(7, 7, 1, [](float, float) { return 0.0f; });
  LeftOf all(1000.0f);
  std::vector<RainWantedCell> cells;
  collectRainCells(grid, 3, 3, 3, 3, &all, cells);
  ASSERT_EQ(49u, cells.size());
  std::map<std::pair<int32_t, int32_t>, float> shares;
  for (const RainWantedCell& c : cells) shares[{c.cellX, c.cellZ}] = c.share;
  // The expected factors follow power - t, squared for drops and plain for ripples. At the
  // camera's cell t is 0, giving 1.1 and 1.21; at a corner t is 1, giving 0.1 and 0.01.
  const float density = 2.0f, power = 1.1f;
  const struct {
    int32_t x, z;
    float drop, ripple;
  } cases[] = {{3, 3, 1.21f, 1.1f},
               {0, 0, 0.01f, 0.1f},
               {6, 0, 0.01f, 0.1f},
               {0, 6, 0.01f, 0.1f},
               {6, 6, 0.01f, 0.1f}};
  for (const auto& c : cases) {
    const float t = shares[{c.x, c.z}];
    EXPECT_NEAR(density * c.drop, rainDropShare(density, power, t), 1e-5f) << c.x << "," << c.z;
    EXPECT_NEAR(density * c.ripple, rainRippleShare(density, power, t), 1e-5f) << c.x << "," << c.z;
  }
  // x outer, z inner.
  EXPECT_EQ(0, cells[1].cellX);
  EXPECT_EQ(1, cells[1].cellZ);
}

TEST(RainCells, ACameraOutsideTheGridStillGetsTheCellsInside) {
  const RainGrid grid = gridOver(3, 3, 1, [](float, float) { return 0.0f; });
  LeftOf all(1000.0f);
  std::vector<RainWantedCell> cells;
  // -15 falls in cell -1, so a field of 3 reaches from -4 to 2 on both axes and only 0 to 2 lies
  // in the grid. Cells outside are left out, not returned as invisible.
  collectRainCells(grid, rainCameraCell(-15.0f, grid.origin.x),
                   rainCameraCell(-15.0f, grid.origin.z), 3, 3, &all, cells);
  std::vector<std::pair<int32_t, int32_t>> got;
  for (const RainWantedCell& c : cells) {
    got.emplace_back(c.cellX, c.cellZ);
    EXPECT_TRUE(c.visible);
  }
  const std::vector<std::pair<int32_t, int32_t>> inside = {{0, 0}, {0, 1}, {0, 2}, {1, 0}, {1, 1},
                                                           {1, 2}, {2, 0}, {2, 1}, {2, 2}};
  EXPECT_EQ(inside, got);
  // Cell (0, 0) is one step away on both axes, sqrt(2), and the field's corner is sqrt(18) away,
  // so the share is 1/3. The divisor comes from the whole field, not from the part inside the
  // grid.
  EXPECT_NEAR(std::sqrt(2.0f) / std::sqrt(18.0f), cells[0].share, 1e-6f);
}

TEST(RainCells, AVisibleCellHasSamplesAndMeetsTheView) {
  // Cell x 1 has no surface at all.
  const RainGrid grid =
      gridOver(3, 1, 1, [](float x, float) { return x >= 10.0f && x < 20.0f ? -1000.0f : 2.0f; });
  ASSERT_EQ(0, rainCellValidCount(grid, 1, 0));
  LeftOf left(20.0f);
  std::vector<RainWantedCell> cells;
  collectRainCells(grid, 1, 0, 1, 0, &left, cells);
  ASSERT_EQ(3u, cells.size());
  EXPECT_TRUE(cells[0].visible);
  EXPECT_FALSE(cells[1].visible);  // no samples: the view is not even asked
  EXPECT_FALSE(cells[2].visible);  // outside the view
  // Three cells but two boxes: the cell without samples never reached the view. That is why
  // boxes[1] below belongs to cell x 2, with its centre at 25.
  ASSERT_EQ(2u, left.boxes.size());
  EXPECT_FLOAT_EQ(5.0f, left.boxes[0].x);
  // The box stands on the grid's origin height and is 100 units tall, so centre and half size are
  // both 50.
  EXPECT_FLOAT_EQ(grid.origin.y + 50.0f, left.boxes[0].y);
  EXPECT_FLOAT_EQ(5.0f, left.boxes[0].z);
  EXPECT_FLOAT_EQ(25.0f, left.boxes[1].x);
  EXPECT_FLOAT_EQ(5.0f, left.halfSizes.x);
  EXPECT_FLOAT_EQ(50.0f, left.halfSizes.y);
  EXPECT_FLOAT_EQ(5.0f, left.halfSizes.z);
  // Without a view no cell counts as visible, even those with samples.
  collectRainCells(grid, 1, 0, 1, 0, nullptr, cells);
  for (const RainWantedCell& c : cells) EXPECT_FALSE(c.visible);
}

TEST(RainCells, AFieldOfOneCellGivesItShareZeroAndNegativeFieldsAreNone) {
  const RainGrid grid = gridOver(2, 2, 1, [](float, float) { return 0.0f; });
  std::vector<RainWantedCell> cells;
  collectRainCells(grid, 1, 1, 0, 0, nullptr, cells);
  ASSERT_EQ(1u, cells.size());
  // Here the distance to the field's corner is 0 as well, so a plain division would be 0 / 0 and
  // give NaN.
  EXPECT_EQ(0.0f, cells[0].share);
  collectRainCells(grid, 1, 1, -4, -9, nullptr, cells);
  // Negative fields act as 0, and the size stays 1 because the call replaces the vector's earlier
  // contents instead of adding to them.
  EXPECT_EQ(1u, cells.size());
  EXPECT_EQ(0, clampRainField(-1));
  EXPECT_EQ(kRainFieldMax, clampRainField(1 << 30));
}

TEST(RainCells, SlotsKeepTheirCellsAndHandTheRestToFreeSlots) {
  std::vector<RainCellSlot> slots;
  auto wanted = [](std::vector<std::pair<int32_t, int32_t>> list) {
    std::vector<RainWantedCell> out;
    for (auto& p : list) out.push_back(RainWantedCell{p.first, p.second, 0.5f, true});
    return out;
  };
  // Two cells for three slots, so the third slot exists but is not in use.
  assignRainSlots(slots, 3, wanted({{0, 0}, {1, 0}}));
  ASSERT_EQ(3u, slots.size());
  slots[0].mesh = createMeshStream(kRainCellLayout, 4);
  slots[1].mesh = createMeshStream(kRainCellLayout, 4);
  ZelkMeshStream* kept = slots[1].mesh.get();
  slots[0].flags |= RainCellSlot::kFailed;
  // (1, 0) stays where it is with its mesh although (5, 5) comes first;
  // (5, 5) takes the first slot not in use, losing that slot's mesh and
  // failed mark; (0, 0) is left out of this frame.
  std::vector<RainWantedCell> next = wanted({{5, 5}, {1, 0}});
  // Visibility and share belong to the frame, not to the mesh: a slot that keeps its cell must
  // still take over the new values, as checked on slot 1 below.
  next[1].visible = false;
  next[1].share = 0.25f;
  assignRainSlots(slots, 3, next);
  EXPECT_EQ(5, slots[0].cellX);
  EXPECT_EQ(nullptr, slots[0].mesh);
  EXPECT_FALSE(slots[0].failed());
  EXPECT_TRUE(slots[0].inUse());
  EXPECT_EQ(kept, slots[1].mesh.get());
  EXPECT_TRUE(slots[1].inUse());
  EXPECT_FALSE(slots[1].visible());
  EXPECT_EQ(0.25f, slots[1].share);
  EXPECT_FALSE(slots[2].inUse());
  // More wanted cells than slots: the rest go without.
  assignRainSlots(slots, 1, wanted({{7, 7}, {8, 8}}));
  ASSERT_EQ(1u, slots.size());
  EXPECT_EQ(7, slots[0].cellX);
  // A negative count is taken as no slots at all.
  assignRainSlots(slots, -3, {});
  EXPECT_TRUE(slots.empty());
}

TEST(RainCells, TheMeshHasAQuadForEverySampleWithASurface) {
  // n 2; in every unit the samples at x + 0.5 find no surface.
  const int32_t n = 2;
  // With n 2 a unit has samples at 0 and 0.5 on each axis. Dropping those at x + 0.5 leaves 2 of 4
  // in each of the cell's 100 sub-cells, hence the 200 expected below.
  const RainGrid grid =
      gridOver(2, 2, n, [](float x, float) { return x - std::floor(x) >= 0.5f ? -1000.0f : 3.0f; });
  RainSetup setup;
  const int32_t valid = rainCellValidCount(grid, 1, 1);
  ASSERT_EQ(200, valid);
  MersenneTwister random(11);
  std::unique_ptr<ZelkMeshStream> mesh = buildRainCellMesh(grid, setup, 1, 1, random);
  ASSERT_NE(nullptr, mesh);
  EXPECT_EQ(int32_t(kRainCellLayout), mesh->layoutId());
  ASSERT_EQ(4 * valid, mesh->vertexCount());
  const float cornerX = grid.origin.x + 10.0f, cornerZ = grid.origin.z + 10.0f;
  // The values of the default set-up run from 10 + 16 = 26 to 25 + 16 = 41; the checks below allow
  // a little for rounding.
  const float low = (0.2f * 50.0f) + 16.0f, high = (0.5f * 50.0f) + 16.0f;
  std::map<std::pair<int, int>, int> perSubCell;
  std::map<int, int> frames;
  // Corner order of a quad. The four vertices share one position, and only these offsets tell them
  // apart, so the order decides how the quad is drawn.
  const float corners[4][2] = {{-0.5f, 1.0f}, {-0.5f, 0.0f}, {0.5f, 0.0f}, {0.5f, 1.0f}};
  for (int32_t q = 0; q < valid; ++q) {
    const Vertex first = vertexAt(*mesh, 4 * q);
    for (int c = 0; c < 4; ++c) {
      const Vertex v = vertexAt(*mesh, 4 * q + c);
      for (int i = 0; i < 3; ++i) EXPECT_EQ(first.position[i], v.position[i]);
      EXPECT_EQ(first.normal[0], v.normal[0]);
      EXPECT_EQ(1.0f, v.normal[1]);
      EXPECT_EQ(0.0f, v.normal[2]);
      EXPECT_EQ(corners[c][0], v.uv[0]);
      EXPECT_EQ(corners[c][1], v.uv[1]);
      EXPECT_EQ(first.uv2[1], v.uv2[1]);
    }
    const float value = first.uv2[1];
    EXPECT_GE(value, low - 1e-3f);
    EXPECT_LE(value, high + 1e-3f);
    EXPECT_GE(first.normal[0], 0.0f);  // phase r2 x v
    EXPECT_LE(first.normal[0], value);
    const Vertex third = vertexAt(*mesh, 4 * q + 2);
    // Four frames lie across the texture, so frame 1 runs from 0.25 on the left corners to 0.5 on
    // the right ones. Rounding recovers the whole number from the stored float.
    const int frame = int(std::lround(first.uv2[0] * 4.0f));
    EXPECT_FLOAT_EQ(float(frame) / 4.0f, vertexAt(*mesh, 4 * q + 1).uv2[0]);
    EXPECT_FLOAT_EQ(float(frame + 1) / 4.0f, third.uv2[0]);
    ++frames[frame];
    EXPECT_FLOAT_EQ(3.0f, first.position[1]);
    // Sample positions k + m / n, jittered by at most half a sample.
    const float x = first.position[0] - cornerX, z = first.position[2] - cornerZ;
    // Jitter can move a sample down by 0.25, into the unit before its own. Adding 0.25 before
    // rounding down brings it back: 2.8 becomes 3.05, so the unit is 3 and the offset -0.2.
    const float inX = x - std::floor(x + 0.25f);
    EXPECT_NEAR(0.0f, inX, 0.25f + 1e-4f);  // only the samples at m 0 remain
    ++perSubCell[{int(std::floor(x + 0.25f)), int(std::floor(z + 0.25f))}];
  }
  EXPECT_EQ(100u, perSubCell.size());
  // The two left are the samples at z + 0 and z + 0.5. A count other than 2 would mean that the
  // shuffle lost or doubled a sample.
  for (const auto& entry : perSubCell) EXPECT_EQ(2, entry.second);
  // Frames 0..2 of the three in use.
  EXPECT_EQ(3u, frames.size());
  EXPECT_EQ(0, frames.begin()->first);
  EXPECT_EQ(2, frames.rbegin()->first);
}

TEST(RainCells, TheSwapsSpreadTheQuadsOverTheCell) {
  const RainGrid grid = gridOver(1, 1, 1, [](float, float) { return 0.0f; });
  RainSetup setup;
  MersenneTwister random(5);
  std::unique_ptr<ZelkMeshStream> mesh = buildRainCellMesh(grid, setup, 0, 0, random);
  ASSERT_NE(nullptr, mesh);
  // Unshuffled, the first ten quads would all lie in sub-cell column 0.
  int columns = 0;
  std::vector<bool> seen(10, false);
  for (int q = 0; q < 10; ++q) {
    // With n 1 the jitter reaches half a unit either way, so 0.5 is added to find the column the
    // sample came from.
    const int k = int(std::floor(vertexAt(*mesh, 4 * q).position[0] + 0.5f));
    // A jitter of the full half unit could give column 10, so the range is checked before
    // indexing.
    if (k >= 0 && k < 10 && !seen[size_t(k)]) seen[size_t(k)] = true, ++columns;
  }
  // More than one column is enough; asking for an exact spread would tie the test to one random
  // sequence.
  EXPECT_GT(columns, 1);
}

TEST(RainCells, CellsWithoutSamplesOrOutsideTheGridHaveNoMesh) {
  // Not const, since the sub-cell table is altered further down. Cell 1 lies in the grid but has
  // no samples, while 2 and -1 lie outside it; the three give the same null result.
  RainGrid grid = gridOver(2, 1, 1, [](float x, float) { return x < 10.0f ? 0.0f : -1000.0f; });
  RainSetup setup;
  MersenneTwister random(3);
  EXPECT_EQ(nullptr, buildRainCellMesh(grid, setup, 1, 0, random));
  EXPECT_EQ(nullptr, buildRainCellMesh(grid, setup, 2, 0, random));
  EXPECT_EQ(nullptr, buildRainCellMesh(grid, setup, -1, 0, random));
  // A set-up without frames draws frame 0 of one frame across.
  setup.dropFrames = 0;
  setup.dropFramesAcross = 0;
  std::unique_ptr<ZelkMeshStream> mesh = buildRainCellMesh(grid, setup, 0, 0, random);
  ASSERT_NE(nullptr, mesh);
  // Zero frames across must not become a divisor: it counts as one, so frame 0 covers the whole
  // width from 0 to 1.
  EXPECT_EQ(0.0f, vertexAt(*mesh, 0).uv2[0]);
  EXPECT_EQ(1.0f, vertexAt(*mesh, 2).uv2[0]);
  // A table entry beyond the stored sub-cells is passed over.
  grid.subCells[0] = 250;
  mesh = buildRainCellMesh(grid, setup, 0, 0, random);
  ASSERT_NE(nullptr, mesh);
  // One sample in each of 100 sub-cells, less the one whose entry was spoiled. The remaining quads
  // are packed without a gap.
  EXPECT_EQ(4 * 99, mesh->vertexCount());
}

TEST(RainCells, TheTriangleCountNeverExceedsTheQuads) {
  // The product is cut down, not rounded: 100 x 0.019 = 1.9 gives 1. Negative shares and NaN give
  // 0, and shares above 1 stop at the quad count. 400 x 2.0e9 doesn't fit an int32_t, so the limit
  // has to apply before the conversion.
  const struct {
    int32_t quads;
    float share;
    int32_t triangles;
  } cases[] = {{100, 1.21f, 100}, {100, 1.0f, 100},  {100, 0.5f, 50}, {100, 0.019f, 1},
               {100, 0.009f, 0},  {100, 0.0f, 0},    {100, -1.0f, 0}, {0, 1.0f, 0},
               {100, NAN, 0},     {400, 2.0e9f, 400}};
  for (const auto& c : cases) {
    EXPECT_EQ(c.triangles, rainTriangleCount(c.quads, c.share)) << c.quads << " " << c.share;
  }
}

TEST(RainSettings, SectionRainIsReadWithItsDefaults) {
  ConfigStore* saved = g_config;
  ConfigStore config;
  g_config = &config;
  // Read from an empty store first, so the values checked next are the defaults.
  readRainMapSettings();
  EXPECT_EQ(3, rainMapSettings().fieldX);
  EXPECT_EQ(3, rainMapSettings().fieldZ);
  EXPECT_FLOAT_EQ(1.1f, rainMapSettings().minPower);
  // The decimal comma is deliberate: "1,5" has to be read as 1.5, not cut to 1.
  config.parseText({"[rain]", "rainmap_field_x=1", "rainmap_field_z=2", "rainmap_min_power=1,5"},
                   true, true);
  readRainMapSettings();
  EXPECT_EQ(1, rainMapSettings().fieldX);
  EXPECT_EQ(2, rainMapSettings().fieldZ);
  EXPECT_FLOAT_EQ(1.5f, rainMapSettings().minPower);
  // The settings outlive this test, and the store is a local about to be destroyed, so both are
  // put back for the tests that follow.
  rainMapSettings() = RainMapSettings();
  g_config = saved;
}

}  // namespace
