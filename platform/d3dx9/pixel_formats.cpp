// Texel conversion to and from ARGB for the formats D3DX handles.
#include "platform/d3dx9/pixel_formats.h"

#include <algorithm>

#include "platform/d3dx9/dxt_codec.h"

namespace platform {
namespace d3dx {

namespace {

// Bytes per texel of the plain formats; 0 for blocks and unknown formats.
uint32_t texelBytes(D3DFORMAT format) {
  switch (format) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
    case D3DFMT_A8B8G8R8:
    case D3DFMT_X8B8G8R8:
      return 4;
    case D3DFMT_R8G8B8:
      return 3;
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
    case D3DFMT_A4R4G4B4:
    case D3DFMT_X4R4G4B4:
    case D3DFMT_A8L8:
      return 2;
    case D3DFMT_A8:
    case D3DFMT_L8:
      return 1;
    default:
      return 0;
  }
}

// Scales a channel of `bits` bits to 8 bits and back.
uint32_t widen(uint32_t value, int bits) { return (value * 255 + ((1u << bits) - 1) / 2) / ((1u << bits) - 1); }
// Adding 127, half the divisor, rounds to the nearest step instead of down. With 5 bits, 128
// becomes (128 * 31 + 127) / 255 = 16, and widen takes 16 to (4080 + 15) / 31 = 132. For the 4, 5
// and 6 bit channels used here, a value that is widened and then narrowed comes back unchanged.
uint32_t narrow(uint32_t value, int bits) { return (value * ((1u << bits) - 1) + 127) / 255; }

uint32_t channel(uint32_t argb, int shift) { return (argb >> shift) & 0xFF; }

// The weights 77, 150 and 29 sum to 256, so the shift by 8 divides by their total and 128 rounds
// it. A grey texel therefore keeps its exact value: 255 in all three channels gives (65280 + 128)
// >> 8 = 255.
uint32_t luminance(uint32_t argb) {
  return (channel(argb, 16) * 77 + channel(argb, 8) * 150 + channel(argb, 0) * 29 + 128) >> 8;
}

// Builds one ARGB value from the bytes at p. Formats made of whole bytes return from the first
// switch; the packed 16-bit ones fall through to the second. The one-byte formats have to return
// early, because the code between the switches reads p[1], which for them lies outside the texel.
uint32_t readTexel(D3DFORMAT format, const uint8_t* p) {
  switch (format) {
    case D3DFMT_A8R8G8B8:
      return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    case D3DFMT_X8R8G8B8:
      // The fourth byte is ignored and alpha is forced to 255, so an X format always decodes as
      // opaque.
      return 0xFF000000u | uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
    case D3DFMT_A8B8G8R8:
      return uint32_t(p[2]) | uint32_t(p[1]) << 8 | uint32_t(p[0]) << 16 | uint32_t(p[3]) << 24;
    case D3DFMT_X8B8G8R8:
      return 0xFF000000u | uint32_t(p[2]) | uint32_t(p[1]) << 8 | uint32_t(p[0]) << 16;
    case D3DFMT_R8G8B8:
      return 0xFF000000u | uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
    case D3DFMT_A8:
      // Only alpha is stored, so the colour decodes as black.
      return uint32_t(p[0]) << 24;
    case D3DFMT_L8:
      // The multiplication copies the byte into red, green and blue: 0x40 becomes 0x404040.
      return 0xFF000000u | uint32_t(p[0]) * 0x010101u;
    case D3DFMT_A8L8:
      return uint32_t(p[1]) << 24 | uint32_t(p[0]) * 0x010101u;
    default:
      break;
  }
  // The packed formats are read low byte first, whatever the byte order of the host; writeTexel
  // stores them the same way.
  const uint32_t v = uint32_t(p[0]) | uint32_t(p[1]) << 8;
  switch (format) {
    case D3DFMT_R5G6B5:
      return 0xFF000000u | widen(v >> 11, 5) << 16 | widen((v >> 5) & 63, 6) << 8 |
             widen(v & 31, 5);
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5: {
      // The single alpha bit becomes 0 or 255, with nothing in between; the X variant ignores the
      // bit and is opaque.
      const uint32_t a = format == D3DFMT_X1R5G5B5 || (v & 0x8000) ? 0xFF000000u : 0;
      return a | widen((v >> 10) & 31, 5) << 16 | widen((v >> 5) & 31, 5) << 8 |
             widen(v & 31, 5);
    }
    case D3DFMT_A4R4G4B4:
    case D3DFMT_X4R4G4B4: {
      const uint32_t a = format == D3DFMT_X4R4G4B4 ? 255 : widen(v >> 12, 4);
      return a << 24 | widen((v >> 8) & 15, 4) << 16 | widen((v >> 4) & 15, 4) << 8 |
             widen(v & 15, 4);
    }
    default:
      return 0;
  }
}

// The inverse of readTexel. Whole-byte formats are stored directly and return; the 16-bit formats
// gather their fields in v, which is stored once at the end. A format it doesn't know leaves p
// untouched.
void writeTexel(D3DFORMAT format, uint32_t argb, uint8_t* p) {
  const uint32_t a = channel(argb, 24), r = channel(argb, 16), g = channel(argb, 8),
                 b = channel(argb, 0);
  uint32_t v = 0;
  switch (format) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
      p[0] = uint8_t(b);
      p[1] = uint8_t(g);
      p[2] = uint8_t(r);
      // The unused byte of the X format is written as 0xFF, not as the source alpha.
      p[3] = uint8_t(format == D3DFMT_X8R8G8B8 ? 0xFF : a);
      return;
    case D3DFMT_A8B8G8R8:
    case D3DFMT_X8B8G8R8:
      p[0] = uint8_t(r);
      p[1] = uint8_t(g);
      p[2] = uint8_t(b);
      p[3] = uint8_t(format == D3DFMT_X8B8G8R8 ? 0xFF : a);
      return;
    case D3DFMT_R8G8B8:
      p[0] = uint8_t(b);
      p[1] = uint8_t(g);
      p[2] = uint8_t(r);
      return;
    case D3DFMT_A8:
      p[0] = uint8_t(a);
      return;
    case D3DFMT_L8:
      p[0] = uint8_t(luminance(argb));
      return;
    case D3DFMT_A8L8:
      p[0] = uint8_t(luminance(argb));
      p[1] = uint8_t(a);
      return;
    case D3DFMT_R5G6B5:
      v = narrow(r, 5) << 11 | narrow(g, 6) << 5 | narrow(b, 5);
      break;
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5:
      // Alpha is cut at the middle: 127 clears the bit and 128 sets it. The X variant sets it
      // regardless of alpha.
      v = (format == D3DFMT_X1R5G5B5 || a >= 128 ? 0x8000u : 0) | narrow(r, 5) << 10 |
          narrow(g, 5) << 5 | narrow(b, 5);
      break;
    case D3DFMT_A4R4G4B4:
    case D3DFMT_X4R4G4B4:
      v = (format == D3DFMT_X4R4G4B4 ? 15 : narrow(a, 4)) << 12 | narrow(r, 4) << 8 |
          narrow(g, 4) << 4 | narrow(b, 4);
      break;
    default:
      return;
  }
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}

}  // namespace

