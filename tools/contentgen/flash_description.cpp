// The readable description of a Flash movie (flash_description.h).
#include "tools/contentgen/flash_description.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "tools/contentgen/description_lines.h"

namespace {

// Reads the text description of a Flash movie into a FlashMovie, line by line. The parse function
// at the end splits each line into words and hands them to one parser object, which remembers the
// open sprite, shape or action block between lines and adds tags to the movie or to the open
// sprite. The small readers before it take one kind of value each from a DescriptionLine, check
// its range and leave their message in that line. The first failure ends the parse, and the
// caller's movie is replaced only after complete success.
constexpr int32_t kFdCoordinateLimit = 1 << 30;  // bounds, rectangles, moves, translations
constexpr int32_t kFdEdgeLimit = 65535;          // 17-bit signed edge deltas
constexpr uint32_t kFdMaxMediaBytes = 16u * 1024u * 1024u;
constexpr uint32_t kFdMaxPictureSide = 2048;

// A signed whole number from `low` to `high`.
bool fdInteger(DescriptionLine& line, int32_t& out, const std::string& what, int64_t low,
               int64_t high) {
  std::string text;
  if (!line.word(text, what)) return false;
  const size_t digits = text[0] == '-' ? 1 : 0;
  // At most ten digits are let through, so strtoll cannot overflow; the range check after it then
  // does the real limiting. A leading plus sign is refused, and so is a lone minus.
  if (text.size() <= digits || text.size() > digits + 10 ||
      text.find_first_not_of("0123456789", digits) != std::string::npos) {
    return line.fail("[" + text + "] is not a whole number (for " + what + ")");
  }
  const long long value = std::strtoll(text.c_str(), nullptr, 10);
  if (value < low || value > high) {
    return line.fail("[" + text + "] is not from " + std::to_string(low) + " to " +
                     std::to_string(high) + " (for " + what + ")");
  }
  out = int32_t(value);
  return true;
}

// A whole number that also takes the 0x form.
bool fdUnsigned(DescriptionLine& line, uint32_t& out, const std::string& what, uint32_t high) {
  std::string text;
  if (!line.word(text, what)) return false;
  // The length test keeps a bare "0x" out of the hex form; it is then read as decimal and refused
  // for its x. "0x1C" gives 28.
  const bool hexForm = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  const std::string digits = hexForm ? text.substr(2) : text;
  const char* allowed = hexForm ? "0123456789abcdefABCDEF" : "0123456789";
  // Nine hex digits are 36 bits, which still fit the 64-bit result, so a value that is too large
  // reaches the range check instead of wrapping. Leading zeros count towards the nine.
  if (digits.empty() || digits.size() > 9 ||
      digits.find_first_not_of(allowed) != std::string::npos) {
    return line.fail("[" + text + "] is not a whole number (for " + what + ")");
  }
  const unsigned long long value = std::strtoull(digits.c_str(), nullptr, hexForm ? 16 : 10);
  if (value > high) {
    return line.fail("[" + text + "] is not from 0 to " + std::to_string(high) + " (for " + what +
                     ")");
  }
  out = uint32_t(value);
  return true;
}

// The upper limit is checked by fdUnsigned and the lower one here. `high` must stay at or below
// 65535, or the cast would drop bits. On failure `out` keeps its old value.
bool fdU16(DescriptionLine& line, uint16_t& out, const std::string& what, uint32_t low = 0,
           uint32_t high = 65535) {
  uint32_t value = 0;
  if (!fdUnsigned(line, value, what, high)) return false;
  if (value < low) {
    return line.fail("[" + std::to_string(value) + "] is not from " + std::to_string(low) + " to " +
                     std::to_string(high) + " (for " + what + ")");
  }
  out = uint16_t(value);
  return true;
}

int fdHexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Hex pairs appended to `out`.
bool fdHexBytes(DescriptionLine& line, const std::string& text, std::vector<uint8_t>& out) {
  // An odd length would leave half a byte, so it is refused before anything is appended. "1F0a"
  // appends 31 and 10. If a later pair is bad, the pairs before it stay in `out`, so callers must
  // drop the result once the line has failed.
  if (text.size() % 2 != 0) return line.fail("[" + text + "] is not hex pairs");
  for (size_t i = 0; i < text.size(); i += 2) {
    const int high = fdHexDigit(text[i]), low = fdHexDigit(text[i + 1]);
    if (high < 0 || low < 0) return line.fail("[" + text + "] is not hex pairs");
    out.push_back(uint8_t(high * 16 + low));
  }
  return true;
}

bool fdColour(DescriptionLine& line, FlashColour& out, const std::string& what) {
  std::string text;
  if (!line.word(text, what)) return false;
  // Length and digits are checked here so that a bad word gets the colour message; the conversion
  // below can then no longer fail, which is why its result is not looked at.
  bool hexDigits = text.size() == 6 || text.size() == 8;
  for (const char c : text) hexDigits = hexDigits && fdHexDigit(c) >= 0;
  if (!hexDigits) {
    return line.fail("[" + text + "] is not a colour RRGGBB or RRGGBBAA (for " + what + ")");
  }
  std::vector<uint8_t> bytes;
  fdHexBytes(line, text, bytes);
  out.r = bytes[0];
  out.g = bytes[1];
  out.b = bytes[2];
  // Records whether alpha was written, not whether the colour is see-through: FF8000 and FF8000FF
  // both end with a = 255, but only the second sets hasAlpha. The rules for shapes and lossless
  // pictures test this flag.
  out.hasAlpha = bytes.size() == 4;
  out.a = out.hasAlpha ? bytes[3] : 255;
  return true;
}

// A 16.16 fixed value (a scale or rotation factor).
bool fdFactor(DescriptionLine& line, float& out, const std::string& what) {
  if (!line.number(out, what)) return false;
  // The whole part of a signed 16.16 number has 16 bits, so factors are kept strictly between
  // -32767 and 32767.
  if (std::fabs(out) >= 32767.0f) return line.fail("[" + what + "] is too large");
  return true;
}

// Takes six words in a fixed order: four factors that may have fractions, then two whole-number
// translations. Reading stops at the first bad one, with the earlier fields already set.
bool fdMatrix(DescriptionLine& line, FlashMatrix& out) {
  return fdFactor(line, out.sx, "matrix") && fdFactor(line, out.sy, "matrix") &&
         fdFactor(line, out.r0, "matrix") && fdFactor(line, out.r1, "matrix") &&
         fdInteger(line, out.tx, "matrix", -kFdCoordinateLimit, kFdCoordinateLimit) &&
         fdInteger(line, out.ty, "matrix", -kFdCoordinateLimit, kFdCoordinateLimit);
}

// The form of the word decides the type, tested in this order. Quotes force a string, so "true" in
// quotes pushes text while a bare true pushes a boolean. Since words are split at blanks before
// they get here, a quoted string cannot hold a blank; two quotes alone give an empty string. The
// word float is the one form that takes a second word from the line.
bool fdPushValue(DescriptionLine& line, const std::string& text, FlashPushValue& out) {
  if (text[0] == '"') {
    if (text.size() < 2 || text.back() != '"')
      return line.fail("[" + text + "] has no closing quote");
    out.type = FlashPushValue::String;
    out.text = text.substr(1, text.size() - 2);
    return true;
  }
  if (text == "true" || text == "false") {
    out.type = FlashPushValue::Boolean;
    out.boolean = text == "true";
    return true;
  }
  if (text == "null") {
    out.type = FlashPushValue::Null;
    return true;
  }
  if (text == "undefined") {
    out.type = FlashPushValue::Undefined;
    return true;
  }
  if (text == "float") {
    out.type = FlashPushValue::Float;
    return line.number(out.number, "float");
  }
  const size_t digits = text[0] == '-' ? 1 : 0;
  // Ten digits can still exceed 32 bits, so the range is tested after the conversion: -2147483648
  // is taken, 2147483648 is refused.
  if (text.size() <= digits || text.size() > digits + 10 ||
      text.find_first_not_of("0123456789", digits) != std::string::npos) {
    return line.fail("[" + text + "] is not a value to push");
  }
  const long long value = std::strtoll(text.c_str(), nullptr, 10);
  if (value < INT32_MIN || value > INT32_MAX) return line.fail("[" + text + "] is too large");
  out.type = FlashPushValue::Integer;
  out.integer = int32_t(value);
  return true;
}

// The values up to the end of the line.
bool fdPushValues(DescriptionLine& line, std::vector<FlashPushValue>& out) {
  std::string text;
  while (!line.atEnd()) {
    // The loop has just seen that a word is left, so the result of this read is not tested.
    line.word(text, "value");
    FlashPushValue value;
    if (!fdPushValue(line, text, value)) return false;
    out.push_back(value);
  }
  return true;
}

FlashAction fdPush(std::vector<FlashPushValue> values) {
  FlashAction action;
  action.code = 0x96;
  action.values = std::move(values);
  return action;
}

FlashAction fdBare(uint8_t code) {
  FlashAction action;
  action.code = code;
  return action;
}

bool fdIsShapeStatement(const std::string& s) {
  return s == "fill" || s == "line" || s == "style" || s == "edge" || s == "curve";
}

// Lists every word that actionStatement handles. It serves both as that method's entry test and
// for the message about an action outside a do block. A new bare action must be added here and to
// the table there: missing here, it is not recognised; missing there, it falls through to the
// branch that reads a numeric code.
bool fdIsActionStatement(const std::string& s) {
  return s == "getvar" || s == "callmethod" || s == "callfunction" || s == "play" || s == "stop" ||
         s == "pop" || s == "end" || s == "push" || s == "call" || s == "callf" || s == "action";
}

FlashPushValue fdText(const std::string& text) {
  FlashPushValue value;
  value.type = FlashPushValue::String;
  value.text = text;
  return value;
}

FlashPushValue fdCount(size_t count) {
  FlashPushValue value;
  value.type = FlashPushValue::Integer;
  value.integer = int32_t(count);
  return value;
}

// Holds what must survive from one line to the next. Tags go to the movie's own list, or to the
// timeline of the sprite at m_spriteIndex while that is not negative. m_open says whether the last
// tag added is a shape or an action block that still takes statements. Feed it lines in order,
// stop at the first one refused, and call finish once after the last line, since an unclosed
// sprite shows only then.
class FlashDescriptionParser {
 public:
  explicit FlashDescriptionParser(FlashMovie& movie) : m_movie(movie) {}

