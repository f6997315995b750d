// The font command: description, glyph table and glyph page, the glyphs
// rasterised from a typeface through FreeType.
#include "tools/contentgen/font_command.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>

#include "core/field_io.h"
#include "core/memory_stream.h"
#include "files/font_glyph_table.h"
#include "files/png_image.h"
#include "tools/contentgen/contentgen.h"
#include "tools/contentgen/description_lines.h"

namespace {

constexpr int32_t kMaxFontDescriptionBytes = 64 * 1024;
constexpr uint32_t kFontPageColumns = 16;

uint32_t fontPowerOfTwo(uint32_t v) {
  uint32_t p = 1;
  while (p < v) p <<= 1;
  return p;
}

uint32_t fontGlyphTotal(const FontDescription& font) {
  uint32_t total = 1;
  for (const auto& r : font.ranges) total += r.second - r.first + 1;
  return total;
}

// Whether a pixel of the cell is on the box outline drawn for glyph 0, one
// pixel inside the cell's edge.
bool fontBoxInked(uint32_t x, uint32_t y, uint32_t w, uint32_t h) {
  if (x == 0 || y == 0 || x + 1 >= w || y + 1 >= h) return false;  // the cell's margin
  return x == 1 || y == 1 || x + 2 == w || y + 2 == h;
}

// FreeType's library and one face, released together.
class Typeface {
 public:
  ~Typeface() {
    if (m_face) FT_Done_Face(m_face);
    if (m_library) FT_Done_FreeType(m_library);
  }
  bool open(const std::string& path, uint32_t pixels, std::ostream& err) {
    if (FT_Init_FreeType(&m_library) != 0) m_library = nullptr;
    if (!m_library || FT_New_Face(m_library, path.c_str(), 0, &m_face) != 0) {
      m_face = nullptr;
      err << "contentgen: can't read the typeface [" << path << "]\n";
      return false;
    }
    if (FT_Set_Pixel_Sizes(m_face, 0, pixels) != 0) {
      err << "contentgen: the typeface [" << path << "] has no size of " << pixels
          << " pixels\n";
      return false;
    }
    return true;
  }
  FT_Face face() const { return m_face; }

 private:
  FT_Library m_library = nullptr;
  FT_Face m_face = nullptr;
};

// A glyph's metrics in the cell: advance and ink's right edge in pixels.
struct GlyphMetrics {
  float advance = 0.0f;
  float inkRight = 0.0f;
};

// Rasterises `code` into the cell at (x0, y0) of the page, on the baseline
// `ascender` pixels below the cell's top; false when the typeface has no
// glyph for it.
bool drawTypefaceGlyph(FT_Face face, uint32_t code, int32_t ascender, RgbaImage& page,
                       uint32_t x0, uint32_t y0, uint32_t cw, uint32_t ch, GlyphMetrics& out) {
  if (FT_Get_Char_Index(face, code) == 0) return false;
  if (FT_Load_Char(face, code, FT_LOAD_RENDER) != 0) return false;
  const FT_GlyphSlot slot = face->glyph;
  const FT_Bitmap& bitmap = slot->bitmap;
  out.advance = float((slot->advance.x + 32) >> 6);
  out.inkRight = float(std::max<int32_t>(0, slot->bitmap_left + int32_t(bitmap.width)));
  if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY) return true;
  for (uint32_t row = 0; row < bitmap.rows; ++row) {
    const int32_t y = ascender - slot->bitmap_top + int32_t(row);
    if (y < 0 || y >= int32_t(ch)) continue;
    const unsigned char* line = bitmap.buffer + int64_t(row) * bitmap.pitch;
    for (uint32_t column = 0; column < bitmap.width; ++column) {
      const int32_t x = slot->bitmap_left + int32_t(column);
      if (x < 0 || x >= int32_t(cw)) continue;
      page.at(x0 + uint32_t(x), y0 + uint32_t(y)).a = line[column];
    }
  }
  return true;
}

bool parseFontLine(const std::vector<std::string>& words, std::string& error,
                   FontDescription& font) {
  DescriptionLine line(words);
  const std::string& statement = words[0];
  bool ok = false;
  if (statement == "cell") {
    ok = line.whole(font.cellWidth, "cell") && line.whole(font.cellHeight, "cell");
    if (ok && (font.cellWidth < 1 || font.cellHeight < 1 || font.cellWidth > font.kMaxCell ||
               font.cellHeight > font.kMaxCell)) {
      ok = line.fail("cell sides run from 1 to 64");
    }
  } else if (statement == "spacing") {
    ok = line.whole(font.spacing, "spacing");
    if (ok && font.spacing > font.kMaxCell) ok = line.fail("spacing runs from 0 to 64");
  } else if (statement == "line-gap") {
    ok = line.whole(font.lineGap, "line-gap");
    if (ok && font.lineGap > font.kMaxCell) ok = line.fail("line-gap runs from 0 to 64");
  } else if (statement == "range") {
    uint32_t first = 0, last = 0;
    ok = line.whole(first, "range") && line.whole(last, "range");
    if (ok && (first > last || last > 0xFFFF)) {
      ok = line.fail("a range runs from its first to its last code point, at most 65535");
    }
    if (ok) {
      font.ranges.emplace_back(first, last);
      if (fontGlyphTotal(font) > font.kMaxGlyphs) ok = line.fail("more than 4096 glyphs");
    }
  } else if (statement == "typeface") {
    ok = line.word(font.typeface, "typeface") && line.whole(font.pixels, "typeface");
    if (ok && (font.pixels < 1 || font.pixels > font.kMaxCell)) {
      ok = line.fail("typeface sizes run from 1 to 64 pixels");
    }
  } else {
    line.fail("unknown statement [" + statement + "]");
  }
  if (!line.finish(ok, statement)) {
    error = line.error();
    return false;
  }
  return true;
}

}  // namespace

