// The text layout: the style text, the image slot it prepares, word
// splitting with tabs, newlines and their escapes, line breaking, the four
// alignments, shrinking and the glyph records handed to the quad batcher.
#include "ui/still_frame_text_layout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "tests/support/golden_bytes.h"
#include "tests/support/test_support.h"
#include "tests/ui/text_font_fixture.h"
#include "ui/still_frame_script_data_item.h"

namespace {

using Layout = StillFrameTextLayout;

class TextLayoutTest : public ::testing::Test {
 protected:
  // Lays `text` out; the records, the size and the result are kept.
  bool narrow(Layout& layout, const char* text) {
    return layout.setupNarrow(quads, text, height, width);
  }
  // The words of the last layout as their texts.
  std::vector<std::string> wordTexts(const Layout& layout) const {
    std::vector<std::string> out;
    for (const Layout::Word& w : layout.words()) {
      if (w.flags & Layout::kNewlineWord) {
        out.push_back("<newline>");
      } else if (w.flags & Layout::kWideWord) {
        out.push_back("<wide " + std::to_string(w.charCount) + ">");
      } else {
        out.push_back(std::string(static_cast<const char*>(w.text), size_t(w.charCount)));
      }
    }
    return out;
  }

  TextFontManager fonts{{"console", "sans", "title"}};
  std::vector<ParticleQuad> quads;
  float height = 0.0f, width = 0.0f;
};

TEST_F(TextLayoutTest, TheStyleTextNamesFontAlignmentAndShrinking) {
  struct Case {
    const char* style;
    float scale;
    const char* font;
    int32_t align;
    float minScale;
    const char* message;  // null: nothing logged
  };
  const Case cases[] = {
      {"Sans.CENTER.20", 1.0f, "sans", Layout::kCenter, 0.8f, nullptr},
      {nullptr, 1.0f, "console", Layout::kLeft, 1.0f, nullptr},
      {"", 1.0f, "console", Layout::kLeft, 1.0f, nullptr},
      {"console.left.35", 2.0f, "console", Layout::kLeft, 1.3f, nullptr},
      {"title.Right", 1.5f, "title", Layout::kRight, 1.5f, nullptr},
      {"title.align", 1.0f, "title", Layout::kJustified, 1.0f, nullptr},
      {"title", 1.0f, "title", Layout::kLeft, 1.0f, nullptr},
      {"title.", 1.0f, "title", Layout::kNoAlign, 1.0f, nullptr},
      {"title..50", 1.0f, "title", Layout::kNoAlign, 0.5f, nullptr},
      {"title.middle", 1.0f, "title", Layout::kNoAlign, 1.0f,
       "Invalid TEXT_ALIGN map name [middle]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.style ? c.style : "(null)");
    LogCapture log;
    Layout layout(c.style, 0, c.scale, nullptr);
    EXPECT_EQ(c.font, layout.fontName());
    EXPECT_NE(nullptr, layout.font());
    EXPECT_EQ(c.align, layout.align);
    EXPECT_NEAR(c.minScale, layout.minScale, 1e-6f);
    EXPECT_FLOAT_EQ(c.scale, layout.scale);
    EXPECT_TRUE(layout.ready);
    if (c.message) {
      EXPECT_EQ(std::vector<std::string>{c.message}, log.texts());
    } else {
      EXPECT_TRUE(log.messages().empty()) << log.texts()[0];
    }
  }
}

TEST_F(TextLayoutTest, AMissingFontIsReportedAndLaysNothingOut) {
  LogCapture log;
  Layout layout("ghost.left", 0, 1.0f, nullptr);
  EXPECT_EQ(nullptr, layout.font());
  EXPECT_TRUE(log.has("Can`t find font [ghost]"));
  log.clear();
  EXPECT_FALSE(narrow(layout, "text"));
  EXPECT_EQ(std::vector<std::string>{"Font not initialized. Cannot setup text"}, log.texts());
}

TEST_F(TextLayoutTest, AStyleWithAFontPreparesTheImageSlotForTheFontTexture) {
  StillFrameScriptDataItem item("label");
  StillFrameItemImage& slot = item.image();
  slot.x = 0.5f;
  slot.dy = 3.0f;
  slot.sx = 2.0f;
  slot.scrollMult = 4.0f;
  slot.stripCount = 3;
  slot.anim.fps = 12.0f;
  slot.source.flags = StillFrameImageSource::kWrapU | StillFrameImageSource::kAnimated |
                      StillFrameImageSource::kInvertRgb;
  slot.source.frameValue = 9;
  Layout layout("Title.center", 0, 1.0f, &item);
  EXPECT_STREQ("title", slot.source.texture.name);
  EXPECT_EQ((std::vector<float>{0, 0, 1, 1, 0, 1}),
            (std::vector<float>{slot.x, slot.y, slot.dx, slot.dy, slot.sx, slot.scrollMult}));
  EXPECT_EQ(0, slot.stripCount);
  EXPECT_EQ(0.0f, slot.anim.fps);
  EXPECT_EQ(StillFrameImageSource::kInvertRgb, slot.source.flags);
  EXPECT_EQ(0, slot.source.frameValue);

  // Without a style text the slot is left as it is.
  StillFrameScriptDataItem plain("plain");
  plain.image().x = 0.5f;
  Layout unstyled(nullptr, 0, 1.0f, &plain);
  EXPECT_EQ(0.5f, plain.image().x);
  EXPECT_STREQ("", plain.image().source.texture.name);
}

TEST_F(TextLayoutTest, NarrowWordsSplitAtBlanksTabsAndNewlines) {
  struct Case {
    const char* text;
    std::vector<std::string> words;
  };
  const Case cases[] = {
      {"one two", {"one ", "two"}},
      {"  one   two  ", {"one ", "two "}},
      {"a\tb", {"a", "        ", "b"}},
      {"a\\t b", {"a", "        ", "b"}},
      {"one\ntwo", {"one", "<newline>", "two"}},
      {"one\\n two", {"one", "<newline>", "two"}},
      {"one \\n two", {"one ", "<newline>", "two"}},
      {"\n\nx", {"<newline>", "<newline>", "x"}},
      // Only backslash, letter, blank is an escape.
      {"a\\nb", {"a\\nb"}},
      {"a\\n", {"a\\n"}},
      {"", {" "}},
      {"    ", {" "}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Layout layout("console", 0, 1.0f, nullptr);
    EXPECT_TRUE(narrow(layout, c.text));
    EXPECT_EQ(c.words, wordTexts(layout));
  }
}

TEST_F(TextLayoutTest, WideWordsKnowOnlyBlanksAndNewlines) {
  Layout layout("console", 0, 1.0f, nullptr);
  ASSERT_TRUE(layout.setupWide(quads, u"a\\n b\tc\nd", height, width));
  // "a\n " (with its blank), "b<tab>c", newline, "d".
  EXPECT_EQ((std::vector<std::string>{"<wide 4>", "<wide 3>", "<newline>", "<wide 1>"}),
            wordTexts(layout));
  EXPECT_EQ(2u, layout.lines().size());
  // Cyrillic maps through its own range: glyph 96 + (code - 1040).
  ASSERT_TRUE(layout.setupWide(quads, u"\u0411", height, width));
  ASSERT_EQ(1u, layout.wordGlyphs().size());
  EXPECT_EQ(97u, layout.wordGlyphs()[0].glyph);
  EXPECT_EQ(uint32_t(97 * 16 + 1), quads[0].frameFlags);
}

TEST_F(TextLayoutTest, ALongLineBreaksWithoutTheBlankBeforeTheBreak) {
  // "one " is 35 units, "two" 30: a limit of 50 lies between.
  Layout layout("console", 50, 1.0f, nullptr);
  ASSERT_TRUE(narrow(layout, "one two"));
  ASSERT_EQ(2u, layout.lines().size());
  EXPECT_EQ(1, layout.lines()[0].wordCount);
  EXPECT_EQ(1, layout.lines()[1].wordCount);
  EXPECT_FLOAT_EQ(30.0f, layout.words()[0].width);
  EXPECT_FLOAT_EQ(1.0f / 30.0f, layout.invWidth);
  EXPECT_FLOAT_EQ(30.0f, width);
  EXPECT_FLOAT_EQ(40.0f, height);  // (16 + 4) x 2 lines
  // The second line's glyphs start at the left, one line height down.
  ASSERT_EQ(7u, quads.size());
  EXPECT_FLOAT_EQ(0.0f, quads[4].left);
  EXPECT_FLOAT_EQ(0.5f, quads[4].firstY);
  EXPECT_FLOAT_EQ(0.5f + 16.0f / 40.0f, quads[4].secondY);

  // Wider than the limit: "one two" fits on one line at 65.
  Layout wide("console", 65, 1.0f, nullptr);
  ASSERT_TRUE(narrow(wide, "one two"));
  EXPECT_EQ(1u, wide.lines().size());
  // The limit is in pixels: at scale 2 it is half as many font units.
  Layout scaled("console", 100, 2.0f, nullptr);
  ASSERT_TRUE(narrow(scaled, "one two"));
  EXPECT_EQ(2u, scaled.lines().size());
  EXPECT_FLOAT_EQ(60.0f, width);
  EXPECT_FLOAT_EQ(80.0f, height);
}

TEST_F(TextLayoutTest, AWordWiderThanTheLimitStandsAlone) {
  Layout layout("console", 30, 1.0f, nullptr);
  ASSERT_TRUE(narrow(layout, "abcdef ab abcdef"));
  ASSERT_EQ(3u, layout.lines().size());
  for (const Layout::Line& line : layout.lines()) EXPECT_EQ(1, line.wordCount);
  // The blanks after the first two words are not counted.
  EXPECT_FLOAT_EQ(60.0f, layout.words()[0].width);
  EXPECT_FLOAT_EQ(20.0f, layout.words()[1].width);
  EXPECT_FLOAT_EQ(60.0f, layout.words()[2].width);
}

TEST_F(TextLayoutTest, AlignmentsPlaceTheShorterLine) {
  // Line 1 "aa bb" is 45 units, line 2 "cccccc" 60: line 1 is 0.75 wide.
  struct Case {
    const char* style;
    const char* text;
    size_t record;  // the first "b"'s glyph record (newlines have none)
    float left;     // where it starts
  };
  const float bb = 25.0f / 60.0f;
  const Case cases[] = {
      {"console.left", "aa bb cccccc", 3, bb},
      {"console.right", "aa bb cccccc", 3, 0.25f + bb},
      {"console.center", "aa bb cccccc", 3, 0.125f + bb},
      {"console.", "aa bb cccccc", 3, bb},
      // Two words share the missing quarter: one gap after "aa ".
      {"console.align", "aa bb cccccc", 3, bb + 0.125f},
      // A hard break is never justified, nor is the last line.
      {"console.align", "aa bb\\n cccccc", 3, bb},
      {"console.align", "cccccc aa bb", 10, bb},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.style) + " " + c.text);
    Layout layout(c.style, 60, 1.0f, nullptr);
    ASSERT_TRUE(narrow(layout, c.text));
    ASSERT_EQ(2u, layout.lines().size());
    ASSERT_LT(c.record, quads.size());
    EXPECT_NEAR(c.left, quads[c.record].left, 1e-6f);
  }
}

TEST_F(TextLayoutTest, AHardBreakMarksItsLine) {
  Layout layout("console.align", 0, 1.0f, nullptr);
  ASSERT_TRUE(narrow(layout, "one\\n two three"));
  ASSERT_EQ(2u, layout.lines().size());
  EXPECT_TRUE(layout.lines()[0].hardBreak);
  EXPECT_FALSE(layout.lines()[1].hardBreak);
  // The newline word counts in the line it opens.
  EXPECT_EQ(1, layout.lines()[0].wordCount);
  EXPECT_EQ(3, layout.lines()[1].wordCount);
  // Unjustified: "one" runs from 0 in steps of its advances.
  EXPECT_FLOAT_EQ(0.0f, quads[0].left);
  EXPECT_FLOAT_EQ(10.0f * layout.invWidth, quads[1].left);
}

TEST_F(TextLayoutTest, TheLastGlyphsInkCountsInTheWidth) {
  struct Case {
    const char* text;
    float metric;  // the table's horizontal metric
    float width;
  };
  const Case cases[] = {
      {"W", 0.0f, 14.0f},   // inks 4 past its advance
      {"AW", 0.0f, 24.0f},
      {"WA", 0.0f, 20.0f},  // only the last glyph of a run
      {"W\nAA", 0.0f, 20.0f},
      {"A", 3.0f, 13.0f},   // the metric is added to every right edge
      {"A ", 3.0f, 18.0f},  // the blank's edge too: 5 + 5 + 3 past "A"
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    TextFontManager own({"inked"}, c.metric);
    Layout layout("inked", 0, 1.0f, nullptr);
    ASSERT_TRUE(narrow(layout, c.text));
    EXPECT_FLOAT_EQ(c.width, width);
  }
}

TEST_F(TextLayoutTest, TextShrinksToTheFirstScaleThatSavesTheLines) {
  // "aaaa ", "bbbb " and "cccc" are 45, 45 and 40 units: three lines
  // under 80 pixels at scale 1 (80 units), two at 0.8 (100 units). The
  // second line "bbbb cccc" (85 units) first fits at 0.94 (85.1 units).
  Layout layout("console.left.20", 80, 1.0f, nullptr);
  ASSERT_TRUE(narrow(layout, "aaaa bbbb cccc"));
  EXPECT_EQ(2u, layout.lines().size());
  EXPECT_NEAR(0.94f, layout.scale, 1e-5f);
  EXPECT_NEAR(85.0f * 0.94f, width, 1e-3f);
  // One step more (0.95) would still need three lines.
  Layout before("console.left", 80, 0.95f, nullptr);
  ASSERT_TRUE(narrow(before, "aaaa bbbb cccc"));
  EXPECT_EQ(3u, before.lines().size());

  // Nothing to save: the requested scale stays.
  Layout roomy("console.left.20", 500, 1.0f, nullptr);
  ASSERT_TRUE(narrow(roomy, "aaaa bbbb cccc"));
  EXPECT_FLOAT_EQ(1.0f, roomy.scale);
  // Steps of 5 % of the range allowed: 0.025 here; "aaaa bbbb" (85 units)
  // fits 60 pixels from 0.7 down.
  Layout single("console.left.50", 60, 1.0f, nullptr);
  ASSERT_TRUE(narrow(single, "aaaa bbbb"));
  EXPECT_EQ(1u, single.lines().size());
  EXPECT_NEAR(0.7f, single.scale, 1e-5f);
  // Without a percentage there is one layout at the given scale.
  Layout fixed("console.left", 80, 1.0f, nullptr);
  ASSERT_TRUE(narrow(fixed, "aaaa bbbb cccc"));
  EXPECT_EQ(3u, fixed.lines().size());
}

TEST_F(TextLayoutTest, NothingToShowIsRefused) {
  for (const char* text : {"\n", "\\n \n  "}) {
    SCOPED_TRACE(text);
    LogCapture log;
    Layout layout("console", 0, 1.0f, nullptr);
    EXPECT_FALSE(narrow(layout, text));
    EXPECT_EQ(std::vector<std::string>{"Try to show EMPTY string (spaces or tabs only)"},
              log.texts());
  }
}

TEST_F(TextLayoutTest, AGlyphRecordIsTheBatchersQuad) {
  Layout layout("console", 0, 1.0f, nullptr);
  ASSERT_TRUE(narrow(layout, "A"));
  ASSERT_EQ(1u, quads.size());
  std::string bytes(reinterpret_cast<const char*>(&quads[0]), sizeof(ParticleQuad));
  // x0 0, y0 0, x1 1, y1 0.8 (16 of 20), angle 0, word 0 of glyph 34
  // (544) with bit 0, the cell 0.25 0.5 0.75 1, white.
  EXPECT_EQ(hexOf(hex("00000000 00000000 0000803f cdcc4c3f 00000000 21020000"
                      "0000803e 0000003f 0000403f 0000803f ffffffff")),
            hexOf(bytes));
  EXPECT_FLOAT_EQ(10.0f, width);
  EXPECT_FLOAT_EQ(20.0f, height);
}

TEST_F(TextLayoutTest, RandomTextsLayOutWithinTheUnitSquare) {
  // Blanks, tabs, newlines, backslashes and escape letters in every order,
  // under limits narrower and wider than the words, at several scales.
  const char alphabet[] = {'a', 'W', ' ', ' ', '\n', '\t', '\\', 'n', 't', '.'};
  const char* styles[] = {"console.left", "console.right.30", "console.center", "console.align.10"};
  std::mt19937 random(14113);
  for (int i = 0; i < 600; ++i) {
    std::string text(random() % 24, ' ');
    for (char& c : text) c = alphabet[random() % sizeof alphabet];
    const float scale = 0.25f * float(1 + random() % 8);
    Layout layout(styles[random() % 4], int32_t(random() % 120), scale, nullptr);
    SCOPED_TRACE(hexOf(text));
    LogCapture log;
    if (!narrow(layout, text.c_str())) {
      EXPECT_TRUE(layout.wordGlyphs().empty());
      continue;
    }
    ASSERT_EQ(layout.wordGlyphs().size(), quads.size());
    ASSERT_FALSE(layout.lines().empty());
    EXPECT_GE(layout.scale, layout.minScale - 1e-6f);
    for (const Layout::Line& line : layout.lines()) EXPECT_LE(line.width, 1.0f + 1e-5f);
    for (const ParticleQuad& q : quads) {
      for (float v : {q.left, q.right, q.firstY, q.secondY}) ASSERT_TRUE(std::isfinite(v));
      EXPECT_GE(q.left, -1e-5f);
      EXPECT_GE(q.firstY, -1e-5f);
      EXPECT_LE(q.secondY, 1.0f + 1e-5f);
    }
    EXPECT_TRUE(std::isfinite(width) && std::isfinite(height));
  }
}

}  // namespace
