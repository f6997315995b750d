// Writes DDS headers field by field and encodes the levels below them.
#include "tools/contentgen/dds_writer.h"

#include "core/field_io.h"
#include "tools/contentgen/dxt1_block.h"

namespace {

constexpr uint32_t kMagic = 0x20534444;      // "DDS "
constexpr uint32_t kFourCcDxt1 = 0x31545844;  // "DXT1"

// The one rule for layouts, used by both the header writer and the file writer. The zero checks
// come before the level count is compared with the full chain.
bool validLayout(const DdsLayout& layout) {
  if (layout.width == 0 || layout.height == 0 || layout.levels == 0) return false;
  if (layout.levels > fullMipCount(layout.width, layout.height)) return false;
  return !layout.cube || layout.width == layout.height;
}

// Rounds down but stops at 1, so a long picture keeps shrinking on one side only: 8x2, 4x1, 2x1,
// 1x1.
uint32_t half(uint32_t side) { return side > 1 ? side / 2 : 1; }

// One level's bytes, laid out as the file holds them.
std::vector<uint8_t> encodeLevel(DdsFormat format, const RgbaImage& image) {
  std::vector<uint8_t> out;
  out.reserve(ddsLevelBytes(format, image.width, image.height));
  if (format == DdsFormat::A8R8G8B8) {
    // This byte order has to agree with the colour masks in writeDdsHeader: blue is the low byte
    // of a little-endian word and alpha the high one.
    for (const Rgba& p : image.pixels) out.insert(out.end(), {p.b, p.g, p.r, p.a});
    return out;
  }
  for (uint32_t by = 0; by < image.height; by += 4) {
    for (uint32_t bx = 0; bx < image.width; bx += 4) {
      Rgba tile[16];
      // Fills the tile row by row. Blocks may reach past the picture: at width 6 the second one
      // asks for columns 4 to 7, which is why this doesn't read the pixels directly.
      for (uint32_t i = 0; i < 16; ++i) tile[i] = image.clamped(bx + i % 4, by + i / 4);
      uint8_t block[kDxt1BlockBytes];
      encodeDxt1Block(tile, block);
      out.insert(out.end(), block, block + kDxt1BlockBytes);
    }
  }
  return out;
}

}  // namespace

uint32_t fullMipCount(uint32_t width, uint32_t height) {
  uint32_t levels = 1;
  while (width > 1 || height > 1) {
    width = half(width);
    height = half(height);
    ++levels;
  }
  return levels;
}

uint32_t ddsLevelBytes(DdsFormat format, uint32_t width, uint32_t height) {
  if (format == DdsFormat::A8R8G8B8) return width * height * 4;
  // Sides round up to whole blocks, so 5x5 takes 2x2 = 4 blocks and even a 1x1 level takes a full
  // one.
  return ((width + 3) / 4) * ((height + 3) / 4) * kDxt1BlockBytes;
}

// Must follow the same halving as writeDdsFile, because callers reserve memory and check the size
// limit by this sum.
uint64_t ddsFileBytes(const DdsLayout& layout) {
  uint64_t face = 0;
  uint32_t w = layout.width, h = layout.height;
  for (uint32_t level = 0; level < layout.levels; ++level) {
    face += ddsLevelBytes(layout.format, w, h);
    w = half(w);
    h = half(h);
  }
  return kDdsFileHeaderBytes + face * (layout.cube ? 6 : 1);
}

int32_t writeDdsHeader(DataStream& stream, const DdsLayout& layout) {
  FieldWriter w(stream);
  if (!validLayout(layout)) return w.check(false).result();
  const bool dxt = layout.format == DdsFormat::Dxt1;
  const bool mips = layout.levels > 1;
  uint32_t flags = kDdsFlagCaps | kDdsFlagHeight | kDdsFlagWidth | kDdsFlagPixelFormat;
  flags |= dxt ? kDdsFlagLinearSize : kDdsFlagPitch;
  if (mips) flags |= kDdsFlagMipCount;
  uint32_t caps = kDdsCapsTexture;
  if (mips) caps |= kDdsCapsComplex | kDdsCapsMipmap;
  if (layout.cube) caps |= kDdsCapsComplex;
  // A compressed file states the bytes of its top level, a plain one the
  // bytes of a row.
  const uint32_t pitchOrSize =
      dxt ? ddsLevelBytes(layout.format, layout.width, layout.height) : layout.width * 4;

  w.u32(kMagic);
  w.u32(kDdsHeaderSize).u32(flags).u32(layout.height).u32(layout.width).u32(pitchOrSize);
  w.u32(0);  // depth: no volume textures
  w.u32(mips ? layout.levels : 0);
  // Reserved words; together with the fields around them they bring the header to its fixed 124
  // bytes.
  for (int i = 0; i < 11; ++i) w.u32(0);
  w.u32(kDdsPixelFormatSize);
  if (dxt) {
    // Both branches write seven words after the size, so the pixel format is 32 bytes either way
    // and the capability bits land at the same place.
    w.u32(kDdsPixelFourCc).u32(kFourCcDxt1).u32(0).u32(0).u32(0).u32(0).u32(0);
  } else {
    w.u32(kDdsPixelRgb | kDdsPixelAlpha).u32(0).u32(32);
    w.u32(0x00FF0000).u32(0x0000FF00).u32(0x000000FF).u32(0xFF000000);
  }
  w.u32(caps).u32(layout.cube ? kDdsCaps2Cube | kDdsCaps2AllFaces : 0).u32(0).u32(0);
  w.u32(0);  // reserved
  return w.result();
}

int32_t writeDdsFile(DataStream& stream, const DdsLayout& layout,
                     const std::vector<RgbaImage>& faces) {
  FieldWriter w(stream);
  const size_t faceCount = layout.cube ? 6 : 1;
  // The size is worked out only for a valid layout. Everything is checked before the first write,
  // so refused input leaves the stream as it was.
  bool fits = validLayout(layout) && faces.size() == faceCount &&
              ddsFileBytes(layout) < uint64_t(INT32_MAX);
  for (const RgbaImage& face : faces) {
    fits = fits && face.width == layout.width && face.height == layout.height &&
           face.pixels.size() == size_t(face.width) * face.height;
  }
  if (!fits) return w.check(false).result();
  w.add(writeDdsHeader(stream, layout));
  for (const RgbaImage& face : faces) {
    RgbaImage level = face;
    for (uint32_t i = 0; i < layout.levels && w; ++i) {
      // Each level is halved from the one before it, not from the top picture, so the levels must
      // be made in order. `level` is a copy, and the caller's faces stay unchanged.
      if (i > 0) level = halveImage(level);
      const std::vector<uint8_t> bytes = encodeLevel(layout.format, level);
      w.bytes(bytes.data(), int32_t(bytes.size()));
    }
  }
  return w.result();
}
