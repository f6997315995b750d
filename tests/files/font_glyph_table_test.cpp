// Font glyph tables: the stream form, the magic number, tables cut short,
// and the character-to-glyph mapping.
#include "files/font_glyph_table.h"

#include <gtest/gtest.h>

#include "core/memory_stream.h"
#include "tests/support/golden_bytes.h"
#include "tests/support/test_support.h"

namespace {

// Both ends belong to the range, and `glyph` is the glyph of `first`: {32, 126, 1} takes code 126
// to glyph 1 + 94 = 95. A stored range has a fourth word, which tableStream sets to 0x77.
struct Range {
  uint32_t first, last, glyph;
};

// A table stream of `glyphs` records (word 0 = index, word k = index + k / 10)
// and the given ranges.
MemoryStream* tableStream(uint32_t glyphs, const std::vector<Range>& ranges,
                          uint32_t magic = FontGlyphTable::kMagic) {
  // The caller owns the stream; the tests below hold it in a unique_ptr.
  auto* s = new MemoryStream();
  s->writeValue(magic);
  s->writeValue(uint32_t(0xABCD));
  s->writeValue(1.5f);
  s->writeValue(10.0f);
  s->writeValue(4.0f);
  s->writeValue(glyphs);
  for (uint32_t g = 0; g < glyphs; ++g) {
    s->writeValue(int32_t(g));
    // Twelve floats after the 4-byte index make a record of 52 bytes. Glyph 37 gets 37.1 as word 1
    // and 38.2 as word 12, so a value read from the wrong place shows up.
    for (int k = 1; k <= 12; ++k) s->writeValue(float(g) + k / 10.0f);
  }
  s->writeValue(uint32_t(ranges.size()));
  for (const Range& r : ranges) {
    s->writeValue(r.first);
    s->writeValue(r.last);
    s->writeValue(r.glyph);
    s->writeValue(uint32_t(0x77));
  }
  // The writes leave the position at the end; reading has to start at the magic number.
  s->seekTo(0);
  return s;
}

// The two ranges map onto glyphs 1 to 95 and 96 to 159 without a gap, so a table needs 160 glyphs
// for every code in them to have a record.
const std::vector<Range> kLatinCyrillic = {{32, 126, 1}, {1040, 1103, 96}};

}  // namespace

TEST(FontGlyphTable, ReadsTheHeaderGlyphsAndRanges) {
  std::unique_ptr<MemoryStream> s(tableStream(160, kLatinCyrillic));
  FontGlyphTable table;
  // A successful read returns the bytes it consumed, here the whole stream.
  EXPECT_EQ(s->size(), table.read(*s));
  // Six header words take 24 bytes, each glyph 52, the range count 4 and each range 16: 24 + 8320
  // + 4 + 32 = 8380.
  EXPECT_EQ(24 + 160 * 52 + 4 + 2 * 16, s->size());
  EXPECT_EQ(0xABCDu, table.headerValue1());
  EXPECT_EQ(1.5f, table.horizontalMetric());
  EXPECT_EQ(10.0f, table.lineValue3());
  EXPECT_EQ(4.0f, table.lineValue4());
  ASSERT_EQ(160, table.glyphs().count());
  EXPECT_EQ(37, table.glyphs()[37].word0);
  EXPECT_FLOAT_EQ(37.9f, table.glyphs()[37].words[8]);  // word 9: the advance
  ASSERT_EQ(2, table.ranges().count());
  EXPECT_EQ(1040u, table.ranges()[1].first);
  EXPECT_EQ(0x77u, table.ranges()[1].reserved);
}

TEST(FontGlyphTable, CodesMapThroughTheFirstMatchingRange) {
  std::unique_ptr<MemoryStream> s(tableStream(160, kLatinCyrillic));
  FontGlyphTable table;
  ASSERT_GT(table.read(*s), 0);
  struct Case {
    char16_t code;
    // The glyph is the range's first glyph plus the code's distance from its first code: 65 gives
    // 1 + 33 = 34 and 1041 gives 96 + 1 = 97. Codes 31 and 200 lie in no range and give 0; 32, 126
    // and 1103 are ends of ranges.
    uint32_t glyph;
  } cases[] = {{65, 34}, {1041, 97}, {200, 0}, {32, 1}, {126, 95}, {1103, 159}, {31, 0}};
  for (const Case& c : cases) EXPECT_EQ(c.glyph, table.glyphOfCode(c.code)) << int(c.code);
  // Narrow characters go through the code page: 0xC1 is U+0411 (1041).
  EXPECT_EQ(97u, table.glyphOfChar('\xC1'));
  EXPECT_EQ(34u, table.glyphOfChar('A'));
}

