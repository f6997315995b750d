// Words read off a presented frame as a person would read them: the text
// by OCR (Debian's tesseract, run as a program), how far it stands out
// from what lies behind it (WCAG 2's contrast ratio of relative
// luminances) and how tall its first letter is.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A frame as the devices read it back: 0xAARRGGBB, rows from the top.
struct FramePixels {
  std::vector<uint32_t> pixels;
  int width = 0, height = 0;
  bool empty() const { return pixels.empty() || width <= 0 || height <= 0; }
  uint32_t at(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

// A box of pixels, x0 and y0 inside, x1 and y1 past the end.
struct PixelBox {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// WCAG 2's relative luminance of an sRGB colour (0 black .. 1 white).
double relativeLuminance(uint32_t argb);
// WCAG 2's contrast ratio of two relative luminances (1 .. 21).
double contrastRatio(double a, double b);

// What stands in a box of words: the ground is the box's most common
// colour, the ink the colour farthest from it in luminance; a pixel is ink
// when its luminance lies nearer the ink's than the ground's. The first
// letter is the run of ink columns from the leftmost one to the next
// column without ink; its height is the span of its ink rows.
struct WordsMeasure {
  bool found = false;  // some ink at all
  uint32_t ground = 0, ink = 0;
  double contrast = 1.0;
  int firstLetterHeight = 0;
  PixelBox inked;  // the ink's bounds
};
WordsMeasure measureWords(const FramePixels& frame, PixelBox box);

// Whether the OCR program runs here; `why` says what is missing.
bool ocrAvailable(std::string* why);
// The words in the box, one line read by OCR from its ink drawn black on
// white (twice the size, with a margin); blanks at the ends trimmed and
// runs of blanks made one. Empty when nothing was read.
std::string readWords(const FramePixels& frame, PixelBox box);

// Whether the box holds a single colour give or take `tolerance` on each
// channel.
bool isFlat(const FramePixels& frame, PixelBox box, int tolerance);
