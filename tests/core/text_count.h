// The number of times a piece of text occurs in a written report or log.
#pragma once

#include <string>

inline int countOf(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}