TEST(FontGlyphTable, OverlappingRangesResolveToTheEarlierOne) {
  // Code 50 lies in both ranges: the first gives 2 + 10 = 12, the second would give 30. Code 61 is
  // only in the second and gives 30 + 11 = 41.
  std::unique_ptr<MemoryStream> s(tableStream(50, {{40, 60, 2}, {50, 70, 30}}));
  FontGlyphTable table;
  ASSERT_GT(table.read(*s), 0);
  EXPECT_EQ(12u, table.glyphOfCode(50));
  EXPECT_EQ(41u, table.glyphOfCode(61));
}

TEST(FontGlyphTable, GlyphIndicesPastTheTableGiveGlyphZero) {
  // Ten records allow indices 0 to 9, and code 69 reaches the last one, 5 + 4 = 9. In the second
  // range 0xFFF5 adds 5 to 0xFFFFFFFF, which in 32 bits would wrap to 4, a valid index but the
  // wrong glyph.
  std::unique_ptr<MemoryStream> s(tableStream(10, {{65, 90, 5}, {0xFFF0, 0xFFFF, 0xFFFFFFFFu}}));
  FontGlyphTable table;
  ASSERT_GT(table.read(*s), 0);
  EXPECT_EQ(9u, table.glyphOfCode(69));
  EXPECT_EQ(0u, table.glyphOfCode(70));   // glyph 10 of 10
  EXPECT_EQ(0u, table.glyphOfCode(0xFFF5));  // would wrap past 32 bits
  EXPECT_EQ(3, table.glyph(3)->word0);
  // An index past the end gives record 0, not null, as long as the table has records.
  EXPECT_EQ(0, table.glyph(10)->word0);
  EXPECT_EQ(0, table.glyph(0xFFFFFFFFu)->word0);
  // Without any record there is no glyph 0 to fall back on, so callers must expect null here.
  FontGlyphTable empty;
  EXPECT_EQ(nullptr, empty.glyph(0));
}

TEST(FontGlyphTable, AllGlyphsPresent) {
  std::unique_ptr<MemoryStream> s(tableStream(160, kLatinCyrillic));
  FontGlyphTable table;
  ASSERT_GT(table.read(*s), 0);
  EXPECT_TRUE(table.allGlyphsPresent(u""));
  EXPECT_TRUE(table.allGlyphsPresent(nullptr));
  // The two escapes are codes 1040 and 1103, the ends of the second range. The space counts as
  // well and maps to glyph 1.
  EXPECT_TRUE(table.allGlyphsPresent(u"Hello \u0410\u044F"));
  // Code 200 is in neither range; one such character makes the whole text fail.
  EXPECT_FALSE(table.allGlyphsPresent(u"Hello\u00C8"));
}

TEST(FontGlyphTable, AnotherMagicNumberLeavesTheOwnerWithoutTable) {
  // This number is one less than the magic that the golden table below stores as fb d4 9a 23.
  std::unique_ptr<MemoryStream> s(tableStream(3, kLatinCyrillic, 0x239AD4FA));
  std::unique_ptr<FontGlyphTable> slot;
  LogCapture log;
  EXPECT_EQ(-1, FontGlyphTable::create(*s, slot));
  EXPECT_EQ(nullptr, slot);
  // Only the magic number was consumed before the refusal.
  EXPECT_EQ(4, s->tell());
  std::unique_ptr<MemoryStream> good(tableStream(3, kLatinCyrillic));
  EXPECT_EQ(good->size(), FontGlyphTable::create(*good, slot));
  ASSERT_NE(nullptr, slot);
  EXPECT_EQ(3, slot->glyphs().count());
}

TEST(FontGlyphTable, TablesCutShortOrClaimingTooMuchFail) {
  std::unique_ptr<MemoryStream> full(tableStream(4, kLatinCyrillic));
  const int32_t size = full->size();
  // The cuts fall inside the magic, after it, in the header values, in the glyph count, before and
  // inside the first record, inside the second record, in the range count (byte 235) and one byte
  // before the end.
  for (int32_t cut : {2, 4, 12, 23, 24, 27, 28 + 52, 24 + 4 * 52 + 3, size - 1}) {
    MemoryStream s(full->buffer(), cut);
    std::unique_ptr<FontGlyphTable> slot;
    LogCapture log;
    EXPECT_LT(FontGlyphTable::create(s, slot), 0) << cut;
    EXPECT_EQ(nullptr, slot) << cut;
    EXPECT_TRUE(log.contains("cut short")) << cut;
  }
  // A glyph count far beyond the data is refused before anything is made.
  std::vector<uint8_t> bytes(full->buffer(), full->buffer() + size);
  // Five 4-byte fields come before the glyph count, so it fills bytes 20 to 23; this makes it
  // 0xFFFFFFFF.
  bytes[20] = bytes[21] = bytes[22] = bytes[23] = 0xFF;
  MemoryStream huge(bytes.data(), int32_t(bytes.size()));
  FontGlyphTable table;
  EXPECT_LT(table.read(huge), 0);
  EXPECT_TRUE(table.glyphs().empty());
}

