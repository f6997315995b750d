// The light-set record and its source-text parser.
#include "geometry/light_set.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/memory_stream.h"
#include "tests/support/golden_bytes.h"
#include "tests/support/test_streams.h"

namespace {

// The colour terms of one material of a new record, 72 bytes.
std::string newRecordTerms() {
  return hex("00000000 00000000 00000000"    // global
             "0000803f 00000000 00000000"    // main
             "00000000 00000000 00000000"    // ambient
             "0000803f 00000000 00000000"    // diffuse
             "0000803f 00000000 00000000"    // specular
             "0000803f 0000803f 0000803f");  // env
}

std::string newRecordBytes(const std::string& name, const char* flags) {
  std::string bytes = name + std::string(128 - name.size(), '\0');
  bytes += hex(flags);
  bytes += newRecordTerms() + newRecordTerms();
  // power 1, density 16, length 2, soft 0, color (0, 0, 0)
  bytes += hex("0000803f 00008041 00000040 00000000 00000000 00000000 00000000");
  return bytes;
}

}  // namespace

TEST(LightSetRecord, NewRecordWritesTheFieldTable) {
  LightSet set("dusk");
  MemoryStream out;
  EXPECT_EQ(LightSet::kRecordSize, set.write(out));
  EXPECT_EQ(hexOf(newRecordBytes("dusk", "00000000")), hexOf(streamBytes(out)));
}

TEST(LightSetRecord, FieldsLandAtTheirOffsets) {
  LightSet set("x");
  set.flags = 0x2;
  set.exterior.diffuse = {0.5f, 0.25f, 2.0f};
  set.interior.global = {4.0f, 0.0f, 0.0f};
  set.shadowSoft = 8.0f;
  set.shadowColor = {0.0f, 0.0f, 1.0f};
  MemoryStream out;
  ASSERT_EQ(LightSet::kRecordSize, set.write(out));
  const std::string bytes = streamBytes(out);
  EXPECT_EQ(hexOf(hex("02000000")), hexOf(bytes.substr(128, 4)));
  EXPECT_EQ(hexOf(hex("0000003f 0000803e 00000040")), hexOf(bytes.substr(168, 12)));
  EXPECT_EQ(hexOf(hex("00008040")), hexOf(bytes.substr(204, 4)));
  EXPECT_EQ(hexOf(hex("00000041")), hexOf(bytes.substr(288, 4)));
  EXPECT_EQ(hexOf(hex("0000803f")), hexOf(bytes.substr(300, 4)));

  LightSet back;
  MemoryStream in;
  fillStream(in, bytes);
  EXPECT_EQ(LightSet::kRecordSize, back.read(in));
  MemoryStream again;
  back.write(again);
  EXPECT_EQ(bytes, streamBytes(again));
}

// A damaged record's values come out of the read finite and within the
// limit: not a number counts as 0, beyond the limit as the limit.
TEST(LightSetRecord, ValuesAreReadFiniteAndWithinTheLimit) {
  const float nan = std::nanf("");
  LightSet stored("damaged");
  stored.exterior.ambient = LightSetColour{nan, 0.5f, 1e30f};
  stored.interior.env = LightSetColour{-1e30f, nan, 0.25f};
  stored.shadowDensity = nan;
  stored.shadowPower = 1e30f;
  stored.shadowLength = 3.0f;
  stored.shadowColor = LightSetColour{0.1f, -1e30f, nan};
  MemoryStream stream;
  ASSERT_EQ(LightSet::kRecordSize, stored.write(stream));
  stream.seekTo(0);
  LightSet back;
  ASSERT_EQ(LightSet::kRecordSize, back.read(stream));
  const float limit = kLightSetValueLimit;
  EXPECT_EQ(0.0f, back.exterior.ambient.r);
  EXPECT_EQ(0.5f, back.exterior.ambient.g);
  EXPECT_EQ(limit, back.exterior.ambient.b);
  EXPECT_EQ(-limit, back.interior.env.r);
  EXPECT_EQ(0.0f, back.interior.env.g);
  EXPECT_EQ(0.25f, back.interior.env.b);
  EXPECT_EQ(0.0f, back.shadowDensity);
  EXPECT_EQ(limit, back.shadowPower);
  EXPECT_EQ(3.0f, back.shadowLength);
  EXPECT_EQ(0.1f, back.shadowColor.r);
  EXPECT_EQ(-limit, back.shadowColor.g);
  EXPECT_EQ(0.0f, back.shadowColor.b);
  EXPECT_STREQ("damaged", back.name);
}

TEST(LightSetRecord, ShortRecordFailsAndKeepsTheName) {
  std::string bytes = newRecordBytes("full", "02000000");
  MemoryStream in;
  fillStream(in, bytes.substr(0, 300));
  LightSet set("kept");
  EXPECT_LT(set.read(in), 0);
  EXPECT_STREQ("kept", set.name);
}

TEST(LightSetRecord, StoredNameWithoutTerminatorStaysBounded) {
  std::string bytes = newRecordBytes("", "00000000");
  bytes.replace(0, 128, std::string(128, 'n'));
  MemoryStream in;
  fillStream(in, bytes);
  LightSet set;
  ASSERT_EQ(LightSet::kRecordSize, set.read(in));
  EXPECT_EQ(std::string(127, 'n'), set.name);
}