bool blockFormat(D3DFORMAT format) {
  return format == D3DFMT_DXT1 || format == D3DFMT_DXT2 || format == D3DFMT_DXT3 ||
         format == D3DFMT_DXT4 || format == D3DFMT_DXT5;
}

// Relies on texelBytes giving 0 for a format it doesn't list, so a new plain format needs a case
// there as well as in readTexel and writeTexel.
bool convertibleFormat(D3DFORMAT format) { return blockFormat(format) || texelBytes(format) != 0; }

bool formatHasAlpha(D3DFORMAT format) {
  switch (format) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_A8B8G8R8:
    case D3DFMT_A1R5G5B5:
    case D3DFMT_A4R4G4B4:
    case D3DFMT_A8:
    case D3DFMT_A8L8:
    case D3DFMT_DXT2:
    case D3DFMT_DXT3:
    case D3DFMT_DXT4:
    case D3DFMT_DXT5:
      return true;
    default:
      return false;
  }
}

size_t rowBytes(D3DFORMAT format, uint32_t width) {
  // Partial blocks count as whole ones: a width of 5 gives (5 + 3) / 4 = 2 blocks. Small mip
  // levels still take one full block, so a level 1 texel wide has the same row size as one 4 wide.
  if (blockFormat(format)) return size_t(std::max(1u, (width + 3) / 4)) * dxtBlockBytes(format);
  return size_t(width) * texelBytes(format);
}

