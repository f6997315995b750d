// The line reader every readable content description shares: lines split
// into words at blanks and tabs, "#" comments and empty lines skipped, a
// control character refused, and the first refusal reported with its line
// number as "contentgen: LABEL line N: WHY".
#pragma once

#include <cstdint>
#include <functional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "core/vector3.h"

// Parses one line's words; false with `error` set refuses the line.
using DescriptionLineParser =
    std::function<bool(const std::vector<std::string>& words, std::string& error)>;

// Parses one whole line (its CR taken off) for a format with its own
// words; false with `error` set refuses the line.
using DescriptionRawLineParser = std::function<bool(const std::string& line, std::string& error)>;

// False after the first refused line (reported on `err`).
bool parseDescriptionRawLines(const std::string& text, const std::string& label,
                              std::ostream& err, const DescriptionRawLineParser& parseLine);

// False after the first refused line (reported on `err`).
bool parseDescriptionLines(const std::string& text, const std::string& label, std::ostream& err,
                           const DescriptionLineParser& parseLine);

// One line's words with the reading helpers every statement shares; the
// first problem is kept as the line's message.
class DescriptionLine {
 public:
  static constexpr size_t kMaxName = 127;

  explicit DescriptionLine(std::vector<std::string> words) : m_words(std::move(words)) {}

  bool failed() const { return !m_error.empty(); }
  const std::string& error() const { return m_error; }
  bool fail(const std::string& message) {
    if (m_error.empty()) m_error = message;
    return false;
  }
  bool atEnd() const { return m_next >= m_words.size(); }
  // The end of a statement that read well (`ok`): a word left over is
  // "unexpected [word] after <statement>". True when the line has no error.
  bool finish(bool ok, const std::string& statement);

  // The next word; "<what> is missing" at the end of the line.
  bool word(std::string& out, const std::string& what);
  // A word of 1 to 127 characters.
  bool name(std::string& out, const std::string& what);
  bool checkName(const std::string& text);
  // A finite number ("[option] needs a number" at the end of the line).
  bool number(float& out, const std::string& option);
  bool vector(Vector3& out, const std::string& option);
  // Up to nine digits.
  bool whole(uint32_t& out, const std::string& option);
  // -32768 to 32767.
  bool small(int16_t& out, const std::string& option);
  // The next option word; false at the end of the line or when the option
  // was seen before on this line (reported) and is not `repeatable`.
  bool option(std::string& out, const char* repeatable = "");
  bool seen(const char* option) const { return m_seen.count(option) != 0; }
  bool unknownOption(const std::string& option, const std::string& statement) {
    return fail("unknown option [" + option + "] for " + statement);
  }

 private:
  std::vector<std::string> m_words;
  size_t m_next = 1;  // after the statement word
  std::set<std::string> m_seen;
  std::string m_error;
};
