// Shape tessellations shared by every instance of a shape and keyed by the
// tolerance they were made for, the ear clipper's triangulations, and the
// bounds on what one shape may cost (edges, points, tessellation steps),
// each refusal logged once and drawing nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/flash/kit_state.h"
#include "platform/flash/tessellate.h"
#include "tests/platform/flash/flash_fixture.h"
#include "tests/support/flash_movie_bytes.h"

namespace {

using namespace flash_test;

using flash_points = std::vector<gameswf::point>;

// A closed contour as a shape of one fill (and the line style when `stroked`).
std::string flash_bounds_polygon(int id, const flash_points& p, bool stroked = false) {
  swf_bits lines;
  lines.u8(1).u16(20).u8(0).u8(0).u8(255).u8(255);
  shape_builder s(id, solid_fills({0x00FF00FF}), stroked ? lines.str() : no_styles());
  s.move(int32_t(p[0].m_x), int32_t(p[0].m_y), 0, 1, stroked ? 1 : 0);
  for (size_t i = 1; i <= p.size(); ++i) {
    const gameswf::point a = p[i - 1], b = p[i % p.size()];
    s.line(int32_t(b.m_x - a.m_x), int32_t(b.m_y - a.m_y));
  }
  return s.tag();
}

// n vertices around the origin, every other one pulled in from `outer` to
// `inner`: a star of n / 2 spikes (a regular polygon when they are equal).
flash_points flash_bounds_star(int n, float outer, float inner) {
  flash_points p;
  for (int i = 0; i < n; ++i) {
    const double a = 2.0 * 3.14159265358979 * i / n;
    const double r = i % 2 ? inner : outer;
    p.push_back({float(std::lround(r * std::cos(a))), float(std::lround(r * std::sin(a)))});
  }
  return p;
}

// n points thrown about a square of 32000 twips: a contour crossing itself
// everywhere, where almost no corner is an ear.
flash_points flash_bounds_scribble(int n) {
  flash_points p;
  uint32_t state = 95;
  for (int i = 0; i < n; ++i) {
    state = state * 1664525u + 1013904223u;
    const float x = float(int((state >> 8) % 32000u) - 16000);
    state = state * 1664525u + 1013904223u;
    const float y = float(int((state >> 8) % 32000u) - 16000);
    p.push_back({x, y});
  }
  return p;
}

// `count` curves (each a quarter bulge) around a square of 1000 twips.
std::string flash_bounds_curvy(int id, int count) {
  shape_builder s(id, solid_fills({0xFF0000FF}), no_styles());
  s.move(0, 0, 0, 1, 0);
  for (int i = 0; i < count; ++i) s.curve(10, 10, 10, -10);
  s.line(0, 1000).line(-20 * count, 0).line(0, -1000);
  return s.tag();
}

std::string flash_bounds_places(int id, int depths) {
  std::string out;
  for (int d = 1; d <= depths; ++d) out += place(id, d);
  return out;
}

class FlashShapeBounds : public FlashKit {
 protected:
  gameswf::root* start(const std::string& tags, const char* name = "m") {
    gameswf::movie_definition* def = load(name, fws(movie_body(tags + show_frame() + end_tag())));
    if (!def) return nullptr;
    roots.push_back(def->create_instance());
    return roots.back();
  }
  // One frame of `r`: the triangle lists drawn, by vertex count.
  std::vector<std::string> frame(gameswf::root* r) {
    handler.calls.clear();
    r->advance(0.1f);
    r->display();
    std::vector<std::string> lists;
    for (const std::string& c : handler.calls)
      if (c.compare(0, 9, "triangles") == 0) lists.push_back(c);
    return lists;
  }
  void TearDown() override {
    for (gameswf::root* r : roots) r->drop_ref();
    FlashKit::TearDown();
  }
  std::vector<gameswf::root*> roots;
};

TEST_F(FlashShapeBounds, EveryInstanceOfAShapeSharesOneTessellation) {
  // The curve's depth limit is reported once a tessellation: a hundred
  // instances drawn at a scale where the curve never flattens report it once.
  gameswf::root* r = start(flash_bounds_curvy(1, 1) + flash_bounds_places(1, 100));
  ASSERT_NE(r, nullptr);
  gameswf::engine_matrix huge;
  huge.m[0][0] = 1e30f;
  r->set_matrices(huge, huge);
  EXPECT_EQ(frame(r), std::vector<std::string>(100, "triangles 6"));
  EXPECT_EQ(kit_env::log(), (std::vector<std::string>{"E:FLASH CURVE LOOP 501"}));
  // The next frame draws them again from the same meshes.
  kit_env::log().clear();
  EXPECT_EQ(frame(r), std::vector<std::string>(100, "triangles 6"));
  EXPECT_TRUE(kit_env::log().empty());
}

TEST_F(FlashShapeBounds, SharedMeshesFollowThePixelScaleAndThePixelError) {
  // Two roots of one movie drawn at different sizes each keep the curve's
  // segments of their own scale, however their frames interleave.
  shape_builder s(1, solid_fills({0xFF0000FF}), no_styles());
  s.move(0, 0, 0, 1, 0).line(1000, 0).curve(0, 1000, -1000, 0).line(0, -1000);
  gameswf::root* small = start(s.tag() + flash_bounds_places(1, 3));
  gameswf::root* large = start("", "m");  // the cached definition
  ASSERT_NE(small, nullptr);
  ASSERT_NE(large, nullptr);
  ASSERT_NE(small, large);
  gameswf::engine_matrix a;
  a.m[0][0] = 800;  // 8 x the movie's 100 pixels
  large->set_matrices(a, gameswf::engine_matrix());
  struct Case {
    gameswf::root* root;
    float pixel_error;
    const char* list;
  };
  // 0.25 px: 5 twips at 1 x (16 segments), 0.625 at 8 x (32); 4 px:
  // 80 twips at 1 x (4 segments).
  const Case cases[] = {{small, 0.25f, "triangles 48"}, {large, 0.25f, "triangles 96"},
                        {small, 0.25f, "triangles 48"}, {small, 4.0f, "triangles 12"},
                        {large, 0.25f, "triangles 96"}, {small, 4.0f, "triangles 12"},
                        {small, 0.25f, "triangles 48"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.list);
    gameswf::set_curve_max_pixel_error(c.pixel_error);
    EXPECT_EQ(frame(c.root), std::vector<std::string>(3, c.list));
  }
}

TEST_F(FlashShapeBounds, AShapeKeepsItsLatestTessellations) {
  gameswf::shape_def shape;
  shape.m_fills.resize(1);
  gameswf::shape_path path;
  path.m_fill1 = 0;
  for (auto xy : {std::make_pair(100, 0), std::make_pair(100, 100), std::make_pair(0, 100),
                  std::make_pair(0, 0)}) {
    gameswf::edge e;
    e.m_ax = xy.first;
    e.m_ay = xy.second;
    path.m_edges.push_back(e);
  }
  shape.m_paths.push_back(path);
  const auto first = gameswf::shared_tessellation(shape, 1.0f);
  ASSERT_EQ(first->m_fills.size(), 1u);
  EXPECT_EQ(first->m_fills[0].m_triangles.size(), 12u);
  EXPECT_EQ(gameswf::shared_tessellation(shape, 1.0f), first);
  // Four tolerances are kept; a fifth lets the one used longest ago go.
  std::vector<std::shared_ptr<const gameswf::shape_mesh>> kept;
  for (float t : {2.0f, 3.0f, 4.0f}) kept.push_back(gameswf::shared_tessellation(shape, t));
  EXPECT_EQ(gameswf::shared_tessellation(shape, 1.0f), first);  // now the latest
  kept.push_back(gameswf::shared_tessellation(shape, 5.0f));    // 2 goes
  EXPECT_EQ(gameswf::shared_tessellation(shape, 1.0f), first);
  EXPECT_EQ(gameswf::shared_tessellation(shape, 3.0f), kept[1]);
  EXPECT_NE(gameswf::shared_tessellation(shape, 2.0f), kept[0]);
  EXPECT_TRUE(kit_env::log().empty());
}

TEST_F(FlashShapeBounds, ShapesPastTheirBoundsAreRefusedOnceAndDrawNothing) {
  struct Case {
    const char* what;
    std::string shape;
    bool huge_scale;
    std::vector<std::string> log;
  };
  const Case cases[] = {
      {"edges",
       flash_bounds_polygon(2, flash_bounds_star(16386, 30000, 29000)),
       false,
       {"E:gameswf: shape has more than 16384 edges; not drawn\n"}},
      // A fill and a line over the same 9,000 edges: 18,002 points.
      {"points",
       flash_bounds_polygon(2, flash_bounds_star(9000, 30000, 29000), true),
       false,
       {"E:gameswf: shape has more than 16384 points; not drawn\n"}},
      // Curves that never flatten cost a whole curve's budget each.
      {"curve steps",
       flash_bounds_curvy(2, 700),
       true,
       {"E:FLASH CURVE LOOP 501",
        "E:gameswf: shape has more than 2000000 tessellation steps; not drawn\n"}},
      {"ear tests",
       flash_bounds_polygon(2, flash_bounds_scribble(12000)),
       false,
       {"E:gameswf: shape has more than 2000000 tessellation steps; not drawn\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (gameswf::root* r : roots) r->drop_ref();
    roots.clear();
    kit_env::log().clear();
    kit_env::files().clear();
    gameswf::player* fresh = new gameswf::player;  // no cached definition
    fresh->add_ref();
    std::swap(fresh, player);
    fresh->drop_ref();
    // The refused shape at three depths, a square after it.
    gameswf::root* r =
        start(c.shape + rect_shape(1, 0, 0, 100, 100) + flash_bounds_places(2, 3) + place(1, 4));
    ASSERT_NE(r, nullptr);
    if (c.huge_scale) {
      gameswf::engine_matrix huge;
      huge.m[0][0] = 1e30f;
      r->set_matrices(huge, huge);
    }
    EXPECT_EQ(frame(r), (std::vector<std::string>{"triangles 6"}));
    EXPECT_EQ(frame(r), (std::vector<std::string>{"triangles 6"}));
    EXPECT_EQ(kit_env::log(), c.log);
  }
}

TEST_F(FlashShapeBounds, ARefusalHoldsAtFinerTolerancesOnly) {
  // 5,000 curves of a deviation of 5 twips: two segments each at 1 x (5
  // twips), 10,004 points; at 8 x (0.625 twips) four each, past the points'
  // bound, and so at any larger size; at 2 x (2.5 twips) two again.
  gameswf::root* r = start(flash_bounds_curvy(1, 5000) + place(1, 1));
  ASSERT_NE(r, nullptr);
  struct Case {
    float scale;
    size_t lists;
    size_t log_lines;
  };
  const Case cases[] = {{1, 1, 0}, {8, 0, 1}, {16, 0, 1}, {1, 1, 1}, {2, 1, 1}, {8, 0, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scale);
    gameswf::engine_matrix a;
    a.m[0][0] = 100.0f * c.scale;
    r->set_matrices(a, gameswf::engine_matrix());
    EXPECT_EQ(frame(r).size(), c.lists);
    EXPECT_EQ(kit_env::log().size(), c.log_lines);
  }
  EXPECT_EQ(kit_env::log(),
            (std::vector<std::string>{"E:gameswf: shape has more than 16384 points; not drawn\n"}));
}

// Twice the contour's area, as the shoelace gives it (exact for integer
// corners).
double flash_bounds_area2(const flash_points& p) {
  double a = 0;
  for (size_t i = 0, j = p.size() - 1; i < p.size(); j = i++)
    a += double(p[j].m_x) * p[i].m_y - double(p[i].m_x) * p[j].m_y;
  return std::fabs(a);
}

// Twice the triangles' area, each counted with its turn.
double flash_bounds_area2(const std::vector<int16_t>& t) {
  double a = 0;
  for (size_t i = 0; i + 5 < t.size(); i += 6)
    a += (double(t[i + 2]) - t[i]) * (double(t[i + 5]) - t[i + 1]) -
         (double(t[i + 4]) - t[i]) * (double(t[i + 3]) - t[i + 1]);
  return a;
}

TEST_F(FlashShapeBounds, AShapeOfSixteenThousandEdgesAtAHundredDepths) {
  // The reproducer: one shape of 16,000 edges placed at 100 depths, as a
  // contour crossing itself everywhere (refused once) and as a star (drawn:
  // tessellated once, the same mesh an instance, covering the star).
  {
    gameswf::root* r =
        start(flash_bounds_polygon(1, flash_bounds_scribble(16000)) + flash_bounds_places(1, 100));
    ASSERT_NE(r, nullptr);
    EXPECT_TRUE(frame(r).empty());
    EXPECT_EQ(kit_env::log(),
              (std::vector<std::string>{
                  "E:gameswf: shape has more than 2000000 tessellation steps; not drawn\n"}));
  }
  const flash_points star = flash_bounds_star(16000, 30000, 29000);
  kit_env::log().clear();
  gameswf::root* r = start(flash_bounds_polygon(1, star) + flash_bounds_places(1, 100), "star");
  ASSERT_NE(r, nullptr);
  const std::vector<std::string> lists = frame(r);
  ASSERT_EQ(lists.size(), 100u);
  EXPECT_EQ(lists, std::vector<std::string>(100, lists[0]));
  EXPECT_EQ(flash_bounds_area2(handler.last_triangles), flash_bounds_area2(star));
  EXPECT_TRUE(kit_env::log().empty());
}

// Whether q lies inside the contour (even-odd).
bool flash_bounds_inside(const flash_points& poly, gameswf::point q) {
  bool in = false;
  for (size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
    const gameswf::point a = poly[i], b = poly[j];
    if ((a.m_y > q.m_y) != (b.m_y > q.m_y) &&
        q.m_x < (b.m_x - a.m_x) * (q.m_y - a.m_y) / (b.m_y - a.m_y) + a.m_x)
      in = !in;
  }
  return in;
}

double flash_bounds_cross(double ox, double oy, double ax, double ay, double bx, double by) {
  return (ax - ox) * (by - oy) - (ay - oy) * (bx - ox);
}

TEST_F(FlashShapeBounds, EarClippingCoversSimpleContoursExactlyOnce) {
  flash_points comb;  // 100 teeth on a bar, their feet in a zigzag
  for (int i = 0; i < 100; ++i) {
    comb.push_back({float(i * 40), float(i % 2 * 10)});
    comb.push_back({float(i * 40 + 20), 300});
  }
  comb.push_back({4000, 0});
  comb.push_back({4000, -200});
  comb.push_back({0, -200});
  flash_points run;  // a rectangle with ten corners on each long side
  for (int i = 0; i <= 10; ++i) run.push_back({float(i * 100), 0});
  for (int i = 10; i >= 0; --i) run.push_back({float(i * 100), 50});
  flash_points spiral;  // a band winding twice around
  for (int i = 0; i <= 48; ++i) {
    const double a = i * 3.14159265358979 / 12, r = 1000 + i * 60;
    spiral.push_back({float(std::lround(r * std::cos(a))), float(std::lround(r * std::sin(a)))});
  }
  for (int i = 48; i >= 0; --i) {
    const double a = i * 3.14159265358979 / 12, r = 1000 + i * 60 + 50;
    spiral.push_back({float(std::lround(r * std::cos(a))), float(std::lround(r * std::sin(a)))});
  }
  struct Case {
    const char* what;
    flash_points contour;
  };
  const Case cases[] = {{"comb", comb},
                        {"star", flash_bounds_star(400, 10000, 3000)},
                        {"regular", flash_bounds_star(360, 10000, 10000)},
                        {"straight runs", run},
                        {"spiral", spiral}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<int16_t> t;
    EXPECT_TRUE(gameswf::ear_clip(c.contour, t));
    EXPECT_LE(t.size(), (c.contour.size() - 2) * 6);
    EXPECT_EQ(flash_bounds_area2(t), flash_bounds_area2(c.contour));
    // Every triangle turns one way, and a point of the contour's box lies in
    // as many triangles as the contour holds it: one inside, none outside.
    for (size_t i = 0; i < t.size(); i += 6)
      EXPECT_GT(flash_bounds_cross(t[i], t[i + 1], t[i + 2], t[i + 3], t[i + 4], t[i + 5]), 0);
    float x0 = 1e9f, x1 = -1e9f, y0 = 1e9f, y1 = -1e9f;
    for (const gameswf::point& p : c.contour) {
      x0 = std::min(x0, p.m_x), x1 = std::max(x1, p.m_x);
      y0 = std::min(y0, p.m_y), y1 = std::max(y1, p.m_y);
    }
    int wrong = 0;
    for (int sy = 0; sy < 60; ++sy)
      for (int sx = 0; sx < 60; ++sx) {
        const double qx = x0 + (x1 - x0) * (sx + 0.3719) / 60;
        const double qy = y0 + (y1 - y0) * (sy + 0.6173) / 60;
        int covered = 0;
        for (size_t i = 0; i < t.size(); i += 6)
          covered += flash_bounds_cross(t[i], t[i + 1], t[i + 2], t[i + 3], qx, qy) > 0 &&
                     flash_bounds_cross(t[i + 2], t[i + 3], t[i + 4], t[i + 5], qx, qy) > 0 &&
                     flash_bounds_cross(t[i + 4], t[i + 5], t[i], t[i + 1], qx, qy) > 0;
        wrong += covered != int(flash_bounds_inside(c.contour, {float(qx), float(qy)}));
      }
    EXPECT_EQ(wrong, 0);
  }
}

TEST_F(FlashShapeBounds, EarClippingStopsWhenItsBudgetRunsOut) {
  const flash_points star = flash_bounds_star(400, 10000, 3000);
  std::vector<int16_t> t;
  size_t budget = 100;
  EXPECT_FALSE(gameswf::ear_clip(star, t, &budget));
  EXPECT_EQ(budget, 0u);
  EXPECT_LT(flash_bounds_area2(t), flash_bounds_area2(star));
  // The budget is what the clipping costs: a caller's is paid down.
  budget = gameswf::kit_max_shape_work;
  t.clear();
  EXPECT_TRUE(gameswf::ear_clip(star, t, &budget));
  EXPECT_LT(budget, gameswf::kit_max_shape_work);
  EXPECT_EQ(flash_bounds_area2(t), flash_bounds_area2(star));
}

}  // namespace

namespace {

// A movie of many costly shapes pays for its first shapes only: the rest
// are refused without a step as soon as the movie's budget is spent, and
// the movie is reported once.
TEST_F(FlashShapeBounds, AMovieOfManyCostlyShapesSpendsOneBudget) {
  const std::string shape_line =
      "E:gameswf: shape has more than 2000000 tessellation steps; not drawn\n";
  const std::string movie_line =
      "E:gameswf: movie has more than 4000000 tessellation steps; shape not drawn\n";
  for (int shapes : {4, 16}) {
    SCOPED_TRACE(shapes);
    kit_env::log().clear();
    std::string tags;
    const flash_points scribble = flash_bounds_scribble(16000);
    for (int id = 1; id <= shapes; ++id) tags += flash_bounds_polygon(id, scribble);
    for (int id = 1; id <= shapes; ++id) tags += place(id, id);
    // A cheap square after them is refused too once the budget is spent.
    tags += rect_shape(shapes + 1, 0, 0, 100, 100) + place(shapes + 1, shapes + 1);
    gameswf::root* r = start(tags, shapes == 4 ? "four" : "sixteen");
    ASSERT_NE(r, nullptr);
    EXPECT_TRUE(frame(r).empty());
    // Two shapes spend the movie's budget; every later one is refused for it.
    EXPECT_EQ(kit_env::log(), (std::vector<std::string>{shape_line, shape_line, movie_line}));
    // Nothing is tessellated again, at this or any other scale.
    gameswf::engine_matrix larger;
    larger.m[0][0] = 4.0f;
    r->set_matrices(larger, larger);
    EXPECT_TRUE(frame(r).empty());
    EXPECT_EQ(kit_env::log().size(), 3u);
  }
}

}  // namespace
