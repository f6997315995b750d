// A small interface font for the font and layout tests, written field by
// field as a ".font4" glyph table: Latin 32..126 from glyph 1 and Cyrillic
// 1040..1103 from glyph 96. Advances are 10 font units, 5 for the blank;
// "W" inks 4 units past its advance. Lines are 16 + 4 units high, quads
// 16 high. Glyph g's word 0 is g * 16; its cell is 0.25, 0.5, 0.75, 1.
#pragma once

#include <initializer_list>
#include <memory>
#include <string>

#include "core/field_io.h"
#include "core/memory_stream.h"
#include "files/font_glyph_table.h"
#include "render/font_resource.h"

inline std::string textFontBytes(float horizontalMetric = 0.0f) {
  MemoryStream bytes;
  FieldWriter w(bytes);
  const uint32_t glyphs = 1 + 95 + 64;
  w.u32(FontGlyphTable::kMagic).u32(7).f32(horizontalMetric).f32(16.0f).f32(4.0f).u32(glyphs);
  for (uint32_t g = 0; g < glyphs; ++g) {
    const uint32_t code = g >= 1 && g <= 95 ? 31 + g : 0;
    const float advance = code == 32 ? 5.0f : 10.0f;
    const float ink = code == 'W' ? 14.0f : advance;
    w.i32(int32_t(g * 16)).f32(0.25f).f32(0.5f).f32(0.75f).f32(1.0f);
    w.f32(0.0f).f32(advance).f32(0.0f).f32(16.0f);
    w.f32(advance).f32(ink).f32(0.0f).f32(0.0f);
  }
  w.u32(2).u32(32).u32(126).u32(1).u32(0).u32(1040).u32(1103).u32(96).u32(0);
  return std::string(reinterpret_cast<const char*>(bytes.buffer()), size_t(bytes.size()));
}

// A font manager holding loaded fonts of the given names, made the active
// one for the life of the object.
class TextFontManager {
 public:
  explicit TextFontManager(std::initializer_list<const char*> names, float metric = 0.0f) {
    m_savedReader = ZelkFontHandler::headerReader();
    installFontHeaderReader();
    setActiveFontData(&fonts);
    const std::string bytes = textFontBytes(metric);
    for (const char* name : names) {
      auto* item = new FontData::Item(kFontResourceKind, name);
      MemoryStream stream(bytes.data(), int32_t(bytes.size()));
      loadFontHeader(item->holder, &stream);
      fonts.insert(item);
    }
  }
  ~TextFontManager() {
    setActiveFontData(nullptr);
    ZelkFontHandler::headerReader() = m_savedReader;
  }
  TextFontManager(const TextFontManager&) = delete;
  TextFontManager& operator=(const TextFontManager&) = delete;

  FontData fonts;

 private:
  ZelkFontHandler::HeaderReader m_savedReader = nullptr;
};
