#include "files/font_glyph_table.h"

#include "core/data_stream.h"
#include "core/log.h"
#include "platform/text.h"

int32_t FontGlyphTable::create(DataStream& stream, std::unique_ptr<FontGlyphTable>& slot) {
  slot.reset(new FontGlyphTable());
  int32_t result = slot->read(stream);
  if (result < 0) slot.reset();
  return result;
}

int32_t FontGlyphTable::read(DataStream& stream) {
  uint32_t magic = 0;
  if (stream.readValue(magic) < 0) {
    logError("Font glyph table is cut short");
    return -1;
  }
  if (magic != kMagic) {
    logError("Invalid font glyph table: magic number [%08X]", magic);
    return -1;
  }
  int32_t total = 4;
  if (!addCount(total, stream.readValue(m_value1)) || !addCount(total, stream.readValue(m_value2)) ||
      !addCount(total, stream.readValue(m_value3)) || !addCount(total, stream.readValue(m_value4))) {
    logError("Font glyph table is cut short");
    return total;
  }
  if (!addCount(total, readGlyphRecords(stream))) return total;
  addCount(total, readCodeRanges(stream));
  return total;
}

int32_t FontGlyphTable::readGlyphRecords(DataStream& stream) {
  int32_t result = m_glyphs.load(stream, kGlyphRecordSize, [](DataStream& s, FontGlyph& g) {
    int32_t total = 0;
    if (!addCount(total, s.readValue(g.word0))) return total;
    for (float& w : g.words) {
      if (!addCount(total, s.readValue(w))) return total;
    }
    return total;
  });
  if (result < 0) logError("Font glyph table is cut short in its glyph records");
  return result;
}

int32_t FontGlyphTable::readCodeRanges(DataStream& stream) {
  int32_t result = m_ranges.load(stream, kRangeRecordSize, [](DataStream& s, FontCodeRange& r) {
    int32_t total = 0;
    if (addCount(total, s.readValue(r.first)) && addCount(total, s.readValue(r.last)) &&
        addCount(total, s.readValue(r.firstGlyph))) {
      addCount(total, s.readValue(r.reserved));
    }
    return total;
  });
  if (result < 0) logError("Font glyph table is cut short in its code ranges");
  return result;
}

uint32_t FontGlyphTable::glyphOfCode(char16_t code) const {
  for (const FontCodeRange& r : m_ranges) {
    if (r.first <= code && code <= r.last) {
      uint64_t index = uint64_t(r.firstGlyph) + (code - r.first);
      return index < uint64_t(m_glyphs.count()) ? uint32_t(index) : 0;
    }
  }
  return 0;
}

uint32_t FontGlyphTable::glyphOfChar(char c) const {
  char16_t wide = 0;
  if (platform::MultiByteToWideChar(platform::CP_ACP, 0, &c, 1, &wide, 1) != 1) return 0;
  return glyphOfCode(wide);
}

bool FontGlyphTable::allGlyphsPresent(const char16_t* text) const {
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
