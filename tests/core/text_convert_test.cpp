// Text conversion, the number parser, hexadecimal and the string helpers.
#include "core/text_convert.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Each character is one byte on the narrow side and one UTF-16 unit on the wide side, so lengths
// match in both directions. The last loop depends on that when it indexes both texts with the same
// i.
TEST(TextConvert, WideAndNarrowKeepTheLength) {
  EXPECT_EQ(toWide("hello"), u"hello");
  EXPECT_EQ(toWide("hello").size(), 5u);
  EXPECT_EQ(toWide(""), u"");
  // Windows-1251: 0xC0 is the Cyrillic capital A, 0xFF the small ya.
  EXPECT_EQ(toWide("\xC0\xFF"), std::u16string(u"\u0410\u044F"));
  // Without a code page argument the conversion must still reverse the Cyrillic case above; the
  // next line passes the page by name.
  EXPECT_EQ(toNarrow(u"\u0410\u044F"), "\xC0\xFF");
  EXPECT_EQ(toNarrow(u"abc", platform::CP_1251), "abc");
  // A character the code page lacks becomes '?', and the length stays.
  EXPECT_EQ(toNarrow(u"a\u4E2Db"), "a?b");
  // Zero characters inside a text are converted like any other.
  EXPECT_EQ(toWide(std::string("a\0b", 3)), std::u16string(u"a\0b", 3));
  // Built from 1 to 255, so index i holds byte i + 1, which is the number the failure message
  // prints.
  const std::string all = [] {
    std::string s;
    for (int c = 1; c < 256; ++c) s += char(c);
    return s;
  }();
  std::string back = toNarrow(toWide(all));
  for (size_t i = 0; i < all.size(); ++i) {
    // 0x98 is the one byte without a character in Windows-1251.
    if (all[i] != '\x98') {
      EXPECT_EQ(back[i], all[i]) << "byte " << i + 1;
    }
  }
}

// A comma and a point both work as the decimal separator. Repeating the same one refuses the text
// ("1.2.3"), while a different second one ends the number, so "1,5.3" gives 1.5. A later minus
// also ends it: "1-2" gives 1 and "--3" gives 0. Letters, a plus and a leading blank give
// kNotANumber.
TEST(ParseNumber, Cases) {
  struct Case {
    const char* text;
    float value;
  };
  const Case cases[] = {
      {"3,5", 3.5f},     {"-2", -2.0f},      {"1.2.3", kNotANumber}, {"1,2,3", kNotANumber},
      {"12a", kNotANumber}, {"", 0.0f},      {"1,5.3", 1.5f},        {"0.25", 0.25f},
      {"-0,5", -0.5f},   {",5", 0.5f},       {"7.", 7.0f},           {"1-2", 1.0f},
      {"-", 0.0f},       {"--3", 0.0f},      {" 1", kNotANumber},    {"1e5", kNotANumber},
      {"+1", kNotANumber}, {"0x10", kNotANumber}, {"100000", 100000.0f},
      {"-12345", kNotANumber},  // the marker itself reads back as the marker
  };
  for (const auto& c : cases) {
    // Exact comparison works because fractions such as 3.5 and 0.25 have exact binary forms, and
    // because kNotANumber is the ordinary value -12345; a real NaN would not equal itself.
    EXPECT_EQ(parseNumber(c.text), c.value) << '"' << c.text << '"';
    EXPECT_EQ(parseNumber(std::string(c.text)), c.value) << '"' << c.text << '"';
  }
  // Null gives the marker, unlike the empty text in the table, which reads as 0.
  EXPECT_EQ(parseNumber(nullptr), kNotANumber);
}

TEST(ParseNumber, OutOfRangeDigitRuns) {
  // 400 nines are far above the largest float, about 3.4e38, so the result is an infinity that
  // keeps its sign instead of the marker.
  std::string huge(400, '9');
  EXPECT_TRUE(std::isinf(parseNumber(huge)));
  EXPECT_GT(parseNumber(huge), 0.0f);
  EXPECT_LT(parseNumber("-" + huge), 0.0f);
  // The 1 stands at 10^-401, below the smallest float, so the value becomes 0 without being
  // refused.
  EXPECT_EQ(parseNumber("0." + std::string(400, '0') + "1"), 0.0f);
}

TEST(Hex, BytesToHex) {
  const unsigned char bytes[] = {0x00, 0x0A, 0xFF, 0x7c};
  EXPECT_EQ(bytesToHex(bytes, 4), "000AFF7C");
  EXPECT_EQ(bytesToHex(bytes, 0), "");
  // Two bytes fill four characters, and the returned pointer stands just after them. The '#' left
  // in the fifth place shows that a caller must add its own terminator.
  char target[9];
  std::memset(target, '#', sizeof target);
  char* end = bytesToHexChars(target, bytes + 1, 2);
  EXPECT_EQ(end, target + 4);
  EXPECT_EQ(std::string(target, 5), "0AFF#");  // no terminator
}

