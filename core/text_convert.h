// Text helpers under the configuration store, the script variables and the
// text readers: narrow <-> wide conversion, the number parser that accepts a
// decimal comma, hexadecimal encoding of bytes, trimming and cutting.
#pragma once

#include <cstddef>
#include <string>

#include "platform/text.h"

// Narrow text in `codePage` to wide text and back. The result always has the
// input's length (each character of the program's code page maps to one).
std::u16string toWide(const std::string& text, unsigned codePage = platform::CP_ACP);
std::string toNarrow(const std::u16string& text, unsigned codePage = platform::CP_ACP);

// What `parseNumber` gives for a text that is not a number.
constexpr float kNotANumber = -12345.0f;

// Digits, '-' and at most one '.' and one ',' (read as a decimal point);
// anything else gives kNotANumber. The number is the longest leading part
// that reads as one ("1,5.3" is 1.5, "" is 0).
float parseNumber(const char* text);
inline float parseNumber(const std::string& text) { return parseNumber(text.c_str()); }

// Two upper-case hexadecimal characters per byte, high nibble first, no
// terminator; returns the end of what was written.
char* bytesToHexChars(char* target, const void* bytes, size_t count);
std::string bytesToHex(const void* bytes, size_t count);
// Fills `count` bytes from exactly 2 * count hexadecimal characters (either
// case). False, with nothing written, for any other length or character.
bool hexToBytes(const std::string& text, void* target, size_t count);

// The part of `text` at `position` (empty when past the end), at most `count`.
std::string substring(const std::string& text, size_t position, size_t count);
// Cuts the blanks (' ' only) at both ends; a text of blanks only keeps its
// last blank.
std::string trimSpaces(const std::string& text);
// True when the texts differ in any byte or in length (null counts as "").
bool stringDiffers(const std::string& a, const char* b);

// Resizes a heap block (malloc family). On success stores the new pointer
// (null for size 0, the old block freed) and returns true; on failure keeps
// the old block and returns false. A null block with size 0 gives false.
bool reallocBuffer(void*& block, size_t size);
template <typename T>
bool reallocBuffer(T*& block, size_t size) {
  void* p = block;
  bool ok = reallocBuffer(p, size);
  block = static_cast<T*>(p);
  return ok;
}
