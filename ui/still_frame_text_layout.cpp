// The text layout: style parsing, word splitting, measuring, line breaking,
// alignment and the shrinking loop.
#include "ui/still_frame_text_layout.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "core/log.h"
#include "core/text_convert.h"
#include "files/font_glyph_table.h"
#include "render/font_resource.h"
#include "ui/still_frame_script_data_item.h"

namespace {

// Turns a text into placed glyph quads and a pixel size. The constructor resolves the style into a
// font, an alignment and the smallest allowed scale, and may point the item's image slot at the
// font. setupNarrow and setupWide go through shrink, which runs setup at one or more scales; setup
// splits the text into words, measures them, breaks them into lines and calls place. These steps
// share the word, glyph and line members and depend on that order. Words keep pointers into the
// caller's text, so it must outlive their use.
const char kTextLayoutTab[] = "        ";
const char kTextLayoutBlank[] = " ";
const char16_t kTextLayoutWideBlank[] = u" ";

uint32_t textLayoutGlyphOf(const FontGlyphTable& table, char c) { return table.glyphOfChar(c); }
uint32_t textLayoutGlyphOf(const FontGlyphTable& table, char16_t c) {
  return table.glyphOfCode(c);
}

// The quad record keeps the texture cell as integers, so the float is carried over bit for bit,
// not converted.
uint32_t textLayoutBits(float value) {
  uint32_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

// Newline: 1 or 3 characters; tab likewise (narrow text only for the
// escapes and the tab); 0 for neither.
template <typename Char>
int textLayoutNewline(const Char* p, bool escapes) {
  if (p[0] == Char('\n')) return 1;
  // The escape counts only with a blank after it, and that blank is consumed too. The tests stop
  // at the first mismatch, so they do not read past the terminator.
  if (escapes && p[0] == Char('\\') && p[1] == Char('n') && p[2] == Char(' ')) return 3;
  return 0;
}
template <typename Char>
int textLayoutTab(const Char* p, bool escapes) {
  if (!escapes) return 0;
  if (p[0] == Char('\t')) return 1;
  if (p[0] == Char('\\') && p[1] == Char('t') && p[2] == Char(' ')) return 3;
  return 0;
}

}  // namespace

StillFrameTextLayout::StillFrameTextLayout(const char* style, int32_t limit, float textScale,
                                           StillFrameScriptDataItem* item) {
  // Must come before parseTextStyle, which lowers minScale by the style's percentage.
  minScale = textScale;
  parseTextStyle(style);
  FontData* fonts = activeFontData();
  FontData::Item* resource = fonts ? requestFont(*fonts, m_fontName.c_str()) : nullptr;
  m_font = resource ? fontGlyphTable(*resource) : nullptr;
  if (!m_font) {
    logError("Can`t find font [%s]", m_fontName.c_str());
  } else if (style && item) {
    prepareImageSlot(*item);
  }
  scale = textScale;
  widthLimit = limit;
  // Set even when no font was found; setup tests m_font itself.
  ready = true;
}

void StillFrameTextLayout::parseTextStyle(const char* style) {
  align = kLeft;
  m_fontName = "console";
  if (!style) return;
  std::string text(style, std::min(std::strlen(style), kStyleMax));
  for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
  // The search starts at the second character, so a leading dot belongs to the font name: ".left"
  // is a font, not an alignment.
  const size_t dot = text.size() > 1 ? text.find('.', 1) : std::string::npos;
  if (dot == std::string::npos) {
    if (!text.empty()) m_fontName = text;
    return;
  }
  if (dot > 0) m_fontName = text.substr(0, dot);
  std::string alignName = text.substr(dot + 1);
  const size_t second = alignName.find('.');
  if (second != std::string::npos) {
    const float percent = parseNumber(alignName.substr(second + 1));
    // The percentage is how far the text may shrink: "console.center.40" at scale 1 gives a
    // minScale of 1 - 1 * 40 * 0.01 = 0.6.
    minScale = minScale - minScale * percent * 0.01f;
    alignName.resize(second);
  }
  static const char* const names[] = {"left", "right", "center", "align"};
  if (alignName.empty()) {
    align = kNoAlign;
    return;
  }
  for (int32_t i = 0; i < 4; ++i) {
    if (alignName == names[i]) {
      align = i;
      return;
    }
  }
  logError("Invalid TEXT_ALIGN map name [%s]", alignName.c_str());
  align = kNoAlign;
}

void StillFrameTextLayout::prepareImageSlot(StillFrameScriptDataItem& item) {
  StillFrameItemImage& slot = item.image();
  // The old source is released and its wrap, video and animation flags are cleared before
  // setSource, so nothing of the previous image carries over to the font.
  slot.source.release();
  slot.sx = slot.sy = slot.sdx = slot.sdy = 0.0f;
  slot.time = 0.0;
  slot.stripFrame = slot.stripFps = slot.stripCount = 0;
  slot.anim.fps = 0.0f;
  slot.anim.pos = 0.0f;
  slot.anim.loop = false;
  slot.scrollMult = 1.0f;
  slot.x = slot.y = 0.0f;
  slot.dx = slot.dy = 1.0f;
  slot.source.flags &= ~(StillFrameImageSource::kWrapU | StillFrameImageSource::kWrapV |
                         StillFrameImageSource::kVideo | StillFrameImageSource::kAnimated);
  slot.source.frameValue = 0;
  slot.source.setSource(item, m_fontName.c_str(), 0, nullptr);
}

template <typename Char>
bool StillFrameTextLayout::addWord(const Char* text, int32_t count, uint32_t flags,
                                   int32_t consumed) {
  // firstGlyph is taken before the word's glyphs are appended, so they lie in one run from that
  // index. A newline word gets no glyphs.
  Word word{text, flags, consumed, 0.0f, int32_t(m_wordGlyphs.size()), 0};
  if (!(flags & kNewlineWord)) {
    for (int32_t i = 0; i < count; ++i) {
      const uint32_t index = textLayoutGlyphOf(*m_font, text[i]);
      const FontGlyph* glyph = m_font->glyph(index);
      if (!glyph) return false;  // a table without glyphs
      const float advance = glyph->words[8];
      m_wordGlyphs.push_back(
          WordGlyph{index, advance, glyph->words[9] + m_font->horizontalMetric(), glyph->words[10]});
      word.width += advance;
    }
    word.glyphCount = count;
  }
  m_words.push_back(word);
  return true;
}

// Cuts the text into words that each keep at most one trailing blank; further blanks are skipped
// before the next word. "a  b" gives "a " and "b". Newlines and tabs become words of their own.
// Every setup calls this again, because the later steps change the word widths.
template <typename Char>
bool StillFrameTextLayout::splitWords(const Char* text, bool escapes) {
  const uint32_t wide = sizeof(Char) > 1 ? kWideWord : 0;
  m_words.clear();
  m_wordGlyphs.clear();
  const Char* p = text;
  while (p) {
    while (*p == Char(' ')) ++p;
    if (*p == Char(0)) break;
    const Char* start = p;
    int32_t count = 0;
    while (*p != Char(0)) {
      const int newline = textLayoutNewline(p, escapes);
      const int tab = newline ? 0 : textLayoutTab(p, escapes);
      if (newline || tab) {
        if (count > 0) break;  // the word before it ends first
        bool ok;
        if (newline) {
          ok = addWord(p, 0, kNewlineWord | wide, newline);
        } else {
          // A tab is measured as eight blanks from the constant, so they escape the blank skipping
          // above. Tabs are recognised in narrow text only, which is why the wide flag is not
          // needed.
          ok = addWord(kTextLayoutTab, 8, 0, 8);
        }
        if (!ok) return false;
        p += newline + tab;
        break;
      }
      ++count;
      if (*p++ == Char(' ')) break;
    }
    if (count > 0 && !addWord(start, count, wide, count)) return false;
  }
  // An empty or all-blank text becomes a single blank, so it still yields a glyph record.
  if (m_words.empty()) {
    if (wide) return addWord(kTextLayoutWideBlank, 1, wide, 1);
    return addWord(kTextLayoutBlank, 1, 0, 1);
  }
  return true;
}

float StillFrameTextLayout::trailingBlankAdvance(const Word& word) const {
  if (word.glyphCount == 0) return 0.0f;
  const bool blank = (word.flags & kWideWord)
                         ? static_cast<const char16_t*>(word.text)[word.glyphCount - 1] == u' '
                         : static_cast<const char*>(word.text)[word.glyphCount - 1] == ' ';
  return blank ? m_wordGlyphs[size_t(word.firstGlyph + word.glyphCount - 1)].advance : 0.0f;
}

// Fills lines greedily up to the limit, in font units. With a limit of 100, a word of 60 whose
// trailing blank takes 5 and a word of 45 make 105, so the lines become 55 and 45 wide.
void StillFrameTextLayout::breakLines(float limit) {
  m_lines.clear();
  m_lines.push_back(Line{0, 0.0f, false});
  int32_t visible = 0;  // words on the current line other than a newline
  for (size_t i = 0; i < m_words.size(); ++i) {
    Word& word = m_words[i];
    // push_back can move the lines, so this reference must not be used after one in the same pass.
    Line& line = m_lines.back();
    if (word.flags & kNewlineWord) {
      line.hardBreak = true;
      // The newline is counted as the first word of the line after it. The word counts thus add up
      // to the whole word list, which place relies on.
      m_lines.push_back(Line{1, 0.0f, false});
      visible = 0;
      continue;
    }
    if (limit < line.width + word.width) {
      if (visible == 0 && i != 0) {
        // Too wide for any line: alone on its own.
        word.width -= trailingBlankAdvance(word);
        ++line.wordCount;
        line.width += word.width;
        m_lines.push_back(Line{0, 0.0f, false});
        continue;
      }
      if (visible > 0) {
        Word& previous = m_words[i - 1];
        // The blank before a break must not count in the line's width, or right-aligned and
        // centred lines would sit too far left.
        const float cut = trailingBlankAdvance(previous);
        previous.width -= cut;
        line.width -= cut;
        m_lines.push_back(Line{1, word.width, false});
        visible = 1;
        continue;
      }
    }
    ++line.wordCount;
    line.width += word.width;
    ++visible;
  }
  // Drops the empty line opened after an overwide last word. A line opened by a final newline has
  // a word count of 1 and stays.
  if (m_lines.size() > 1 && m_lines.back().wordCount == 0) m_lines.pop_back();
}

bool StillFrameTextLayout::setup(bool wide, std::vector<ParticleQuad>& glyphs, const void* text,
                                 float& height, float& width) {
  if (!m_font) return logError("Font not initialized. Cannot setup text");
  const bool split = wide ? splitWords(static_cast<const char16_t*>(text), false)
                          : splitWords(static_cast<const char*>(text), true);
  if (!split) return false;

  // The natural width: the widest run between newlines, the last word of
  // each run reaching to the right edge of its last glyph.
  float natural = 0.0f, run = 0.0f;
  for (size_t i = 0; i < m_words.size(); ++i) {
    Word& word = m_words[i];
    if (word.flags & kNewlineWord) {
      natural = std::max(natural, run);
      run = 0.0f;
      continue;
    }
    // The ink of a run's last glyph may reach past its advance; without the extra width it would
    // stick out of the item.
    const bool lastOfRun =
        i + 1 == m_words.size() || (m_words[i + 1].flags & kNewlineWord) != 0;
    if (lastOfRun && word.glyphCount > 0) {
      const WordGlyph& g = m_wordGlyphs[size_t(word.firstGlyph + word.glyphCount - 1)];
      word.width += std::max(0.0f, g.rightEdge - g.advance);
    }
    run += word.width;
  }
  natural = std::max(natural, run);

  // widthLimit is in pixels and the words are in font units, hence the division. A limit of 0
  // becomes the natural width, which leaves newlines to break the lines.
  float limit = scale > 0.0f ? float(widthLimit) / scale : 0.0f;
  if (limit == 0.0f) limit = natural;
  breakLines(limit);

  float widest = 0.0f;
  for (const Line& line : m_lines) widest = std::max(widest, line.width);
  // Glyphs of no advance at all leave nothing to normalise by.
  invWidth = widest > 0.0f ? 1.0f / widest : 0.0f;
  // Widths become fractions of the widest line: 200 and 150 font units become 1 and 0.75.
  for (Line& line : m_lines) line.width *= invWidth;

  // Reached by a text of newlines only, which has words but no glyphs. The caller's glyphs, width
  // and height are still untouched by this call.
  if (m_wordGlyphs.empty()) return logError("Try to show EMPTY string (spaces or tabs only)");
  glyphs.resize(m_wordGlyphs.size());
  width = widest * scale;
  height = (m_font->lineValue3() + m_font->lineValue4()) * float(m_lines.size()) * scale;
  place(glyphs, height);
  return true;
}

// Writes one quad per measured glyph. setup has sized the array to the glyph count, and the lines
// are walked with one running word index.
void StillFrameTextLayout::place(std::vector<ParticleQuad>& glyphs, float height) const {
  const float vertical = height > 0.0f ? scale / height : 0.0f;
  const float lineHeight = (m_font->lineValue3() + m_font->lineValue4()) * vertical;
  size_t wordIndex = 0, out = 0;
  for (size_t li = 0; li < m_lines.size(); ++li) {
    const Line& line = m_lines[li];
    const float top = float(li) * lineHeight;
    float offset = 0.0f, gap = 0.0f;
    if (align == kRight) {
      offset = 1.0f - line.width;
    } else if (align == kCenter) {
      // A line of width 0.75 starts at 0.125 when centred; right-aligned it starts at 0.25.
      offset = (1.0f - line.width) * 0.5f;
    } else if (align == kJustified && li + 1 < m_lines.size() && !line.hardBreak &&
               line.wordCount > 0) {
      gap = std::max(0.0f, (1.0f - line.width) / float(line.wordCount));
    }
    for (int32_t k = 0; k < line.wordCount && wordIndex < m_words.size(); ++k) {
      const Word& word = m_words[wordIndex++];
      if (word.flags & kNewlineWord) continue;
      for (int32_t g = 0; g < word.glyphCount; ++g) {
        const WordGlyph& wg = m_wordGlyphs[size_t(word.firstGlyph + g)];
        // Not null here: addWord has already looked up the same index and refuses a missing glyph.
        const FontGlyph& fg = *m_font->glyph(wg.glyph);
        ParticleQuad& q = glyphs[out++];
        q.left = offset + (fg.words[4] + wg.third) * invWidth;
        q.right = offset + (fg.words[5] + wg.third) * invWidth;
        q.firstY = top + fg.words[6] * vertical;
        q.secondY = top + fg.words[7] * vertical;
        q.angle = 0.0f;
        q.frameFlags = uint32_t(fg.word0) | 1u;
        for (int c = 0; c < 4; ++c) q.frameRect[c] = textLayoutBits(fg.words[c]);
        q.colour = 0xFFFFFFFFu;
        offset += wg.advance * invWidth;
      }
      offset += gap;
    }
  }
}

// Looks for the largest tried scale that needs no more lines than minScale does. The chosen scale
// stays in the member, where the caller can read it.
bool StillFrameTextLayout::shrink(bool wide, std::vector<ParticleQuad>& glyphs, const void* text,
                                  float& height, float& width) {
  const float requested = scale;
  // With no room to shrink, one layout at the requested scale is enough.
  if (!(requested > minScale)) return setup(wide, glyphs, text, height, width);
  scale = minScale;
  if (!setup(wide, glyphs, text, height, width)) return false;
  // The line count at the smallest scale is the goal for the larger ones.
  const size_t target = m_lines.size();
  const float step = 0.05f * (requested - minScale);
  // Each scale from the requested one, so the steps do not drift.
  for (int32_t k = 0;; ++k) {
    // From 1 down to 0.6 the step is 0.02, giving 1, 0.98, 0.96 and so on. The twentieth step is
    // pinned to minScale, so rounding cannot prolong the loop.
    float next = requested - float(k) * step;
    if (k >= 20 || next < minScale) next = minScale;
    scale = next;
    if (!setup(wide, glyphs, text, height, width)) return false;
    if (m_lines.size() == target || next <= minScale || m_lines.size() == 1) return true;
  }
}

bool StillFrameTextLayout::setupNarrow(std::vector<ParticleQuad>& glyphs, const char* text,
                                       float& height, float& width) {
  // A null text is laid out as an empty one, which becomes a single blank.
  return shrink(false, glyphs, text ? text : "", height, width);
}

bool StillFrameTextLayout::setupWide(std::vector<ParticleQuad>& glyphs, const char16_t* text,
                                     float& height, float& width) {
  return shrink(true, glyphs, text ? text : u"", height, width);
}
