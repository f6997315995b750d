#include "core/argb_color.h"

#include <cstring>

#include "core/field_io.h"
#include "core/log.h"

namespace {

// 1/255 as the colour code has always written it; 255 times it is exactly 1.
constexpr float kByteScale = 0.003921569f;

float channel(uint32_t packed, int shift) { return float((packed >> shift) & 0xFFu) * kByteScale; }

char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// The value of a lower-case hexadecimal digit, or -1.
int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The digits of `text` (n of them, either case), the last one lowest; on a
// bad digit `bad` is that character, lower-cased as the digits are, and the
// result false. Read from the end, so the character reported is the last
// bad one.
bool hexValue(const char* text, size_t n, uint32_t& value, char& bad) {
  uint32_t v = 0;
  for (size_t i = 0; i < n; ++i) {
    const char c = lower(text[n - 1 - i]);
    const int d = hexDigit(c);
    if (d < 0) {
      bad = c;
      return false;
    }
    v |= uint32_t(d) << (4 * i);
  }
  value = v;
  return true;
}

}  // namespace

void ARGBColor::set(float red, float green, float blue) {
  r = red;
  g = green;
  b = blue;
}

bool ARGBColor::setRgb(uint32_t rgb) {
  r = channel(rgb, 16);
  g = channel(rgb, 8);
  b = channel(rgb, 0);
  return true;
}

void ARGBColor::setArgb(uint32_t argb) {
  a = channel(argb, 24);
  setRgb(argb);
}

bool ARGBColor::parseHex6(const char* text) {
  if (!text || std::strlen(text) != 6) return false;
  uint32_t value = 0;
  char bad = 0;
  if (!hexValue(text, 6, value, bad)) {
    const char symbol[2] = {bad, 0};
    return logError("Unexpected symbol [%s] in color value string", symbol);
  }
  return setRgb(value);
}

bool ARGBColor::parse(const char* text) {
  if (!text) return false;
  if (*text == '#') ++text;
  if (*text == 'x') ++text;
  const size_t n = std::strlen(text);
  if (n == 6) {
    a = 1.0f;
    return parseHex6(text);
  }
  if (n != 8) return false;
  uint32_t value = 0;
  char bad = 0;
  if (!hexValue(text, 8, value, bad)) return logError("Unexpected symbol [%c] in color value string", bad);
  setArgb(value);
  return true;
}

bool ARGBColor::parseHalf(const char* text) {
  if (!parse(text)) return false;
  set(r * 0.5f, g * 0.5f, b * 0.5f);
  return true;
}

bool ARGBColor::setArgbHalf(uint32_t argb) {
  setArgb(argb);
  set(r * 0.5f, g * 0.5f, b * 0.5f);
  return true;
}

int32_t ARGBColor::write(DataStream& stream) const {
  FieldWriter w(stream);
  w.f32(r).f32(g).f32(b).f32(a);
  return w.result();
}

int32_t ARGBColor::read(DataStream& stream) {
  ARGBColor loaded;
  FieldReader in(stream);
  in.f32(loaded.r).f32(loaded.g).f32(loaded.b).f32(loaded.a);
  if (in) *this = loaded;
  return in.result();
}
