// Allocation, copying, alpha and channel operations of the image buffer, and
// its conversion to a cursor.
#include "files/image_buffer.h"

#include <cstring>
#include <new>
#include <utility>

#include "core/log.h"
#include "platform/cursor.h"

void ImageBuffer::clear() {
  // The block is swapped with an empty temporary because clearing a vector would keep its memory;
  // the temporary frees it at the end of the statement.
  ImageBlock().swap(m_block);
  m_flags = 0;
  m_width = m_height = m_bytesPerPixel = m_pitch = m_size = 0;
}

void ImageBuffer::swap(ImageBuffer& other) {
  std::swap(m_flags, other.m_flags);
  std::swap(m_width, other.m_width);
  std::swap(m_height, other.m_height);
  std::swap(m_bytesPerPixel, other.m_bytesPerPixel);
  std::swap(m_pitch, other.m_pitch);
  m_block.swap(other.m_block);
  std::swap(m_size, other.m_size);
}

// A one-byte pixel is taken as pure alpha; four-byte pixels hold alpha after B, G and R.
int ImageBuffer::alphaOffset() const {
  if (m_bytesPerPixel == 4) return 3;
  if (m_bytesPerPixel == 1) return 0;
  return -1;
}

// A size of 0 or less frees the block, header room included, so pixels() is null afterwards.
// Otherwise the vector keeps the old bytes and its allocator leaves the new ones unwritten, so
// they are cleared here by hand. Growing 48 pixel bytes to 64 takes the block from 66 to 82 bytes
// and clears bytes 66 to 81.
bool ImageBuffer::resizeBlock(int64_t pixelBytes, bool clearNew) {
  if (pixelBytes <= 0) {
    ImageBlock().swap(m_block);
    m_size = 0;
    return true;
  }
  const size_t before = m_block.size();
  const size_t after = size_t(pixelBytes) + kHeaderSize;
  try {
    m_block.resize(after);
  } catch (const std::bad_alloc&) {
    return logError("Can't allocate image block of %lld bytes",
                    static_cast<long long>(pixelBytes));
  }
  // The header's room is always cleared; the pixels only when asked.
  const size_t cleared = clearNew ? after : size_t(kHeaderSize);
  if (cleared > before) std::memset(m_block.data() + before, 0, cleared - before);
  m_size = int32_t(pixelBytes);
  return true;
}

bool ImageBuffer::allocate(int32_t width, int32_t height, int32_t bytesPerPixel, int64_t fill) {
  return allocateBlock(width, height, bytesPerPixel, fill, true);
}

bool ImageBuffer::allocateForDecode(int32_t width, int32_t height, int32_t bytesPerPixel) {
  return allocateBlock(width, height, bytesPerPixel, -1, false);
}

