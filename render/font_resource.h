// The interface fonts: the resource of one ".font4" font (its glyph table,
// read as the font's header) and the look-ups that find or create a font in
// the render core's font manager and load its table on demand.
#pragma once

#include <cstdint>
#include <memory>

#include "files/font_glyph_table.h"
#include "render/render_resources.h"

class DataStream;

// The resource a font's holder owns once its header is loaded.
class FontGlyphResource : public ZelkFontHandler {
 public:
  std::unique_ptr<FontGlyphTable> glyphTable;
};

// The font kind's header reader: the glyph table read from the stream into a
// new resource (none is left on a negative result).
int32_t readFontHeader(const char* name, DataStream& stream,
                       ResourceHolder<ZelkFontHandler>& holder);
// Installs `readFontHeader` as the font kind's reader; `uninstall` takes it
// away again.
void installFontHeaderReader();
void uninstallFontHeaderReader();

// The font of that name (lower-cased), or a new one entered at its sorted
// place. A new font looks up its ".font4" file at once; a missing file marks
// it unavailable (0x8000) with "Fail while create font data [%s]: Resource
// file [%s.font4] not found", and it is never loaded. Null only when the
// font cannot be entered.
FontData::Item* requestFont(FontData& fonts, const char* name);

// The font's header step: the holder's load, then the speed-scaled world
// clock's delta cleared while the main window is inactive. The holder's
// result.
bool loadFontHeader(ResourceHolder<ZelkFontHandler>& holder, DataStream* stream = nullptr);

// The font's glyph table, its header loaded first when needed; null when the
// font is unavailable or its table cannot be read.
const FontGlyphTable* fontGlyphTable(FontData::Item& font);

// The font manager the interface uses: the one set here (tests and tools),
// else the render core's; null when there is neither.
FontData* activeFontData();
void setActiveFontData(FontData* fonts);
