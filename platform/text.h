// Narrow and wide text of the platform. Narrow text is Windows-1251 through a
// fixed table (never the host locale); wide text is UTF-16 in char16_t.
// Implements the two code-page conversions the engine calls; other code pages
// are treated as Windows-1251, the program's only one.
#pragma once

#include <cstddef>
#include <string>

namespace platform {

using WideString = std::u16string;

constexpr unsigned CP_ACP = 0;
constexpr unsigned CP_1251 = 1251;

// Converts `count` bytes of narrow text into at most `capacity` wide
// characters; returns the number written. Every byte maps to one character.
int MultiByteToWideChar(unsigned codePage, unsigned flags, const char* text, int count,
                        char16_t* out, int capacity);
// Converts `count` wide characters into at most `capacity` bytes; characters
// without a Windows-1251 form become '?'. Returns the number written.
int WideCharToMultiByte(unsigned codePage, unsigned flags, const char16_t* text, int count,
                        char* out, int capacity);

char16_t ansiToWideChar(unsigned char c);
char wideCharToAnsi(char16_t c);  // '?' when unmappable

WideString ansiToWide(const std::string& text);
std::string wideToAnsi(const WideString& text);

// UTF-8 for the host (file names shown to a person, terminal output).
std::string ansiToUtf8(const std::string& text);
std::string utf8ToAnsi(const std::string& text);
WideString utf8ToWide(const std::string& text);

// Case rules of the program's texts: ASCII and the Cyrillic letters of
// Windows-1251 fold, nothing else does.
char toLowerAnsi(char c);
char toUpperAnsi(char c);
std::string lowerAnsi(std::string text);
int compareNoCase(const std::string& a, const std::string& b);
// Whether the first `maxChars` characters of `text`, lowered, are `lower`
// (a text lowered already), without making a lowered copy.
bool equalsLowered(const char* text, const std::string& lower, size_t maxChars = size_t(-1));

}  // namespace platform
