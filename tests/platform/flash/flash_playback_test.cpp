// Playback: the root's frame clock, frames, looping, placement and removal by
// depth, the definition cache, and the root's placement (pixel scale, begin
// display's arguments, empty frames).
#include <gtest/gtest.h>

#include <cmath>

#include "tests/platform/flash/flash_fixture.h"
#include "tests/support/flash_movie_bytes.h"

namespace {

using namespace flash_test;

class FlashPlayback : public FlashKit {
 protected:
  gameswf::root* start(const std::string& tags, uint32_t frames, uint32_t rate = 10 * 256,
                       int32_t w = 2000, int32_t h = 1000) {
    gameswf::movie_definition* def = load("m", fws(movie_body(tags, w, h, rate, frames)));
    if (!def) return nullptr;
    root = def->create_instance();
    return root;
  }
  void TearDown() override {
    if (root) root->drop_ref();
    FlashKit::TearDown();
  }
  gameswf::root* root = nullptr;
};

const std::string kFlashFiveFrames =
    show_frame() + show_frame() + show_frame() + show_frame() + show_frame() + end_tag();

TEST_F(FlashPlayback, FrameClockSteppsOneFrameAtMostWithTheModuloRule) {
  ASSERT_NE(start(kFlashFiveFrames, 5), nullptr);
  EXPECT_FLOAT_EQ(root->m_time_remainder, 1.0f);
  struct Step {
    float delta;
    int frame;
    float remainder;
  };
  // Frame time 0.1 s at 10 frames a second.
  const Step steps[] = {
      {0.05f, 0, 0.05f},                     // 1.05: the first advance always steps
      {0.03f, 0, 0.08f}, {0.03f, 1, 0.01f},  // 0.11 - 0.1
      {0.35f, 2, 0.06f},                     // 0.36: one frame, (0.36 - 0.1) mod 0.1
      {0.0f, 2, 0.06f},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.delta);
    root->advance(s.delta);
    EXPECT_EQ(root->get_current_frame(), s.frame);
    EXPECT_NEAR(root->m_time_remainder, s.remainder, 1e-4);
  }
}

TEST_F(FlashPlayback, LoopsAtTheLastFrameAndStopsOnRequest) {
  ASSERT_NE(start(show_frame() + show_frame() + show_frame() + end_tag(), 3), nullptr);
  std::vector<int> frames;
  for (int i = 0; i < 5; ++i) {
    root->advance(0.1f);
    frames.push_back(root->get_current_frame());
  }
  EXPECT_EQ(frames, (std::vector<int>{0, 1, 2, 0, 1}));
  root->set_play_state(gameswf::root::STOP);
  root->advance(0.1f);
  EXPECT_EQ(root->get_current_frame(), 1);
  EXPECT_EQ(root->get_play_state(), gameswf::root::STOP);
}

TEST_F(FlashPlayback, FrameHeaderFields) {
  struct Case {
    uint32_t rate, frames;
    float fps;
    int count;
  };
  const Case cases[] = {{24 * 256, 3, 24.0f, 3}, {0x0C80, 1, 12.5f, 1}, {10 * 256, 0, 10.0f, 1}};
  for (const Case& c : cases) {
    gameswf::movie_definition* def =
        load("h" + std::to_string(c.rate) + "_" + std::to_string(c.frames),
             fws(movie_body(end_tag(), 4000, 3000, c.rate, c.frames)));
    ASSERT_NE(def, nullptr);
    EXPECT_FLOAT_EQ(def->get_frame_rate(), c.fps);
    EXPECT_EQ(def->get_frame_count(), c.count);
    EXPECT_FLOAT_EQ(def->get_width_pixels(), 200.0f);
    EXPECT_FLOAT_EQ(def->get_height_pixels(), 150.0f);
  }
}

TEST_F(FlashPlayback, DefinitionCacheByName) {
  gameswf::movie_definition* a = load("one", fws(movie_body(end_tag())));
  kit_env::files()["two"] = kit_env::files()["one"];
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(player->create_movie("one"), a);
  EXPECT_EQ(kit_env::opens(), 1);
  gameswf::movie_definition* b = player->create_movie("two");
  EXPECT_NE(b, a);
  EXPECT_EQ(kit_env::opens(), 2);
  // A root keeps its definition.
  gameswf::root* r = a->create_instance();
  EXPECT_EQ(r->get_movie_definition(), a);
  player->set_root(r);
  EXPECT_EQ(player->get_root(), r);
  r->drop_ref();
  EXPECT_EQ(player->get_root()->get_movie_definition(), a);
}

TEST_F(FlashPlayback, PlacementAndRemovalByDepth) {
  const std::string tags = rect_shape(1, 0, 0, 100, 100) + rect_shape(2, 0, 0, 50, 50, 0, 255, 0) +
                           place(2, 5, 10, 20) + place(1, 3) + show_frame() + remove_depth(5) +
                           show_frame() + end_tag();
  ASSERT_NE(start(tags, 2), nullptr);
  root->advance(0.1f);
  root->display();
  // Depth order, each shape with its matrix.
  EXPECT_EQ(handler.calls,
            (std::vector<std::string>{"begin_display 1 0,0,0,255 0 2000 0 1000", "set_matrix 0 0",
                                      "set_cxform", "fill_color 0 255,0,0,255", "triangles 6",
                                      "set_matrix 10 20", "set_cxform", "fill_color 0 0,255,0,255",
                                      "triangles 6", "end_display"}));
  handler.calls.clear();
  root->advance(0.1f);
  root->display();
  EXPECT_EQ(handler.count("triangles"), 1);
  EXPECT_EQ(handler.count("fill_color 0 255,0,0,255"), 1);
}

