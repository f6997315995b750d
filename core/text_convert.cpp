// Text conversion, number parsing, hexadecimal and small string helpers.
#include "core/text_convert.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

std::u16string toWide(const std::string& text, unsigned codePage) {
  std::u16string out(text.size(), u'\0');
  if (!text.empty()) {
    platform::MultiByteToWideChar(codePage, 0, text.data(), int(text.size()), &out[0],
                                  int(out.size()));
  }
  return out;
}

std::string toNarrow(const std::u16string& text, unsigned codePage) {
  std::string out(text.size(), '\0');
  if (!text.empty()) {
    platform::WideCharToMultiByte(codePage, 0, text.data(), int(text.size()), &out[0],
                                  int(out.size()));
  }
  return out;
}

namespace {

// Reads the longest leading number of `text` the way the C library's
// text-to-double conversion would, but never through the host locale.
double leadingNumber(const std::string& text) {
  const char* begin = text.data();
  const char* end = begin + text.size();
  double value = 0.0;
  auto result = std::from_chars(begin, end, value, std::chars_format::fixed);
  if (result.ec == std::errc::result_out_of_range) {
    // Too long a run of digits: huge before the point, tiny after it.
    bool negative = *begin == '-';
    const char* p = begin + (negative ? 1 : 0);
    while (p < end && *p == '0') ++p;
    bool huge = p < end && *p >= '1' && *p <= '9';
    value = huge ? HUGE_VAL : 0.0;
    return negative ? -value : value;
  }
  return result.ec == std::errc() ? value : 0.0;
}

}  // namespace

float parseNumber(const char* text) {
  if (!text) return kNotANumber;
  std::string copy(text);
  int commas = 0, points = 0;
  for (char& c : copy) {
    if (c == ',') {
      ++commas;
      c = '.';
    } else if (c == '.') {
      ++points;
    } else if (c != '-' && (c < '0' || c > '9')) {
      return kNotANumber;
    }
    if (commas > 1 || points > 1) return kNotANumber;
  }
  return float(leadingNumber(copy));
}

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

// -1 for a byte that is not a hexadecimal digit.
constexpr std::array<signed char, 256> makeHexValues() {
  std::array<signed char, 256> table{};
  for (int i = 0; i < 256; ++i) table[size_t(i)] = -1;
  for (int i = 0; i < 10; ++i) table[size_t('0' + i)] = static_cast<signed char>(i);
  for (int i = 0; i < 6; ++i) {
    table[size_t('A' + i)] = static_cast<signed char>(10 + i);
    table[size_t('a' + i)] = static_cast<signed char>(10 + i);
  }
  return table;
}
constexpr std::array<signed char, 256> kHexValues = makeHexValues();

}  // namespace

char* bytesToHexChars(char* target, const void* bytes, size_t count) {
  auto* in = static_cast<const unsigned char*>(bytes);
  for (size_t i = 0; i < count; ++i) {
    *target++ = kHexDigits[in[i] >> 4];
    *target++ = kHexDigits[in[i] & 15];
  }
  return target;
}

std::string bytesToHex(const void* bytes, size_t count) {
  std::string out(count * 2, '\0');
  if (count) bytesToHexChars(&out[0], bytes, count);
  return out;
}

bool hexToBytes(const std::string& text, void* target, size_t count) {
  if (text.size() != count * 2) return false;
  for (char c : text) {
    if (kHexValues[static_cast<unsigned char>(c)] < 0) return false;
  }
  auto* out = static_cast<unsigned char*>(target);
  for (size_t i = 0; i < count; ++i) {
    int high = kHexValues[static_cast<unsigned char>(text[2 * i])];
    int low = kHexValues[static_cast<unsigned char>(text[2 * i + 1])];
    out[i] = static_cast<unsigned char>(high << 4 | low);
  }
  return true;
}

std::string substring(const std::string& text, size_t position, size_t count) {
  if (position >= text.size()) return std::string();
  return text.substr(position, count);
}

std::string trimSpaces(const std::string& text) {
  if (text.empty()) return text;
  size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return std::string(1, ' ');
  size_t last = text.find_last_not_of(' ');
  return text.substr(first, last - first + 1);
}

bool stringDiffers(const std::string& a, const char* b) {
  if (!b) b = "";
  size_t n = std::strlen(b);
  return a.size() != n || std::memcmp(a.data(), b, n) != 0;
}

bool reallocBuffer(void*& block, size_t size) {
  if (size == 0) {
    if (!block) return false;
    std::free(block);
    block = nullptr;
    return true;
  }
  void* grown = std::realloc(block, size);
  if (!grown) return false;
  block = grown;
  return true;
}
