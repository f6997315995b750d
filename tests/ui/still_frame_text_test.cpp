// The text part of an item: setting narrow and wide texts with their scale
// and style, the item sized and aligned to the laid-out text, relayout, the
// style engine's store without layout, and the text and shadow blocks of
// the item record (golden bytes, damaged blocks and a mutation loop).
#include "ui/still_frame_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/memory_stream.h"
#include "script/script_variable.h"
#include "tests/support/golden_bytes.h"
#include "tests/support/stream_mutator.h"
#include "tests/support/test_support.h"
#include "tests/ui/text_font_fixture.h"
#include "ui/still_frame_script_data_item.h"

namespace {

// Every use also checks that write reports exactly the number of bytes it put into the stream.
std::string textBlockBytes(const StillFrameText& text) {
  MemoryStream out;
  const int32_t written = text.write(out);
  EXPECT_EQ(int32_t(out.size()), written);
  return std::string(reinterpret_cast<const char*>(out.buffer()), size_t(out.size()));
}

std::string shadowBlockBytes(const StillFrameText& text) {
  MemoryStream out;
  const int32_t written = text.writeShadow(out);
  EXPECT_EQ(int32_t(out.size()), written);
  return std::string(reinterpret_cast<const char*>(out.buffer()), size_t(out.size()));
}

// Returns what read returns: the number of bytes consumed, or a negative value for a damaged
// block. The stream holds exactly these bytes, so a field that runs past them cannot be filled.
int32_t readTextBlock(StillFrameText& text, const std::string& bytes) {
  MemoryStream in(bytes.data(), int32_t(bytes.size()));
  return text.read(in);
}

// One glyph record with a value of its own in every field.
ParticleQuad sampleQuad() {
  // Zeroed first, then filled by hand. The eleven fields of four bytes make the 44 bytes a record
  // takes in the block.
  ParticleQuad q{};
  q.left = 0.0f;
  q.firstY = 0.5f;
  q.right = 1.0f;
  q.secondY = 0.25f;
  q.angle = 0.0f;
  q.frameFlags = 0x21;
  q.frameRect[0] = 1;
  q.frameRect[1] = 2;
  q.frameRect[2] = 3;
  q.frameRect[3] = 4;
  q.colour = 0xFFFFFFFFu;
  return q;
}

// The record of sampleQuad: x0 0, y0 0.5, x1 1, y1 0.25, angle 0, word
// 0x21, the cell words 1 to 4, white.
const char kSampleQuadHex[] =
    "00000000 0000003f 0000803f 0000803e 00000000 21000000"
    "01000000 02000000 03000000 04000000 ffffffff";

// The test font: glyphs advance 10 units, the blank 5; a line is 20 high.
class StillFrameTextTest : public ::testing::Test {
 protected:
  // Gives the item a left edge of 100, a centre of 200 and a right edge of 300. The width is also
  // the line limit for texts set without kAuto.
  void SetUp() override {
    item.transform.x = 100.0f;
    item.transform.width = 200.0f;
  }

