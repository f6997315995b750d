#include "files/font_glyph_table.h"

#include "app/log.h"
#include "files/data_stream.h"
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

namespace {

// The record count of an array; -1 (logged) when the stream cannot hold
// that many records.
int64_t readRecordCount(DataStream& stream, int32_t recordSize, const char* what) {
  uint32_t count = 0;
  if (stream.readValue(count) < 0) {
    logError("Font glyph table is cut short before its %s", what);
    return -1;
  }
  if (int64_t(count) * recordSize > stream.remaining()) {
    logError("Font glyph table is cut short: [%u] %s do not fit in [%i] bytes", count, what,
             stream.remaining());
    return -1;
  }
  return count;
}

}  // namespace

int32_t FontGlyphTable::readGlyphRecords(DataStream& stream) {
  m_glyphs.clear();
  int64_t count = readRecordCount(stream, kGlyphRecordSize, "glyph records");
  if (count < 0) return -1;
  m_glyphs.resize(size_t(count));
  for (FontGlyph& g : m_glyphs) {
    if (stream.readValue(g.word0) < 0) return -1;
    for (float& w : g.words) {
      if (stream.readValue(w) < 0) return -1;
    }
  }
  return int32_t(4 + count * kGlyphRecordSize);
}

int32_t FontGlyphTable::readCodeRanges(DataStream& stream) {
  m_ranges.clear();
  int64_t count = readRecordCount(stream, kRangeRecordSize, "code ranges");
  if (count < 0) return -1;
  m_ranges.resize(size_t(count));
  for (FontCodeRange& r : m_ranges) {
    if (stream.readValue(r.first) < 0 || stream.readValue(r.last) < 0 ||
        stream.readValue(r.firstGlyph) < 0 || stream.readValue(r.reserved) < 0) {
      return -1;
    }
  }
  return int32_t(4 + count * kRangeRecordSize);
}

uint32_t FontGlyphTable::glyphOfCode(char16_t code) const {
  for (const FontCodeRange& r : m_ranges) {
    if (r.first <= code && code <= r.last) {
      uint64_t index = uint64_t(r.firstGlyph) + (code - r.first);
      return index < m_glyphs.size() ? uint32_t(index) : 0;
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
  return &m_glyphs[index < m_glyphs.size() ? index : 0];
}
