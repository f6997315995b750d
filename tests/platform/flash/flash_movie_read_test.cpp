// Reading movies: the file header's checks, the inflater's bounds, the tag
// loop's bounds, and what sprites may hold.
#include <gtest/gtest.h>

#include "tests/platform/flash/flash_fixture.h"
#include "tests/support/flash_movie_bytes.h"
#include "tests/support/golden_bytes.h"

namespace {

using namespace flash_test;

class FlashMovieRead : public FlashKit {};

TEST_F(FlashMovieRead, DamagedHeadersAndBodiesAreRefused) {
  const std::string body = movie_body(rect_shape(1, 0, 0, 10, 10) + end_tag());
  const std::string packed = deflate_bytes(body);
  struct Case {
    const char* what;
    std::string file;
    const char* message;
  };
  const Case cases[] = {
      {"short header", hex("465753 08 20"),
       "E:gameswf::movie_def_impl::read() -- file does not start with a SWF header!\n"},
      {"other signature", hex("5A5753 08 20000000") + body,
       "E:gameswf::movie_def_impl::read() -- file does not start with a SWF header!\n"},
      {"length below the header", hex("465753 08 07000000") + body,
       "E:gameswf: movie length 7 is out of range\n"},
      // 64 MiB + 9 is refused before anything is allocated.
      {"length past the ceiling", hex("435753 08 09000004") + packed,
       "E:gameswf: movie length 67108873 is out of range\n"},
      {"damaged stream",
       hex("435753 08") + swf_bits().u32(uint32_t(body.size() + 8)).str() + "garbage!",
       "E:gameswf: can't inflate the compressed movie\n"},
      {"cut stream",
       hex("435753 08") + swf_bits().u32(uint32_t(body.size() + 8)).str() +
           packed.substr(0, packed.size() / 2),
       "E:gameswf: can't inflate the compressed movie\n"},
      {"cut frame header", hex("465753 08 0A000000 78"), "E:gameswf: movie header is cut short\n"},
      {"tag past the end", fws(movie_body(hex("3F08 FFFF0000 00"))),
       "E:gameswf: tag 32 at 0x15 runs past the end of its data\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    kit_env::log().clear();
    EXPECT_EQ(load(c.what, c.file), nullptr);
    EXPECT_TRUE(kit_env::logged(c.message));
  }
}

TEST_F(FlashMovieRead, LongerInflatedDataStopsAtTheHeaderLength) {
  // The header claims only the frame header: the tags after it are not read.
  const std::string body = movie_body(engine_texture(1) + end_tag());
  const std::string file = hex("435753 08 15000000") + deflate_bytes(body);
  gameswf::movie_definition* def = load("short", file);
  ASSERT_NE(def, nullptr);
  EXPECT_EQ(def->get_bitmap_info_count(), 0);
  // Without the cut, the same body gives its bitmap; a movie may end without End.
  ASSERT_NE(load("full", cws(body)), nullptr);
  EXPECT_EQ(player->create_movie("full")->get_bitmap_info_count(), 1);
  ASSERT_NE(load("no end", fws(movie_body(engine_texture(1)))), nullptr);
}

TEST_F(FlashMovieRead, DepthsAreBounded) {
  swf_bits deep;
  deep.u8(0x02).u16(16001).u16(1);
  EXPECT_EQ(
      load("deep", fws(movie_body(rect_shape(1, 0, 0, 10, 10) + tag(26, deep.str()) + end_tag()))),
      nullptr);
  EXPECT_TRUE(kit_env::logged("E:gameswf: depth 16001 is out of range\n"));
  ASSERT_NE(load("ok", fws(movie_body(rect_shape(1, 0, 0, 10, 10) + place(1, 16000) + end_tag()))),
            nullptr);
}

TEST_F(FlashMovieRead, SpritesHoldOnlyControlTags) {
  // A shape defined inside a sprite is passed over: the sprite places nothing.
  const std::string tags = sprite(2, 1, rect_shape(1, 0, 0, 10, 10) + place(1, 1) + show_frame()) +
                           place(2, 1) + show_frame() + end_tag();
  gameswf::movie_definition* def = load("s", fws(movie_body(tags)));
  ASSERT_NE(def, nullptr);
  gameswf::root* root = def->create_instance();
  root->advance(0.1f);
  root->display();
  EXPECT_EQ(handler.count("triangles"), 0);
  root->drop_ref();
}

TEST_F(FlashMovieRead, TagsPastTheLastFrameAreDropped) {
  // One frame announced, a shape placed in the second.
  const std::string tags =
      rect_shape(1, 0, 0, 10, 10) + show_frame() + place(1, 1) + show_frame() + end_tag();
  gameswf::movie_definition* def = load("f", fws(movie_body(tags, 2000, 1000, 2560, 1)));
  ASSERT_NE(def, nullptr);
  gameswf::root* root = def->create_instance();
  for (int i = 0; i < 3; ++i) root->advance(0.1f);
  root->display();
  EXPECT_EQ(handler.count("triangles"), 0);
  root->drop_ref();
}

}  // namespace
