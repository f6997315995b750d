// The stored material: header bytes at their offsets, the source slots'
// stream form, reading back, and checking the sources by name.
#include "render/material_data.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/memory_stream.h"
#include "render/material_instance.h"
#include "tests/render/fake_texture_slot_services.h"
#include "tests/support/golden_bytes.h"
#include "tests/support/test_streams.h"
#include "tests/support/test_support.h"

namespace {

// A header whose every word differs from its default, so a swapped or
// missing field shows in the bytes.
MaterialHeader distinctHeader() {
  MaterialHeader h;
  h.type = 29;
  h.colourSet = 1;
  h.flags = 2;
  const float a[3] = {1.0f, 0.5f, 0.25f};
  const float b[3] = {2.0f, 0.0f, -1.0f};
  std::memcpy(h.colourA, a, sizeof a);
  std::memcpy(h.colourB, b, sizeof b);
  h.shaderValue = 1.5f;
  h.stateCounterBase = 7;
  h.alphaTest = 1;
  h.opacity = 0.75f;
  h.blendRule = 3;
  h.stateColumn = 2;
  h.filterIndex = 1;
  h.blendSelector = 2;
  h.reserved68 = 0x11223344;
  h.vertexAnimation = 5;
  h.scaleB = 4.0f;
  h.scaleA = 0.5f;
  h.reserved84[0] = 8;
  h.reserved84[1] = 9;
  h.reserved84[2] = 10;
  h.reserved96 = 1;
  h.angle1 = 90.0f;
  h.angle2 = -45.0f;
  h.length1 = 2.0f;
  h.length2 = 3.0f;
  return h;
}

// The header above, word by word from the offset table.
const char* const kDistinctHeaderBytes =
    "1d 00 00 00  01 00 00 00  02 00 00 00"  // 0 type, 4 colour set, 8 flags
    "00 00 80 3f  00 00 00 3f  00 00 80 3e"  // 12 colour A
    "00 00 00 40  00 00 00 00  00 00 80 bf"  // 24 colour B
    "00 00 c0 3f  07 00 00 00  01 00 00 00"  // 36 shader value, 40 counter, 44 alpha test
    "00 00 40 3f  03 00 00 00  02 00 00 00"  // 48 opacity, 52 blend rule, 56 state column
    "01 00 00 00  02 00 00 00  44 33 22 11"  // 60 filter, 64 blend selector, 68 reserved
    "05 00 00 00  00 00 80 40  00 00 00 3f"  // 72 vertex animation, 76 scale b, 80 scale a
    "08 00 00 00  09 00 00 00  0a 00 00 00"  // 84 reserved
    "01 00 00 00  00 00 b4 42  00 00 34 c2"  // 96 reserved, 100 angle 1, 104 angle 2
    "00 00 00 40  00 00 40 40";              // 108 length 1, 112 length 2

}  // namespace

TEST(MaterialDataTest, TheHeaderIsWrittenWordByWordAtItsOffsets) {
  MemoryStream s;
  const MaterialHeader h = distinctHeader();
  EXPECT_EQ(MaterialHeader::kSize, h.write(s));
  EXPECT_EQ(hexOf(hex(kDistinctHeaderBytes)), hexOf(streamBytes(s)));
}

TEST(MaterialDataTest, ResetHeaderDefaults) {
  MemoryStream s;
  MaterialHeader().write(s);
  const std::string expected =
      hex("03 00 00 00  00 00 00 00  00 00 00 00"
          "00 00 00 3f  00 00 00 3f  00 00 00 3f"
          "00 00 00 3f  00 00 00 3f  00 00 00 3f"
          "00 00 80 3f  00 00 00 00  00 00 00 00"
          "00 00 80 3f  00 00 00 00  01 00 00 00"
          "00 00 00 00  00 00 00 00  00 00 00 00"
          "00 00 00 00  00 00 00 00  00 00 00 00"
          "00 00 00 00  00 00 00 00  00 00 00 00"
          "01 00 00 00  00 00 00 00  00 00 00 00"
          "00 00 00 00  00 00 00 00");
  EXPECT_EQ(hexOf(expected), hexOf(streamBytes(s)));
}

