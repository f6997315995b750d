// Colours: hexadecimal texts, packed integers, the halving setters and the
// 16-byte stream form.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/argb_color.h"
#include "core/memory_stream.h"
#include "tests/support/golden_bytes.h"
#include "tests/support/test_streams.h"
#include "tests/support/test_support.h"

namespace {

// A colour that no parse produces, to see what a failed parse leaves.
const ARGBColor kBefore(0.1f, 0.2f, 0.3f, 0.4f);

// The expected channels are doubles such as 128 / 255.0 while the colour holds floats, so they are
// compared within 1e-6. The label tells which table row or setter failed.
void expectColor(const ARGBColor& c, double r, double g, double b, double a, const std::string& what) {
  EXPECT_NEAR(r, c.r, 1e-6) << what;
  EXPECT_NEAR(g, c.g, 1e-6) << what;
  EXPECT_NEAR(b, c.b, 1e-6) << what;
  EXPECT_NEAR(a, c.a, 1e-6) << what;
}

}  // namespace

TEST(ARGBColor, ParsesHexadecimalTexts) {
  // Shared by the three rows whose offending digit is a g; the upper-case G row expects it in
  // lower case too.
  const std::string six = "Unexpected symbol [g] in color value string";
  struct Case {
    const char* text;
    bool ok;
    double r, g, b, a;
    std::vector<std::string> log;
  } cases[] = {
      {"#FF8000", true, 1.0, 128 / 255.0, 0.0, 1.0, {}},
      {"ff8000", true, 1.0, 128 / 255.0, 0.0, 1.0, {}},
      {"x80FF0000", true, 1.0, 0.0, 0.0, 128 / 255.0, {}},
      {"#x00ff7f", true, 0.0, 1.0, 127 / 255.0, 1.0, {}},
      {"#0a0B0c0D", true, 11 / 255.0, 12 / 255.0, 13 / 255.0, 10 / 255.0, {}},
      // Five, seven and nine digits, and prefixes in the wrong order or twice.
      {"ff800", false, 0.1, 0.2, 0.3, 0.4, {}},
      {"#ff80001", false, 0.1, 0.2, 0.3, 0.4, {}},
      {"ff8000112", false, 0.1, 0.2, 0.3, 0.4, {}},
      {"x#ff8000", false, 0.1, 0.2, 0.3, 0.4, {}},
      {"##ff8000", false, 0.1, 0.2, 0.3, 0.4, {}},
      {"", false, 0.1, 0.2, 0.3, 0.4, {}},
      // A bad digit among six: alpha is already 1 by then.
      {"12g456", false, 0.1, 0.2, 0.3, 1.0, {six}},
      {"#12G456", false, 0.1, 0.2, 0.3, 1.0, {six}},
      // Read from the last digit: the last bad one is named.
      {"1z345g", false, 0.1, 0.2, 0.3, 1.0, {six}},
      // A bad digit among eight leaves alpha too.
      {"8000ff0z", false, 0.1, 0.2, 0.3, 0.4, {"Unexpected symbol [z] in color value string"}},
      {"x80 0ff00", false, 0.1, 0.2, 0.3, 0.4, {"Unexpected symbol [ ] in color value string"}},
  };
  // The colour is checked after failures as well, because a refused text can still have changed
  // alpha. The log separates two kinds of refusal: a wrong length or prefix is silent, a bad digit
  // gives exactly one message.
  for (const Case& c : cases) {
    LogCapture log;
    ARGBColor color = kBefore;
    EXPECT_EQ(c.ok, color.parse(c.text)) << c.text;
    expectColor(color, c.r, c.g, c.b, c.a, c.text);
    EXPECT_EQ(c.log, log.texts()) << c.text;
  }
}

// All three text readers accept a null pointer as an ordinary failure: they return false, log
// nothing and keep the colour.
TEST(ARGBColor, ANullTextIsRefused) {
  LogCapture log;
  ARGBColor color = kBefore;
  EXPECT_FALSE(color.parse(nullptr));
  EXPECT_FALSE(color.parseHex6(nullptr));
  EXPECT_FALSE(color.parseHalf(nullptr));
  expectColor(color, 0.1, 0.2, 0.3, 0.4, "null");
  EXPECT_TRUE(log.texts().empty());
}

TEST(ARGBColor, SixDigitsSetTheColourChannelsOnly) {
  struct Case {
    const char* text;
    bool ok;
  } cases[] = {{"00FF80", true}, {"#00ff80", false}, {"0ff80", false}, {"00ff800", false}};
  for (const Case& c : cases) {
    ARGBColor color = kBefore;
    EXPECT_EQ(c.ok, color.parseHex6(c.text)) << c.text;
    if (c.ok) {
      expectColor(color, 0.0, 1.0, 128 / 255.0, 0.4, c.text);
    } else {
      expectColor(color, 0.1, 0.2, 0.3, 0.4, c.text);
    }
  }
}