  // One line's words; its number counts every line of the text.
  bool parse(const std::vector<std::string>& words, int number, std::string& error);
  // The checks at the end of the text; false with `error` and its line.
  bool finish(std::string& error, int& line) const;

 private:
  enum Open { None, InShape, InDo };

  std::vector<FlashTag>& timeline() {
    return m_spriteIndex >= 0 ? m_movie.tags[size_t(m_spriteIndex)].timeline : m_movie.tags;
  }
  // The tag is appended before its arguments are read, so a refused line leaves a half-filled tag
  // behind; the parse ends there and that movie is thrown away. The reference holds only until the
  // next tag is added to the same list, which may move its elements.
  FlashTag& add(FlashTag::Kind kind) {
    timeline().emplace_back();
    timeline().back().kind = kind;
    return timeline().back();
  }
  bool movieLine(DescriptionLine& line);
  bool shapeLine(DescriptionLine& line);
  bool shapeStatement(const std::string& statement, DescriptionLine& line);
  bool actionStatement(const std::string& statement, DescriptionLine& line);
  bool placeLine(DescriptionLine& line, FlashPlace& place);
  bool mediaStatement(const std::string& statement, DescriptionLine& line);
  bool mediaOptions(DescriptionLine& line, FlashTag& tag, const std::string& statement);