TEST(Hex, HexToBytes) {
  // `count` is the number of bytes wanted, so the text must have exactly twice as many characters:
  // "0A1B" passes with 2 and fails with 1.
  struct Case {
    std::string text;
    size_t count;
    bool ok;
    std::string bytes;
  };
  const Case cases[] = {
      {"0A1B", 2, true, "\x0A\x1B"},
      {"0a1b", 2, true, "\x0A\x1B"},  // lower case reads as hexadecimal too
      {"FF00", 2, true, std::string("\xFF\x00", 2)},
      {"", 0, true, ""},
      {"0A1", 2, false, ""},          // wrong length
      {"0A1B2", 2, false, ""},
      {"0A1B", 1, false, ""},
      {"0G1B", 2, false, ""},         // not a digit
      {"0A 1", 2, false, ""},
      {std::string("0\0", 2), 1, false, ""},
  };
  for (const auto& c : cases) {
    // The fill exposes partial writes. "0A 1" starts with a valid pair, so a reader that stored
    // bytes while checking would leave 0x0A in out[0] before failing.
    unsigned char out[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    EXPECT_EQ(hexToBytes(c.text, out, c.count), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(std::string(reinterpret_cast<char*>(out), c.count), c.bytes) << c.text;
    } else {
      for (unsigned char b : out) EXPECT_EQ(b, 0xEE) << "written on failure: " << c.text;
    }
  }
  unsigned char all[256];
  for (int i = 0; i < 256; ++i) all[i] = static_cast<unsigned char>(i);
  unsigned char back[256] = {};
  ASSERT_TRUE(hexToBytes(bytesToHex(all, 256), back, 256));
  EXPECT_EQ(std::memcmp(all, back, 256), 0);
}

// A text of blanks only shrinks to one blank, not to nothing; the empty text stays empty.
TEST(StringHelpers, TrimSpaces) {
  struct Case {
    const char* text;
    const char* trimmed;
  };
  const Case cases[] = {
      {"  a b  ", "a b"}, {"", ""}, {"   ", " "}, {" ", " "}, {"x", "x"},
      {"\tx ", "\tx"},  // only blanks are trimmed
  };
  for (const auto& c : cases) EXPECT_EQ(trimSpaces(c.text), c.trimmed) << '"' << c.text << '"';
}

TEST(StringHelpers, Substring) {
  EXPECT_EQ(substring("abcdef", 2, 3), "cde");
  EXPECT_EQ(substring("abcdef", 4, 10), "ef");
  EXPECT_EQ(substring("abcdef", 6, 1), "");
  // A start beyond the end gives an empty text, where std::string::substr would throw.
  EXPECT_EQ(substring("abcdef", 60, 1), "");
  EXPECT_EQ(substring("abcdef", 0, 0), "");
}

TEST(StringHelpers, StringDiffers) {
  EXPECT_FALSE(stringDiffers("abc", "abc"));
  EXPECT_TRUE(stringDiffers("abc", "abd"));
  EXPECT_TRUE(stringDiffers("abc", "ab"));
  EXPECT_TRUE(stringDiffers("ab", "abc"));
  EXPECT_TRUE(stringDiffers("ABC", "abc"));
  // A null second text counts as empty, so it equals "" and differs from "a".
  EXPECT_FALSE(stringDiffers("", nullptr));
  EXPECT_TRUE(stringDiffers("a", nullptr));
  // The whole length counts: the four characters with a zero inside differ from "ab", though a C
  // string comparison would stop at the zero and find them equal.
  EXPECT_TRUE(stringDiffers(std::string("ab\0c", 4), "ab"));
}

TEST(StringHelpers, ReallocBuffer) {
  char* block = nullptr;
  // Size 0 with no block returns false, while size 0 with a block, at the end of this test, frees
  // it and returns true. The result alone therefore does not tell whether memory is held.
  EXPECT_FALSE(reallocBuffer(block, 0));
  EXPECT_EQ(block, nullptr);
  ASSERT_TRUE(reallocBuffer(block, 4));
  ASSERT_NE(block, nullptr);
  // Four bytes include the terminator, so the block can be compared as a C string after it grows.
  std::memcpy(block, "abc", 4);
  ASSERT_TRUE(reallocBuffer(block, 1 << 20));
  EXPECT_STREQ(block, "abc");  // the content moves with the block
#ifndef __SANITIZE_ADDRESS__  // the sanitizer aborts on an impossible size
  // A failed resize must leave both pointer and content as they were, since the caller still owns
  // the old block and has to free it.
  char* before = block;
  EXPECT_FALSE(reallocBuffer(block, size_t(-1) / 2));  // cannot be had
  EXPECT_EQ(block, before);
  EXPECT_STREQ(block, "abc");
#endif
  EXPECT_TRUE(reallocBuffer(block, 0));  // resizing to nothing frees it
  EXPECT_EQ(block, nullptr);
}

}  // namespace