TEST(ARGBColor, PackedIntegersGiveOneChannelPerByte) {
  ARGBColor color = kBefore;
  // Red is the highest of the three bytes: 0x40, 0xFF and 0x01 give 64, 255 and 1 over 255. There
  // is no alpha byte, so alpha keeps its 0.4.
  EXPECT_TRUE(color.setRgb(0x40FF01));
  expectColor(color, 64 / 255.0, 1.0, 1 / 255.0, 0.4, "setRgb");
  // Only the low 24 bits count.
  EXPECT_TRUE(color.setRgb(0xAB000000));
  expectColor(color, 0.0, 0.0, 0.0, 0.4, "setRgb high byte");
  // Here the top byte is alpha: 0x80 goes to alpha, 0xFF to red, 0x00 to green and 0x40 to blue.
  color.setArgb(0x80FF0040);
  expectColor(color, 1.0, 0.0, 64 / 255.0, 128 / 255.0, "setArgb");
  // Full bytes are exactly full intensity.
  color.setArgb(0xFFFFFFFF);
  // Compared exactly, because the tolerance of expectColor would let a value just below 1 pass.
  EXPECT_EQ(1.0f, color.r);
  EXPECT_EQ(1.0f, color.a);
  // Levels outside 0 to 1 are stored unclamped, and alpha becomes 1 when it is not given.
  color.set(0.25f, -1.0f, 2.0f);
  expectColor(color, 0.25, -1.0, 2.0, 1.0, "set");
}

TEST(ARGBColor, TheHalvingSettersHalveTheColourButNotAlpha) {
  ARGBColor color = kBefore;
  EXPECT_TRUE(color.parseHalf("ffffff"));
  EXPECT_EQ(0.5f, color.r);
  EXPECT_EQ(0.5f, color.g);
  EXPECT_EQ(0.5f, color.b);
  EXPECT_EQ(1.0f, color.a);

  EXPECT_TRUE(color.setArgbHalf(0x80FFFFFF));
  expectColor(color, 0.5, 0.5, 0.5, 128 / 255.0, "setArgbHalf");

  // The digits split into alpha 0x40, red 0x80, green 0xff and blue 0x00. Red is 128 / 255 halved,
  // hence 128 / 510, while alpha stays at 64 / 255.
  EXPECT_TRUE(color.parseHalf("#4080ff00"));
  expectColor(color, 128 / 510.0, 0.5, 0.0, 64 / 255.0, "parseHalf eight digits");

  // A failed parse halves nothing.
  LogCapture log;
  color = kBefore;
  // Halving the old colour in spite of the failure would show as 0.05, 0.1 and 0.15.
  EXPECT_FALSE(color.parseHalf("fffff"));
  expectColor(color, 0.1, 0.2, 0.3, 0.4, "parseHalf five digits");
}

TEST(ARGBColor, StreamFormIsFourFloats) {
  // Four little-endian floats in the order red, green, blue, alpha. The values are exact in
  // binary, so they can be compared without tolerance, and the -2 shows that neither direction
  // clamps.
  const std::string golden = hex("00 00 80 3f") +  // r 1
                             hex("00 00 00 3f") +  // g 0.5
                             hex("00 00 80 3e") +  // b 0.25
                             hex("00 00 00 c0");   // a -2
  MemoryStream out;
  ASSERT_EQ(16, ARGBColor(1.0f, 0.5f, 0.25f, -2.0f).write(out));
  EXPECT_EQ(hexOf(golden), hexOf(streamBytes(out)));

  MemoryStream in(golden.data(), int32_t(golden.size()));
  ARGBColor color;
  ASSERT_EQ(16, color.read(in));
  EXPECT_EQ(1.0f, color.r);
  EXPECT_EQ(0.5f, color.g);
  EXPECT_EQ(0.25f, color.b);
  EXPECT_EQ(-2.0f, color.a);
}

TEST(ARGBColor, ACutRecordLeavesTheColourAsItWas) {
  const std::string golden = hex("00 00 80 3f 00 00 00 3f 00 00 80 3e 00 00 00 c0");
  // Reading is all or nothing: with 12 bytes three channels are complete in the stream, and still
  // none of them may be taken over.
  for (size_t n = 0; n < golden.size(); ++n) {
    MemoryStream in(golden.data(), int32_t(n));
    ARGBColor color = kBefore;
    EXPECT_LT(color.read(in), 0) << n;
    expectColor(color, 0.1, 0.2, 0.3, 0.4, std::to_string(n) + " bytes");
  }
}