  // The order of these members matters: text is built on item, so item comes first, and the fonts
  // are there before any text is laid out. Destruction runs the other way round.
  TextFontManager fonts{{"console", "title"}};
  StillFrameScriptDataItem item{"label"};
  StillFrameText text{item};
};

TEST_F(StillFrameTextTest, AFreshPartKeepsScaleOneAndConsoleForNoScaleAndNoStyle) {
  EXPECT_FLOAT_EQ(1.0f, text.scale);
  EXPECT_EQ("console", text.style);
  // A negative scale and an empty style both mean "keep what is there", which for a new part are
  // the defaults checked above.
  ASSERT_TRUE(text.setText("ab", -1.0f, ""));
  EXPECT_FLOAT_EQ(1.0f, text.scale);
  EXPECT_EQ("console", text.style);
  EXPECT_EQ(2u, text.symbols.size());
  EXPECT_EQ("ab", text.narrowText);
  // Two glyphs of 10 units each at scale 1.
  EXPECT_FLOAT_EQ(20.0f, text.layoutWidth);
}

// Zero or negative scales and empty or null styles leave the stored values alone. The cases share
// one part on purpose: the second passes 0 and "" and still expects the 2 and "title" of the
// first.
TEST_F(StillFrameTextTest, ScaleAndStyleAreKeptUnlessGiven) {
  struct Case {
    float scale;
    const char* style;
    float wantScale;
    // A std::string rather than a pointer, because the last case expects a temporary made by
    // substr, which would be gone by the time it is compared.
    std::string wantStyle;
  };
  // 146 characters, of which the part keeps 127. It is a named variable so that the pointer in the
  // table stays valid through the loop.
  const std::string longStyle = "title." + std::string(140, 'x');
  const Case cases[] = {
      {2.0f, "title", 2.0f, "title"},      {0.0f, "", 2.0f, "title"},
      {-1.0f, nullptr, 2.0f, "title"},     {0.5f, "console", 0.5f, "console"},
      {-3.0f, "title", 0.5f, "title"},     {1.0f, longStyle.c_str(), 1.0f, longStyle.substr(0, 127)},
  };
  // Each case follows the one before it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.style ? c.style : "(null)");
    LogCapture log;
    text.setText("abcd", c.scale, c.style);
    EXPECT_FLOAT_EQ(c.wantScale, text.scale);
    EXPECT_EQ(c.wantStyle, text.style);
  }
}

// The alignment decides which point of the old box stays put. For a text 40 wide, left keeps x
// 100, right gives 300 - 40 = 260, and center gives 200 - 20 = 180. Justified text is placed like
// centred text. At scale 2 the same text is 80 x 40, so its centred x is 160.
TEST_F(StillFrameTextTest, TheItemTakesTheTextsSizeAndKeepsItsEdgeOrCentre) {
  struct Case {
    const char* style;
    uint32_t flags;
    const char* text;
    float scale;
    float x, width, height;
  };
  // The item is 200 wide at x 100 (centre 200, right edge 300). "aaaa bbbb"
  // is 85 wide on one line; 60 wide it breaks into two lines of 40.
  const Case cases[] = {
      {"console", StillFrameText::kAuto, "abcd", 1.0f, 100.0f, 40.0f, 20.0f},
      {"console.right", StillFrameText::kAuto, "abcd", 1.0f, 260.0f, 40.0f, 20.0f},
      {"console.center", StillFrameText::kAuto, "abcd", 1.0f, 180.0f, 40.0f, 20.0f},
      {"console.align", StillFrameText::kAuto, "abcd", 1.0f, 180.0f, 40.0f, 20.0f},
      {"console.center", StillFrameText::kAuto, "aaaa bbbb", 1.0f, 157.5f, 85.0f, 20.0f},
      {"console.center", StillFrameText::kAuto, "abcd", 2.0f, 160.0f, 80.0f, 40.0f},
      {"console.center", 0, "abcd", 1.0f, 180.0f, 40.0f, 20.0f},
      {"console.right", 0, "abcd", 1.0f, 260.0f, 40.0f, 20.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.style) + " " + c.text);
    // Each set overwrites the item's place and size, so both are put back; otherwise a case would
    // be aligned inside the box the previous one left.
    item.transform.x = 100.0f;
    item.transform.width = 200.0f;
    text.flags = c.flags;
    ASSERT_TRUE(text.setText(c.text, c.scale, c.style));
    EXPECT_FLOAT_EQ(c.x, item.transform.x);
    EXPECT_FLOAT_EQ(c.width, item.transform.width);
    EXPECT_FLOAT_EQ(c.height, item.transform.height);
    // The layout width is in scaled units, the same as the item's: 80, not 40, for "abcd" at scale
    // 2.
    EXPECT_FLOAT_EQ(c.width, text.layoutWidth);
  }
}

