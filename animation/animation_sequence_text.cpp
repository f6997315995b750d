// The sequence text compiler: prefixes, entries, numbers with their "x"
// marks, and the syntax messages with the text and a marker under the
// failing position.
#include "animation/animation_sequence.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/log.h"
#include "core/text_convert.h"

namespace {

bool isBlank(char c) { return c == ' ' || c == '\r' || c == '\n'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// One pass over the entry text (the text after the leading prefixes);
// positions count from its start.
class SequenceReader {
 public:
  SequenceReader(AnimationSequence& sequence, const char* text, bool tolerateMissing)
      : m_sequence(sequence), m_text(text), m_size(int(std::strlen(text))),
        m_tolerate(tolerateMissing) {}

  // The position after the entry's "]", -1 when the text ended where an
  // entry or its next token was expected, 0 on an error (already logged).
  int entry(int p);

 private:
  struct Number {
    double value = 0.0;
    bool relative = false;
  };

  bool atEnd(int p) const { return p >= m_size; }
  int skipBlanks(int p) const {
    while (!atEnd(p) && isBlank(m_text[p])) ++p;
    return p;
  }
  // Where a number may begin: a digit, "x" and a digit, or (for the start
  // only) "x*".
  bool numberStarts(int p, bool allowRandom) const {
    if (atEnd(p)) return false;
    if (isDigit(m_text[p])) return true;
    if (m_text[p] != 'x' || atEnd(p + 1)) return false;
    return isDigit(m_text[p + 1]) || (allowRandom && m_text[p + 1] == '*');
  }
  // Reads a number at p; the position after it and its trailing blanks, or
  // 0 after a logged error.
  int number(int p, Number& out);
  // Logs a syntax error: the message, the text, a marker under `position`.
  int syntaxError(int position, const char* format, ...) LOG_PRINTF(3, 4);

  AnimationSequence& m_sequence;
  const char* m_text;
  int m_size;
  bool m_tolerate;
};

int SequenceReader::syntaxError(int position, const char* format, ...) {
  char message[2049];
  va_list args;
  va_start(args, format);
  std::vsnprintf(message, sizeof message, format, args);
  va_end(args);
  logSystemError("%s", message);
  logInfo("%s", m_text);
  logInfo("%s", position < 0 ? "" : (std::string(size_t(position), ' ') + "^").c_str());
  return 0;
}

int SequenceReader::number(int p, Number& out) {
  p = skipBlanks(p);
  if (atEnd(p)) return syntaxError(-1, "Unexpected EOL: Await for float");
  out = Number{};
  if (m_text[p] == 'x') {
    out.relative = true;
    ++p;
  }
  if (out.relative && !atEnd(p) && m_text[p] == '*') {
    out.value = -1.0;
    ++p;
  } else {
    const int begin = p;
    while (!atEnd(p) && (isDigit(m_text[p]) || m_text[p] == '.')) ++p;
    if (atEnd(p)) return syntaxError(-1, "Unexpected EOL: Await for float end");
    out.value = parseNumber(std::string(m_text + begin, size_t(p - begin)));
    // A digit run too long for a float would give an infinite period,
    // length or speed that no stream can keep.
    if (!std::isfinite(out.value)) return syntaxError(begin, "Number out of range");
  }
  p = skipBlanks(p);
  if (atEnd(p)) return syntaxError(-1, "Unexpected EOL");
  return p;
}

int SequenceReader::entry(int p) {
  p = skipBlanks(p);
  if (atEnd(p)) return -1;
  if (m_text[p] == '&' && (atEnd(p + 1) || m_text[p + 1] == ' ')) {
    m_sequence.flags |= AnimationSequence::kIdle;
    p = skipBlanks(p + 1);
    if (atEnd(p)) return -1;
  }
  double blend = -1.0;
  double weight = 1.0;
  bool noBlend = false;
  if (m_text[p] == '#') {
    blend = 0.0;
    noBlend = true;
    if (atEnd(++p)) return -1;
  }
  if (m_text[p] == '&') {
    weight = 0.0;
    if (atEnd(++p)) return -1;
  }
  if (numberStarts(p, false)) {
    Number n;
    const int at = p;
    p = number(p, n);
    if (p == 0) return 0;
    if (n.relative) return syntaxError(at, "[x] prefix not supported for blending period");
    blend = n.value;
  }
  if (weight < 1.0) {
    weight = blend;
    blend = 0.0;
  }
  p = skipBlanks(p);
  if (atEnd(p) || m_text[p] != '[') return syntaxError(atEnd(p) ? -1 : p, "Expected symbol '%c'", '[');
  p = skipBlanks(p + 1);
  if (atEnd(p)) return -1;

  Number start;
  if (numberStarts(p, true)) {
    p = number(p, start);
    if (p == 0) return 0;
  }
  if (atEnd(p)) return syntaxError(-1, "Unexpected EOL at: Await for text");
  const int nameBegin = p;
  while (!atEnd(p) && !isBlank(m_text[p]) && m_text[p] != ']') ++p;
  if (atEnd(p)) return syntaxError(-1, "Unexpected EOL : Await for text end");
  std::string name(m_text + nameBegin, size_t(p - nameBegin));
  p = skipBlanks(p);
  if (atEnd(p)) return syntaxError(-1, "Unexpected EOL");

  Number length{1.0, true};
  if (numberStarts(p, false)) {
    p = number(p, length);
    if (p == 0) return 0;
  }
  double speed = 1.0;
  if (m_text[p] == ',') {
    Number n;
    const int at = p + 1;
    p = number(p + 1, n);
    if (p == 0) return 0;
    if (n.relative) return syntaxError(at, "[x] prefix not supported for animation speed");
    if (n.value <= 0.0) return syntaxError(at, "speed value must be more than 0");
    speed = n.value;
  }
  if (m_text[p] != ']') return syntaxError(p, "Expected symbol '%c'", ']');

  const bool backwards = !name.empty() && name[0] == '-';
  if (backwards) name.erase(0, 1);
  AnimationSequenceEntry added;
  const bool ok = added.set(name.c_str(), blend < 0.0 ? 1.0 : blend, speed, length.value,
                            length.relative, start.value, start.relative, backwards, weight,
                            noBlend, m_tolerate);
  if (!ok || m_sequence.entries.append(added) < 0) return 0;
  return p + 1;
}

}  // namespace

bool AnimationSequence::parse(const char* text, bool tolerateMissing) {
  if (!text || !*text) return logSystemError("Expected animation sequence, but found empty string");
  while (*text == ' ') ++text;
  if (*text == '^') {
    flags |= kReportsEnd;
    ++text;
  }
  while (*text == ' ') ++text;
  const bool randomFirst = *text == '*';
  if (randomFirst) ++text;

  const int32_t before = entries.count();
  SequenceReader reader(*this, text, tolerateMissing);
  for (int p = 0;;) {
    p = reader.entry(p);
    if (p == 0) return false;
    if (p < 0) break;
  }
  if (randomFirst && entries.count() > before) {
    entries[before].flags |= AnimationSequenceEntry::kRandomStart;
  }
  if (!normalizeWeights()) return false;
  if ((flags & kIdle) && entries.count() == 1) {
    logError("IDLE NOT VALID FOR SINGLE ANIMATION: {%s}", text);
    flags &= ~kIdle;
  }
  return true;
}
