// The INI line scanner.
#include "core/ini_syntax.h"

namespace {
bool isBlank(char c) { return c == ' ' || c == '\t'; }
}  // namespace

IniLine scanIniLine(const std::string& raw) {
  IniLine out;
  size_t pos = raw.find_first_not_of(" \t\r\n");
  if (pos == std::string::npos) return out;
  const std::string line = raw.substr(pos);
  if (line[0] == ';') {
    out.kind = IniLineKind::Comment;
    out.value = line + "\r\n";
    return out;
  }
  if (line[0] == '[') {
    // For "[ab]" the bracket is found at 3, so the name is the close - 1 = 2 characters from 1. A
    // name of 1023 characters still passes; a longer one is refused just like a missing bracket.
    size_t close = line.find(']', 1);
    if (close == std::string::npos || close - 1 > kIniScanLimit) {
      out.kind = IniLineKind::BadCategory;
      return out;
    }
    out.kind = IniLineKind::Category;
    out.name = line.substr(1, close - 1);
    return out;
  }
  size_t eq = line.find('=');
  // Positions count from the first non-blank character: an '=' at 1022 is accepted, one at 1023 is
  // not.
  if (eq == std::string::npos || eq >= kIniScanLimit) {
    out.kind = IniLineKind::NoOperator;
    return out;
  }
  // In "a b = x" eq is 4 and keyEnd stops at 3, giving "a b".
  size_t keyEnd = eq;
  while (keyEnd > 0 && isBlank(line[keyEnd - 1])) --keyEnd;
  out.name = line.substr(0, keyEnd);
  size_t v = eq + 1;
  while (v < line.size() && isBlank(line[v])) ++v;
  if (v < line.size() && line[v] == '"') {
    // Whatever follows the closing quote is ignored.
    size_t close = line.find('"', v + 1);
    if (close == std::string::npos) {
      out.kind = IniLineKind::OpenQuote;
      return out;
    }
    out.value = line.substr(v + 1, close - v - 1);
  } else {
    size_t end = v;
    while (end < line.size() && !isBlank(line[end])) ++end;
    out.value = line.substr(v, end - v);
  }
  out.kind = IniLineKind::Variable;
  return out;
}
