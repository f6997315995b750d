// The shared line reader of content descriptions.
#include "tools/contentgen/description_lines.h"

#include <cmath>
#include <cstdlib>
#include <sstream>

// Hands over each line whole, blank ones and "#" lines included, for formats where blanks matter.
// Stops at the first line that `parseLine` refuses and reports it by its number, counted from 1.
bool parseDescriptionRawLines(const std::string& text, const std::string& label,
                              std::ostream& err, const DescriptionRawLineParser& parseLine) {
  std::istringstream lines(text);
  std::string raw;
  for (int number = 1; std::getline(lines, raw); ++number) {
    // getline leaves the carriage return of a Windows line ending, which would otherwise become
    // part of the last word.
    if (!raw.empty() && raw.back() == '\r') raw.pop_back();
    std::string error;
    if (parseLine(raw, error)) continue;
    err << "contentgen: " << label << " line " << number << ": " << error << "\n";
    return false;
  }
  return true;
}

bool parseDescriptionLines(const std::string& text, const std::string& label, std::ostream& err,
                           const DescriptionLineParser& parseLine) {
  std::istringstream lines(text);
  std::string raw;
  for (int number = 1; std::getline(lines, raw); ++number) {
    if (!raw.empty() && raw.back() == '\r') raw.pop_back();
    std::vector<std::string> words;
    std::string error;
    std::string current;
    for (const char c : raw) {
      if (c == ' ' || c == '\t') {
        if (!current.empty()) words.push_back(current);
        // Clearing after each blank means that runs of blanks make no empty words, so words[0][0]
        // below exists whenever there is a word.
        current.clear();
      } else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
        // Leaving the loop with `error` set skips both tests below, so the line is reported even
        // if it is a "#" line. The cast to unsigned lets bytes from 0x80 up, as in UTF-8 text,
        // through.
        error = "a control character";
        break;
      } else {
        current += c;
      }
    }
    if (!current.empty()) words.push_back(current);
    // Only a first word that starts with "#" makes a comment; further along the line "#" is
    // ordinary text.
    if (error.empty() && (words.empty() || words[0][0] == '#')) continue;
    if (error.empty() && parseLine(words, error)) continue;
    err << "contentgen: " << label << " line " << number << ": " << error << "\n";
    return false;
  }
  return true;
}

// Call this last, once the statement has taken its words. Leftover words are reported only if
// nothing failed before, so the first error is the one that stays.
bool DescriptionLine::finish(bool ok, const std::string& statement) {
  if (ok && !failed() && !atEnd()) {
    std::string extra;
    word(extra, "");
    fail("unexpected [" + extra + "] after " + statement);
  }
  return !failed();
}

bool DescriptionLine::word(std::string& out, const std::string& what) {
  if (atEnd()) return fail(what + " is missing");
  out = m_words[m_next++];
  return true;
}

bool DescriptionLine::name(std::string& out, const std::string& what) {
  return word(out, what) && checkName(out);
}

bool DescriptionLine::checkName(const std::string& text) {
  if (text.empty() || text.size() > kMaxName) {
    return fail("the name [" + text + "] is not 1 to 127 characters");
  }
  return true;
}

bool DescriptionLine::number(float& out, const std::string& option) {
  if (atEnd()) return fail("[" + option + "] needs a number");
  const std::string& text = m_words[m_next++];
  char* end = nullptr;
  const float value = std::strtof(text.c_str(), &end);
  // strtof stops quietly at the first character it can't use, so the end check refuses "1.5x". It
  // also takes "inf" and "nan" and turns "1e99" into infinity, which isfinite refuses.
  if (text.empty() || end != text.c_str() + text.size() || !std::isfinite(value)) {
    return fail("[" + text + "] is not a number (for " + option + ")");
  }
  out = value;
  return true;
}

bool DescriptionLine::vector(Vector3& out, const std::string& option) {
  return number(out.x, option) && number(out.y, option) && number(out.z, option);
}

bool DescriptionLine::whole(uint32_t& out, const std::string& option) {
  std::string text;
  if (!word(text, option)) return false;
  // Nine digits at most keeps the value within 32 bits, and a sign is refused.
  if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) {
    return fail("[" + text + "] is not a whole number (for " + option + ")");
  }
  out = uint32_t(std::strtoul(text.c_str(), nullptr, 10));
  return true;
}

bool DescriptionLine::small(int16_t& out, const std::string& option) {
  if (atEnd()) return fail("[" + option + "] needs a whole number");
  const std::string& text = m_words[m_next++];
  // Only a minus sign is allowed, so "+5" fails. Up to five digits may follow, which reaches 99999
  // and is why the range is still checked after the conversion.
  const size_t digits = text[0] == '-' ? 1 : 0;
  if (text.size() <= digits || text.size() > digits + 5 ||
      text.find_first_not_of("0123456789", digits) != std::string::npos) {
    return fail("[" + text + "] is not a whole number (for " + option + ")");
  }
  const long value = std::strtol(text.c_str(), nullptr, 10);
  if (value < INT16_MIN || value > INT16_MAX) {
    return fail("[" + text + "] is not from -32768 to 32767 (for " + option + ")");
  }
  out = int16_t(value);
  return true;
}

// False means either that the words have run out or that an option was repeated. A loop over the
// options therefore needs finish() or failed() afterwards to tell the two apart.
bool DescriptionLine::option(std::string& out, const char* repeatable) {
  if (atEnd()) return false;
  out = m_words[m_next++];
  if (!m_seen.insert(out).second && out != repeatable) {
    return fail("the option [" + out + "] is given twice");
  }
  return true;
}
