// The shared line reader of content descriptions.
#include "tools/contentgen/description_lines.h"

#include <sstream>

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
        current.clear();
      } else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
        error = "a control character";
        break;
      } else {
        current += c;
      }
    }
    if (!current.empty()) words.push_back(current);
    if (error.empty() && (words.empty() || words[0][0] == '#')) continue;
    if (error.empty() && parseLine(words, error)) continue;
    err << "contentgen: " << label << " line " << number << ": " << error << "\n";
    return false;
  }
  return true;
}
