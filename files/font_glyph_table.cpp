/*
 * Reads a font's glyph table from a stream and answers character lookups from it. The order is
 * fixed: magic number, four header values, glyph records, code ranges, each part read only if the
 * ones before it were. Lookups walk the ranges in stored order to turn a code into a glyph index,
 * which then selects a record.
 */
#include "files/font_glyph_table.h"

#include "core/data_stream.h"
#include "core/field_io.h"
#include "core/log.h"
#include "platform/text.h"

int32_t FontGlyphTable::create(DataStream& stream, std::unique_ptr<FontGlyphTable>& slot) {
  slot.reset(new FontGlyphTable());
  int32_t result = slot->read(stream);
  if (result < 0) slot.reset();
  return result;
}

int32_t FontGlyphTable::read(DataStream& stream) {
  FieldReader r(stream);
  uint32_t magic = 0;
  if (!r.u32(magic)) {
    logError("Font glyph table is cut short");
    return -1;
  }
  if (magic != kMagic) {
    logError("Invalid font glyph table: magic number [%08X]", magic);
    return -1;
  }
  if (!r.u32(m_value1).f32(m_value2).f32(m_value3).f32(m_value4)) {
    logError("Font glyph table is cut short");
    return r.result();
  }
  // The ranges are read only when the glyph records were.
  if (r.add(readGlyphRecords(stream))) r.add(readCodeRanges(stream));
  return r.result();
}

int32_t FontGlyphTable::readGlyphRecords(DataStream& stream) {
  int32_t result = m_glyphs.load(stream, kGlyphRecordSize, [](DataStream& s, FontGlyph& g) {
    FieldReader r(s);
    r.i32(g.word0);
    for (float& w : g.words) r.f32(w);
    return r.result();
  });
  if (result < 0) logError("Font glyph table is cut short in its glyph records");
  return result;
}

int32_t FontGlyphTable::readCodeRanges(DataStream& stream) {
  int32_t result = m_ranges.load(stream, kRangeRecordSize, [](DataStream& s, FontCodeRange& c) {
    return FieldReader(s).u32(c.first).u32(c.last).u32(c.firstGlyph).u32(c.reserved).result();
  });
  if (result < 0) logError("Font glyph table is cut short in its code ranges");
  return result;
}

uint32_t FontGlyphTable::glyphOfCode(char16_t code) const {
  for (const FontCodeRange& r : m_ranges) {
    if (r.first <= code && code <= r.last) {
      // The sum is taken in 64 bits so that a large firstGlyph can't wrap round to a valid index.
      // With first 32 and firstGlyph 1, code 65 gives 1 + 33 = 34.
      uint64_t index = uint64_t(r.firstGlyph) + (code - r.first);
      return index < uint64_t(m_glyphs.count()) ? uint32_t(index) : 0;
    }
  }
  return 0;
}

uint32_t FontGlyphTable::glyphOfChar(char c) const {
  char16_t wide = 0;
  // The byte is converted through the system's ANSI code page; one that doesn't give exactly one
  // character gets glyph 0.
  if (platform::MultiByteToWideChar(platform::CP_ACP, 0, &c, 1, &wide, 1) != 1) return 0;
  return glyphOfCode(wide);
}

bool FontGlyphTable::allGlyphsPresent(const char16_t* text) const {
  // Null text has no character to miss and counts as present.
  if (!text) return true;
  for (; *text; ++text) {
    bool found = false;
    for (const FontCodeRange& r : m_ranges) {
      if (r.first <= *text && *text <= r.last) {
        found = true;
        break;
      }
    }
    if (!found) return false;
  }
  return true;
}

const FontGlyph* FontGlyphTable::glyph(uint32_t index) const {
  if (m_glyphs.empty()) return nullptr;
  return &m_glyphs[index < uint32_t(m_glyphs.count()) ? int32_t(index) : 0];
}
