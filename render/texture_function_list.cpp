// Parsing and writing texture-function prefixes; the image steps are in
// texture_function_apply.cpp.
#include "render/texture_function_list.h"

#include <algorithm>
#include <cmath>

#include "core/log.h"
#include "core/text_convert.h"
#include "core/text_format.h"

namespace {

// Turns a name such as ">mono;blurx=4;>stone" into flag bits, values and a plain name, and writes
// that state back as text. The parser walks the prefix with one position, which a reader moves
// only on success, so a word that fails is still there for the next reader. Readers and setters
// fill the same members, and a value counts only while its flag bit is set. Lengths, ranges and
// corner order are enforced as values are stored, and the image steps rely on that.
bool wordAt(const std::string& text, size_t p, const char* word) {
  return text.compare(p, std::char_traits<char>::length(word), word) == 0;
}

// A number between separators; the text read is cut like every value.
float numberOf(const std::string& text, size_t begin, size_t end) {
  return parseNumber(text.substr(begin, std::min(end - begin, TextureFunctionList::kNameMax)));
}

// The end of a number that runs up to `separator`, or npos when the prefix's
// end (";", ">" or the text's end) comes first.
size_t fieldEnd(const std::string& text, size_t p, char separator) {
  // Stopping at ";" or ">" keeps a short list from borrowing commas from a later word: in
  // "border=1,2;atlas=0,0,1,1,0;" the second width meets ";" before any ",", so the border is
  // refused.
  for (; p < text.size(); ++p) {
    char c = text[p];
    if (c == separator) return p;
    if (c == ';' || c == '>') return std::string::npos;
  }
  return std::string::npos;
}

// The end of a last number: the next ";" or ">", npos at the text's end.
size_t lastFieldEnd(const std::string& text, size_t p) { return text.find_first_of(";>", p); }

// The end of a value that runs to ";". When no ";" follows at all, the
// value stops at the prefix's closing ">" instead; npos when neither comes.
size_t valueEnd(const std::string& text, size_t p) {
  size_t end = text.find(';', p);
  if (end == std::string::npos) end = text.find('>', p);
  return end;
}

float clampFloat(float v, float lo, float hi) {
  if (!(v >= lo)) return lo;  // also takes a NaN to the bottom
  return v > hi ? hi : v;
}

}  // namespace

// The name is stored as it stands, without looking for a prefix: ">mono;>stone" given here becomes
// the plain name. Only `parse` reads the words.
TextureFunctionList::TextureFunctionList(const std::string& name) {
  clear();
  m_name = name.substr(0, kNameMax);
}

void TextureFunctionList::clear() {
  m_maskName.clear();
  // The first member picks the direction when the blur is applied. Blur's own default is 0, so
  // without this line the blurx step would run vertically.
  m_blurX = Blur{1, 0};
  m_blurY = Blur{0, 0};
  std::fill(std::begin(m_border), std::end(m_border), 0.0f);
  m_mono = 0;
  m_clamp = 0;
  m_atlasFlags = 0;
  std::fill(std::begin(m_atlas), std::end(m_atlas), 0.0f);
  m_name.clear();
  m_flags = 0;
}

bool TextureFunctionList::readBorder(const std::string& text, size_t& p) {
  static const char kWord[] = "border=";
  if (!wordAt(text, p, kWord)) return false;
  size_t q = p + sizeof(kWord) - 1;
  // The widths are collected locally, so a list that breaks off midway leaves m_border, the flag
  // and `p` as they were.
  float widths[4];
  for (int i = 0; i < 4; ++i) {
    size_t end = i < 3 ? fieldEnd(text, q, ',') : lastFieldEnd(text, q);
    if (end == std::string::npos) {
      return logError("Invalid texture function BORDER syntax: border=outer,center,innner;");
    }
    widths[i] = clampFloat(numberOf(text, q, end), 0.0f, kBorderWidthMax);
    // After the last width `q` stays on the ";" or ">", because `parse` must see which one it is.
    q = i < 3 ? end + 1 : end;
  }
  std::copy(std::begin(widths), std::end(widths), m_border);
  m_flags |= kBorder;
  p = q;
  return true;
}

