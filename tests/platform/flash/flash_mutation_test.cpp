// A deterministic mutation loop over the kit's fixture movies, plain and
// compressed, read for playing and for importing: each ends in a movie that
// plays and draws or in a logged error, never a crash or a hang.
#include <gtest/gtest.h>

#include "tests/platform/flash/flash_fixture.h"
#include "tests/support/flash_movie_bytes.h"
#include "tests/support/stream_mutator.h"

namespace {

using namespace flash_test;

std::string flash_mutation_seed_body() {
  shape_builder ring(3, solid_fills({0x00FF00FF, 0x0000FFFF}), no_styles());
  ring.move(0, 0, 0, 1, 0).line(1000, 0).curve(500, 500, -500, 500).line(-1000, 0).line(0, -1000);
  ring.move(250, 250, 1, 0, 0).line(300, 0).line(0, 300).line(-300, 0).line(0, -300);
  swf_bits grad;
  grad.u8(1)
      .u8(0x10)
      .scale_translate(1 << 16, 1 << 16, 0, 0)
      .u8(2)
      .u8(0)
      .u8(1)
      .u8(2)
      .u8(3)
      .u8(4)
      .u8(255)
      .u8(5)
      .u8(6)
      .u8(7)
      .u8(8);
  shape_builder g(4, grad.str(), no_styles());
  g.move(0, 0, 0, 1, 0).line(100, 0).line(0, 100).line(-100, 0).line(0, -100);
  const std::string game =
      push_string("movie_started") + push_int(1) + push_string("game") + call_function();
  const std::string tags =
      engine_texture(1) + rect_shape(2, 0, 0, 500, 500) + ring.tag() + g.tag() +
      sprite(5, 2, place(2, 1, 0, 0, 2) + place(3, 2) + show_frame() + show_frame()) + place(5, 1) +
      place(4, 3, 100, 100) + do_action(game) + show_frame() + remove_depth(3) +
      do_action(action_stop()) + show_frame() + tag(21, swf_bits().u16(9).u32(0).str()) +
      tag(18, swf_bits().u8(1).u8(1).u16(2).str()) + end_tag();
  return movie_body(tags, 4000, 3000, 12 * 256, 2);
}

void flash_mutation_game(const gameswf::fn_call&) {}

class FlashMutation : public FlashKit {};

TEST_F(FlashMutation, MutatedMoviesGiveAMovieOrALoggedError) {
  gameswf::register_game_command_callback(flash_mutation_game);
  const std::string body = flash_mutation_seed_body();
  const std::string seeds[] = {fws(body), cws(body)};
  // The seeds themselves are sound.
  for (const std::string& seed : seeds) {
    kit_env::log().clear();
    ASSERT_NE(load("seed" + std::to_string(seed[0]), seed), nullptr);
    EXPECT_EQ(kit_env::errors(), 1);  // the sound tag's "Ignore SOUND resource: DELETED"
  }
  StreamMutator mutator(83);
  int movies = 0, failures = 0;
  for (int i = 0; i < 6000; ++i) {
    const std::string& seed = seeds[i % 2];
    // Most mutations go to the body; the file length is at offset 4.
    std::string data = mutator.mutate(seed, 4);
    kit_env::log().clear();
    handler.calls.clear();
    const std::string name = "m" + std::to_string(i);
    gameswf::movie_definition* def = load(name, data);
    if (!def) {
      ++failures;
      EXPECT_GT(kit_env::errors(), 0) << "iteration " << i;
      continue;
    }
    ++movies;
    gameswf::root* root = def->create_instance();
    for (int f = 0; f < 4; ++f) {
      root->advance(0.1f);
      root->display();
    }
    root->drop_ref();
    if (i % 10 == 0) {
      gameswf::memory_file out;
      kit_env::files()["import.swf"] = data;
      gameswf::importFlashFile(&out, "import.swf", "imp");
    }
  }
  // The loop reaches both ends.
  EXPECT_GT(movies, 100);
  EXPECT_GT(failures, 100);
}

}  // namespace
