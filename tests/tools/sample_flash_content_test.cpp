// The sample's intro movie as the build writes it: packed with its texture
// into anim.dat, and read back tag by tag from the staged source folder (the
// movie's tags, not its drawing: the player kit has tests of its own).
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "core/memory_stream.h"
#include "tests/support/test_support.h"
#include "tools/respack/respack.h"

namespace {

struct SfcTag {
  uint16_t code = 0;
  std::string body;
};

uint16_t sfcU16(const std::string& bytes, size_t at) {
  return uint16_t(uint8_t(bytes[at]) | uint8_t(bytes[at + 1]) << 8);
}

uint32_t sfcU32(const std::string& bytes, size_t at) {
  return uint32_t(sfcU16(bytes, at)) | uint32_t(sfcU16(bytes, at + 2)) << 16;
}

// The tags from `at` to the End tag; false when a header runs past the
// bytes.
bool sfcTags(const std::string& bytes, size_t at, std::vector<SfcTag>& out) {
  while (at + 2 <= bytes.size()) {
    const uint16_t header = sfcU16(bytes, at);
    at += 2;
    size_t length = header & 63;
    if (length == 63) {
      if (at + 4 > bytes.size()) return false;
      length = sfcU32(bytes, at);
      at += 4;
    }
    if (length > bytes.size() - at) return false;
    if (header >> 6 == 0) return true;
    out.push_back({uint16_t(header >> 6), bytes.substr(at, length)});
    at += length;
  }
  return false;
}

TEST(SampleFlashContent, TheAnimationPackageHoldsTheMovieAndItsTexture) {
  const std::string anim = std::string(testBinaryDir()) + "/runtime/bin/anim.dat";
  std::ostringstream out, err;
  ASSERT_TRUE(listPackage(anim, out, err)) << err.str();
  const std::string text = out.str();
  for (const char* line : {"section .flash", "  intro offset ", "section .jpg@flash",
                           "  intro_swf_000 offset ", "section .png@flash"}) {
    EXPECT_NE(std::string::npos, text.find(line)) << line << " in\n" << text;
  }
}

TEST(SampleFlashContent, TheMovieBindsItsTextureMasksASpriteCallsTheGameAndStops) {
  const std::string file = readHostFile(std::string(testBinaryDir()) +
                                        "/sample-source/.texture/en/flash/cutscene/intro.flash");
  ASSERT_GT(file.size(), 8u) << "the sample run-time root is made by the target sample_runtime";
  ASSERT_EQ("CWS", file.substr(0, 3));
  const uint32_t length = sfcU32(file, 4);
  MemoryStream packed(file.data() + 8, int32_t(file.size() - 8));
  MemoryStream inflated;
  ASSERT_TRUE(inflated.decompressFrom(packed, int32_t(length) - 8));
  std::string body(size_t(inflated.size()), '\0');
  inflated.seekTo(0);
  inflated.read(&body[0], inflated.size());
  ASSERT_EQ(length - 8, body.size());

  // 320 x 240 pixels: the rectangle's field size is 14 bits (6400 twips).
  ASSERT_EQ(14, uint8_t(body[0]) >> 3);
  const size_t rectBytes = (5 + 4 * 14 + 7) / 8;
  EXPECT_EQ(12 * 256, sfcU16(body, rectBytes));
  const uint16_t count = sfcU16(body, rectBytes + 2);
  std::vector<SfcTag> tags;
  ASSERT_TRUE(sfcTags(body, rectBytes + 4, tags));

  int frames = 0, firstFrame = -1, lastFrame = -1, clipped = 0, sprites = 0, bitmapFills = 0;
  int engineTextures = 0;
  for (size_t i = 0; i < tags.size(); ++i) {
    const SfcTag& tag = tags[i];
    if (tag.code == 1) {
      ++frames;
      if (firstFrame < 0) firstFrame = int(i);
      lastFrame = int(i);
    } else if (tag.code == 1000) {
      // The engine texture bitmap: character 1, the movie's first texture.
      EXPECT_EQ(0, engineTextures++);
      EXPECT_EQ(1, sfcU16(tag.body, 0));
    } else if (tag.code == 26 && (uint8_t(tag.body[0]) & 0x40)) {
      ++clipped;
    } else if (tag.code == 39) {
      ++sprites;
    } else if (tag.code == 32 &&
               tag.body.find(std::string("\x41\x01\x00", 3)) != std::string::npos) {
      ++bitmapFills;  // a clipped bitmap fill of character 1
    }
  }
  EXPECT_EQ(1, engineTextures);
  EXPECT_EQ(6, frames);
  EXPECT_EQ(frames, count);
  EXPECT_EQ(1, clipped);
  EXPECT_EQ(1, sprites);
  EXPECT_EQ(1, bitmapFills);
  ASSERT_GT(firstFrame, 0);
  // The first frame's actions: "movie_started", one argument, "this",
  // GetVariable, "game", CallMethod.
  const SfcTag& call = tags[size_t(firstFrame) - 1];
  ASSERT_EQ(12, call.code);
  EXPECT_NE(std::string::npos, call.body.find(std::string("movie_started\0", 14)));
  EXPECT_NE(std::string::npos, call.body.find(std::string("this\0\x1C", 6)));
  EXPECT_NE(std::string::npos, call.body.find(std::string("game\0\x52", 6)));
  // The last frame's actions stop the movie.
  const SfcTag& stop = tags[size_t(lastFrame) - 1];
  ASSERT_EQ(12, stop.code);
  EXPECT_EQ(std::string("\x07\x00", 2), stop.body);
}

}  // namespace