bool TextureFunctionList::readAtlas(const std::string& text, size_t& p) {
  static const char kWord[] = "atlas=";
  if (!wordAt(text, p, kWord)) return false;
  size_t q = p + sizeof(kWord) - 1;
  float fractions[4];
  for (int i = 0; i < 5; ++i) {
    size_t end = i < 4 ? fieldEnd(text, q, ',') : lastFieldEnd(text, q);
    if (end == std::string::npos) {
      return logError(
          "Invalid texture function MAP2ATLAS syntax: atlas=u,v,u1,v1,rotate; \n rotate = 1 or 0");
    }
    if (i < 4) {
      fractions[i] = clampFloat(numberOf(text, q, end), 0.0f, 1.0f);
      q = end + 1;
    } else {
      // Only the exact text "1" rotates; "01" or "1.0" does not.
      m_atlasFlags = text.compare(q, end - q, "1") == 0 ? kAtlasRotate : 0;
      q = end;
    }
  }
  // A rectangle given corner by corner in either order is the same rectangle.
  m_atlas[0] = std::min(fractions[0], fractions[2]);
  m_atlas[1] = std::min(fractions[1], fractions[3]);
  m_atlas[2] = std::max(fractions[0], fractions[2]);
  m_atlas[3] = std::max(fractions[1], fractions[3]);
  m_flags |= kAtlas;
  p = q;
  return true;
}

bool TextureFunctionList::readMask(const std::string& text, size_t& p) {
  static const char kWord[] = "alphadilation=";
  if (!wordAt(text, p, kWord)) return false;
  size_t q = p + sizeof(kWord) - 1;
  size_t end = valueEnd(text, q);
  if (end == std::string::npos) return false;
  // A long name is cut when stored, but `p` still moves past the full value, so the next word is
  // found where it really starts.
  m_maskName = text.substr(q, std::min(end - q, kNameMax));
  m_flags |= kAlphaDilation;
  p = end;
  return true;
}

bool TextureFunctionList::readBlur(const std::string& text, size_t& p, const char* word,
                                   Blur& blur, uint32_t flag) {
  if (!wordAt(text, p, word)) return false;
  size_t q = p + std::char_traits<char>::length(word);
  size_t end = valueEnd(text, q);
  if (end == std::string::npos) return false;
  float radius = std::trunc(numberOf(text, q, end));
  // The clamp comes before the cast, since converting a NaN or a huge float to int32_t is
  // undefined. "2.9" gives 2; a radius below 2 still sets the flag, and its step then only copies
  // the image.
  blur.radius = int32_t(clampFloat(radius, -float(kBlurRadiusMax), float(kBlurRadiusMax)));
  m_flags |= flag;
  p = end;
  return true;
}

bool TextureFunctionList::parse(const std::string& whole) {
  // Names are C texts: whatever follows a terminator is not part of them.
  const std::string text = whole.substr(0, whole.find('\0'));
  // `text` is already a copy, so `whole` may be this list's own name().
  clear();
  if (text.empty() || text[0] != '>') {
    m_name = text.substr(0, kNameMax);
    return true;
  }
  size_t p = 1;
  bool broken = false;
  // The words may come in any order because the passes repeat: with ">blury=3;mono;>x" the first
  // pass takes blury and the second takes mono. A repeated word overwrites its earlier value.
  while (p < text.size() && text[p] != '>') {
    const size_t start = p;
    auto skipSeparator = [&] {
      // At most one ";" is skipped, and none is required: "monoclamp" reads as two words, while
      // "mono;;" stops the parse at the second ";".
      if (p < text.size() && text[p] == ';') ++p;
    };
    if (readBorder(text, p)) skipSeparator();
    if (wordAt(text, p, "mono")) {
      p += 4;
      m_mono = 1;
      m_flags |= kMono;
      skipSeparator();
    }
    if (wordAt(text, p, "clamp")) {
      p += 5;
      m_clamp = 1;
      m_flags |= kClamp;
      skipSeparator();
    }
    if (readAtlas(text, p)) skipSeparator();
    if (readMask(text, p)) skipSeparator();
    if (readBlur(text, p, "blurx=", m_blurX, kBlurX)) skipSeparator();
    if (readBlur(text, p, "blury=", m_blurY, kBlurY)) skipSeparator();
    // A pass that read nothing would repeat forever, so it ends the parse. A border or atlas word
    // with bad fields ends here as well.
    if (p == start) {
      broken = true;
      break;
    }
  }
  // A prefix that never closes leaves no place where the plain name starts.
  if (broken || p >= text.size()) {
    clear();
    return logError("Fail parse texture function [%s]: Words sequence is broken", text.c_str());
  }
  m_name = text.substr(p + 1, kNameMax);
  // An empty prefix, as in ">>stone", succeeds with no flags, so kAny stays clear and the image is
  // used unchanged.
  if (m_flags != 0) m_flags |= kAny;
  return true;
}

