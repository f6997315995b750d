// The engine's colour value: four floats (1.0 is full intensity), parsed from
// hexadecimal texts of the configuration and interface styles, set from
// packed integers and saved in interface item streams. Scripts see it as
// "Color", whose setters store half the given intensity.
#pragma once

#include <cstdint>

class DataStream;

struct ARGBColor {
  float r = 0.0f;
  float g = 0.0f;
  float b = 0.0f;
  float a = 0.0f;

  ARGBColor() = default;
  ARGBColor(float red, float green, float blue, float alpha) : r(red), g(green), b(blue), a(alpha) {}

  // The colour channels; alpha stays.
  void set(float red, float green, float blue);
  // 0xRRGGBB; alpha stays.
  bool setRgb(uint32_t rgb);
  // 0xAARRGGBB.
  void setArgb(uint32_t argb);
  // Exactly six hexadecimal digits (either case) into the colour channels; a
  // bad digit is logged and leaves the colour as it was.
  bool parseHex6(const char* text);
  // "RRGGBB" (alpha becomes 1) or "AARRGGBB", optionally after "#", "x" or
  // "#x".
  bool parse(const char* text);
  // `parse`, then the colour channels halved.
  bool parseHalf(const char* text);
  // `setArgb`, then the colour channels halved.
  bool setArgbHalf(uint32_t argb);

  // The 16-byte stream form (r, g, b, a); bytes or a negative error. A failed
  // read leaves the colour as it was.
  int32_t write(DataStream& stream) const;
  int32_t read(DataStream& stream);
};
