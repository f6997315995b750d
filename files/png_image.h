// PNG images through libpng. `PngImage` is the decoded form handed between
// libpng and `ImageBuffer`: 8-bit grey, RGB or RGBA rows. Only files of these
// colour types are read; their 16-bit samples are scaled to 8 bits and grey
// samples of fewer bits are expanded. Palette and grey-with-alpha files are
// refused, and a transparency chunk is not turned into alpha.
// libpng reports errors by a jump back into the codec functions; no C++
// object with a destructor lives across a libpng call there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "files/image_buffer.h"

class DataStream;

struct PngImage {
  static constexpr int kGrey = 0;
  static constexpr int kRgb = 2;
  static constexpr int kRgba = 6;

  // Bytes kept free ahead of the first row: the block is laid out as an
  // image's block (a TGA header's room, then the rows), so that loading a
  // colour image can take it over instead of copying the pixels.
  static constexpr size_t kRowsOffset = 18;

  uint32_t width = 0;
  uint32_t height = 0;
  int colorType = kGrey;
  int bitDepth = 8;
  size_t rowBytes = 0;
  // Channel order of RGB and RGBA pixels: false for R, G, B[, A] as the file
  // stores them (the form `writePngStream` takes), true for B, G, R[, A] as
  // images store them (the form `readPngImage` gives).
  bool bgr = false;
  std::vector<uint8_t*> rows;  // one pointer per row into `block`
  ImageBlock block;

  // Sizes the block for width x height pixels of `channels` bytes in R, G, B
  // order, all 0, or left unwritten without `cleared` (for the reader, which
  // writes every byte); false when memory runs out.
  bool allocate(uint32_t width, uint32_t height, int colorType, bool cleared = true);
  int channels() const { return colorType == kRgba ? 4 : (colorType == kRgb ? 3 : 1); }
};

// Reads a PNG from the stream's position, colour pixels in B, G, R[, A]
// order; every failure is logged and leaves `out` as it was.
bool readPngImage(DataStream& stream, PngImage& out);
// Writes an 8-bit, non-interlaced PNG; every failure is logged.
bool writePngStream(DataStream& stream, const PngImage& image);
