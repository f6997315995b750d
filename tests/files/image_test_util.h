// Small helpers of the image tests: images built from a pixel function, TGA
// files built byte by byte, and reading pixels back.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "files/image_buffer.h"

namespace imagetest {

using Bytes = std::vector<uint8_t>;

// An image whose pixel (x, y) channel c holds f(x, y, c).
inline void fill(ImageBuffer& image, int w, int h, int bpp,
                 const std::function<uint8_t(int, int, int)>& f) {
  image.allocate(w, h, bpp);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      for (int c = 0; c < bpp; ++c) image.pixelAt(x, y)[c] = f(x, y, c);
    }
  }
}

// A distinct value for every pixel and channel of a small image.
inline uint8_t pattern(int x, int y, int c) { return uint8_t(x * 40 + y * 7 + c * 3 + 1); }

inline Bytes pixelBytes(const ImageBuffer& image) {
  const uint8_t* p = image.pixels();
  return Bytes(p, p + image.size());
}

inline Bytes pixel(const ImageBuffer& image, int x, int y) {
  const uint8_t* p = image.pixelAt(x, y);
  return Bytes(p, p + image.bytesPerPixel());
}

// An 18-byte TGA header.
inline Bytes tgaHeader(int type, int width, int height, int bits, int descriptor) {
  Bytes h(18, 0);
  h[2] = uint8_t(type);
  h[12] = uint8_t(width);
  h[13] = uint8_t(width >> 8);
  h[14] = uint8_t(height);
  h[15] = uint8_t(height >> 8);
  h[16] = uint8_t(bits);
  h[17] = uint8_t(descriptor);
  return h;
}

inline Bytes concat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

inline Bytes toBytes(const std::string& s) { return Bytes(s.begin(), s.end()); }

}  // namespace imagetest
