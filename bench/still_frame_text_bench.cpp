// The interface's text layout of a paragraph, next to a baseline that does
// the least the same output needs:
//   BM_TextLayoutNarrow               `StillFrameTextLayout::setupNarrow` of
//                                     a 200-character paragraph under a
//                                     300-pixel limit, style "console.left"
//                                     (no percentage: no shrinking), the
//                                     glyph list reused
//                    /_Baseline_Greedy the same 200 `glyphOfChar` lookups,
//                                     greedy breaks at blanks against the
//                                     same limit and one 44-byte record per
//                                     glyph, into reused buffers
// The layout should stay within 3x of the baseline.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/field_io.h"
#include "core/memory_stream.h"
#include "files/font_glyph_table.h"
#include "render/font_resource.h"
#include "ui/still_frame_text_layout.h"

namespace {

const char kTextBenchParagraph[] =
    "The harbour lay quiet under a low grey sky, and the boats rocked at their moorings "
    "while the keeper walked the long pier, counting the lamps that still burned and the "
    "ones the wind had put out by now.";
static_assert(sizeof(kTextBenchParagraph) - 1 == 200, "a 200-character paragraph");
constexpr int32_t kTextBenchLimit = 300;

// A glyph table of Latin 32..126 with advances of 6 to 11 units.
std::string textBenchFont() {
  MemoryStream bytes;
  FieldWriter w(bytes);
  w.u32(FontGlyphTable::kMagic).u32(1).f32(0.0f).f32(12.0f).f32(2.0f).u32(96);
  for (uint32_t g = 0; g < 96; ++g) {
    const float advance = g == 1 ? 4.0f : float(6 + g % 6);
    w.i32(int32_t(g * 16)).f32(0.0f).f32(0.0f).f32(0.0625f).f32(0.1f);
    w.f32(0.0f).f32(advance).f32(0.0f).f32(12.0f);
    w.f32(advance).f32(advance + 1.0f).f32(0.0f).f32(0.0f);
  }
  w.u32(1).u32(32).u32(126).u32(1).u32(0);
  return std::string(reinterpret_cast<const char*>(bytes.buffer()), size_t(bytes.size()));
}

// The font "console" in a font manager of its own, made the active one.
struct TextBenchFonts {
  TextBenchFonts() {
    installFontHeaderReader();
    const std::string bytes = textBenchFont();
    auto* item = new FontData::Item(kFontResourceKind, "console");
    MemoryStream stream(bytes.data(), int32_t(bytes.size()));
    loadFontHeader(item->holder, &stream);
    fonts.insert(item);
    setActiveFontData(&fonts);
    table = fontGlyphTable(*item);
  }
  ~TextBenchFonts() { setActiveFontData(nullptr); }
  FontData fonts;
  const FontGlyphTable* table = nullptr;
};

void BM_TextLayoutNarrow(benchmark::State& state) {
  TextBenchFonts fonts;
  StillFrameTextLayout layout("console.left", kTextBenchLimit, 1.0f, nullptr);
  std::vector<ParticleQuad> quads;
  float height = 0.0f, width = 0.0f;
  for (auto _ : state) {
    const bool ok = layout.setupNarrow(quads, kTextBenchParagraph, height, width);
    benchmark::DoNotOptimize(ok);
    benchmark::DoNotOptimize(quads.data());
  }
  state.counters["lines"] = double(layout.lines().size());
  state.counters["glyphs"] = double(quads.size());
}
BENCHMARK(BM_TextLayoutNarrow);

void BM_TextLayoutNarrow_Baseline_Greedy(benchmark::State& state) {
  TextBenchFonts fonts;
  const FontGlyphTable& table = *fonts.table;
  std::vector<uint32_t> glyphIndex;
  std::vector<float> advance;
  std::vector<int32_t> breaks;
  std::vector<ParticleQuad> quads;
  const size_t n = sizeof(kTextBenchParagraph) - 1;
  for (auto _ : state) {
    glyphIndex.clear();
    advance.clear();
    breaks.clear();
    for (size_t i = 0; i < n; ++i) {
      const uint32_t g = table.glyphOfChar(kTextBenchParagraph[i]);
      glyphIndex.push_back(g);
      advance.push_back(table.glyph(g)->words[8]);
    }
    // Greedy breaks at blanks.
    float line = 0.0f, word = 0.0f;
    int32_t lastBlank = -1;
    for (size_t i = 0; i < n; ++i) {
      word += advance[i];
      if (kTextBenchParagraph[i] != ' ') continue;
      if (line + word > float(kTextBenchLimit) && lastBlank >= 0) {
        breaks.push_back(lastBlank);
        line = 0.0f;
      }
      line += word;
      word = 0.0f;
      lastBlank = int32_t(i);
    }
    if (word > 0.0f && line + word > float(kTextBenchLimit) && lastBlank >= 0) {
      breaks.push_back(lastBlank);
    }
    quads.resize(n);
    float x = 0.0f, y = 0.0f;
    size_t nextBreak = 0;
    for (size_t i = 0; i < n; ++i) {
      const FontGlyph& g = *table.glyph(glyphIndex[i]);
      ParticleQuad& q = quads[i];
      q.left = x + g.words[4];
      q.right = x + g.words[5];
      q.firstY = y + g.words[6];
      q.secondY = y + g.words[7];
      q.angle = 0.0f;
      q.frameFlags = uint32_t(g.word0) | 1u;
      std::memcpy(q.frameRect, g.words, sizeof q.frameRect);
      q.colour = 0xFFFFFFFFu;
      x += advance[i];
      if (nextBreak < breaks.size() && int32_t(i) == breaks[nextBreak]) {
        ++nextBreak;
        x = 0.0f;
        y += 14.0f;
      }
    }
    benchmark::DoNotOptimize(quads.data());
  }
  state.counters["lines"] = double(breaks.size() + 1);
  state.counters["glyphs"] = double(quads.size());
}
BENCHMARK(BM_TextLayoutNarrow_Baseline_Greedy);

}  // namespace