TEST_F(StillFrameTextTest, AutoLaysOutWithoutTheItemsWidthAsLimit) {
  // Without kAuto the 60 is the line limit. The text needs 85, so it breaks into two lines of 40,
  // and the item ends up 40 wide and 2 x 20 high.
  item.transform.width = 60.0f;
  ASSERT_TRUE(text.setText("aaaa bbbb", 1.0f, "console"));
  EXPECT_FLOAT_EQ(40.0f, item.transform.width);
  EXPECT_FLOAT_EQ(40.0f, item.transform.height);

  // Set again because the first layout shrank the item to 40. With kAuto this width is ignored and
  // the text stays on one line: eight glyphs of 10 and a blank of 5 make 85.
  item.transform.width = 60.0f;
  text.flags = StillFrameText::kAuto;
  ASSERT_TRUE(text.setText("aaaa bbbb", 1.0f, "console"));
  EXPECT_FLOAT_EQ(85.0f, item.transform.width);
  EXPECT_FLOAT_EQ(20.0f, item.transform.height);
}

TEST_F(StillFrameTextTest, RepeatedCentredSetsDoNotMoveTheItem) {
  text.flags = StillFrameText::kAuto;
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(text.setText("abcd", 1.0f, "console.center"));
    // The first set moves the item from 100 to 180 while shrinking it from 200 to 40; later sets
    // start from that box and must find the same centre, 200, or the item would drift with every
    // call.
    EXPECT_FLOAT_EQ(200.0f, item.transform.x + item.transform.width / 2);
  }
}

TEST_F(StillFrameTextTest, ANullTextIsRefusedAndLeavesNoText) {
  ASSERT_TRUE(text.setText("abc", 1.0f, "console"));
  LogCapture log;
  // The text set before is dropped along with its symbols, whereas a null variable given to
  // setWideText leaves everything as it was.
  EXPECT_FALSE(text.setText(nullptr, 1.0f, ""));
  EXPECT_TRUE(log.has("Stillframe [label] can't be set by NULL text ptr"));
  EXPECT_TRUE(text.symbols.empty());
  EXPECT_FALSE(text.hasText());
}

TEST_F(StillFrameTextTest, WideTextsComeFromScriptVariables) {
  ASSERT_TRUE(text.setText("abc", 1.0f, "console"));
  {
    LogCapture log;
    // The scale and style passed here differ from the stored ones, so the checks below show that
    // the null is refused before either is taken over.
    EXPECT_FALSE(text.setWideText(nullptr, 2.0f, "title"));
    EXPECT_TRUE(log.has("Stillframe: Can't set wchar text to NULL ptr for stillframe [label]"));
    // Nothing changed.
    EXPECT_EQ("abc", text.narrowText);
    EXPECT_EQ(3u, text.symbols.size());
    EXPECT_FLOAT_EQ(1.0f, text.scale);
  }
  ScriptVariable wide("caption");
  wide.setWString(u"\u0416b");  // a Cyrillic letter and a Latin one
  ASSERT_TRUE(text.setWideText(&wide, 1.0f, "title"));
  EXPECT_EQ(u"\u0416b", text.wideText);
  // A part holds one kind of text at a time, so setting the wide one empties the narrow one.
  EXPECT_TRUE(text.narrowText.empty());
  EXPECT_EQ(2u, text.symbols.size());
  EXPECT_EQ("title", text.style);

  // A narrow value is widened; a narrow text then frees the wide one.
  ScriptVariable narrow("plain");
  narrow.setString("xyz");
  // The variable holds a narrow string, yet the result lands in wideText: the call decides which
  // kind is stored, not the variable.
  ASSERT_TRUE(text.setWideText(&narrow, 1.0f, ""));
  EXPECT_EQ(u"xyz", text.wideText);
  ASSERT_TRUE(text.setText("q", 1.0f, ""));
  EXPECT_TRUE(text.wideText.empty());
  EXPECT_EQ("q", text.narrowText);
}

