// The texts scripts hand to a model's calls: null taken as empty, and names
// cut at 127 characters.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>

constexpr size_t kTextMax = 127;

inline const char* textOf(const char* text) { return text ? text : ""; }

// At most 127 characters.
inline std::string cut(const char* text) {
  const char* given = textOf(text);
  return std::string(given, std::min(std::strlen(given), kTextMax));
}
