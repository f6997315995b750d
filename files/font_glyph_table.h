// The glyph table of an interface font (".font4"): the metrics of every glyph
// and the code-point ranges that map characters to glyphs. Read from the
// font's header data; the text layout reads the glyph records.
#pragma once

#include <cstdint>
#include <memory>

#include "core/grow_array.h"

class DataStream;

// One glyph record: word 0 an integer, words 1 to 12 floats. The text layout
// takes word 9 as the advance and places the quad from words 5 to 8 and 11.
struct FontGlyph {
  int32_t word0 = 0;
  float words[12] = {};
};

// Code points first..last (inclusive) map to glyphs firstGlyph onwards.
struct FontCodeRange {
  uint32_t first = 0;
  uint32_t last = 0;
  uint32_t firstGlyph = 0;
  uint32_t reserved = 0;  // kept, not used
};

class FontGlyphTable {
 public:
  static constexpr uint32_t kMagic = 0x239AD4FB;
  static constexpr int32_t kGlyphRecordSize = 52;
  static constexpr int32_t kRangeRecordSize = 16;

  // Makes a table in `slot` and reads it; on a negative result the slot is
  // left empty. Returns the bytes read or a negative error.
  static int32_t create(DataStream& stream, std::unique_ptr<FontGlyphTable>& slot);

  // Bytes read, or -1 for another magic number or a malformed table.
  int32_t read(DataStream& stream);
  int32_t readGlyphRecords(DataStream& stream);
  int32_t readCodeRanges(DataStream& stream);

  // The glyph of a character: the first range holding it, else glyph 0. A
  // range pointing past the glyph records also gives glyph 0.
  uint32_t glyphOfCode(char16_t code) const;
  uint32_t glyphOfChar(char c) const;
  // True when every character up to the terminator lies in a range.
  bool allGlyphsPresent(const char16_t* text) const;

  // The record of a glyph; glyph 0's for an index outside the table, null
  // when the table has no glyphs.
  const FontGlyph* glyph(uint32_t index) const;

  const GrowArray<FontGlyph>& glyphs() const { return m_glyphs; }
  const GrowArray<FontCodeRange>& ranges() const { return m_ranges; }
  uint32_t headerValue1() const { return m_value1; }
  // Added by the text layout to every glyph's right edge.
  float horizontalMetric() const { return m_value2; }
  // Their sum times the number of lines and the scale is the text's height.
  float lineValue3() const { return m_value3; }
  float lineValue4() const { return m_value4; }

 private:
  GrowArray<FontGlyph> m_glyphs;
  GrowArray<FontCodeRange> m_ranges;
  uint32_t m_value1 = 0;
  float m_value3 = 0.0f;
  float m_value4 = 0.0f;
  float m_value2 = 0.0f;
};