uint32_t rowCount(D3DFORMAT format, uint32_t height) {
  // For block formats a row is a row of blocks, 4 texels high, so this is the number of pitch
  // steps in the level, not its height in texels.
  return blockFormat(format) ? std::max(1u, (height + 3) / 4) : height;
}

size_t levelBytes(D3DFORMAT format, uint32_t width, uint32_t height) {
  if (!convertibleFormat(format)) return 0;
  return rowBytes(format, width) * rowCount(format, height);
}

Pixels decodeLevel(D3DFORMAT format, const uint8_t* data, uint32_t width, uint32_t height) {
  Pixels out;
  out.width = width;
  out.height = height;
  out.argb.assign(size_t(width) * height, 0);
  // The source is taken as packed, so the pitch is computed here; encodeLevel takes the pitch from
  // its caller instead.
  const size_t pitch = rowBytes(format, width);
  if (blockFormat(format)) {
    const uint32_t blockBytes = dxtBlockBytes(format);
    uint32_t texels[16];
    for (uint32_t by = 0; by < rowCount(format, height); ++by) {
      for (uint32_t bx = 0; bx * 4 < width; ++bx) {
        decodeDxtBlock(format, data + by * pitch + bx * blockBytes, texels);
        // A block always decodes to 16 texels, but those past the edge are dropped. At width 5 the
        // second block supplies only its x = 0 column; copying more would spill into the next row
        // of the image.
        for (uint32_t y = 0; y < 4 && by * 4 + y < height; ++y) {
          for (uint32_t x = 0; x < 4 && bx * 4 + x < width; ++x) {
            out.argb[size_t(by * 4 + y) * width + bx * 4 + x] = texels[y * 4 + x];
          }
        }
      }
    }
    return out;
  }
  const uint32_t bytes = texelBytes(format);
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      out.argb[size_t(y) * width + x] = readTexel(format, data + y * pitch + x * bytes);
    }
  }
  return out;
}

void encodeLevel(D3DFORMAT format, const Pixels& pixels, uint8_t* out, size_t pitch) {
  const uint32_t width = pixels.width, height = pixels.height;
  // An empty image has to stop here, since width - 1 and height - 1 below would wrap around to
  // huge unsigned values.
  if (width == 0 || height == 0) return;
  if (blockFormat(format)) {
    const uint32_t blockBytes = dxtBlockBytes(format);
    uint32_t texels[16];
    for (uint32_t by = 0; by < rowCount(format, height); ++by) {
      for (uint32_t bx = 0; bx * 4 < width; ++bx) {
        // Texels past the edge of a small level repeat the last row/column.
        for (uint32_t y = 0; y < 4; ++y) {
          for (uint32_t x = 0; x < 4; ++x) {
            const uint32_t sx = std::min(bx * 4 + x, width - 1);
            const uint32_t sy = std::min(by * 4 + y, height - 1);
            texels[y * 4 + x] = pixels.argb[size_t(sy) * width + sx];
          }
        }
        // Rows are placed by the caller's pitch, which may exceed the packed row; any bytes
        // between the end of a row and the next are left as they were.
        encodeDxtBlock(format, texels, out + by * pitch + bx * blockBytes);
      }
    }
    return;
  }
  const uint32_t bytes = texelBytes(format);
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      writeTexel(format, pixels.argb[size_t(y) * width + x], out + y * pitch + x * bytes);
    }
  }
}

}  // namespace d3dx
}  // namespace platform