bool parseFontDescription(const std::string& text, const std::string& label,
                          FontDescription& out, std::ostream& err) {
  FontDescription font;
  const bool ok = parseDescriptionLines(
      text, label, err, [&font](const std::vector<std::string>& words, std::string& error) {
        return parseFontLine(words, error, font);
      });
  if (!ok) return false;
  if (font.cellWidth == 0) {
    err << "contentgen: " << label << ": no cell line\n";
    return false;
  }
  if (font.ranges.empty()) {
    err << "contentgen: " << label << ": no range line\n";
    return false;
  }
  if (font.typeface.empty()) {
    err << "contentgen: " << label << ": no typeface line\n";
    return false;
  }
  out = font;
  return true;
}

bool buildFont(const FontDescription& font, MemoryStream& table, RgbaImage& page,
               std::ostream& err) {
  Typeface typeface;
  if (!typeface.open(font.typeface, font.pixels, err)) return false;
  const int32_t ascender = int32_t((typeface.face()->size->metrics.ascender + 32) >> 6);
  const uint32_t total = fontGlyphTotal(font);
  const uint32_t cw = font.cellWidth, ch = font.cellHeight;
  const uint32_t rows = (total + kFontPageColumns - 1) / kFontPageColumns;
  page = RgbaImage(fontPowerOfTwo(kFontPageColumns * cw), fontPowerOfTwo(rows * ch));
  for (Rgba& p : page.pixels) p = Rgba{255, 255, 255, 0};

  FieldWriter w(table);
  w.u32(FontGlyphTable::kMagic).u32(1).f32(0.0f).f32(float(ch)).f32(float(font.lineGap));
  w.u32(total);
  std::vector<int64_t> codes{-1};
  for (const auto& r : font.ranges) {
    for (uint32_t c = r.first; c <= r.second; ++c) codes.push_back(c);
  }
  for (uint32_t g = 0; g < total; ++g) {
    const uint32_t col = g % kFontPageColumns, row = g / kFontPageColumns;
    const float pw = float(page.width), ph = float(page.height);
    w.i32(0);
    w.f32(float(col * cw) / pw).f32(float(row * ch) / ph);
    w.f32(float((col + 1) * cw) / pw).f32(float((row + 1) * ch) / ph);
    GlyphMetrics metrics{float(cw), float(cw)};
    if (codes[g] < 0 || !drawTypefaceGlyph(typeface.face(), uint32_t(codes[g]), ascender, page,
                                           col * cw, row * ch, cw, ch, metrics)) {
      metrics = GlyphMetrics{float(cw), float(cw)};
      for (uint32_t y = 0; y < ch; ++y) {
        for (uint32_t x = 0; x < cw; ++x) {
          if (fontBoxInked(x, y, cw, ch)) page.at(col * cw + x, row * ch + y).a = 255;
        }
      }
    }
    w.f32(0.0f).f32(float(cw)).f32(0.0f).f32(float(ch));  // quad left, right, top, bottom
    w.f32(metrics.advance + float(font.spacing)).f32(std::min(metrics.inkRight, float(cw)));
    w.f32(0.0f).f32(0.0f);
  }
  w.u32(uint32_t(font.ranges.size()));
  uint32_t next = 1;
  for (const auto& r : font.ranges) {
    w.u32(r.first).u32(r.second).u32(next).u32(0);
    next += r.second - r.first + 1;
  }
  return bool(w);
}

int fontCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  std::string name;
  bool usageError = args.size() != 3 && args.size() != 5;
  if (!usageError && args.size() == 5) {
    usageError = args[3] != "--name" || args[4].empty() || args[4].size() > 127;
    name = args[4];
  }
  if (usageError) {
    err << "usage: contentgen font DESCRIPTION.txt OUTDIR [--name NAME]\n";
    return 2;
  }
  if (name.empty()) name = stemOf(args[1]);
  std::string text;
  if (!readHostBytes(args[1], text, err, kMaxFontDescriptionBytes)) return 1;
  FontDescription font;
  if (!parseFontDescription(text, fileNameOf(args[1]), font, err)) return 1;
  // A relative typeface lies beside the description.
  if (font.typeface[0] != '/') {
    const size_t slash = args[1].find_last_of('/');
    if (slash != std::string::npos) font.typeface = args[1].substr(0, slash + 1) + font.typeface;
  }
  MemoryStream table;
  RgbaImage page;
  PngImage png;
  if (!buildFont(font, table, page, err)) return 1;
  if (!png.allocate(page.width, page.height, PngImage::kRgba)) {
    err << "contentgen: can't build the font [" << name << "]\n";
    return 1;
  }
  for (uint32_t y = 0; y < page.height; ++y) {
    for (uint32_t x = 0; x < page.width; ++x) {
      const Rgba& p = page.at(x, y);
      uint8_t* target = png.rows[y] + size_t(x) * 4;
      target[0] = p.r;
      target[1] = p.g;
      target[2] = p.b;
      target[3] = p.a;
    }
  }
  MemoryStream pngBytes;
  if (!writePngStream(pngBytes, png)) {
    err << "contentgen: can't encode the page of [" << name << "]\n";
    return 1;
  }
  const std::string base = args[2] + "/" + name;
  if (!writeHostFile(base + ".font4", table, err) || !writeHostFile(base + ".png", pngBytes, err)) {
    return 1;
  }
  out << "contentgen: " << base << ".font4 and " << base << ".png: " << fontGlyphTotal(font)
      << " glyphs, " << page.width << "x" << page.height << "\n";
  return 0;
}
