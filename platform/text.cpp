// Windows-1251 <-> UTF-16 through a fixed table, and UTF-8 for the host side.
#include "platform/text.h"

namespace platform {
namespace {

// Unicode of the bytes 0x80..0xFF of Windows-1251 (0x98 is unassigned and
// maps to itself, as the Windows conversion does).
const char16_t kHighHalf[128] = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,
    0x0410, 0x0411, 0x0412, 0x0413, 0x0414, 0x0415, 0x0416, 0x0417,
    0x0418, 0x0419, 0x041A, 0x041B, 0x041C, 0x041D, 0x041E, 0x041F,
    0x0420, 0x0421, 0x0422, 0x0423, 0x0424, 0x0425, 0x0426, 0x0427,
    0x0428, 0x0429, 0x042A, 0x042B, 0x042C, 0x042D, 0x042E, 0x042F,
    0x0430, 0x0431, 0x0432, 0x0433, 0x0434, 0x0435, 0x0436, 0x0437,
    0x0438, 0x0439, 0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F,
    0x0440, 0x0441, 0x0442, 0x0443, 0x0444, 0x0445, 0x0446, 0x0447,
    0x0448, 0x0449, 0x044A, 0x044B, 0x044C, 0x044D, 0x044E, 0x044F,
};

}  // namespace

char16_t ansiToWideChar(unsigned char c) {
  return c < 0x80 ? char16_t(c) : kHighHalf[c - 0x80];
}

char wideCharToAnsi(char16_t c) {
  if (c < 0x80) return char(c);
  // The letters U+0410 to U+044F lie in the same order as the bytes 0xC0 to 0xFF, so an offset
  // replaces the search: U+0416 gives 0xC6.
  if (c >= 0x0410 && c <= 0x044F) return char(0xC0 + (c - 0x0410));
  // Only the first 64 entries need searching, as the other 64 are the letters handled above.
  // U+0401 is found at index 40 and gives 0xA8.
  for (int i = 0; i < 64; ++i) {
    if (kHighHalf[i] == c) return char(0x80 + i);
  }
  return '?';
}

int MultiByteToWideChar(unsigned, unsigned, const char* text, int count, char16_t* out,
                        int capacity) {
  // A negative count is refused with 0; it is not taken as a request to measure the text up to its
  // terminator.
  if (!text || count < 0) return 0;
  int n = count < capacity ? count : capacity;
  // Without a buffer the answer is the size needed, whatever the capacity. With one, text beyond
  // the capacity is dropped and no terminator is added.
  if (!out) return count;
  for (int i = 0; i < n; ++i) out[i] = ansiToWideChar(static_cast<unsigned char>(text[i]));
  return n;
}

int WideCharToMultiByte(unsigned, unsigned, const char16_t* text, int count, char* out,
                        int capacity) {
  if (!text || count < 0) return 0;
  int n = count < capacity ? count : capacity;
  if (!out) return count;
  for (int i = 0; i < n; ++i) out[i] = wideCharToAnsi(text[i]);
  return n;
}

WideString ansiToWide(const std::string& text) {
  WideString out(text.size(), u'\0');
  for (size_t i = 0; i < text.size(); ++i)
    out[i] = ansiToWideChar(static_cast<unsigned char>(text[i]));
  return out;
}

std::string wideToAnsi(const WideString& text) {
  std::string out(text.size(), '\0');
  for (size_t i = 0; i < text.size(); ++i) out[i] = wideCharToAnsi(text[i]);
  return out;
}

// Each byte becomes one to three UTF-8 bytes, since the table goes no higher than U+2122. Byte
// 0xC6 is U+0416 and gives D0 96; byte 0x88 is U+20AC and gives E2 82 AC.
std::string ansiToUtf8(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (unsigned char b : text) {
    char16_t c = ansiToWideChar(b);
    if (c < 0x80) {
      out += char(c);
    } else if (c < 0x800) {
      out += char(0xC0 | (c >> 6));
      out += char(0x80 | (c & 0x3F));
    } else {
      out += char(0xE0 | (c >> 12));
      out += char(0x80 | ((c >> 6) & 0x3F));
      out += char(0x80 | (c & 0x3F));
    }
  }
  return out;
}

