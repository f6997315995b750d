// The engine's changes to the kit: the media tags rewritten into tags 999
// and 1000 on import, the tag header forms, the compressed import output,
// the engine texture naming, and the kit's messages.
#include <gtest/gtest.h>

#include "platform/flash/movie_def_impl.h"
#include "tests/platform/flash/flash_fixture.h"
#include "tests/support/flash_movie_bytes.h"
#include "tests/support/golden_bytes.h"

namespace {

using flash_test::FlashKit;
using flash_test::kit_env;

class FlashKitChanges : public FlashKit {
 protected:
  // Imports `file` and returns the output; false imports give "".
  std::string import(const std::string& file, const char* base = "intro") {
    kit_env::files()["in.swf"] = file;
    gameswf::memory_file out;
    if (!gameswf::importFlashFile(&out, "in.swf", base)) return "";
    return std::string(out.data().begin(), out.data().end());
  }
  // The body inside an import's output, after checking its header.
  std::string imported_body(const std::string& output) {
    if (output.size() < 8) return "<short>";
    EXPECT_EQ(hexOf(output.substr(0, 4)), hexOf(hex("43575308")));
    const uint32_t length = uint8_t(output[4]) | uint8_t(output[5]) << 8 |
                            uint8_t(output[6]) << 16 | uint32_t(uint8_t(output[7])) << 24;
    return flash_test::inflate_bytes(output.substr(8), length - 8);
  }
};

// Frame header by hand: RECT of 0-bit fields (one zero byte), rate 12.0
// (u16 0x0C00), one frame.
const char* kFlashFrameHeader = "00 000C 0100";

TEST_F(FlashKitChanges, ImportRewritesJpeg2AsEngineTexture) {
  // DefineBitsJPEG2 (21) id 7 with 4 picture bytes: u16 21 x 64 + 6.
  const std::string body = hex(kFlashFrameHeader) + hex("4605 0700 FFD8FFD9") + hex("0000");
  const std::string out = import(hex("46575308 17000000") + body);
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(hexOf(out.substr(0, 8)), hexOf(hex("43575308 13000000")));
  EXPECT_EQ(hexOf(imported_body(out)), hexOf(hex("00000c0100 02fa0700 0000")));
  EXPECT_TRUE(
      kit_env::logged("E:gameswf is not linked to jpeglib -- can't load jpeg image data!\n"));
  EXPECT_TRUE(kit_env::logged("I:Import flash file [in.swf]"));
}

TEST_F(FlashKitChanges, ImportWithoutMediaWritesTheBodyCompressed) {
  const std::string body = hex(kFlashFrameHeader) + hex("4000") + hex("0000");
  const std::string out = import(hex("46575308 11000000") + body);
  ASSERT_FALSE(out.empty());
  // "CWS", version 8, body length + 8 = 17, then the body at zlib level 9.
  EXPECT_EQ(hexOf(out.substr(0, 8)), hexOf(hex("43575308 11000000")));
  EXPECT_EQ(hexOf(out.substr(8)), hexOf(flash_test::deflate_bytes(body, 9)));
  EXPECT_EQ(kit_env::errors(), 0);
}

TEST_F(FlashKitChanges, ImportOfCompressedMovieCountsInItsBody) {
  // VideoFrame (61) of stream 9, frame 0, 2 data bytes: u16 61 x 64 + 6.
  const std::string body =
      hex(kFlashFrameHeader) + hex("4000") + hex("460F 0900 0000 AABB") + hex("0000");
  const std::string out = import(hex("43575308 19000000") + flash_test::deflate_bytes(body));
  // 999 x 64 + 2 = 0xF9C2, then the id.
  EXPECT_EQ(hexOf(imported_body(out)), hexOf(hex("00000c0100 4000 c2f90900 0000")));
}

TEST_F(FlashKitChanges, SoundAndVideoTagsLogAndBecomeTag999) {
  struct Case {
    int code;
    const char* payload;
    const char* message;
    const char* id;
  };
  const Case cases[] = {
      {17, "0500 0000 0000 0000 0000", "Ignore sound button resource: DELETED", "0500"},
      {18, "0A 0A 4000", "Ignore SOUND resource: DELETED", "0000"},
      {45, "0A 0A 4000", "Ignore SOUND resource: DELETED", "0000"},
      {19, "01020304", "Ignore SOUND STREAM resource: DELETED", "0000"},
      {60, "0600 0200 1000 1000 00 02", "Ignore VIDEO definition resource: DELETED", "0600"},
      {61, "0600 0100 AB", "Ignore VIDEO resource: DELETED", "0600"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    kit_env::log().clear();
    const std::string payload = hex(c.payload);
    const std::string body =
        hex(kFlashFrameHeader) + flash_test::tag(c.code, payload) + hex("0000");
    const std::string out = import(flash_test::fws(body));
    EXPECT_TRUE(kit_env::logged(std::string("E:") + c.message));
    EXPECT_EQ(hexOf(imported_body(out)), hexOf(hex("00000c0100 c2f9") + hex(c.id) + hex("0000")));
  }
}

TEST_F(FlashKitChanges, SoundTagCutShortFailsTheImport) {
  // SoundStreamHead needs 4 bytes.
  const std::string body = hex(kFlashFrameHeader) + hex("8204 0A0A") + hex("0000");
  EXPECT_EQ(import(flash_test::fws(body)), "");
  EXPECT_GT(kit_env::errors(), 0);
}

TEST_F(FlashKitChanges, RewriteTakesTheLongFormPastSixtyBytes) {
  struct Case {
    size_t payload;
    const char* header;
  };
  // 1000 x 64 + 63 = 0xFA3F with u32 63; 1000 x 64 + 62 = 0xFA3E.
  const Case cases[] = {{61, "3ffa3f000000"}, {60, "3efa"}, {0, "02fa"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.payload);
    const std::string input = hex("AABBCC") + hex("4605 0700 FFD8FFD9") + hex("DD");
    std::vector<uint8_t> capture;
    gameswf::load_context ctx;
    ctx.body = reinterpret_cast<const uint8_t*>(input.data());
    ctx.body_size = input.size();
    ctx.capture = &capture;
    ctx.last_copied = 1;
    ctx.tag_start = 3;
    ctx.tag_end = 11;
    const std::string payload(c.payload, '\x5A');
    gameswf::rewriteSwfTag(ctx, 1000, 7, reinterpret_cast<const uint8_t*>(payload.data()),
                           payload.size());
    const std::string got(capture.begin(), capture.end());
    EXPECT_EQ(hexOf(got), hexOf(hex("bbcc") + hex(c.header) + hex("0700") + payload));
    EXPECT_EQ(ctx.last_copied, 11u);
  }
}

TEST_F(FlashKitChanges, RewriteOutsideImportWritesNothing) {
  const std::string body = hex(kFlashFrameHeader) + hex("4605 0700 FFD8FFD9") + hex("0000");
  ASSERT_NE(load("plain", flash_test::fws(body)), nullptr);
  // Playing never loads pictures: the empty bitmap, no JPEG message.
  EXPECT_EQ(handler.count("empty_bitmap"), 1);
  EXPECT_FALSE(
      kit_env::logged("E:gameswf is not linked to jpeglib -- can't load jpeg image data!\n"));
}

TEST_F(FlashKitChanges, Tag1000TextIsIgnoredAndNamesFollowTheOrder) {
  // Tag 1000 id 3 with the text "abc", a linear gradient shape, tag 1000 id 4.
  flash_test::swf_bits shape;
  shape.u16(9).rect(0, 100, 0, 100);
  shape.u8(1)
      .u8(0x10)
      .translate(0, 0)
      .u8(2)
      .u8(0)
      .u8(255)
      .u8(0)
      .u8(0)
      .u8(255)
      .u8(0)
      .u8(0)
      .u8(255)
      .u8(0)
      .u8(255);
  shape.u8(0).ub(0, 4).ub(0, 4).ub(0, 6).align();
  const std::string body = hex(kFlashFrameHeader) + hex("06FA 0300 61626300") +
                           flash_test::tag(32, shape.str()) + hex("02FA 0400") + hex("0000");
  gameswf::movie_definition* def = load("intro", flash_test::fws(body));
  ASSERT_NE(def, nullptr);
  EXPECT_EQ(handler.textures,
            (std::vector<std::string>{"intro_swf_000", "intro_swf_001", "intro_swf_002"}));
  ASSERT_EQ(def->get_bitmap_info_count(), 3);
  EXPECT_EQ(static_cast<flash_test::recording_bitmap*>(def->get_bitmap_info(2))->m_name,
            "intro_swf_002");
  EXPECT_EQ(kit_env::errors(), 0);

  // A second creation of the same name restarts the counter, from the cache.
  EXPECT_EQ(player->create_movie("intro"), def);
  EXPECT_EQ(gameswf::take_texture_index(), 0);
  EXPECT_STREQ(gameswf::get_current_movie_name(), "intro");
}

TEST_F(FlashKitChanges, VerboseParseLinesOfTheEngineTags) {
  gameswf::set_verbose_parse(true);
  // Tag 999 at file position 13 (its id at 15), tag 1000 after it.
  const std::string body =
      hex(kFlashFrameHeader) + hex("C2F9 0000") + hex("02FA 0500") + hex("0000");
  ASSERT_NE(load("v", flash_test::fws(body)), nullptr);
  EXPECT_TRUE(kit_env::logged("I:  define_zelk_null_loader: charid = 0 pos = 0xf\n"));
  EXPECT_TRUE(kit_env::logged("I:  define_zelk_texture_loader: charid = 5 pos = 0x13\n"));
}

TEST_F(FlashKitChanges, CreationMessages) {
  EXPECT_EQ(player->create_movie(nullptr), nullptr);
  EXPECT_TRUE(kit_env::logged("E:Can't create movie: filename is NULL"));

  EXPECT_EQ(player->create_movie("missing"), nullptr);
  EXPECT_TRUE(kit_env::logged("E:failed to open 'missing'; can't create movie.\n"));

  EXPECT_EQ(load("empty", ""), nullptr);
  EXPECT_TRUE(kit_env::logged("E:error: file opener can't open 'empty'\n"));

  EXPECT_EQ(load("text", "not a movie at all"), nullptr);
  EXPECT_TRUE(kit_env::logged(
      "E:gameswf::movie_def_impl::read() -- file does not start with a SWF header!\n"));

  gameswf::register_file_opener_callback(nullptr);
  EXPECT_EQ(player->create_movie("any"), nullptr);
  EXPECT_TRUE(
      kit_env::logged("E:error: no file opener function; can't create movie.  See "
                      "gameswf::register_file_opener_callback\n"));
}

TEST_F(FlashKitChanges, ImportMessages) {
  gameswf::memory_file out;
  EXPECT_FALSE(gameswf::importFlashFile(&out, "missing.swf", "m"));
  EXPECT_TRUE(kit_env::logged("I:Import flash file [missing.swf]"));
  EXPECT_TRUE(kit_env::logged("E:failed to open 'missing.swf'; can't import  movie.\n"));
  kit_env::files()["empty.swf"] = "";
  EXPECT_FALSE(gameswf::importFlashFile(&out, "empty.swf", "m"));
  EXPECT_TRUE(kit_env::logged("E:error: file opener can't open 'empty.swf'\n"));
  // A damaged movie reports the failure and writes nothing.
  kit_env::files()["bad.swf"] = "FWS";
  EXPECT_FALSE(gameswf::importFlashFile(&out, "bad.swf", "m"));
  EXPECT_TRUE(out.data().empty());
  gameswf::register_file_opener_callback(nullptr);
  EXPECT_FALSE(gameswf::importFlashFile(&out, "x.swf", "m"));
  EXPECT_TRUE(
      kit_env::logged("E:error: no file opener function; can't create movie.    See "
                      "gameswf::register_file_opener_callback\n"));
  EXPECT_STREQ(gameswf::get_current_movie_name(), "m");
}

TEST_F(FlashKitChanges, LosslessPicturesDecodedOnlyWhenImporting) {
  // DefineBitsLossless2 (36) id 2, format 5 (32-bit ARGB), 2 x 1 pixels.
  const std::string pixels = hex("80FF0000 FF00FF00");
  const std::string payload = hex("0200 05 0200 0100") + flash_test::deflate_bytes(pixels);
  const std::string body = hex(kFlashFrameHeader) + flash_test::tag(36, payload) + hex("0000");
  const std::string out = import(flash_test::fws(body));
  EXPECT_EQ(handler.rgba_images, 1);
  EXPECT_EQ(hexOf(std::string(handler.last_rgba.begin(), handler.last_rgba.end())),
            hexOf(hex("ff000080 00ff00ff")));
  EXPECT_EQ(hexOf(imported_body(out)), hexOf(hex("00000c0100 02fa0200 0000")));

  ASSERT_NE(load("play", flash_test::fws(body)), nullptr);
  EXPECT_EQ(handler.rgba_images, 1);
  EXPECT_EQ(handler.count("empty_bitmap"), 1);
}

TEST_F(FlashKitChanges, LosslessColourMappedAnd15Bit) {
  struct Case {
    int code;
    const char* fields;    // format, width, height (and the table size)
    const char* data;      // inflated picture data
    const char* expected;  // RGBA
  };
  const Case cases[] = {
      // 8-bit: two RGB table entries, one row of 2 indices padded to 4.
      {20, "03 0200 0100 01", "102030 405060 0100 0000", "405060ff102030ff"},
      // 15-bit: 0x7C00 is full red, 0x03E0 full green; row padded to 4.
      {20, "04 0200 0100", "7C00 03E0", "f80000ff00f800ff"},
      // 24-bit: reserved byte, then red, green, blue.
      {20, "05 0100 0100", "00 0A0B0C", "0a0b0cff"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fields);
    const std::string payload =
        hex("0200") + hex(c.fields) + flash_test::deflate_bytes(hex(c.data));
    import(
        flash_test::fws(hex(kFlashFrameHeader) + flash_test::tag(c.code, payload) + hex("0000")));
    EXPECT_EQ(hexOf(std::string(handler.last_rgba.begin(), handler.last_rgba.end())),
              hexOf(hex(c.expected)));
  }
  // A picture larger than the ceiling is refused before decoding.
  const std::string huge = hex("0200 05 FFFF FFFF") + flash_test::deflate_bytes("x");
  EXPECT_EQ(
      import(flash_test::fws(hex(kFlashFrameHeader) + flash_test::tag(20, huge) + hex("0000"))),
      "");
}

}  // namespace