TEST_F(StillFrameTextTest, RelayoutSetsTheStoredTextAgain) {
  // Without a text: false, and nothing changes.
  text.storeNarrow("");
  // An empty stored text counts as no text, so there is nothing to lay out.
  EXPECT_FALSE(text.relayout());
  // This one record comes from storeNarrow, which adds a record even for an empty string; relayout
  // must not touch it.
  EXPECT_EQ(1u, text.symbols.size());
  EXPECT_FLOAT_EQ(200.0f, item.transform.width);

  // At scale 2 the text needs 85 x 2 = 170, which fits the item's 200, so it stays on one line.
  ASSERT_TRUE(text.setText("aaaa bbbb", 2.0f, "title"));
  EXPECT_FLOAT_EQ(40.0f, item.transform.height);  // one line at scale 2
  // Now 170 exceeds the limit, so relayout has to break the line: 2 lines x 20 x 2 = 80 high.
  item.transform.width = 120.0f;
  ASSERT_TRUE(text.relayout());
  EXPECT_EQ("aaaa bbbb", text.narrowText);
  EXPECT_FLOAT_EQ(2.0f, text.scale);
  EXPECT_EQ("title", text.style);
  EXPECT_FLOAT_EQ(80.0f, item.transform.height);  // two lines at scale 2
  // The same records as a fresh set of the text at that width.
  StillFrameScriptDataItem fresh("fresh");
  fresh.transform.width = 120.0f;
  StillFrameText freshText(fresh);
  ASSERT_TRUE(freshText.setText("aaaa bbbb", 2.0f, "title"));
  ASSERT_EQ(freshText.symbols.size(), text.symbols.size());
  // Comparing the raw bytes covers every field of every glyph record at once.
  EXPECT_EQ(0, std::memcmp(freshText.symbols.data(), text.symbols.data(),
                           text.symbols.size() * sizeof(ParticleQuad)));

  ScriptVariable wide("caption");
  wide.setWString(u"ab");
  ASSERT_TRUE(text.setWideText(&wide, 1.0f, "console"));
  // Relayout must take the wide text by the wide path and not turn it into a narrow one.
  ASSERT_TRUE(text.relayout());
  EXPECT_EQ(u"ab", text.wideText);
  EXPECT_EQ(2u, text.symbols.size());
}

