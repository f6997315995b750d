// Shapes reaching the render handler: fills as triangle lists (holes bridged),
// lines as strips, curves subdivided by the pixel scale with the depth limit,
// bitmap and gradient fills, and masks by clip depth.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/flash/tessellate.h"
#include "tests/platform/flash/flash_fixture.h"
#include "tests/support/flash_movie_bytes.h"

namespace {

using namespace flash_test;

class FlashShapes : public FlashKit {
 protected:
  gameswf::root* show(const std::string& definitions, const std::string& placements) {
    gameswf::movie_definition* def =
        load("intro", fws(movie_body(definitions + placements + show_frame() + end_tag())));
    if (!def) return nullptr;
    root = def->create_instance();
    root->advance(0.1f);
    handler.calls.clear();
    root->display();
    return root;
  }
  void TearDown() override {
    if (root) root->drop_ref();
    FlashKit::TearDown();
  }
  double triangle_area() const {
    const std::vector<int16_t>& t = handler.last_triangles;
    double area = 0;
    for (size_t i = 0; i + 5 < t.size(); i += 6)
      area += std::fabs(double(t[i + 2] - t[i]) * (t[i + 5] - t[i + 1]) -
                        double(t[i + 4] - t[i]) * (t[i + 3] - t[i + 1])) /
              2;
    return area;
  }
  gameswf::root* root = nullptr;
};

TEST_F(FlashShapes, SquareWithHoleIsBridged) {
  shape_builder s(1, solid_fills({0x00FF00FF}), no_styles());
  s.move(0, 0, 0, 1, 0).line(1000, 0).line(0, 1000).line(-1000, 0).line(0, -1000);
  s.move(250, 250, 1, 0, 0).line(500, 0).line(0, 500).line(-500, 0).line(0, -500);
  ASSERT_NE(show(s.tag(), place(1, 1)), nullptr);
  // Outer 4 and hole 4 vertices plus the two bridge ends: 8 triangles.
  EXPECT_EQ(handler.count("triangles 24"), 1);
  EXPECT_DOUBLE_EQ(triangle_area(), 1000.0 * 1000 - 500.0 * 500);
}

TEST_F(FlashShapes, TwoSeparateContoursOfOneFill) {
  shape_builder s(1, solid_fills({0x00FF00FF}), no_styles());
  s.move(0, 0, 0, 1, 0).line(100, 0).line(0, 100).line(-100, 0).line(0, -100);
  s.move(500, 0, 0, 1, 0).line(200, 0).line(0, 200).line(-200, 0).line(0, -200);
  ASSERT_NE(show(s.tag(), place(1, 1)), nullptr);
  EXPECT_EQ(handler.count("triangles 12"), 1);
  EXPECT_DOUBLE_EQ(triangle_area(), 100.0 * 100 + 200.0 * 200);
}

TEST_F(FlashShapes, ConcavePolygonClipsToItsArea) {
  // An L of 6 vertices: 4 triangles covering 3 unit squares of 100.
  std::vector<gameswf::point> l = {{0, 0}, {200, 0}, {200, 100}, {100, 100}, {100, 200}, {0, 200}};
  std::vector<int16_t> tris;
  gameswf::ear_clip(l, tris);
  handler.last_triangles = tris;
  EXPECT_EQ(tris.size(), 4u * 6);
  EXPECT_DOUBLE_EQ(triangle_area(), 30000.0);
  // Reversed order and a degenerate contour.
  std::reverse(l.begin(), l.end());
  tris.clear();
  gameswf::ear_clip(l, tris);
  handler.last_triangles = tris;
  EXPECT_DOUBLE_EQ(triangle_area(), 30000.0);
  tris.clear();
  gameswf::ear_clip({{0, 0}, {10, 10}, {20, 20}}, tris);
  EXPECT_TRUE(tris.empty());
}

TEST_F(FlashShapes, SelfCrossingContourEndsWithAtMostNMinus2Triangles) {
  // 3000 points thrown about: no ear is ever clean, and clipping still ends.
  std::vector<gameswf::point> mess;
  uint32_t state = 83;
  for (int i = 0; i < 3000; ++i) {
    state = state * 1664525u + 1013904223u;
    mess.push_back({float(state >> 20), float((state >> 8) & 0xFFF)});
  }
  std::vector<int16_t> tris;
  gameswf::ear_clip(mess, tris);
  EXPECT_LE(tris.size(), (3000u - 2) * 6);
  EXPECT_EQ(tris.size() % 6, 0u);
}

TEST_F(FlashShapes, CurvesFollowThePixelScaleAndKeepTheirMesh) {
  shape_builder s(1, solid_fills({0xFF0000FF}), no_styles());
  s.move(0, 0, 0, 1, 0).line(1000, 0).curve(0, 1000, -1000, 0).line(0, -1000);
  ASSERT_NE(show(s.tag(), place(1, 1)), nullptr);
  // Tolerance 0.25 px = 5 twips: the curve's deviation 353.6 halves twice a
  // level, so 16 segments; the contour has 18 vertices, 16 triangles.
  EXPECT_EQ(handler.count("triangles 48"), 1);
  gameswf::engine_matrix a;
  a.m[0][0] = 800;  // 8 x the movie's 100 pixels
  root->set_matrices(a, gameswf::engine_matrix());
  handler.calls.clear();
  root->display();
  EXPECT_EQ(handler.count("triangles 96"), 1);  // 0.625 twips: 32 segments
  handler.calls.clear();
  root->display();
  EXPECT_EQ(handler.count("triangles 96"), 1);
}

TEST_F(FlashShapes, CurveDepthLimitDropsThePiecesAndLaterCurvesAreNormal) {
  shape_builder s(1, solid_fills({0xFF0000FF}), no_styles());
  s.move(0, 0, 0, 1, 0).line(1000, 0).curve(0, 1000, -1000, 0).line(0, -1000);
  ASSERT_NE(show(s.tag(), place(1, 1)), nullptr);
  // A scale that overflows leaves no tolerance: no piece is ever flat
  // enough, so every piece that reaches the limit adds nothing and the
  // curve keeps only its anchor: the fill is the triangle under its chord.
  gameswf::engine_matrix huge;
  huge.m[0][0] = 1e30f;
  root->set_matrices(huge, huge);
  kit_env::log().clear();
  handler.calls.clear();
  root->display();
  EXPECT_EQ(kit_env::log(), (std::vector<std::string>{"E:FLASH CURVE LOOP 501"}));
  EXPECT_EQ(handler.count("triangles 3"), 1);
  EXPECT_DOUBLE_EQ(triangle_area(), 1000.0 * 1000 / 2);

  root->set_matrices(gameswf::engine_matrix(), gameswf::engine_matrix());
  kit_env::log().clear();
  handler.calls.clear();
  root->display();
  EXPECT_TRUE(kit_env::log().empty());
  // The movie's 100 x 50 pixels drawn 1 x 1: 0.25 px is 250 twips, so the
  // curve's deviation of 353.6 splits once: two segments, four vertices.
  EXPECT_EQ(handler.count("triangles 6"), 1);
}

TEST_F(FlashShapes, LinesBecomeStripsPerStyle) {
  flash_test::swf_bits lines;
  lines.u8(1).u16(20).u8(0).u8(0).u8(255).u8(255);
  shape_builder s(1, std::string(1, '\0'), lines.str());
  s.move(0, 0, 0, 0, 1).line(100, 0).line(0, 100).line(-100, 0).line(0, -100);
  s.move(500, 500, 0, 0, 1).curve(1000, 0, 0, 1000);
  ASSERT_NE(show(s.tag(), place(1, 1)), nullptr);
  EXPECT_EQ(handler.count("line_color 0,0,255,255"), 1);
  EXPECT_EQ(handler.count("line_strip 5"), 1);
  EXPECT_EQ(handler.count("line_strip"), 2);
  EXPECT_EQ(handler.count("triangles"), 0);
  // The curve's strip ends at its anchor.
  const std::vector<int16_t>& strip = handler.last_strip;
  ASSERT_GE(strip.size(), 6u);
  EXPECT_EQ(strip.size(), 17u * 2);
  EXPECT_EQ(strip[strip.size() - 2], 1500);
  EXPECT_EQ(strip.back(), 1500);
}

TEST_F(FlashShapes, BitmapFillsTakeTheInverseMatrixAndTheirWrap) {
  struct Case {
    uint32_t type;
    const char* call;
  };
  const Case cases[] = {{0x40, "fill_bitmap 0 intro_swf_000 repeat"},
                        {0x41, "fill_bitmap 0 intro_swf_000 clamp"},
                        {0x42, "fill_bitmap 0 intro_swf_000 repeat"},
                        {0x43, "fill_bitmap 0 intro_swf_000 clamp"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    if (root) root->drop_ref();
    root = nullptr;
    handler.bitmap_matrices.clear();
    flash_test::swf_bits fills;
    fills.u8(1).u8(c.type).u16(5).scale_translate(2 << 16, 2 << 16, 100, 0);
    shape_builder s(1, fills.str(), no_styles());
    s.move(0, 0, 0, 1, 0).line(100, 0).line(0, 100).line(-100, 0).line(0, -100);
    const std::string texture = flash_test::engine_texture(5);
    kit_env::files().erase("intro");
    gameswf::player* fresh = new gameswf::player;  // no cached definition
    fresh->add_ref();
    std::swap(fresh, player);
    fresh->drop_ref();
    handler.textures.clear();
    ASSERT_NE(show(texture + s.tag(), place(1, 1)), nullptr);
    EXPECT_EQ(handler.count(c.call), 1);
    ASSERT_EQ(handler.bitmap_matrices.size(), 1u);
    EXPECT_FLOAT_EQ(handler.bitmap_matrices[0].m_[0][0], 0.5f);
    EXPECT_FLOAT_EQ(handler.bitmap_matrices[0].m_[0][2], -50.0f);
  }
}

TEST_F(FlashShapes, GradientFillMapsItsSquareOntoTheEngineTexture) {
  flash_test::swf_bits fills;
  fills.u8(1).u8(0x12).scale_translate(1 << 16, 1 << 16, 0, 0).u8(1).u8(0).u8(1).u8(2).u8(3).u8(4);
  shape_builder s(1, fills.str(), no_styles());
  s.move(0, 0, 0, 1, 0).line(100, 0).line(0, 100).line(-100, 0).line(0, -100);
  ASSERT_NE(show(s.tag(), place(1, 1)), nullptr);
  EXPECT_EQ(handler.textures, (std::vector<std::string>{"intro_swf_000"}));
  EXPECT_EQ(handler.count("fill_bitmap 0 intro_swf_000 clamp"), 1);
  ASSERT_EQ(handler.bitmap_matrices.size(), 1u);
  // The recording bitmap is 64 x 32: the square's centre is its centre.
  const gameswf::point centre = handler.bitmap_matrices[0].transform({0, 0});
  const gameswf::point corner = handler.bitmap_matrices[0].transform({16384, 16384});
  EXPECT_FLOAT_EQ(centre.m_x, 32.0f);
  EXPECT_FLOAT_EQ(centre.m_y, 16.0f);
  EXPECT_FLOAT_EQ(corner.m_x, 64.0f);
  EXPECT_FLOAT_EQ(corner.m_y, 32.0f);
}

TEST_F(FlashShapes, NewStyleListsCountTheirOwnIndices) {
  swf_bits b;
  b.u16(1).rect(0, 1000, 0, 1000).raw(solid_fills({0xFF0000FF})).u8(0).ub(2, 4).ub(1, 4);
  auto square = [&b]() {
    for (auto d : {std::make_pair(100, 0), std::make_pair(0, 100), std::make_pair(-100, 0),
                   std::make_pair(0, -100)})
      b.ub(1, 1).ub(1, 1).ub(14, 4).ub(1, 1).sb(d.first, 16).sb(d.second, 16);
  };
  // Move to (0, 0) with fill 1 of the first list.
  b.ub(0, 1).ub(0, 1).ub(0, 1).ub(1, 1).ub(0, 1).ub(1, 1).ub(16, 5).sb(0, 16).sb(0, 16).ub(1, 2);
  square();
  // Move to (500, 0), fill 1 of a new list holding only blue.
  b.ub(0, 1).ub(1, 1).ub(0, 1).ub(1, 1).ub(0, 1).ub(1, 1).ub(16, 5).sb(500, 16).sb(0, 16).ub(1, 2);
  b.raw(solid_fills({0x0000FFFF})).u8(0).ub(2, 4).ub(1, 4);
  square();
  b.ub(0, 6).align();
  ASSERT_NE(show(tag(32, b.str()), place(1, 1)), nullptr);
  std::vector<std::string> fills;
  for (const std::string& c : handler.calls)
    if (c.compare(0, 4, "fill") == 0 || c.compare(0, 9, "triangles") == 0) fills.push_back(c);
  EXPECT_EQ(fills, (std::vector<std::string>{"fill_color 0 255,0,0,255", "triangles 6",
                                             "fill_color 0 0,0,255,255", "triangles 6"}));
}

TEST_F(FlashShapes, MaskCoversTheDepthsUpToItsClipDepth) {
  const std::string shapes =
      rect_shape(1, 0, 0, 10, 10, 1, 0, 0) + rect_shape(2, 0, 0, 10, 10, 2, 0, 0) +
      rect_shape(3, 0, 0, 10, 10, 3, 0, 0) + rect_shape(4, 0, 0, 10, 10, 4, 0, 0);
  ASSERT_NE(show(shapes, place(1, 1, 0, 0, 3) + place(2, 2) + place(3, 3) + place(4, 4)), nullptr);
  std::vector<std::string> order;
  for (const std::string& c : handler.calls)
    if (c.find("mask") != std::string::npos || c.find("fill_color") == 0) order.push_back(c);
  EXPECT_EQ(order, (std::vector<std::string>{"begin_submit_mask", "fill_color 0 1,0,0,255",
                                             "end_submit_mask", "fill_color 0 2,0,0,255",
                                             "fill_color 0 3,0,0,255", "disable_mask",
                                             "fill_color 0 4,0,0,255"}));
}

TEST_F(FlashShapes, MalformedShapesFailTheMovie) {
  struct Case {
    const char* what;
    std::string tag;
  };
  flash_test::swf_bits unknown_fill;
  unknown_fill.u16(1).rect(0, 10, 0, 10).u8(1).u8(0x33);
  flash_test::swf_bits cut;
  cut.u16(1).rect(0, 10, 0, 10).u8(3).u8(0);
  const Case cases[] = {
      {"unknown fill type", tag(32, unknown_fill.str())},
      {"styles cut short", tag(32, cut.str())},
      {"records without end",
       tag(32,
           flash_test::swf_bits().u16(1).rect(0, 10, 0, 10).u8(0).u8(0).u8(0x10).u8(0xFF).str())}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    kit_env::log().clear();
    EXPECT_EQ(load(c.what, fws(movie_body(c.tag + end_tag()))), nullptr);
    EXPECT_GT(kit_env::errors(), 0);
  }
}

}  // namespace