namespace {

// Decodes UTF-8 and hands each character to `put`; an invalid or truncated
// sequence and a character beyond U+FFFF come out as '?'.
template <typename Put>
void decodeUtf8(const std::string& text, Put put) {
  for (size_t i = 0; i < text.size();) {
    unsigned char b = static_cast<unsigned char>(text[i]);
    char32_t c;
    size_t len;
    if (b < 0x80) { c = b; len = 1; }
    else if ((b & 0xE0) == 0xC0) { c = b & 0x1F; len = 2; }
    else if ((b & 0xF0) == 0xE0) { c = b & 0x0F; len = 3; }
    else if ((b & 0xF8) == 0xF0) { c = b & 0x07; len = 4; }
    else { put(u'?'); ++i; continue; }
    // Keeps the reads of text[i + k] below inside the string. The whole cut-off tail gives one '?'
    // and ends the decoding.
    if (i + len > text.size()) { put(u'?'); break; }
    bool ok = true;
    for (size_t k = 1; k < len; ++k) {
      unsigned char cb = static_cast<unsigned char>(text[i + k]);
      if ((cb & 0xC0) != 0x80) { ok = false; break; }
      c = (c << 6) | (cb & 0x3F);
    }
    // Only the lead byte is skipped, so the byte that broke the sequence is tried as a new start:
    // D0 41 gives '?' and then 'A'.
    if (!ok) { put(u'?'); ++i; continue; }
    // A four-byte character gives a single '?', not a surrogate pair, so `put` is called once for
    // it.
    put(c > 0xFFFF ? u'?' : char16_t(c));
    i += len;
  }
}

}  // namespace

std::string utf8ToAnsi(const std::string& text) {
  std::string out;
  decodeUtf8(text, [&](char16_t c) { out += c == u'?' ? '?' : wideCharToAnsi(c); });
  return out;
}

WideString utf8ToWide(const std::string& text) {
  WideString out;
  decodeUtf8(text, [&](char16_t c) { out += c; });
  return out;
}

char toLowerAnsi(char ch) {
  unsigned char c = static_cast<unsigned char>(ch);
  if (c >= 'A' && c <= 'Z') return char(c + 32);
  if (c >= 0xC0 && c <= 0xDF) return char(c + 32);
  // This pair lies 16 apart, not 32 like the other letters, and so needs its own case here and in
  // toUpperAnsi.
  if (c == 0xA8) return char(0xB8);  // Ё
  return ch;
}

char toUpperAnsi(char ch) {
  unsigned char c = static_cast<unsigned char>(ch);
  if (c >= 'a' && c <= 'z') return char(c - 32);
  // No upper bound is needed: 0xE0 to 0xFF are all small letters, and 0xFF is the last byte.
  if (c >= 0xE0) return char(c - 32);
  if (c == 0xB8) return char(0xA8);
  return ch;
}

std::string lowerAnsi(std::string text) {
  for (char& c : text) c = toLowerAnsi(c);
  return text;
}

// `text` must be non-null and end in a zero, because each character is read before the limit is
// tested.
bool equalsLowered(const char* text, const std::string& lower, size_t maxChars) {
  size_t i = 0;
  for (; text[i] && i < maxChars; ++i) {
    if (i >= lower.size() || toLowerAnsi(text[i]) != lower[i]) return false;
  }
  // The loop has refused a `text` longer than `lower`; this refuses a shorter one. With maxChars
  // 3, "OPENED" matches "ope" but neither "op" nor "open".
  return i == lower.size();
}

int compareNoCase(const std::string& a, const std::string& b) {
  size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    // Compared as unsigned so that Cyrillic bytes sort after ASCII even where char is signed. The
    // order is that of the lowered bytes, which puts 0xB8 before 0xE0.
    unsigned char x = static_cast<unsigned char>(toLowerAnsi(a[i]));
    unsigned char y = static_cast<unsigned char>(toLowerAnsi(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  // When one text is the beginning of the other, the shorter sorts first: "ab" against "ABC" gives
  // -1.
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

}  // namespace platform