TEST_F(StillFrameTextTest, AFailedLayoutLeavesNoSymbols) {
  struct Case {
    const char* text;
    const char* style;
    const char* message;
  };
  const Case cases[] = {
      {"abc", "ghost", "Can`t find font [ghost]"},
      {"  \n ", "console", "Try to show EMPTY string (spaces or tabs only)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.style);
    // A good layout comes first, so there are symbols for the failure to clear, and naming the
    // style again keeps one case from affecting the next.
    ASSERT_TRUE(text.setText("abc", 1.0f, "console"));
    LogCapture log;
    EXPECT_FALSE(text.setText(c.text, 1.0f, c.style));
    EXPECT_TRUE(log.has(c.message));
    EXPECT_TRUE(text.symbols.empty());
    // With no symbols left the part is written as the single byte 00, so a text that failed to lay
    // out is not saved.
    EXPECT_EQ(1, int(textBlockBytes(text).size()));
  }
}

TEST_F(StillFrameTextTest, StoringWithoutLayoutKeepsOneKindOfText) {
  ScriptVariable wide("caption");
  wide.setWString(u"wide");
  // Storing fills in the text alone. No font is looked up and nothing is measured, so it also
  // succeeds for texts that could not be laid out.
  EXPECT_TRUE(text.storeWideFromVariable(&wide));
  EXPECT_EQ(u"wide", text.wideText);
  EXPECT_TRUE(text.storeNarrow("narrow"));
  EXPECT_EQ("narrow", text.narrowText);
  EXPECT_TRUE(text.wideText.empty());
  // Each store call so far has added one record, whatever the length of its text: two calls, two
  // records, though "narrow" has six letters.
  ASSERT_EQ(2u, text.symbols.size());
  for (const ParticleQuad& q : text.symbols) {
    const std::string bytes(reinterpret_cast<const char*>(&q), sizeof q);
    // The added records are zero in every byte; they hold no glyph positions.
    EXPECT_EQ(std::string(sizeof q, '\0'), bytes);
  }
  EXPECT_TRUE(text.storeWideFromVariable(&wide));
  EXPECT_TRUE(text.narrowText.empty());
  // Unlike setText, storing null succeeds: it empties the text and still adds a record, the
  // fourth.
  EXPECT_TRUE(text.storeNarrow(nullptr));
  EXPECT_FALSE(text.hasText());
  EXPECT_EQ(4u, text.symbols.size());
}

TEST_F(StillFrameTextTest, ResetKeepsTheTexts) {
  ASSERT_TRUE(text.setText("abc", 2.0f, "title"));
  // These members are moved off their defaults so that reset has something to undo.
  text.flags = StillFrameText::kAuto;
  text.textStart = 0.5f;
  text.textEnd = 0.7f;
  text.reset();
  EXPECT_FLOAT_EQ(1.0f, text.scale);
  EXPECT_EQ("console", text.style);
  EXPECT_TRUE(text.symbols.empty());
  EXPECT_EQ(0u, text.flags);
  EXPECT_EQ(0.0f, text.textStart);
  EXPECT_EQ(1.0f, text.textEnd);
  // Reset drops the settings and the laid-out symbols but not the text itself; it takes release to
  // drop that.
  EXPECT_EQ("abc", text.narrowText);

  text.release();
  EXPECT_FALSE(text.hasText());
}

TEST_F(StillFrameTextTest, ShowingWhiteNamesTheWhiteMapAsAStillTexture) {
  StillFrameImageSource& source = item.image().source;
  // Two of these flags have to go and one has to stay, which shows that showWhite clears selected
  // bits rather than the whole word.
  source.flags = StillFrameImageSource::kVideo | StillFrameImageSource::kAnimated |
                 StillFrameImageSource::kAdditive;
  // No render device here: the texture cannot be had, and the answer says so.
  EXPECT_FALSE(text.showWhite());
  EXPECT_EQ(StillFrameImageSource::kAdditive, source.flags);
  // The name is set even though the call answered false, so a failed result does not mean the
  // source is unchanged.
  EXPECT_STREQ("procwhitemap", source.texture.name);
}

TEST_F(StillFrameTextTest, APartWithoutSymbolsIsOneByteAndReadingItChangesNothing) {
  // The leading byte says whether a text part follows; 00 ends the block there.
  EXPECT_EQ(hex("00"), textBlockBytes(text));
  StillFrameScriptDataItem other("other");
  StillFrameText target(other);
  ASSERT_TRUE(target.setText("abc", 2.0f, "title"));
  // Reading such a block does not clear the target. A part that should end up empty has to be
  // emptied before it is read into.
  EXPECT_EQ(1, readTextBlock(target, hex("00")));
  EXPECT_EQ("abc", target.narrowText);
  EXPECT_EQ(3u, target.symbols.size());
  EXPECT_FLOAT_EQ(2.0f, target.scale);
}

TEST_F(StillFrameTextTest, TheTextBlockIsWrittenFieldByField) {
  text.scale = 2.0f;
  text.style = "ti";
  // Filled by hand instead of by a layout, so every byte of the record is known. At least one
  // symbol is needed, or only the single byte 00 would be written.
  text.symbols = {sampleQuad()};
  text.narrowText = "hi";
  text.flags = StillFrameText::kAuto;
  text.layoutWidth = 40.0f;
  text.textStart = 0.25f;
  text.textEnd = 0.75f;
  // The order is the flag byte, scale, counted style, symbol count, records, counted narrow text,
  // counted wide text, flags, layout width, start and end. Numbers are little-endian, so 00000040
  // is 2.0 and 00002042 is 40.0. The 0000 after "hi" is the empty wide text.
  const std::string narrow = hex("01 00000040 0200") + "ti" + hex("01000000") +
                             hex(kSampleQuadHex) + hex("0200") + "hi" +
                             hex("0000 01000000 00002042 0000803e 0000403f");
  EXPECT_EQ(hexOf(narrow), hexOf(textBlockBytes(text)));

  // A wide text: its UTF-16 units after a u16 count; the narrow text empty.
  text.narrowText.clear();
  text.wideText = u"\u0416a";
  // The count 0200 is in UTF-16 units, not bytes: two units, 1604 for U+0416 and 6100 for "a",
  // take four bytes.
  const std::string wide = hex("01 00000040 0200") + "ti" + hex("01000000") +
                           hex(kSampleQuadHex) +
                           hex("0000 0200 1604 6100 01000000 00002042 0000803e 0000403f");
  EXPECT_EQ(hexOf(wide), hexOf(textBlockBytes(text)));

  StillFrameScriptDataItem other("other");
  StillFrameText target(other);
  // The target starts with other values in its text, scale and style, so a field that read skipped
  // would show up as left over.
  ASSERT_TRUE(target.setText("old", 1.0f, "console"));
  EXPECT_EQ(int32_t(wide.size()), readTextBlock(target, wide));
  EXPECT_FLOAT_EQ(2.0f, target.scale);
  EXPECT_EQ("ti", target.style);
  ASSERT_EQ(1u, target.symbols.size());
  EXPECT_EQ(hexOf(hex(kSampleQuadHex)),
            hexOf(std::string(reinterpret_cast<const char*>(&target.symbols[0]), 44)));
  EXPECT_TRUE(target.narrowText.empty());
  EXPECT_EQ(u"\u0416a", target.wideText);
  EXPECT_EQ(StillFrameText::kAuto, target.flags);
  EXPECT_FLOAT_EQ(40.0f, target.layoutWidth);
  EXPECT_FLOAT_EQ(0.25f, target.textStart);
  EXPECT_FLOAT_EQ(0.75f, target.textEnd);
}

// Here the symbols and the width come from a real layout, with fractional positions that the
// hand-made record does not have.
TEST_F(StillFrameTextTest, ALaidOutTextRoundTrips) {
  text.flags = StillFrameText::kAuto;
  ASSERT_TRUE(text.setText("two words", 1.5f, "title.center"));
  text.textStart = 0.1f;
  text.textEnd = 0.9f;
  const std::string bytes = textBlockBytes(text);

  StillFrameScriptDataItem other("other");
  StillFrameText target(other);
  EXPECT_EQ(int32_t(bytes.size()), readTextBlock(target, bytes));
  EXPECT_EQ("title.center", target.style);
  EXPECT_FLOAT_EQ(1.5f, target.scale);
  EXPECT_EQ(text.flags, target.flags);
  EXPECT_FLOAT_EQ(text.layoutWidth, target.layoutWidth);
  EXPECT_FLOAT_EQ(0.1f, target.textStart);
  EXPECT_FLOAT_EQ(0.9f, target.textEnd);
  EXPECT_EQ("two words", target.narrowText);
  ASSERT_EQ(text.symbols.size(), target.symbols.size());
  EXPECT_EQ(0, std::memcmp(text.symbols.data(), target.symbols.data(),
                           text.symbols.size() * sizeof(ParticleQuad)));
  // Writing the copy again also covers fields not compared one by one above.
  EXPECT_EQ(hexOf(bytes), hexOf(textBlockBytes(target)));
}

TEST_F(StillFrameTextTest, ATextLongerThanItsCountCanSayIsCutSoTheRecordStaysWhole) {
  text.symbols = {sampleQuad()};
  // The count before the text is 16 bits wide and can say at most 65535, so 4465 of these
  // characters have to go. The count must match what is really written, or everything after the
  // text would be read from the wrong place.
  text.narrowText = std::string(70000, 'n');
  const std::string bytes = textBlockBytes(text);
  // Flag, scale, "console", one record, 65535 bytes of text, the rest.
  EXPECT_EQ(size_t(1 + 4 + 2 + 7 + 4 + 44 + 2 + 65535 + 2 + 16), bytes.size());
  StillFrameScriptDataItem other("other");
  StillFrameText target(other);
  EXPECT_EQ(int32_t(bytes.size()), readTextBlock(target, bytes));
  EXPECT_EQ(std::string(65535, 'n'), target.narrowText);
}

TEST_F(StillFrameTextTest, ALongStoredStyleIsCutAndItsRestSkipped) {
  const std::string style(130, 's');
  // The count 8200 says 130 bytes, while a style keeps 127. The other three must still be
  // consumed; otherwise the symbol count would be read starting from the letters "sss". "ok"
  // coming back intact shows that the position is right.
  const std::string bytes = hex("01 0000803f 8200") + style + hex("00000000") + hex("0200") +
                            "ok" + hex("0000 00000000 00000000 00000000 0000803f");
  EXPECT_EQ(int32_t(bytes.size()), readTextBlock(text, bytes));
  EXPECT_EQ(std::string(127, 's'), text.style);
  EXPECT_EQ("ok", text.narrowText);
  EXPECT_FLOAT_EQ(1.0f, text.textEnd);
}

// Read has to check the whole block before it changes the part, so that a damaged record leaves
// the previous text usable.
TEST_F(StillFrameTextTest, DamagedTextBlocksFailAndLeaveThePartAsItWas) {
  struct Case {
    const char* what;
    std::string bytes;
  };
  // One symbol record claimed, but none follows; a symbol count far beyond
  // the block; a wide count beyond the block; a style longer than the block.
  const std::string tail = hex("0000 0000 00000000 00000000 00000000 0000803f");
  // The huge count ffffff7f is 2147483647 records. The wide count ff00 is 255 units with one
  // following, and the style length ffff is 65535 with two bytes following.
  const Case cases[] = {
      {"symbol missing", hex("01 0000803f 0000 01000000") + tail},
      {"huge count", hex("01 0000803f 0000 ffffff7f") + tail},
      {"wide count", hex("01 0000803f 0000 00000000 0000 ff00 4100")},
      {"style length", hex("01 0000803f ffff 6162")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Set anew for each case, with scale and style off their defaults, so that a partial read or a
    // reset to defaults would both be seen.
    ASSERT_TRUE(text.setText("keep", 2.0f, "title"));
    LogCapture log;
    EXPECT_LT(readTextBlock(text, c.bytes), 0);
    EXPECT_TRUE(log.has("SF [label] text block is truncated or holds an invalid symbol count"));
    EXPECT_EQ("keep", text.narrowText);
    EXPECT_EQ(4u, text.symbols.size());
    EXPECT_EQ("title", text.style);
    EXPECT_FLOAT_EQ(2.0f, text.scale);
  }

  // Every cut of a good block fails.
  ASSERT_TRUE(text.setText("ab", 1.0f, "console"));
  const std::string good = textBlockBytes(text);
  // Starts at zero, so a completely empty stream has to fail too, and stops one byte short of the
  // good block.
  for (size_t n = 0; n < good.size(); ++n) {
    LogCapture log;
    StillFrameText target(item);
    EXPECT_LT(readTextBlock(target, good.substr(0, n)), 0) << n;
  }
}

TEST_F(StillFrameTextTest, StoredValuesTheDrawingCannotUseAreMended) {
  struct Case {
    // The bytes of a float as stored, lowest first: 000080bf is -1.0.
    const char* scaleHex;
    const char* startHex;
    const char* endHex;
    float scale, start, end;
  };
  // A scale that is not a finite positive number becomes 1. A start or end that is NaN falls back
  // to 0 or 1, and one outside 0 to 1 is brought to the nearer bound, as 1.5 becomes 1. Their
  // order is not mended: the last case keeps start 1 and end 0.
  const Case cases[] = {
      {"0000c07f", "0000c0ff", "0000c07f", 1.0f, 0.0f, 1.0f},  // NaN
      {"000080bf", "000080bf", "0000c03f", 1.0f, 0.0f, 1.0f},  // -1; -1, 1.5
      {"0000807f", "0000003f", "0000403f", 1.0f, 0.5f, 0.75f},  // infinite scale
      {"0000003f", "0000803f", "00000000", 0.5f, 1.0f, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scaleHex);
    const std::string bytes = hex("01") + hex(c.scaleHex) + hex("0000 00000000 0000 0000") +
                              hex("00000000 00000000") + hex(c.startHex) + hex(c.endHex);
    // Mended values do not make the read fail: the whole block is consumed and counted as usual.
    EXPECT_EQ(int32_t(bytes.size()), readTextBlock(text, bytes));
    EXPECT_FLOAT_EQ(c.scale, text.scale);
    EXPECT_FLOAT_EQ(c.start, text.textStart);
    EXPECT_FLOAT_EQ(c.end, text.textEnd);
  }
}

// The values belong to the item and not to the text part, which writes and reads them through the
// item it was built on. Offsets and size changes come first, then the four colour values.
TEST_F(StillFrameTextTest, TheShadowBlockIsEightFloats) {
  item.shadowDx = 1.0f;
  item.shadowDy = 2.0f;
  item.shadowDw = -1.0f;
  item.shadowDh = 0.5f;
  item.shadowColour[3] = 0.5f;
  const std::string bytes = hex("0000803f 00000040 000080bf 0000003f"
                                "00000000 00000000 00000000 0000003f");
  EXPECT_EQ(hexOf(bytes), hexOf(shadowBlockBytes(text)));

  StillFrameScriptDataItem other("other");
  StillFrameText target(other);
  MemoryStream in(bytes.data(), int32_t(bytes.size()));
  // Eight floats of four bytes each.
  EXPECT_EQ(32, target.readShadow(in));
  EXPECT_EQ((std::vector<float>{1, 2, -1, 0.5f, 0, 0, 0, 0.5f}),
            (std::vector<float>{other.shadowDx, other.shadowDy, other.shadowDw, other.shadowDh,
                                other.shadowColour[0], other.shadowColour[1],
                                other.shadowColour[2], other.shadowColour[3]}));

  // A cut block fails and changes nothing.
  MemoryStream cut(bytes.data(), 31);
  // A new item, so the zeros checked below are the values it was created with.
  StillFrameScriptDataItem third("third");
  StillFrameText shadowless(third);
  EXPECT_LT(shadowless.readShadow(cut), 0);
  EXPECT_EQ(0.0f, third.shadowColour[3]);
  // The 31 bytes hold seven whole floats, this one among them, and it is still not stored: nothing
  // is taken over until all eight have been read.
  EXPECT_EQ(0.0f, third.shadowDy);
}

TEST_F(StillFrameTextTest, MutatedTextBlocksReadCleanly) {
  ASSERT_TRUE(text.setText("mutate me", 1.0f, "title.center"));
  text.wideText.clear();
  const std::string seed = textBlockBytes(text);
  // The symbol count follows the flag, the scale and the style "title.center".
  const size_t countAt = 1 + 4 + 2 + 12;
  // The fixed seed makes every run try the same blocks, so a failure can be repeated.
  StreamMutator mutator(0x7e47u);
  LogCapture log;
  int accepted = 0;
  for (int round = 0; round < 4000; ++round) {
    const std::string bytes = mutator.mutate(seed, countAt);
    // A new item and part in every round, so nothing read in one round can hide a fault in the
    // next.
    StillFrameScriptDataItem target("target");
    StillFrameText part(target);
    const int32_t result = readTextBlock(part, bytes);
    // A larger result would mean that read claims more bytes than the stream held.
    ASSERT_LE(result, int32_t(bytes.size()));
    // Refusing a mutated block is a valid outcome; the rules below apply to the blocks that were
    // accepted.
    if (result < 0) continue;
    ++accepted;
    ASSERT_LE(part.style.size(), StillFrameText::kStyleMax);
    ASSERT_TRUE(part.scale > 0.0f && std::isfinite(part.scale));
    ASSERT_TRUE(part.textStart >= 0.0f && part.textStart <= 1.0f);
    ASSERT_TRUE(part.textEnd >= 0.0f && part.textEnd <= 1.0f);
    // Holds even if the mutation gave both text counts a value: at most one kind of text may
    // survive the read.
    ASSERT_FALSE(!part.narrowText.empty() && !part.wideText.empty());
    // What was read writes out as a block that reads back to the same bytes.
    const std::string again = textBlockBytes(part);
    // The comparison is with the rewritten block, not the mutated one, because read may have
    // mended numbers or cut the style. After that first pass, writing and reading must no longer
    // change anything.
    StillFrameText copy(target);
    ASSERT_EQ(int32_t(again.size()), readTextBlock(copy, again));
    ASSERT_EQ(hexOf(again), hexOf(textBlockBytes(copy)));
  }
  // Without this the loop would also pass if every block were refused and none of the checks above
  // had run.
  EXPECT_GT(accepted, 0);
}

}  // namespace