void TextureFunctionList::addFunctions(uint32_t functions) {
  // With kAny set alone, `apply` would run no step and still answer with a destination nobody
  // filled.
  if (functions == 0) return;
  if (functions & kMono) m_mono = 1;
  if (functions & kClamp) m_clamp = 1;
  m_flags |= functions | kAny;
}

void TextureFunctionList::setDilationMask(const std::string& name) {
  // Without a terminator `find` gives npos, so the minimum is kNameMax.
  m_maskName = name.substr(0, std::min(name.find('\0'), kNameMax));
  m_flags |= kAlphaDilation | kAny;
}

void TextureFunctionList::setAtlas(float u, float v, float u1, float v1, bool rotate) {
  const float a[4] = {clampFloat(u, 0.0f, 1.0f), clampFloat(v, 0.0f, 1.0f),
                      clampFloat(u1, 0.0f, 1.0f), clampFloat(v1, 0.0f, 1.0f)};
  // (0.5, 1, 0, 0.25) is stored as (0, 0.25, 0.5, 1).
  m_atlas[0] = std::min(a[0], a[2]);
  m_atlas[1] = std::min(a[1], a[3]);
  m_atlas[2] = std::max(a[0], a[2]);
  m_atlas[3] = std::max(a[1], a[3]);
  m_atlasFlags = rotate ? kAtlasRotate : 0;
  m_flags |= kAtlas | kAny;
}

std::string TextureFunctionList::format() const {
  if (!(m_flags & kAny)) return m_name.substr(0, kFormatMax);
  std::string out = ">";
  // The words are written in this fixed order, which is neither the order they were parsed in nor
  // the order `apply` runs them.
  if (m_flags & kBorder) {
    // Widths lose their fraction here: 2.7 is written as 2, so parsing the text again can give a
    // slightly different list.
    out += formatText(kFormatMax, "border=%i,%i,%i,%i;", int(m_border[0]), int(m_border[1]),
                      int(m_border[2]), int(m_border[3]));
  }
  if (m_flags & kMono) out += "mono;";
  if (m_flags & kClamp) out += "clamp;";
  if (m_flags & kAtlas) {
    out += formatText(kFormatMax, "atlas=%f,%f,%f,%f,%i;", double(m_atlas[0]), double(m_atlas[1]),
                      double(m_atlas[2]), double(m_atlas[3]),
                      (m_atlasFlags & kAtlasRotate) ? 1 : 0);
  }
  if (m_flags & kAlphaDilation) {
    out += formatText(kFormatMax, "%s=%s;", "alphadilation", m_maskName.c_str());
  }
  if (m_flags & kBlurX) out += formatText(kFormatMax, "%s=%i;", "blurx", m_blurX.radius);
  if (m_flags & kBlurY) out += formatText(kFormatMax, "%s=%i;", "blury", m_blurY.radius);
  out += ">";
  out += m_name;
  // The cut falls on the end, so the plain name suffers first: a 127-character mask name and a
  // 127-character plain name make 271 characters, and the plain name loses its last 16.
  if (out.size() > kFormatMax) out.resize(kFormatMax);
  return out;
}