  FlashMovie& m_movie;
  bool m_haveMovie = false;
  Open m_open = None;
  int m_spriteIndex = -1;
  int m_spriteLine = 0;
  int m_lineNumber = 0;
};

bool FlashDescriptionParser::parse(const std::vector<std::string>& words, int number,
                                   std::string& error) {
  m_lineNumber = number;
  DescriptionLine line(words);
  const std::string& statement = words[0];
  bool ok = false;
  // Until a movie line has been accepted, no other statement gets through, so the methods below
  // can rely on the header having been read.
  if (!m_haveMovie) {
    if (statement != "movie") {
      error = "the movie line comes first";
      return false;
    }
    ok = movieLine(line);
    m_haveMovie = ok;
  } else if (statement == "movie") {
    // The two tests that follow claim a statement only while its block is open. They return true
    // even for a bad line, so success has to be read from the line itself.
    ok = line.fail("a second movie line");
  } else if (m_open == InShape && shapeStatement(statement, line)) {
    ok = !line.failed();
  } else if (m_open == InDo && actionStatement(statement, line)) {
    // What falls past this point and still is a shape or action word has no open block to go to,
    // which the next two tests report.
    ok = !line.failed();
  } else if (fdIsShapeStatement(statement)) {
    ok = line.fail("[" + statement + "] outside a shape");
  } else if (fdIsActionStatement(statement)) {
    ok = line.fail("[" + statement + "] outside a do block");
  } else {
    // Shapes and do blocks have no closing statement: any other statement ends them. After
    // "shape", "fill", "frame", an "edge" is refused as being outside a shape.
    m_open = None;
    const bool inSprite = m_spriteIndex >= 0;
    // These are the statements a sprite's timeline takes. "sprite" is not among them, so sprites
    // cannot nest and a single index is enough to remember the open one.
    const bool spriteStatement = statement == "place" || statement == "remove" ||
                                 statement == "frame" || statement == "do" || statement == "tag" ||
                                 statement == "soundhead" || statement == "soundhead2" ||
                                 statement == "soundblock" || statement == "endsprite";
    if (inSprite && !spriteStatement) {
      ok = line.fail("[" + statement + "] is not allowed inside a sprite");
    } else if (statement == "shape") {
      ok = shapeLine(line);
    } else if (statement == "sprite") {
      FlashTag& tag = add(FlashTag::Sprite);
      ok = fdU16(line, tag.id, "sprite") && line.finish(true, "sprite");
      // Must follow the add above: with the index still at -1, the sprite went into the movie's
      // own list, and its place there is the last one. Setting the index first would send the
      // sprite to a timeline.
      m_spriteIndex = int(m_movie.tags.size()) - 1;
      m_spriteLine = m_lineNumber;
    } else if (statement == "endsprite") {
      if (!inSprite) {
        ok = line.fail("[endsprite] without a sprite");
      } else {
        ok = line.finish(true, "endsprite");
        m_spriteIndex = -1;
      }
    } else if (statement == "place") {
      FlashTag& tag = add(FlashTag::Place);
      ok = placeLine(line, tag.place);
    } else if (statement == "remove") {
      FlashTag& tag = add(FlashTag::Remove);
      ok = fdU16(line, tag.id, "remove") && line.finish(true, "remove");
    } else if (statement == "frame") {
      add(FlashTag::ShowFrame);
      ok = line.finish(true, "frame");
    } else if (statement == "do") {
      add(FlashTag::DoAction);
      ok = line.finish(true, "do");
      m_open = InDo;
    } else if (statement == "bitmap") {
      FlashTag& tag = add(FlashTag::EngineBitmap);
      ok = fdU16(line, tag.id, "bitmap");
      std::string option;
      while (ok && line.option(option)) {
        if (option == "text") {
          ok = line.word(tag.text, "[text]");
          tag.hasText = true;
        } else {
          ok = line.unknownOption(option, "bitmap");
        }
      }
      ok = line.finish(ok, "bitmap");
    } else if (statement == "null") {
      FlashTag& tag = add(FlashTag::EngineNull);
      ok = fdU16(line, tag.id, "null") && line.finish(true, "null");
    } else if (statement == "tag") {
      FlashTag& tag = add(FlashTag::Raw);
      uint32_t code = 0;
      ok = fdUnsigned(line, code, "tag", 1023);
      tag.code = uint16_t(code);
      std::string word;
      while (ok && !line.atEnd()) {
        line.word(word, "bytes");
        // The word long counts only once and only before the first bytes; anywhere else it is read
        // as hex and refused. The remaining words are joined, so "long 00ff 01" sets the flag and
        // gives a body of three bytes.
        if (word == "long" && tag.body.empty() && !tag.longHeader) {
          tag.longHeader = true;
        } else {
          ok = fdHexBytes(line, word, tag.body);
        }
      }
      ok = line.finish(ok, "tag");
    } else if (mediaStatement(statement, line)) {
      ok = !line.failed();
    } else {
      ok = line.fail("unknown statement [" + statement + "]");
    }
  }
  if (!ok) error = line.failed() ? line.error() : "refused";
  return ok;
}

bool FlashDescriptionParser::finish(std::string& error, int& line) const {
  if (!m_haveMovie) {
    error = "no movie line";
    line = 0;
    return false;
  }
  if (m_spriteIndex >= 0) {
    error = "the sprite has no endsprite";
    line = m_spriteLine;
    return false;
  }
  return true;
}

bool FlashDescriptionParser::movieLine(DescriptionLine& line) {
  std::string kind;
  if (!line.word(kind, "the movie's kind (fws or cws)")) return false;
  if (kind != "fws" && kind != "cws") return line.fail("[" + kind + "] is not fws or cws");
  m_movie.compressed = kind == "cws";
  std::string option;
  bool ok = true;
  while (ok && line.option(option)) {
    if (option == "version") {
      uint32_t version = 0;
      ok = fdUnsigned(line, version, "version", 255);
      m_movie.version = uint8_t(version);
    } else if (option == "size") {
      int32_t w = 0, h = 0;
      // The limit is divided by 20 because the values are multiplied by 20 below. The largest,
      // 53687091, becomes 1073741820 and stays within the coordinate limit.
      ok = fdInteger(line, w, "size", 0, kFdCoordinateLimit / 20) &&
           fdInteger(line, h, "size", 0, kFdCoordinateLimit / 20);
      // Sizes are given in pixels and stored in twips, 20 to a pixel: "size 550 400" gives 0,
      // 11000, 0, 8000. The rect option fills the same rectangle with unscaled values, so if both
      // are given the later one wins.
      m_movie.frame = FlashRect{0, w * 20, 0, h * 20};
    } else if (option == "rect") {
      FlashRect& r = m_movie.frame;
      ok = fdInteger(line, r.x0, "rect", -kFdCoordinateLimit, kFdCoordinateLimit) &&
           fdInteger(line, r.x1, "rect", -kFdCoordinateLimit, kFdCoordinateLimit) &&
           fdInteger(line, r.y0, "rect", -kFdCoordinateLimit, kFdCoordinateLimit) &&
           fdInteger(line, r.y1, "rect", -kFdCoordinateLimit, kFdCoordinateLimit);
    } else if (option == "rate") {
      ok = line.number(m_movie.rate, "rate");
      // Written as a negated range so that a NaN, which fails every comparison, is refused too.
      if (ok && !(m_movie.rate >= 0.0f && m_movie.rate < 256.0f)) {
        ok = line.fail("[rate] is not from 0 to below 256");
      }
    } else if (option == "count") {
      ok = fdU16(line, m_movie.count, "count");
      // Tells parseFlashDescription to keep this count instead of counting the frame statements.
      m_movie.countGiven = true;
    } else {
      ok = line.unknownOption(option, "movie");
    }
  }
  return line.finish(ok, "movie");
}

bool FlashDescriptionParser::shapeLine(DescriptionLine& line) {
  FlashTag& tag = add(FlashTag::Shape);
  FlashShape& shape = tag.shape;
  bool ok = fdU16(line, shape.id, "shape");
  tag.id = shape.id;
  std::string option;
  while (ok && line.option(option)) {
    if (option == "bounds") {
      FlashRect& r = shape.bounds;
      ok = fdInteger(line, r.x0, "bounds", -kFdCoordinateLimit, kFdCoordinateLimit) &&
           fdInteger(line, r.x1, "bounds", -kFdCoordinateLimit, kFdCoordinateLimit) &&
           fdInteger(line, r.y0, "bounds", -kFdCoordinateLimit, kFdCoordinateLimit) &&
           fdInteger(line, r.y1, "bounds", -kFdCoordinateLimit, kFdCoordinateLimit);
    } else if (option == "kind") {
      int32_t kind = 0;
      ok = fdInteger(line, kind, "kind", 1, 3);
      shape.kind = kind;
    } else {
      ok = line.unknownOption(option, "shape");
    }
  }
  // Bounds are not worked out from the edges, so a shape line without them is refused.
  if (ok && !line.seen("bounds")) ok = line.fail("the shape needs its bounds");
  m_open = InShape;
  return line.finish(ok, "shape");
}

// True when the statement belongs to a shape (then `line` holds the
// outcome); the styles and records go to the open shape.
bool FlashDescriptionParser::shapeStatement(const std::string& statement, DescriptionLine& line) {
  if (!fdIsShapeStatement(statement) || m_open != InShape) return false;
  // The open shape is the last tag of the current timeline, because each statement that adds a tag
  // first closes the shape. The same holds for the do block in actionStatement.
  FlashShape& shape = timeline().back().shape;
  // True if the colour may be used here; otherwise it fails the line and gives false, so it can
  // end a chain of readers. The shape's kind is known by now because it stands on the shape line.
  auto alphaAllowed = [&](const FlashColour& colour) {
    return !colour.hasAlpha || shape.kind == 3 ||
           line.fail("a colour with alpha needs a shape of kind 3");
  };
  if ((statement == "fill" || statement == "line") && !shape.records.empty()) {
    // The comma discards the false from fail and returns true: the statement was recognised, only
    // its content was refused. Keeping styles first also means that the style counts no longer
    // change once records can refer to them.
    return line.fail("the styles come before the shape's records"), true;
  }
  if (statement == "fill") {
    FlashFillStyle fill;
    std::string kind;
    if (!line.word(kind, "the fill's kind")) return true;
    if (kind == "solid") {
      fill.kind = FlashFillStyle::Solid;
      if (fdColour(line, fill.colour, "fill") && alphaAllowed(fill.colour)) {
        line.finish(true, "fill solid");
      }
    } else if (kind == "linear" || kind == "radial") {
      fill.kind = kind == "linear" ? FlashFillStyle::Linear : FlashFillStyle::Radial;
      std::string option;
      bool ok = true;
      while (ok && line.option(option, "stop")) {
        if (option == "matrix") {
          ok = fdMatrix(line, fill.matrix);
        } else if (option == "stop") {
          FlashGradientStop stop;
          int32_t ratio = 0;
          ok = fdInteger(line, ratio, "stop", 0, 255) && fdColour(line, stop.colour, "stop") &&
               alphaAllowed(stop.colour);
          stop.ratio = uint8_t(ratio);
          // The stop is added even when its values were refused; that does no harm because the
          // whole fill is dropped when the line has failed.
          fill.stops.push_back(stop);
        } else {
          ok = line.unknownOption(option, "fill " + kind);
        }
      }
      if (ok && (fill.stops.empty() || fill.stops.size() > 8)) {
        ok = line.fail("a gradient has 1 to 8 stops");
      }
      line.finish(ok, "fill " + kind);
    } else if (kind == "bitmap") {
      fill.kind = FlashFillStyle::Bitmap;
      bool ok = fdU16(line, fill.bitmap, "fill bitmap");
      std::string option;
      while (ok && line.option(option)) {
        if (option == "clip") {
          fill.clipped = true;
        } else if (option == "hard") {
          fill.hard = true;
        } else if (option == "matrix") {
          ok = fdMatrix(line, fill.matrix);
        } else {
          ok = line.unknownOption(option, "fill bitmap");
        }
      }
      line.finish(ok, "fill bitmap");
    } else {
      line.fail("[" + kind + "] is not solid, linear, radial or bitmap");
    }
    // Position in this list is the number by which style statements refer to a fill, so an entry
    // is added only when its whole line was accepted.
    if (!line.failed()) shape.fills.push_back(fill);
  } else if (statement == "line") {
    FlashLineStyle style;
    if (fdU16(line, style.width, "line") && fdColour(line, style.colour, "line") &&
        alphaAllowed(style.colour)) {
      line.finish(true, "line");
    }
    if (!line.failed()) shape.lines.push_back(style);
  } else if (statement == "style") {
    FlashShapeRecord record;
    record.kind = FlashShapeRecord::StyleChange;
    std::string option;
    bool ok = true;
    while (ok && line.option(option)) {
      if (option == "move") {
        record.hasMove = true;
        ok = fdInteger(line, record.moveX, "move", -kFdCoordinateLimit, kFdCoordinateLimit) &&
             fdInteger(line, record.moveY, "move", -kFdCoordinateLimit, kFdCoordinateLimit);
      } else if (option == "fill0" || option == "fill1") {
        int32_t& index = option == "fill0" ? record.fill0 : record.fill1;
        // Zero is allowed besides the numbers of the fills defined so far: with two fills, 0, 1
        // and 2 are taken. A reference that is not mentioned stays negative, which is how the
        // check below finds a style change without content.
        ok = fdInteger(line, index, option, 0, int64_t(shape.fills.size()));
      } else if (option == "line") {
        ok = fdInteger(line, record.line, "line", 0, int64_t(shape.lines.size()));
      } else {
        ok = line.unknownOption(option, "style");
      }
    }
    if (ok && !record.hasMove && record.fill0 < 0 && record.fill1 < 0 && record.line < 0) {
      ok = line.fail("a style change changes something");
    }
    if (line.finish(ok, "style")) shape.records.push_back(record);
  } else {
    FlashShapeRecord record;
    const bool curved = statement == "curve";
    record.kind = curved ? FlashShapeRecord::Curved : FlashShapeRecord::Straight;
    // The range is lopsided because a signed 17-bit number runs from -65536 to 65535. An edge
    // reads two deltas and a curve four, each with the same limits.
    bool ok = fdInteger(line, record.dx, statement, -kFdEdgeLimit - 1, kFdEdgeLimit) &&
              fdInteger(line, record.dy, statement, -kFdEdgeLimit - 1, kFdEdgeLimit);
    if (ok && curved) {
      ok = fdInteger(line, record.ax, statement, -kFdEdgeLimit - 1, kFdEdgeLimit) &&
           fdInteger(line, record.ay, statement, -kFdEdgeLimit - 1, kFdEdgeLimit);
    }
    if (line.finish(ok, statement)) shape.records.push_back(record);
  }
  return true;
}

// True when the statement is an action (then `line` holds the outcome);
// the actions go to the open DoAction tag.
bool FlashDescriptionParser::actionStatement(const std::string& statement, DescriptionLine& line) {
  // Actions that are a code and nothing else. The search runs before the block test but has no
  // effect by itself; an index of -1 sends the statement on to the forms with operands.
  static const struct {
    const char* word;
    uint8_t code;
  } kBare[] = {{"getvar", 0x1C}, {"callmethod", 0x52}, {"callfunction", 0x3D}, {"play", 0x06},
               {"stop", 0x07},   {"pop", 0x17},        {"end", 0x00}};
  int bare = -1;
  for (int i = 0; i < int(sizeof(kBare) / sizeof(kBare[0])); ++i) {
    if (statement == kBare[i].word) bare = i;
  }
  if (!fdIsActionStatement(statement) || m_open != InDo) return false;
  std::vector<FlashAction>& actions = timeline().back().actions;
  if (bare >= 0) {
    if (line.finish(true, statement)) actions.push_back(fdBare(kBare[bare].code));
  } else if (statement == "push") {
    std::vector<FlashPushValue> values;
    if (line.atEnd()) {
      line.fail("push needs a value");
    } else if (fdPushValues(line, values)) {
      actions.push_back(fdPush(values));
    }
  } else if (statement == "call" || statement == "callf") {
    const bool method = statement == "call";
    std::string object, name;
    if (method && !line.name(object, "the object")) return true;
    if (!line.name(name, method ? "the method" : "the function")) return true;
    std::vector<FlashPushValue> arguments;
    if (!fdPushValues(line, arguments)) return true;
    // The player takes arguments from the top of its stack, so they are pushed last to first,
    // followed by their count. "call obj go 1 2" pushes 2, 1, the count 2 and "obj", looks obj up
    // as a variable, pushes "go" and calls the method. With callf the function's name takes the
    // place of the object and no lookup is needed.
    std::vector<FlashPushValue> values(arguments.rbegin(), arguments.rend());
    values.push_back(fdCount(arguments.size()));
    if (method) {
      values.push_back(fdText(object));
      actions.push_back(fdPush(values));
      actions.push_back(fdBare(0x1C));
      actions.push_back(fdPush({fdText(name)}));
      actions.push_back(fdBare(0x52));
    } else {
      values.push_back(fdText(name));
      actions.push_back(fdPush(values));
      actions.push_back(fdBare(0x3D));
    }
    // The call leaves its return value on the stack; this drops it so that repeated calls do not
    // pile values up. To use a result, write push and callmethod or callfunction as separate
    // statements.
    actions.push_back(fdBare(0x17));
  } else {
    uint32_t code = 0;
    if (!fdUnsigned(line, code, "action", 255)) return true;
    FlashAction action;
    action.code = uint8_t(code);
    std::string word;
    while (!line.atEnd() && !line.failed()) {
      line.word(word, "bytes");
      // Several words of hex join into one payload. A bad word marks the line as failed, which
      // ends the loop and keeps the action from being added.
      fdHexBytes(line, word, action.payload);
    }
    // In the action stream only codes from 0x80 up are followed by a length and data, and that
    // length has 16 bits, hence the limit of 65535 bytes below.
    if (!line.failed() && code < 0x80 && !action.payload.empty()) {
      line.fail("an action below 0x80 has no payload");
    }
    if (!line.failed() && action.payload.size() > 65535) line.fail("the payload is too long");
    if (!line.failed()) actions.push_back(action);
  }
  return true;
}

bool FlashDescriptionParser::placeLine(DescriptionLine& line, FlashPlace& place) {
  bool ok = fdU16(line, place.depth, "place");
  std::string option;
  while (ok && line.option(option)) {
    if (option == "char") {
      place.hasCharacter = true;
      ok = fdU16(line, place.character, "char");
    } else if (option == "move") {
      place.move = true;
    } else if (option == "matrix" || option == "at") {
      // Both options fill the same matrix: at sets just its translation and leaves the factors at
      // their defaults. Giving both is refused, so neither can silently overwrite the other.
      if (place.hasMatrix) return line.fail("matrix and at are one matrix");
      place.hasMatrix = true;
      ok =
          option == "matrix"
              ? fdMatrix(line, place.matrix)
              : fdInteger(line, place.matrix.tx, "at", -kFdCoordinateLimit, kFdCoordinateLimit) &&
                    fdInteger(line, place.matrix.ty, "at", -kFdCoordinateLimit, kFdCoordinateLimit);
    } else if (option == "mult") {
      place.hasCxform = true;
      for (int i = 0; ok && i < 4; ++i) {
        float factor = 0.0f;
        ok = line.number(factor, "mult");
        if (ok && !(factor >= -64.0f && factor < 64.0f)) {
          ok = line.fail("[mult] is not from -64 to below 64");
        }
        // Stored in 8.8 fixed point: 1 becomes 256 and 0.5 becomes 128. The range test above keeps
        // accepted results between -16384 and 16384, which an int16_t holds.
        place.mult[i] = int16_t(std::lround(factor * 256.0f));
      }
    } else if (option == "add") {
      // Mult and add belong to one colour transform and share its flag, so either may be given
      // alone and the other keeps its defaults.
      place.hasCxform = true;
      for (int i = 0; ok && i < 4; ++i) {
        int32_t term = 0;
        ok = fdInteger(line, term, "add", -255, 255);
        place.add[i] = int16_t(term);
      }
    } else if (option == "ratio") {
      place.hasRatio = true;
      ok = fdU16(line, place.ratio, "ratio");
    } else if (option == "name") {
      place.hasName = true;
      ok = line.name(place.name, "[name]");
    } else if (option == "clip") {
      place.hasClipDepth = true;
      ok = fdU16(line, place.clipDepth, "clip");
    } else {
      ok = line.unknownOption(option, "place");
    }
  }
  return line.finish(ok, "place");
}

// The options "bytes" and, where the tag has them, "alpha" and "samples".
bool FlashDescriptionParser::mediaOptions(DescriptionLine& line, FlashTag& tag,
                                          const std::string& statement) {
  // Which options are open depends on the kind of tag: sound heads take samples but no bytes,
  // Jpeg3 takes alpha besides bytes. An option that does not fit is reported as unknown. The
  // caller still has to finish the line.
  const bool alpha = tag.kind == FlashTag::Jpeg3;
  const bool samples = tag.kind == FlashTag::SoundHead || tag.kind == FlashTag::SoundHead2;
  std::string option;
  bool ok = true;
  while (ok && line.option(option)) {
    if (option == "bytes" && !samples) {
      ok = fdUnsigned(line, tag.bytes, "bytes", kFdMaxMediaBytes);
    } else if (option == "alpha" && alpha) {
      ok = fdUnsigned(line, tag.alphaBytes, "alpha", kFdMaxMediaBytes);
    } else if (option == "samples" && samples) {
      ok = fdU16(line, tag.samples, "samples");
    } else {
      ok = line.unknownOption(option, statement);
    }
  }
  return ok;
}

// True when the statement is a media tag (then `line` holds the outcome).
bool FlashDescriptionParser::mediaStatement(const std::string& statement, DescriptionLine& line) {
  if (statement == "jpeg" || statement == "jpeg2" || statement == "jpeg3") {
    FlashTag& tag = add(statement == "jpeg"    ? FlashTag::Jpeg
                        : statement == "jpeg2" ? FlashTag::Jpeg2
                                               : FlashTag::Jpeg3);
    const bool ok = fdU16(line, tag.id, statement) && mediaOptions(line, tag, statement);
    line.finish(ok, statement);
    return true;
  }
  if (statement == "lossless" || statement == "lossless2") {
    const bool two = statement == "lossless2";
    FlashTag& tag = add(two ? FlashTag::Lossless2 : FlashTag::Lossless);
    int32_t format = 0;
    // Lossless pictures need a side of at least 1 and at most 2048, unlike the video size further
    // down, which accepts any 16-bit value including 0.
    bool ok = fdU16(line, tag.id, statement) && fdInteger(line, format, "format", 3, 5) &&
              fdU16(line, tag.width, "width", 1, kFdMaxPictureSide) &&
              fdU16(line, tag.height, "height", 1, kFdMaxPictureSide) &&
              fdColour(line, tag.colour, statement);
    if (ok && format == 4 && two) ok = line.fail("lossless2 has no format 4");
    // The rule works one way: lossless refuses RRGGBBAA, while lossless2 also takes RRGGBB, which
    // fdColour gives an alpha of 255.
    if (ok && tag.colour.hasAlpha && !two) ok = line.fail("lossless has no alpha");
    tag.format = uint8_t(format);
    line.finish(ok, statement);
    return true;
  }
  if (statement == "buttonsound") {
    FlashTag& tag = add(FlashTag::ButtonSound);
    line.finish(fdU16(line, tag.id, statement), statement);
    return true;
  }
  if (statement == "soundhead" || statement == "soundhead2") {
    FlashTag& tag = add(statement == "soundhead" ? FlashTag::SoundHead : FlashTag::SoundHead2);
    line.finish(mediaOptions(line, tag, statement), statement);
    return true;
  }
  if (statement == "soundblock") {
    FlashTag& tag = add(FlashTag::SoundBlock);
    line.finish(mediaOptions(line, tag, statement), statement);
    return true;
  }
  if (statement == "video") {
    FlashTag& tag = add(FlashTag::Video);
    bool ok = fdU16(line, tag.id, statement);
    std::string option;
    while (ok && line.option(option)) {
      if (option == "frames") {
        ok = fdU16(line, tag.frames, "frames");
      } else if (option == "size") {
        ok = fdU16(line, tag.width, "size") && fdU16(line, tag.height, "size");
      } else {
        ok = line.unknownOption(option, statement);
      }
    }
    line.finish(ok, statement);
    return true;
  }
  if (statement == "videoframe") {
    FlashTag& tag = add(FlashTag::VideoFrame);
    const bool ok = fdU16(line, tag.id, statement) && fdU16(line, tag.frame, "frame") &&
                    mediaOptions(line, tag, statement);
    line.finish(ok, statement);
    return true;
  }
  return false;
}

}  // namespace