TEST(LightSetSource, NumbersFollowTheTextRules) {
  struct Case {
    const char* text;
    float expected;
  };
  const Case cases[] = {
      {"255", 255.0f},     {"255,0 1", 255.0f},  {"12.5", 12.5f},     {"-20", 20.0f},
      {"2\t55 ", 255.0f},  {"abc7x", 7.0f},      {"1.2.3", -12345.0f}, {"1,2,3", -12345.0f},
      {"", 0.0f},          {"   ", 0.0f},        {"\r\n42\n", 42.0f},  {"1,5.", 1.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    size_t position = 0;
    EXPECT_FLOAT_EQ(c.expected, readLightSetNumber(c.text, position));
  }
  // The next number starts at the character that ended the previous one.
  std::string text = "1 2,5\n3";
  size_t position = 0;
  EXPECT_FLOAT_EQ(1.0f, readLightSetNumber(text, position));
  EXPECT_EQ(1u, position);
  EXPECT_FLOAT_EQ(2.5f, readLightSetNumber(text, position));
  EXPECT_FLOAT_EQ(3.0f, readLightSetNumber(text, position));
  EXPECT_EQ(text.size(), position);
}

TEST(LightSetSource, KeysAreFoundAfterTheirSectionWord) {
  struct ColourCase {
    const char* text;
    const char* field;
    LightSetColour expected;
  };
  auto pick = [](LightSet& s, const std::string& field) -> LightSetColour& {
    if (field == "exterior.diffuse") return s.exterior.diffuse;
    if (field == "exterior.env") return s.exterior.env;
    if (field == "exterior.main") return s.exterior.main;
    if (field == "interior.env") return s.interior.env;
    if (field == "interior.global") return s.interior.global;
    return s.shadowColor;
  };
  const ColourCase cases[] = {
      {"exterior diffuse 255,0 128 0", "exterior.diffuse", {1.0f, 128.0f / 255.0f, 0.0f}},
      {"exterior diffuse -20 0 0", "exterior.diffuse", {20.0f / 255.0f, 0.0f, 0.0f}},
      {"EXTERIOR: Diffuse 51 102 255", "exterior.diffuse", {0.2f, 0.4f, 1.0f}},
      // A key before its section word does not count.
      {"main 51 51 51 exterior main 102 102 102", "exterior.main", {0.4f, 0.4f, 0.4f}},
      // Without "env" after "interior" the new-record value stays...
      {"exterior env 51 51 51 interior global 1 1 1", "interior.env", {1.0f, 1.0f, 1.0f}},
      // ...and any "env" after the word is taken, wherever it stands.
      {"interior global 0 0 0 shadow env 51 51 51", "interior.env", {0.2f, 0.2f, 0.2f}},
      {"exterior env 51 51 51", "exterior.env", {0.2f, 0.2f, 0.2f}},
      {"shadow color 255 0 255", "shadow.color", {1.0f, 0.0f, 1.0f}},
      // No section word: the key is not read.
      {"diffuse 0 0 0", "exterior.diffuse", {1.0f, 0.0f, 0.0f}},
  };
  for (const ColourCase& c : cases) {
    SCOPED_TRACE(c.text);
    LightSet set("s");
    set.parseSource(c.text);
    const LightSetColour& got = pick(set, c.field);
    EXPECT_NEAR(c.expected.r, got.r, 1e-5);
    EXPECT_NEAR(c.expected.g, got.g, 1e-5);
    EXPECT_NEAR(c.expected.b, got.b, 1e-5);
  }
}

TEST(LightSetSource, ShadowValuesAreUnscaled) {
  LightSet set("s");
  set.parseSource(
      "exterior: global 10 10 12, main 255 240 220, ambient 40 40 48, diffuse 200 200 200, "
      "specular 90 90 90, env 255 255 255. interior: global 5 5 5, main 180 170 160, ambient "
      "30 30 30, diffuse 150 150 150, specular 60 60 60, env 128 128 128. shadow: power 1 "
      "density 16 length 2 soft 0.5 color 20 20 30.");
  EXPECT_FLOAT_EQ(1.0f, set.shadowPower);
  EXPECT_FLOAT_EQ(16.0f, set.shadowDensity);
  EXPECT_FLOAT_EQ(2.0f, set.shadowLength);
  EXPECT_FLOAT_EQ(0.5f, set.shadowSoft);
  EXPECT_NEAR(30.0f / 255.0f, set.shadowColor.b, 1e-6);
  EXPECT_NEAR(12.0f / 255.0f, set.exterior.global.b, 1e-6);
  EXPECT_NEAR(240.0f / 255.0f, set.exterior.main.g, 1e-6);
  EXPECT_NEAR(150.0f / 255.0f, set.interior.diffuse.r, 1e-6);
  EXPECT_NEAR(128.0f / 255.0f, set.interior.env.b, 1e-6);
  EXPECT_STREQ("s", set.name);
}