TEST(MaterialDataTest, ARecordIsTheHeaderThenFourSlots) {
  MaterialData data;
  data.header = distinctHeader();
  data.sources[MaterialData::kDiffuse].set(0, "Rock", 1, 2, 0);
  data.sources[MaterialData::kTerrain].set(1, "ground", 0, 0, 1);
  MemoryStream s;
  const std::string expected =
      hex(kDistinctHeaderBytes) +
      hex("01  00 00 00 00  00 00 00 00  01 00 00 00  02 00 00 00  00  04 00") + "rock" +
      hex("00") + hex("00") +
      hex("01  00 00 00 00  01 00 00 00  00 00 00 00  00 00 00 00  01  06 00") + "ground";
  EXPECT_EQ(int32_t(expected.size()), data.write(s));
  EXPECT_EQ(hexOf(expected), hexOf(streamBytes(s)));

  MemoryStream in;
  fillStream(in, expected);
  MaterialData back;
  EXPECT_EQ(int32_t(expected.size()), back.read(in));
  EXPECT_EQ(5, back.vertexAnimation());
  EXPECT_EQ(29u, back.header.type);
  EXPECT_FLOAT_EQ(-45.0f, back.header.angle2);
  EXPECT_TRUE(back.sources[MaterialData::kDiffuse].enabled);
  EXPECT_STREQ("rock", back.sources[MaterialData::kDiffuse].name);
  EXPECT_EQ(2, back.sources[MaterialData::kDiffuse].addressV);
  EXPECT_FALSE(back.sources[MaterialData::kLightmap].enabled);
  EXPECT_STREQ("ground", back.sources[MaterialData::kTerrain].name);
  MemoryStream again;
  back.write(again);
  EXPECT_EQ(hexOf(expected), hexOf(streamBytes(again)));
}

TEST(MaterialDataTest, BrokenRecordsFail) {
  const std::string header = hex(kDistinctHeaderBytes);
  const std::string off = hex("00");
  struct Case {
    const char* what;
    std::string bytes;
    int32_t result;
  };
  const Case cases[] = {
      {"short header", header.substr(0, 115), -1},
      {"no slots", header, -1},
      {"three slots", header + off + off + off, -1},
      {"kind 3",
       header + hex("01 00000000 03000000 00000000 00000000 00 0100") + "a" + off + off + off, -1},
      {"empty name",
       header + hex("01 00000000 00000000 00000000 00000000 00 0000") + off + off + off, -777},
      {"name cut short", header + hex("01 00000000 00000000 00000000 00000000 00 0500") + "ab", -1},
  };
  for (const Case& c : cases) {
    LogCapture log;
    MemoryStream s;
    fillStream(s, c.bytes);
    MaterialData data;
    EXPECT_EQ(c.result, data.read(s)) << c.what;
  }
}

TEST(MaterialDataTest, SourcesMustBeKnownToTheTextureManager) {
  FakeSlotServices textures;
  textures.add("rock");
  MaterialData data;
  data.sources[MaterialData::kDiffuse].set(0, "rock", 1, 1, 0);
  data.sources[MaterialData::kTerrain].set(0, "nowhere", 1, 1, 0);
  LogCapture log;
  EXPECT_FALSE(data.validateTextures());
  EXPECT_EQ(std::vector<std::string>{"Invalid texture [Terrain]"}, log.texts());
  data.sources[MaterialData::kTerrain].enabled = false;
  EXPECT_TRUE(data.validateTextures());
}

// Mutated material records (header words and slot fields, cut at any
// length) read to a clean result: a failure, or a record that writes back
// and reads again unchanged.
TEST(MaterialDataTest, MutatedRecordsReadCleanly) {
  MaterialData source;
  source.header = distinctHeader();
  source.sources[MaterialData::kDiffuse].set(0, "water#h8x12", 1, 2, 0);
  source.sources[MaterialData::kLightmap].set(2, "lm", 0, 3, 1);
  source.sources[MaterialData::kTerrain].set(1, "ground", 0, 0, 1);
  MemoryStream original;
  ASSERT_GT(source.write(original), 0);
  const std::string bytes = streamBytes(original);

  std::mt19937 random(27);
  LogCapture quiet;
  for (int round = 0; round < 3000; ++round) {
    std::string mutated = bytes;
    const int changes = 1 + int(random() % 6);
    for (int i = 0; i < changes; ++i) {
      const size_t at = random() % mutated.size();
      switch (random() % 4) {
        case 0:
          mutated[at] = char(random());
          break;
        case 1:
          mutated[at] = char(0xff);
          break;
        case 2:
          mutated[at] = 0;
          break;
        default:
          mutated[at] = char(mutated[at] ^ (1 << (random() % 8)));
          break;
      }
    }
    if (random() % 4 == 0) mutated.resize(random() % mutated.size());
    MemoryStream in;
    fillStream(in, mutated);
    MaterialData data;
    const int32_t result = data.read(in);
    ASSERT_LE(result, int32_t(mutated.size())) << round;
    if (result < 0) continue;
    // What was taken writes back and reads again to the same record (flag
    // bytes and names cut at a zero byte are normalised on the way).
    MemoryStream out;
    ASSERT_GT(data.write(out), 0) << round;
    out.seekTo(0);
    MaterialData again;
    ASSERT_EQ(out.size(), again.read(out)) << round;
    MemoryStream twice;
    again.write(twice);
    EXPECT_EQ(streamBytes(out), streamBytes(twice)) << round;
    // A record read from anywhere sets up and binds without reading past
    // its tables.
    MaterialInstance instance;
    instance.setup(data);
    instance.applyStateTable(int32_t(random() % 3));
    instance.release(0);
  }
}