TEST_F(FlashPlayback, PlaceObject2MovesReplacesAndColours) {
  // Frame 1: shape 1 at depth 2 with a colour transform with alpha: add and
  // multiply terms, 10-bit fields; multiply 8.8 (128 = 0.5), add -5 on alpha.
  swf_bits first;
  first.u8(0x02 | 0x04 | 0x08 | 0x10 | 0x20).u16(2).u16(1).translate(30, 40);
  first.ub(1, 1).ub(1, 1).ub(10, 4).sb(128, 10).sb(256, 10).sb(256, 10).sb(128, 10);
  first.sb(10, 10).sb(0, 10).sb(0, 10).sb(-5, 10).align();
  first.u16(7).text("clip");
  // Frame 2: a move of depth 2 (matrix only); frame 3: shape 3 replaces it.
  swf_bits moved;
  moved.u8(0x01 | 0x04).u16(2).translate(70, 80);
  swf_bits replaced;
  replaced.u8(0x01 | 0x02).u16(2).u16(3);
  const std::string tags = rect_shape(1, 0, 0, 10, 10) + rect_shape(3, 0, 0, 10, 10, 0, 0, 255) +
                           tag(26, first.str()) + show_frame() + tag(26, moved.str()) +
                           show_frame() + tag(26, replaced.str()) + show_frame() + end_tag();
  ASSERT_NE(start(tags, 3), nullptr);
  std::vector<std::string> seen;
  for (int i = 0; i < 3; ++i) {
    handler.calls.clear();
    handler.cxforms.clear();
    root->advance(0.1f);
    root->display();
    ASSERT_EQ(handler.calls.size(), 6u);
    seen.push_back(handler.calls[1] + " / " + handler.calls[3]);
    ASSERT_EQ(handler.cxforms.size(), 1u);
    EXPECT_FLOAT_EQ(handler.cxforms[0].m_[0][0], 0.5f);
    EXPECT_FLOAT_EQ(handler.cxforms[0].m_[1][0], 1.0f);
    EXPECT_FLOAT_EQ(handler.cxforms[0].m_[3][0], 0.5f);
    EXPECT_FLOAT_EQ(handler.cxforms[0].m_[0][1], 10.0f);
    EXPECT_FLOAT_EQ(handler.cxforms[0].m_[3][1], -5.0f);
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"set_matrix 30 40 / fill_color 0 255,0,0,255",
                                            "set_matrix 70 80 / fill_color 0 255,0,0,255",
                                            "set_matrix 70 80 / fill_color 0 0,0,255,255"}));
}

TEST_F(FlashPlayback, PixelScaleFollowsTheEngineMatrices) {
  ASSERT_NE(start(end_tag(), 1), nullptr);  // 100 x 50 pixels
  EXPECT_FLOAT_EQ(root->get_pixel_scale(), 1.0f);
  struct Case {
    float ax, ay, b;
    float scale;
  };
  const Case cases[] = {{200, 50, 1, 2.0f}, {100, 200, 1, 4.0f}, {100, 50, 0.5f, 0.5f}};
  for (const Case& c : cases) {
    gameswf::engine_matrix a, b;
    a.m[0][0] = c.ax;
    a.m[1][1] = c.ay;
    b.m[0][0] = b.m[1][1] = b.m[2][2] = c.b;
    root->set_matrices(a, b);
    EXPECT_FLOAT_EQ(root->get_pixel_scale(), c.scale);
  }
  root->set_alpha(0.5f);
  root->display();
  EXPECT_EQ(handler.calls,
            (std::vector<std::string>{"begin_display 0.5 0,0,0,255 0 2000 0 1000", "end_display"}));
}

TEST_F(FlashPlayback, EmptyFrameRectangleDrawsNothing) {
  ASSERT_NE(
      start(rect_shape(1, 0, 0, 100, 100) + place(1, 1) + show_frame() + end_tag(), 1, 2560, 0, 0),
      nullptr);
  EXPECT_EQ(root->get_pixel_scale(), 0.0f);
  root->advance(0.1f);
  root->display();
  EXPECT_TRUE(handler.calls.empty());
}

TEST_F(FlashPlayback, SpritesPlayTheirOwnFrames) {
  // Sprite 2 shows shape 1 in its first frame only, looping over 2 frames,
  // inside a one-frame movie.
  const std::string tags =
      rect_shape(1, 0, 0, 100, 100) +
      sprite(2, 2, place(1, 1) + show_frame() + remove_depth(1) + show_frame()) + place(2, 1) +
      show_frame() + end_tag();
  ASSERT_NE(start(tags, 1), nullptr);
  std::vector<int> drawn;
  for (int i = 0; i < 4; ++i) {
    handler.calls.clear();
    root->advance(0.1f);
    root->display();
    drawn.push_back(handler.count("triangles"));
  }
  EXPECT_EQ(drawn, (std::vector<int>{1, 0, 1, 0}));
}

TEST_F(FlashPlayback, ASpriteThatPlacesItselfIsRefused) {
  // The reproducer: sprite 2 places shape 1 and itself, at two depths; each
  // level would make two more. Placed at all, it would hold 2^33 instances.
  const std::string movie = rect_shape(1, 0, 0, 100, 100) +
                            sprite(2, 1, place(1, 1) + place(2, 2) + show_frame()) + place(2, 1) +
                            show_frame() + end_tag();
  ASSERT_NE(start(movie, 1), nullptr);
  for (int frame = 0; frame < 3; ++frame) {
    handler.calls.clear();
    root->advance(0.1f);
    root->display();
    EXPECT_EQ(handler.count("triangles"), 1);  // the shape, once
  }
  EXPECT_EQ(kit_env::log(),
            (std::vector<std::string>{"E:gameswf: sprite 2 places itself; not placed\n"}));
}

}  // namespace
