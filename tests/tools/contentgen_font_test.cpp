// The content writer's font command: the glyph table's bytes, the table and
// page of the sample's fonts read back through the engine's readers, and
// the descriptions and command lines it refuses.
#include "tools/contentgen/font_command.h"

#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstring>
#include <utility>

#include <string>
#include <vector>

#include "core/memory_stream.h"
#include "files/font_glyph_table.h"
#include "files/png_image.h"
#include "tests/support/golden_bytes.h"
#include "tests/support/test_support.h"
#include "tests/tools/contentgen_run.h"

namespace {

// The typeface the sample's fonts use, from Debian's fonts-dejavu-core.
const char* const kTypeface = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// A glyph's advance and its ink's right edge in whole pixels, as the
// typeface gives them at `pixels`.
std::pair<float, float> typefaceMetrics(uint32_t code, uint32_t pixels) {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  std::pair<float, float> metrics{-1.0f, -1.0f};
  if (FT_Init_FreeType(&library) == 0 && FT_New_Face(library, kTypeface, 0, &face) == 0 &&
      FT_Set_Pixel_Sizes(face, 0, pixels) == 0 && FT_Load_Char(face, code, FT_LOAD_RENDER) == 0) {
    metrics.first = float((face->glyph->advance.x + 32) >> 6);
    metrics.second = float(std::max<int>(0, face->glyph->bitmap_left + int(face->glyph->bitmap.width)));
  }
  if (face) FT_Done_Face(face);
  if (library) FT_Done_FreeType(library);
  return metrics;
}

std::string le32Float(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, 4);
  std::string out(4, '\0');
  for (int i = 0; i < 4; ++i) out[size_t(i)] = char((bits >> (8 * i)) & 0xFF);
  return out;
}

TEST(ContentgenFont, WritesTheGlyphTableFieldByField) {
  TempDir dir;
  dir.writeFile("tiny.txt", std::string("cell 16 16\nspacing 1\nline-gap 3\n# A alone\nrange 65 65\n"
                                        "typeface ") + kTypeface + " 12\n");
  std::string out;
  ASSERT_EQ(0, runContentgenCode({"font", dir.hostPath("tiny.txt"), dir.hostPath("fonts")}, &out));
  EXPECT_EQ("contentgen: " + dir.hostPath("fonts/tiny") + ".font4 and " +
                dir.hostPath("fonts/tiny") + ".png: 2 glyphs, 256x16\n",
            out);
  // Magic, header values 1 to 4 (pages, horizontal metric, cell height,
  // line gap), two glyphs of 13 words (word 0; cell u0 v0 u1 v1 on a 256 x
  // 16 page; quad left, right, top, bottom; advance = the typeface's advance
  // + spacing, the box's the cell's; ink edge; two zeros), one range 65..65
  // from glyph 1.
  const auto a = typefaceMetrics('A', 12);
  ASSERT_GT(a.first, 0.0f);
  const std::string quad = hex("00000000 00008041 00000000 00008041");
  const std::string expected =
      hex("fbd49a23 01000000 00000000 00008041 00004040 02000000") +
      hex("00000000 00000000 00000000 0000803d 0000803f") + quad +
      hex("00008841 00008041 00000000 00000000") +
      hex("00000000 0000803d 00000000 0000003e 0000803f") + quad + le32Float(a.first + 1.0f) +
      le32Float(std::min(a.second, 16.0f)) + hex("00000000 00000000") +
      hex("01000000 41000000 41000000 01000000 00000000");
  EXPECT_EQ(hexOf(expected), hexOf(dir.readFile("fonts/tiny.font4")));
}