bool ImageBuffer::allocateBlock(int32_t width, int32_t height, int32_t bytesPerPixel, int64_t fill,
                                bool clearNew) {
  // The product is taken in 64 bits, so huge sizes can't wrap below the limit. The largest image
  // of four-byte pixels has 8192 x 8192 x 4 = 268,435,456 bytes, which fits the 32-bit m_size.
  if (width < 0 || height < 0 || int64_t(width) * height > kMaxPixels ||
      (bytesPerPixel != 1 && bytesPerPixel != 3 && bytesPerPixel != 4)) {
    return logError("Can't allocate image [%ix%i] of %i bytes per pixel", width, height,
                    bytesPerPixel);
  }
  // The fields change only once the block is there, so running out of memory leaves the previous
  // image as it was.
  if (!resizeBlock(int64_t(width) * height * bytesPerPixel, clearNew)) return false;
  m_width = width;
  m_height = height;
  m_bytesPerPixel = bytesPerPixel;
  m_pitch = width * bytesPerPixel;
  m_flags &= ~kFlagRle;
  if (bytesPerPixel == 3) {
    m_flags &= ~kFlagAlpha;
  } else {
    m_flags |= kFlagAlpha;
  }
  // The 64-bit fill keeps 0xFFFFFFFF, opaque white, apart from -1, no fill. Four-byte pixels get
  // it low byte first: 0x80FF0000 is stored as 0, 0, 255, 128, a half-transparent red.
  if (fill >= 0 && m_size > 0) {
    uint8_t* p = pixels();
    if (bytesPerPixel == 1) {
      std::memset(p, int(fill & 0xFF), size_t(m_size));
    } else if (bytesPerPixel == 4) {
      uint32_t v = uint32_t(fill);
      const uint8_t bytes[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
      for (int32_t i = 0; i < m_size; i += 4) std::memcpy(p + i, bytes, 4);
    }
  }
  return true;
}

bool ImageBuffer::allocateFormat(int32_t width, int32_t height, bool withAlpha, bool oneChannel,
                                 int64_t fill) {
  return allocate(width, height, oneChannel ? 1 : (withAlpha ? 4 : 3), fill);
}

bool ImageBuffer::copyFrom(const ImageBuffer& other) {
  if (&other == this) return true;
  // Run-length data goes to copyPixels, since allocate would size the block for expanded pixels
  // and drop the run-length flag.
  if (other.isRle()) return copyPixels(other);
  clear();
  if (other.m_bytesPerPixel == 0) return true;
  if (!allocate(other.m_width, other.m_height, other.m_bytesPerPixel)) return false;
  m_flags = other.m_flags;
  if (m_size) std::memcpy(pixels(), other.pixels(), size_t(m_size));
  return true;
}

bool ImageBuffer::copyPixels(const ImageBuffer& other) {
  if (&other == this || other.m_width == 0 || other.m_height == 0) return true;
  // For run-length data the pitch is used as the byte count of the whole coded area, not of one
  // row. The cap to m_size keeps the copy inside the source's pixel area.
  int64_t bytes = other.isRle() ? other.m_pitch : int64_t(other.m_pitch) * other.m_height;
  if (bytes > other.m_size) bytes = other.m_size;
  if (!resizeBlock(bytes)) return false;
  m_width = other.m_width;
  m_height = other.m_height;
  m_flags = (m_flags & ~(kFlagAlpha | kFlagRle)) | (other.m_flags & (kFlagAlpha | kFlagRle));
  m_bytesPerPixel = other.m_bytesPerPixel;
  m_pitch = other.m_pitch;
  if (bytes > 0) std::memcpy(pixels(), other.pixels(), size_t(bytes));
  return true;
}

bool ImageBuffer::copyRectBetween(const ImageBuffer& from, ImageBuffer& to, bool fromIsInner,
                                  int x, int y, bool transpose) {
  const ImageBuffer& inner = fromIsInner ? from : to;
  const ImageBuffer& outer = fromIsInner ? to : from;
  if (from.isRle() || to.isRle() || from.m_bytesPerPixel != to.m_bytesPerPixel || x < 0 ||
      y < 0) {
    return false;
  }
  // Transposing swaps the extent the inner image covers: one of 2 x 3 pixels takes 3 x 2 in the
  // outer. With x = 10 and y = 20 its pixel (1, 2) pairs with outer pixel (12, 21).
  int spanX = transpose ? inner.m_height : inner.m_width;
  int spanY = transpose ? inner.m_width : inner.m_height;
  if (int64_t(x) + spanX > outer.m_width || int64_t(y) + spanY > outer.m_height) return false;
  const int bpp = from.m_bytesPerPixel;
  // Inner pixel (c, r) is outer pixel (x + c, y + r), or (x + r, y + c).
  for (int r = 0; r < inner.m_height; ++r) {
    if (!transpose) {
      const uint8_t* source = fromIsInner ? from.pixelAt(0, r) : from.pixelAt(x, y + r);
      uint8_t* target = fromIsInner ? to.pixelAt(x, y + r) : to.pixelAt(0, r);
      std::memcpy(target, source, size_t(inner.m_width) * bpp);
      continue;
    }
    for (int c = 0; c < inner.m_width; ++c) {
      const uint8_t* source = fromIsInner ? from.pixelAt(c, r) : from.pixelAt(x + r, y + c);
      uint8_t* target = fromIsInner ? to.pixelAt(x + r, y + c) : to.pixelAt(c, r);
      std::memcpy(target, source, size_t(bpp));
    }
  }
  return true;
}

bool ImageBuffer::copyRect(ImageBuffer& dst, int x, int y, bool transpose) const {
  return copyRectBetween(*this, dst, false, x, y, transpose);
}

bool ImageBuffer::pasteInto(ImageBuffer& dst, int x, int y, bool transpose) const {
  return copyRectBetween(*this, dst, true, x, y, transpose);
}

bool ImageBuffer::addBorder(ImageBuffer& out) const {
  if (isRle() || m_bytesPerPixel == 0) return false;
  if (!out.allocate(m_width + 2, m_height + 2, m_bytesPerPixel)) return false;
  // allocate keeps the bytes a reused block already held, so the one-pixel frame has to be set to
  // 0 here.
  std::memset(out.pixels(), 0, size_t(out.m_size));
  out.m_flags = m_flags;
  return pasteInto(out, 1, 1, false);
}

// Adds alpha only to an image whose alpha flag is off and removes it only from four-byte pixels;
// other requests return false and change nothing. The pixels are converted within the block, so it
// grows before the conversion and shrinks after it.
bool ImageBuffer::setAlphaChannel(bool add, uint8_t value, bool oneChannel) {
  if (isRle()) return false;
  const int64_t count = int64_t(m_width) * m_height;
  if (add && !hasAlpha()) {
    int from = m_bytesPerPixel;
    int to = oneChannel ? 1 : 4;
    if (from != 3 && from != 4 && from != 1) return false;
    if (to > from && !resizeBlock(count * to)) return false;
    uint8_t* p = pixels();
    if (to == 1) {
      if (count) std::memset(p, value, size_t(count));
    } else {
      // Back to front, so the growing pixels never overwrite unread ones.
      for (int64_t i = count - 1; i >= 0; --i) {
        // With two three-byte pixels, bytes 3 to 5 move to 4 to 6 first, then pixel 0 is handled.
        // All three values are read before any write, as a pixel's source and target can overlap.
        // A one-byte source repeats its grey.
        uint8_t b = p[i * from], g = p[i * from + (from > 1 ? 1 : 0)],
                r = p[i * from + (from > 2 ? 2 : 0)];
        p[i * 4] = b;
        p[i * 4 + 1] = g;
        p[i * 4 + 2] = r;
        p[i * 4 + 3] = value;
      }
    }
    if (to < from) resizeBlock(count * to);
    m_bytesPerPixel = to;
    m_pitch = m_width * to;
    m_flags |= kFlagAlpha;
    return true;
  }
  if (!add && hasAlpha() && m_bytesPerPixel == 4) {
    uint8_t* p = pixels();
    // Front to back here, as the pixels shrink; memmove is needed because pixel 1 moves from bytes
    // 4 to 6 onto bytes 3 to 5.
    for (int64_t i = 0; i < count; ++i) std::memmove(p + i * 3, p + i * 4, 3);
    resizeBlock(count * 3);
    m_bytesPerPixel = 3;
    m_pitch = m_width * 3;
    m_flags &= ~kFlagAlpha;
    return true;
  }
  return false;
}

bool ImageBuffer::extractAlpha(ImageBuffer& out) const {
  if (isRle() || m_bytesPerPixel == 0 || &out == this) return false;
  if (m_bytesPerPixel == 1) return out.copyFrom(*this);
  // The fill of 255 is the whole answer for three-byte pixels, which have no alpha and so count as
  // opaque.
  if (!out.allocate(m_width, m_height, 1, 255)) return false;
  int a = alphaOffset();
  if (a < 0) return true;
  const int64_t count = int64_t(m_width) * m_height;
  const uint8_t* p = pixels();
  uint8_t* q = out.pixels();
  for (int64_t i = 0; i < count; ++i) q[i] = p[i * m_bytesPerPixel + a];
  return true;
}

// Each side uses its own pixel size and alpha offset, so a one-byte mask can fill a four-byte
// image's alpha or receive it.
bool ImageBuffer::copyAlphaFrom(const ImageBuffer& other) {
  int a = alphaOffset();
  int b = other.alphaOffset();
  if (isRle() || other.isRle() || a < 0 || b < 0 || other.m_width != m_width ||
      other.m_height != m_height) {
    return false;
  }
  const int64_t count = int64_t(m_width) * m_height;
  if (m_bytesPerPixel == 1 && other.m_bytesPerPixel == 1) {
    if (count) std::memcpy(pixels(), other.pixels(), size_t(count));
    return true;
  }
  uint8_t* p = pixels();
  const uint8_t* q = other.pixels();
  for (int64_t i = 0; i < count; ++i) p[i * m_bytesPerPixel + a] = q[i * other.m_bytesPerPixel + b];
  return true;
}

namespace {

template <typename F>
void forEachAlpha(uint8_t* p, int64_t count, int bpp, int offset, F f) {
  for (int64_t i = 0; i < count; ++i) f(p[i * bpp + offset]);
}

}  // namespace

// Leaves 0 or 1 as alpha, not 0 or 255: 49 becomes 0 and 50 becomes 1. replaceAlphaValue can then
// turn the ones into a chosen value.
void ImageBuffer::thresholdAlpha() {
  int a = alphaOffset();
  if (a < 0 || isRle()) return;
  forEachAlpha(pixels(), int64_t(m_width) * m_height, m_bytesPerPixel, a,
               [](uint8_t& v) { v = v >= 50 ? 1 : 0; });
}

void ImageBuffer::replaceAlphaValue(uint8_t value) {
  int a = alphaOffset();
  if (a < 0 || isRle()) return;
  forEachAlpha(pixels(), int64_t(m_width) * m_height, m_bytesPerPixel, a, [value](uint8_t& v) {
    if (v == 1) v = value;
  });
}

// Only nearly transparent pixels drop out: alpha 5 becomes 0 and 6 becomes 255.
void ImageBuffer::binarizeAlpha() {
  int a = alphaOffset();
  if (a < 0 || isRle() || !hasAlpha()) return;
  forEachAlpha(pixels(), int64_t(m_width) * m_height, m_bytesPerPixel, a,
               [](uint8_t& v) { v = v > 5 ? 255 : 0; });
}

// The caller provides width x height x 4 bytes. One-byte pixels become white with their byte as
// alpha; three-byte pixels become opaque.
bool ImageBuffer::toBgra32(uint8_t* target) const {
  if (!target || isRle()) return false;
  const int64_t count = int64_t(m_width) * m_height;
  const uint8_t* p = pixels();
  switch (m_bytesPerPixel) {
    case 1:
      for (int64_t i = 0; i < count; ++i) {
        target[i * 4] = target[i * 4 + 1] = target[i * 4 + 2] = 255;
        target[i * 4 + 3] = p[i];
      }
      return true;
    case 3:
      for (int64_t i = 0; i < count; ++i) {
        std::memcpy(target + i * 4, p + i * 3, 3);
        target[i * 4 + 3] = 255;
      }
      return true;
    case 4:
      if (count) std::memcpy(target, p, size_t(count) * 4);
      return true;
    default:
      return false;
  }
}

// Four-byte pixels keep the alpha they had; setRowFromRgbOpaque exists to set it to 255 as well.
void ImageBuffer::setRowFromRgb(int row, const uint8_t* rgb) {
  if (isRle() || row < 0 || row >= m_height) return;
  uint8_t* p = pixelAt(0, row);
  const int bpp = m_bytesPerPixel;
  for (int x = 0; x < m_width; ++x, p += bpp, rgb += 3) {
    if (bpp < 3) {
      p[0] = rgb[1];
      continue;
    }
    p[0] = rgb[2];
    p[1] = rgb[1];
    p[2] = rgb[0];
  }
}

void ImageBuffer::setRowFromRgbOpaque(int row, const uint8_t* rgb) {
  setRowFromRgb(row, rgb);
  if (m_bytesPerPixel != 4 || isRle() || row < 0 || row >= m_height) return;
  uint8_t* p = pixelAt(0, row);
  for (int x = 0; x < m_width; ++x) p[x * 4 + 3] = 255;
}

void ImageBuffer::getRowRgb(int row, uint8_t* rgb) const {
  if (isRle() || row < 0 || row >= m_height) return;
  const uint8_t* p = pixelAt(0, row);
  const int bpp = m_bytesPerPixel;
  for (int x = 0; x < m_width; ++x, p += bpp, rgb += 3) {
    if (bpp < 3) {
      rgb[0] = rgb[1] = rgb[2] = p[0];
      continue;
    }
    rgb[0] = p[2];
    rgb[1] = p[1];
    rgb[2] = p[0];
  }
}

platform::HCURSOR ImageBuffer::toIcon(int hotspotX, int hotspotY) const {
  if (m_bytesPerPixel != 4 || isRle() || m_width <= 0 || m_height <= 0) {
    logError("Can't make cursor from image [%ix%i] of %i bytes per pixel", m_width, m_height,
             m_bytesPerPixel);
    return nullptr;
  }
  // The cursor is square, its side the first of 8, 16, 32 and so on that holds the image: 40 x 20
  // gives 64.
  int side = 8;
  while (side < m_width || side < m_height) side *= 2;

  platform::HDC dc = platform::GetDC(nullptr);
  if (!dc) return nullptr;
  platform::BITMAPV5HEADER header;
  header.bV5Width = side;
  // The negative height makes the bitmap's rows run top first, as the image's do, so they can be
  // copied in order.
  header.bV5Height = -side;
  header.bV5Planes = 1;
  header.bV5BitCount = 32;
  header.bV5Compression = platform::BI_BITFIELDS;
  // Read as a little-endian 32-bit value, the bytes B, G, R, A are 0xAARRGGBB, which these masks
  // describe, so the pixels need no reordering.
  header.bV5RedMask = 0x00FF0000u;
  header.bV5GreenMask = 0x0000FF00u;
  header.bV5BlueMask = 0x000000FFu;
  header.bV5AlphaMask = 0xFF000000u;
  header.bV5Intent = platform::LCS_GM_IMAGES;
  void* bits = nullptr;
  platform::HBITMAP color =
      platform::CreateDIBSection(dc, &header, platform::DIB_RGB_COLORS, &bits);
  platform::ReleaseDC(nullptr, dc);
  if (!color) return nullptr;
  platform::HBITMAP mask = platform::CreateBitmap(side, side, 1, 1, nullptr);
  if (!mask) {
    platform::DeleteObject(color);
    return nullptr;
  }
  auto* out = static_cast<uint8_t*>(bits);
  for (int y = 0; y < m_height; ++y) {
    std::memcpy(out + size_t(y) * side * 4, pixelAt(0, y), size_t(m_width) * 4);
  }
  platform::ICONINFO info;
  // False makes a cursor rather than an icon; only then does the hotspot count.
  info.fIcon = false;
  info.xHotspot = uint32_t(hotspotX);
  info.yHotspot = uint32_t(hotspotY);
  info.hbmMask = mask;
  info.hbmColor = color;
  platform::HCURSOR cursor = platform::CreateIconIndirect(&info);
  // CreateIconIndirect copies both bitmaps, so they are released here whether or not it succeeded.
  platform::DeleteObject(color);
  platform::DeleteObject(mask);
  return cursor;
}
