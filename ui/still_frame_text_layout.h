// The layout of an item's text: the text style (font, alignment, how far the
// text may shrink), the words of a narrow or wide text measured in the
// font's glyphs, the lines they break into and the 44-byte glyph records the
// quad batcher draws, placed in 0..1 across the widest line and down the
// whole text. The item's text part sizes the item from the measures.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "render/still_frame_draw_record.h"

class FontGlyphTable;
class StillFrameScriptDataItem;

// Glyph metrics as the layout reads them (FontGlyph word k is words[k - 1]
// from word 1 on): words 1 to 4 the texture cell, handed on with word 0;
// words 5 and 6 the quad's left and right edge from the pen and word 11 a
// bearing added to both; words 7 and 8 its top and bottom from the line's
// top; word 9 the advance; word 10 the right edge of the ink, to which the
// table's horizontal metric is added.
class StillFrameTextLayout {
 public:
  // `align` values; any other lays out as kLeft.
  static constexpr int32_t kLeft = 0;
  static constexpr int32_t kRight = 1;
  static constexpr int32_t kCenter = 2;
  static constexpr int32_t kJustified = 3;
  static constexpr int32_t kNoAlign = 5;  // empty or unknown alignment name
  // Word flag bits.
  static constexpr uint32_t kNewlineWord = 1u << 1;
  static constexpr uint32_t kWideWord = 1u << 2;
  static constexpr size_t kStyleMax = 127;

  struct WordGlyph {
    uint32_t glyph;
    float advance;
    float rightEdge;
    float third;
  };
  struct Word {
    const void* text;
    uint32_t flags;
    int32_t charCount;  // with its trailing blank
    float width;        // font units
    int32_t firstGlyph;  // into glyphs()
    int32_t glyphCount;
  };
  struct Line {
    int32_t wordCount;
    float width;  // 0..1 of the widest line after a layout
    bool hardBreak;
  };

  // `style`: "font[.align[.percent]]" or null; the font is found or created
  // in the active font manager. With a style and a font the item's image
  // slot (when an item is given) is set up to show the font's texture.
  StillFrameTextLayout(const char* style, int32_t widthLimit, float scale,
                       StillFrameScriptDataItem* item);

  // Lays the text out, shrinking it in steps of 5 % of the allowed range
  // while that saves lines. `glyphs` gets one record per glyph; `height`
  // and `width` the text's size in pixels. False (logged) without a font or
  // without anything to show.
  bool setupNarrow(std::vector<ParticleQuad>& glyphs, const char* text, float& height,
                   float& width);
  bool setupWide(std::vector<ParticleQuad>& glyphs, const char16_t* text, float& height,
                 float& width);
  // One layout at the current scale; `text` is char or char16_t by `wide`.
  bool setup(bool wide, std::vector<ParticleQuad>& glyphs, const void* text, float& height,
             float& width);

  const std::string& fontName() const { return m_fontName; }
  const FontGlyphTable* font() const { return m_font; }
  const std::vector<Word>& words() const { return m_words; }
  const std::vector<Line>& lines() const { return m_lines; }
  const std::vector<WordGlyph>& wordGlyphs() const { return m_wordGlyphs; }

  float minScale = 1.0f;
  int32_t align = kLeft;
  float invWidth = 0.0f;
  int32_t widthLimit = 0;
  float scale = 1.0f;
  bool ready = false;

 private:
  void parseTextStyle(const char* style);
  void prepareImageSlot(StillFrameScriptDataItem& item);
  bool shrink(bool wide, std::vector<ParticleQuad>& glyphs, const void* text, float& height,
              float& width);
  template <typename Char>
  bool splitWords(const Char* text, bool escapes);
  template <typename Char>
  bool addWord(const Char* text, int32_t count, uint32_t flags, int32_t consumed);
  float trailingBlankAdvance(const Word& word) const;
  void breakLines(float limit);
  void place(std::vector<ParticleQuad>& glyphs, float height) const;

  std::string m_fontName;
  const FontGlyphTable* m_font = nullptr;
  std::vector<Word> m_words;
  std::vector<WordGlyph> m_wordGlyphs;
  std::vector<Line> m_lines;
};
