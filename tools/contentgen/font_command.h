// The content writer's font command:
//   contentgen font DESCRIPTION.txt OUTDIR [--name NAME]
// writes NAME.font4 (the glyph table) and NAME.png (its glyph page, RGBA)
// into OUTDIR from a readable description; NAME is the description's file
// name without its extension unless given. Description lines:
//   cell W H          glyph cell size in pixels (1 to 64), required
//   spacing N         pixels added to every advance (default 0)
//   line-gap N        pixels between lines (default 0)
//   range FIRST LAST  code points drawn, inclusive (0 to 65535); one line
//                     per range, e.g. 32 126 for Latin, 1040 1103 for
//                     Cyrillic
//   typeface FILE PX  the TrueType or OpenType file the glyphs are
//                     rasterised from (through FreeType) at PX pixels
//                     (1 to 64), required; a relative FILE is found beside
//                     the description
// Glyph 0 is the box drawn for characters outside every range (and for a
// character the typeface lacks); the ranges' glyphs follow in order, 16 to
// a row of the page, each on the cell's baseline (the typeface's ascender
// below the cell's top), with the typeface's advance plus the spacing and
// its ink's right edge.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "tools/contentgen/rgba_image.h"

class MemoryStream;

struct FontDescription {
  static constexpr uint32_t kMaxCell = 64;
  static constexpr uint32_t kMaxGlyphs = 4096;

  uint32_t cellWidth = 0;
  uint32_t cellHeight = 0;
  uint32_t spacing = 0;
  uint32_t lineGap = 0;
  std::vector<std::pair<uint32_t, uint32_t>> ranges;
  std::string typeface;  // the host path of the typeface file
  uint32_t pixels = 0;
};

// False after the first refused line (reported on `err`, labelled `label`).
bool parseFontDescription(const std::string& text, const std::string& label,
                          FontDescription& out, std::ostream& err);
// The glyph table's bytes and the glyph page; false (with the reason on
// `err`) when the typeface cannot be read.
bool buildFont(const FontDescription& font, MemoryStream& table, RgbaImage& page,
               std::ostream& err);

int fontCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
