// The bounds on what a movie's instances may grow to: a sprite placed
// inside itself, nesting, the instances one frame may make and those one
// movie may hold; each refusal is logged once a root and leaves the rest of
// the movie playing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/flash/kit_state.h"
#include "tests/platform/flash/flash_fixture.h"
#include "tests/support/flash_movie_bytes.h"

namespace {

using namespace flash_test;

class FlashInstanceBounds : public FlashKit {
 protected:
  gameswf::root* start(const std::string& tags, uint32_t frames) {
    gameswf::movie_definition* def = load("m", fws(movie_body(tags, 2000, 1000, 10 * 256, frames)));
    if (!def) return nullptr;
    root = def->create_instance();
    return root;
  }
  // One frame: advanced (a step at 10 frames a second) and drawn; the
  // shapes drawn.
  int frame() {
    handler.calls.clear();
    root->advance(0.1f);
    root->display();
    return handler.count("triangles");
  }
  int logged_with(const std::string& prefix) const {
    int n = 0;
    for (const std::string& line : kit_env::log()) n += line.compare(0, prefix.size(), prefix) == 0;
    return n;
  }
  void TearDown() override {
    if (root) root->drop_ref();
    FlashKit::TearDown();
  }
  gameswf::root* root = nullptr;
};

// Sprites first_id .. first_id + levels - 1, each placing the next at
// depths 1 .. `width`; the last places shape 1 at those depths. Placed
// once, the first holds sum(width^k, k = 1 .. levels) instances.
std::string flash_bounds_tree(int first_id, int levels, int width) {
  std::string tags;
  for (int level = levels - 1; level >= 0; --level) {
    const int child = level == levels - 1 ? 1 : first_id + level + 1;
    std::string frame;
    for (int d = 1; d <= width; ++d) frame += place(child, d);
    tags += sprite(first_id + level, 1, frame + show_frame());
  }
  return tags;
}

TEST_F(FlashInstanceBounds, ASpriteIsNeverPlacedInsideItself) {
  struct Case {
    const char* what;
    std::string sprites;
    int shapes;  // drawn each frame
  };
  const std::string shape = rect_shape(1, 0, 0, 100, 100);
  const Case cases[] = {
      {"directly", sprite(2, 1, place(1, 1) + place(2, 2) + show_frame()), 1},
      // 2 places 3, which places 2 again.
      {"through another",
       sprite(2, 1, place(1, 1) + place(3, 2) + show_frame()) +
           sprite(3, 1, place(1, 1) + place(2, 2) + show_frame()),
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (root) root->drop_ref();
    root = nullptr;
    kit_env::log().clear();
    gameswf::player* fresh = new gameswf::player;  // no cached definition
    fresh->add_ref();
    std::swap(fresh, player);
    fresh->drop_ref();
    ASSERT_NE(start(shape + c.sprites + place(2, 1) + show_frame() + end_tag(), 1), nullptr);
    EXPECT_EQ(frame(), c.shapes);
    EXPECT_EQ(frame(), c.shapes);
    EXPECT_EQ(kit_env::log(),
              (std::vector<std::string>{"E:gameswf: sprite 2 places itself; not placed\n"}));
  }
}

TEST_F(FlashInstanceBounds, TheSameSpriteSideBySideIsNoRecursion) {
  // Sprite 3 holds sprite 2 twice; 2 holds the shape: three levels, two
  // shapes, nothing refused.
  ASSERT_NE(start(rect_shape(1, 0, 0, 100, 100) + sprite(2, 1, place(1, 1) + show_frame()) +
                      sprite(3, 1, place(2, 1) + place(2, 2) + show_frame()) + place(3, 1) +
                      show_frame() + end_tag(),
                  1),
            nullptr);
  EXPECT_EQ(frame(), 2);
  EXPECT_TRUE(kit_env::log().empty());
}

TEST_F(FlashInstanceBounds, NestingStopsAtItsDepth) {
  // A chain of 40 different sprites, 10 .. 49, each placing the next; the
  // last places the shape. The root's clip holds sprite 10 at level 1, so
  // sprite 10 + 32 is the first that would nest too deep.
  ASSERT_NE(start(rect_shape(1, 0, 0, 100, 100) + flash_bounds_tree(10, 40, 1) + place(10, 1) +
                      show_frame() + end_tag(),
                  1),
            nullptr);
  EXPECT_EQ(frame(), 0);
  EXPECT_EQ(
      kit_env::log(),
      (std::vector<std::string>{"E:gameswf: sprites nest deeper than 32; sprite 42 not placed\n"}));
}

TEST_F(FlashInstanceBounds, OneFrameMakesABoundedNumberOfInstances) {
  // Twenty levels of two: 2^21 - 2 instances if nothing stopped them, from a
  // movie of a few hundred bytes.
  ASSERT_NE(start(rect_shape(1, 0, 0, 100, 100) + flash_bounds_tree(10, 20, 2) + place(10, 1) +
                      show_frame() + end_tag(),
                  1),
            nullptr);
  const int drawn = frame();
  EXPECT_GT(drawn, 0);
  EXPECT_LT(drawn, gameswf::kit_max_frame_instances);
  EXPECT_EQ(logged_with("E:gameswf: a frame makes more than 4096 instances; character "), 1);
  EXPECT_EQ(kit_env::errors(), 1);
  // The clips keep what they made; later frames make nothing more.
  EXPECT_EQ(frame(), drawn);
  EXPECT_EQ(kit_env::errors(), 1);
}

TEST_F(FlashInstanceBounds, AMovieHoldsABoundedNumberOfInstances) {
  // Each of five frames places another tree of 4,095 instances (11 levels
  // of two), under the frame's bound; the fifth would pass the movie's.
  std::string frames;
  for (int f = 1; f <= 5; ++f) frames += place(10, f) + show_frame();
  ASSERT_NE(
      start(rect_shape(1, 0, 0, 100, 100) + flash_bounds_tree(10, 11, 2) + frames + end_tag(), 5),
      nullptr);
  std::vector<int> drawn;
  for (int f = 0; f < 5; ++f) drawn.push_back(frame());
  EXPECT_EQ(std::vector<int>(drawn.begin(), drawn.begin() + 4),
            (std::vector<int>{2048, 4096, 6144, 8192}));
  // 1 + 4 x 4,095 held: the fifth tree stops three instances in, at its
  // first sprites, before any shape.
  EXPECT_EQ(drawn[4], 8192);
  EXPECT_EQ(kit_env::log(), (std::vector<std::string>{
                                "E:gameswf: a movie holds more than 16384 instances; character 13 "
                                "not placed\n"}));
  // Looping to the first frame lets the trees go: the movie plays on.
  EXPECT_EQ(frame(), 2048);
  EXPECT_EQ(kit_env::errors(), 1);
}

}  // namespace
