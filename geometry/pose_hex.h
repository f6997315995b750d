// The hexadecimal values of the pose text form. Writers use the sixteen
// upper-case digits, high nibble first, bytes in memory order. The reader is
// deliberately strict about length but lenient about characters: a value of
// n bytes decodes only from a text whose length divided by two (rounded
// down) is n, and any character other than "0123456789ABCDEF" - lower-case
// letters included - decodes as the nibble 0.
#pragma once

#include <cstddef>
#include <string>

std::string encodePoseHex(const void* bytes, size_t count);
// False (and nothing written) when the length does not match.
bool decodePoseHex(const char* text, void* bytes, size_t count);