namespace {

// A table of one glyph and one range, field by field.
const std::string kOneGlyph =
    hex("fb d4 9a 23") +  // magic
    hex("cd ab 00 00") +  // header value 1
    hex("00 00 c0 3f") +  // header value 2: 1.5
    hex("00 00 20 41") +  // header value 3: 10
    hex("00 00 80 40") +  // header value 4: 4
    hex("01 00 00 00") +  // glyph count
    hex("07 00 00 00") +  // word 0
    hex("00 00 80 3f") +  // word 1: 1
    hex("00 00 00 40") +  // word 2: 2
    hex("00 00 40 40") +  // word 3: 3
    hex("00 00 80 40") +  // word 4: 4
    hex("00 00 a0 40") +  // word 5: 5
    hex("00 00 c0 40") +  // word 6: 6
    hex("00 00 e0 40") +  // word 7: 7
    hex("00 00 00 41") +  // word 8: 8
    hex("00 00 10 41") +  // word 9: 9
    hex("00 00 20 41") +  // word 10: 10
    hex("00 00 30 41") +  // word 11: 11
    hex("00 00 40 41") +  // word 12: 12
    hex("01 00 00 00") +  // range count
    hex("20 00 00 00") +  // first code point 32
    hex("7e 00 00 00") +  // last code point 126
    hex("00 00 00 00") +  // glyph of the first code point
    hex("77 00 00 00");   // not read by the engine

}  // namespace

TEST(FontGlyphTable, GoldenTableReadsEveryField) {
  // One record and one range: 24 + 52 + 4 + 16 = 96 bytes.
  ASSERT_EQ(96u, kOneGlyph.size());
  MemoryStream s(kOneGlyph.data(), int32_t(kOneGlyph.size()));
  FontGlyphTable table;
  LogCapture log;
  EXPECT_EQ(96, table.read(s));
  EXPECT_TRUE(log.messages().empty());
  EXPECT_EQ(0xABCDu, table.headerValue1());
  EXPECT_EQ(1.5f, table.horizontalMetric());
  EXPECT_EQ(10.0f, table.lineValue3());
  EXPECT_EQ(4.0f, table.lineValue4());
  ASSERT_EQ(1, table.glyphs().count());
  EXPECT_EQ(7, table.glyphs()[0].word0);
  // The array leaves out word 0, so words[0] is word 1, with the value 1.
  for (int k = 0; k < 12; ++k) EXPECT_EQ(float(k + 1), table.glyphs()[0].words[k]) << k;
  ASSERT_EQ(1, table.ranges().count());
  EXPECT_EQ(32u, table.ranges()[0].first);
  EXPECT_EQ(126u, table.ranges()[0].last);
  EXPECT_EQ(0u, table.ranges()[0].firstGlyph);
  EXPECT_EQ(0x77u, table.ranges()[0].reserved);
}

TEST(FontGlyphTable, GoldenTableCutsGiveTheirMessages) {
  const char* const header = "Font glyph table is cut short";
  const char* const glyphs = "Font glyph table is cut short in its glyph records";
  const char* const ranges = "Font glyph table is cut short in its code ranges";
  // The count in this message is 1 for both arrays, since the golden table has one glyph and one
  // range.
  const char* const fewer = "Stored array of 1 elements holds fewer bytes than its count";
  struct Case {
    size_t cut;
    // The messages in the order they are logged. When a count can be read but its elements are
    // missing, the array reports first and the table adds which part was short; when the count
    // itself is cut, only the table reports.
    std::vector<std::string> messages;
  } cases[] = {
      {2, {header}},           // in the magic
      {10, {header}},          // in header value 2
      {22, {glyphs}},          // in the glyph count
      {24, {fewer, glyphs}},   // no glyph record
      {76, {ranges}},          // no range count
      {80, {fewer, ranges}},   // no range record
  };
  for (const Case& c : cases) {
    MemoryStream s(kOneGlyph.data(), int32_t(c.cut));
    FontGlyphTable table;
    LogCapture log;
    EXPECT_EQ(-1, table.read(s)) << c.cut;
    EXPECT_EQ(c.messages, log.texts()) << c.cut;
  }
}