TEST(ContentgenFont, TheSampleFontsReadBackThroughTheEngine) {
  struct Case {
    const char* font;
    uint32_t cellWidth, cellHeight, pageWidth, pageHeight;
  };
  const Case cases[] = {{"console", 8, 12, 128, 128}, {"title", 24, 32, 512, 512}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.font);
    TempDir dir;
    const std::string source =
        std::string(testSourceDir()) + "/sample/source/.font/" + c.font + ".txt";
    ASSERT_EQ(0, runContentgenCode({"font", source, dir.hostPath("en")}));
    const std::string bytes = dir.readFile(std::string("en/") + c.font + ".font4");
    MemoryStream stream(bytes.data(), int32_t(bytes.size()));
    std::unique_ptr<FontGlyphTable> table;
    ASSERT_EQ(int32_t(bytes.size()), FontGlyphTable::create(stream, table));
    ASSERT_NE(nullptr, table);
    EXPECT_EQ(1 + 95 + 64, table->glyphs().count());
    EXPECT_EQ(1u, table->glyphOfCode(u' '));
    EXPECT_EQ(34u, table->glyphOfCode(u'A'));
    EXPECT_EQ(97u, table->glyphOfCode(u'\u0411'));
    EXPECT_EQ(0u, table->glyphOfCode(u'\u00c8'));  // outside both ranges: the box
    EXPECT_TRUE(table->allGlyphsPresent(u"Hello \u043c\u0438\u0440"));
    const FontGlyph& a = *table->glyph(34);
    EXPECT_FLOAT_EQ(float(c.cellHeight), table->lineValue3());
    EXPECT_FLOAT_EQ(float(c.cellWidth), a.words[5]);  // quad right edge

    const std::string png = dir.readFile(std::string("en/") + c.font + ".png");
    MemoryStream pngStream(png.data(), int32_t(png.size()));
    PngImage page;
    ASSERT_TRUE(readPngImage(pngStream, page));
    EXPECT_EQ(PngImage::kRgba, page.colorType);
    EXPECT_EQ(c.pageWidth, page.width);
    EXPECT_EQ(c.pageHeight, page.height);
    // Ink (alpha) inside a glyph's cell: the box and "A" have some, the
    // blank none. The cell of glyph g starts at u0, v0 of its record.
    auto inked = [&](uint32_t glyph) {
      const FontGlyph& g = *table->glyph(glyph);
      const uint32_t x0 = uint32_t(g.words[0] * float(page.width) + 0.5f);
      const uint32_t y0 = uint32_t(g.words[1] * float(page.height) + 0.5f);
      int count = 0;
      for (uint32_t y = y0; y < y0 + c.cellHeight; ++y) {
        for (uint32_t x = x0; x < x0 + c.cellWidth; ++x) count += page.rows[y][x * 4 + 3] != 0;
      }
      return count;
    };
    EXPECT_GT(inked(0), 0);
    EXPECT_GT(inked(34), 0);
    EXPECT_EQ(0, inked(1));
  }
}

TEST(ContentgenFont, RefusesBadDescriptionsAndCommandLines) {
  struct Case {
    const char* description;  // null: no description file
    std::vector<std::string> extra;
    int code;
    const char* message;
  };
  const Case cases[] = {
      {"range 32 126\n", {}, 1, "no cell line"},
      {"cell 8 8\n", {}, 1, "no range line"},
      {"cell 0 8\nrange 32 126\n", {}, 1, "cell sides run from 1 to 64"},
      {"cell 8 65\nrange 32 126\n", {}, 1, "cell sides run from 1 to 64"},
      {"cell 8 8\nrange 126 32\n", {}, 1, "a range runs from its first to its last"},
      {"cell 8 8\nrange 32 65536\n", {}, 1, "a range runs from its first to its last"},
      {"cell 8 8\nrange 0 65535\n", {}, 1, "more than 4096 glyphs"},
      {"cell 8 8\nglyph 65\n", {}, 1, "unknown statement [glyph]"},
      {"cell 8 8 8\nrange 32 126\n", {}, 1, "unexpected"},
      {"cell 8 8\nrange 32 126\n", {"--title", "x"}, 2, "usage: contentgen font"},
      {"cell 8 8\nrange 32 126\n", {}, 1, "no typeface line"},
      {"cell 8 8\nrange 32 126\ntypeface /no/such/face.ttf 8\n", {}, 1,
       "can't read the typeface [/no/such/face.ttf]"},
      {"cell 8 8\nrange 32 126\ntypeface face.ttf 65\n", {}, 1,
       "typeface sizes run from 1 to 64 pixels"},
      {"cell 8 8\nrange 32 126\ntypeface\n", {}, 1, "typeface is missing"},
      {nullptr, {}, 1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.description ? c.description : "(no file)");
    TempDir dir;
    if (c.description) dir.writeFile("f.txt", c.description);
    std::vector<std::string> words{"font", dir.hostPath("f.txt"), dir.hostPath("out")};
    words.insert(words.end(), c.extra.begin(), c.extra.end());
    EXPECT_TRUE(contentgenRefuses(words, c.code, c.message));
  }
  EXPECT_TRUE(contentgenRefuses({"font", "only-one"}, 2, "usage: contentgen font"));
}

TEST(ContentgenFont, TheNameOptionNamesTheFiles) {
  TempDir dir;
  dir.writeFile("f.txt", std::string("cell 4 4\nrange 48 57\ntypeface ") + kTypeface + " 4\n");
  ASSERT_EQ(0, runContentgenCode({"font", dir.hostPath("f.txt"), dir.hostPath("out"), "--name",
                                  "digits"}));
  EXPECT_FALSE(dir.readFile("out/digits.font4").empty());
  EXPECT_FALSE(dir.readFile("out/digits.png").empty());
}

}  // namespace