bool parseFlashDescription(const std::string& text, const std::string& label, FlashMovie& out,
                           std::ostream& err) {
  // Parsing fills this local movie, so `out` is untouched on each path that returns false.
  FlashMovie movie;
  FlashDescriptionParser parser(movie);
  int number = 0;
  // The words of the shared line reader (blanks and tabs between words,
  // "#" comments, control characters refused), with every line counted.
  const bool ok =
      parseDescriptionRawLines(text, label, err, [&](const std::string& raw, std::string& error) {
        // Counted before blank and comment lines are skipped, so the number matches the line in
        // the text.
        ++number;
        std::vector<std::string> words;
        std::string current;
        for (const char c : raw) {
          if (c == ' ' || c == '\t') {
            if (!current.empty()) words.push_back(current);
            current.clear();
          } else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            error = "a control character";
            return false;
          } else {
            current += c;
          }
        }
        if (!current.empty()) words.push_back(current);
        // A "#" starts a comment only at the beginning of the first word; later in a line it is
        // part of an ordinary word.
        if (words.empty() || words[0][0] == '#') return true;
        return parser.parse(words, number, error);
      });
  if (!ok) return false;
  std::string error;
  int line = 0;
  if (!parser.finish(error, line)) {
    err << "contentgen: " << label;
    if (line > 0) err << " line " << line;
    err << ": " << error << "\n";
    return false;
  }
  if (!movie.countGiven) {
    int frames = 0;
    // Only the movie's own list is counted: two frame statements outside and five inside a sprite
    // give 2. The count is a 16-bit field, so a larger total is refused instead of wrapping.
    for (const FlashTag& tag : movie.tags) frames += tag.kind == FlashTag::ShowFrame ? 1 : 0;
    if (frames > 65535) {
      err << "contentgen: " << label << ": more than 65535 frames\n";
      return false;
    }
    movie.count = uint16_t(frames);
  }
  out = std::move(movie);
  return true;
}
