// Expected bytes written by hand in format tests: `hex("2c 00 00 00")` is
// the four bytes of a little-endian 44. Blanks between the pairs are only for
// reading; texts of a record are appended as string literals.
#pragma once

#include <gtest/gtest.h>

#include <string>

inline std::string hex(const char* pairs) {
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out;
  int high = -1;
  for (const char* p = pairs; *p; ++p) {
    if (*p == ' ') continue;
    int d = digit(*p);
    if (d < 0) {
      ADD_FAILURE() << "not a hex digit in \"" << pairs << "\"";
      return out;
    }
    if (high < 0) {
      high = d;
    } else {
      out += char(high * 16 + d);
      high = -1;
    }
  }
  if (high >= 0) ADD_FAILURE() << "odd number of hex digits in \"" << pairs << "\"";
  return out;
}

// The bytes as hex pairs, for readable failure messages.
inline std::string hexOf(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    if (!out.empty()) out += ' ';
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}
