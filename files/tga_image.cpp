// TGA images: true colour, plain (type 2) or run-length coded (type 10), rows
// stored bottom row first or top row first, 1 to 4 bytes per pixel (16-bit
// pixels are kept as stored, 2 bytes each). The reader checks every count
// against the bytes present; a header it does not accept is refused silently
// so that the caller can try the next format.
#include <cstring>

#include "core/log.h"
#include "files/image_buffer.h"

namespace {

constexpr int kTgaPlain = 2;
constexpr int kTgaRle = 10;
constexpr uint8_t kDescriptorTopDown = 0x20;
constexpr uint8_t kDescriptorAlphaBits = 0x08;

// Walks run-length packets over `size` coded bytes until `pixels` pixels of
// `bpp` bytes are produced (a packet reaching past the image is cut there).
// Writes them to `out` when it is not null. Returns the coded bytes used, or
// -1 when the data ends first.
int64_t expandRle(const uint8_t* coded, int64_t size, int64_t pixels, int bpp, uint8_t* out) {
  int64_t at = 0;
  int64_t done = 0;
  while (done < pixels) {
    if (at >= size) return -1;
    uint8_t head = coded[at++];
    int64_t count = (head & 0x7F) + 1;
    if (count > pixels - done) count = pixels - done;
    if (head & 0x80) {
      if (size - at < bpp) return -1;
      if (out) {
        for (int64_t i = 0; i < count; ++i) std::memcpy(out + (done + i) * bpp, coded + at, bpp);
      }
      at += bpp;
    } else {
      int64_t bytes = count * bpp;
      if (size - at < bytes) return -1;
      if (out) std::memcpy(out + done * bpp, coded + at, size_t(bytes));
      at += bytes;
    }
    done += count;
  }
  return at;
}

void reverseRows(ImageBuffer& image) {
  const size_t row = size_t(image.pitch());
  std::vector<uint8_t> swap(row);
  for (int top = 0, bottom = image.height() - 1; top < bottom; ++top, --bottom) {
    std::memcpy(swap.data(), image.pixelAt(0, top), row);
    std::memcpy(image.pixelAt(0, top), image.pixelAt(0, bottom), row);
    std::memcpy(image.pixelAt(0, bottom), swap.data(), row);
  }
}

}  // namespace

ImageBuffer::TgaResult ImageBuffer::loadTga(const uint8_t* bytes, int32_t count) {
  if (!bytes || count < kHeaderSize) return TGA_REFUSED;
  const uint8_t* h = bytes;
  const int type = h[2];
  if (h[0] != 0 || h[1] != 0 || (type != kTgaPlain && type != kTgaRle) || h[3] != 0 ||
      h[4] != 0 || h[5] != 0 || h[6] != 0) {
    return TGA_REFUSED;
  }
  const int width = h[12] | (h[13] << 8);
  const int height = h[14] | (h[15] << 8);
  const int bits = h[16];
  const uint8_t descriptor = h[17];
  const int bpp = bits / 8;
  if (bpp < 1 || bpp > 4) {
    logError("TGA: unsupported pixel size [%i bits]", bits);
    return TGA_FAILED;
  }
  if (width == 0 || height == 0 || int64_t(width) * height > kMaxPixels) {
    logError("TGA: unsupported image size [%ix%i]", width, height);
    return TGA_FAILED;
  }
  const bool alpha = (descriptor & 0x0F) == kDescriptorAlphaBits || bits == 32;
  const bool bottomUp = (descriptor & kDescriptorTopDown) == 0;
  const uint8_t* data = bytes + kHeaderSize;
  const int64_t available = count - kHeaderSize;
  const int64_t pixelCount = int64_t(width) * height;

  // The pixel data is taken as stored: plain rows, or the coded packets. The
  // sizes are set here rather than by allocate(), which knows the engine's
  // own pixel sizes only (not the 2 bytes of a 16-bit file).
  const bool coded = type == kTgaRle;
  int64_t stored = pixelCount * bpp;
  if (coded) {
    stored = expandRle(data, available, pixelCount, bpp, nullptr);
    if (stored < 0) {
      logError("TGA: run-length data ends before the image [%ix%i] is complete", width, height);
      return TGA_FAILED;
    }
  } else if (stored > available) {
    logError("TGA: pixel data is cut short: [%lld] bytes expected, [%lld] found",
             static_cast<long long>(stored), static_cast<long long>(available));
    return TGA_FAILED;
  }
  ImageBuffer image;
  if (!image.resizeBlock(stored)) return TGA_FAILED;
  std::memcpy(image.pixels(), data, size_t(stored));
  image.m_width = width;
  image.m_height = height;
  image.m_bytesPerPixel = bpp;
  image.m_pitch = coded ? int32_t(stored) : width * bpp;
  image.m_flags = coded ? kFlagRle : 0;
  // Coded rows stored top row first stay coded until somebody needs the
  // pixels (decodeRle); bottom-up ones are expanded now to be reversed.
  if (bottomUp) {
    if (!image.decodeRle()) return TGA_FAILED;
    reverseRows(image);
  }
  image.m_flags = (image.m_flags & ~kFlagAlpha) | (alpha ? kFlagAlpha : 0);
  swap(image);
  return TGA_LOADED;
}

bool ImageBuffer::decodeRle() {
  if (!isRle()) return true;
  const int64_t pixelCount = int64_t(m_width) * m_height;
  ImageBuffer plain;
  if (expandRle(pixels(), m_size, pixelCount, m_bytesPerPixel, nullptr) < 0) {
    return logError("TGA: run-length data ends before the image [%ix%i] is complete", m_width,
                    m_height);
  }
  if (!plain.resizeBlock(pixelCount * m_bytesPerPixel)) return false;
  expandRle(pixels(), m_size, pixelCount, m_bytesPerPixel, plain.pixels());
  plain.m_width = m_width;
  plain.m_height = m_height;
  plain.m_bytesPerPixel = m_bytesPerPixel;
  plain.m_pitch = m_width * m_bytesPerPixel;
  plain.m_flags = m_flags & ~kFlagRle;
  swap(plain);
  return true;
}

void ImageBuffer::prepareTgaHeader() {
  if (m_block.size() < size_t(kHeaderSize)) m_block.resize(kHeaderSize);
  uint8_t* h = m_block.data();
  std::memset(h, 0, kHeaderSize);
  h[2] = isRle() ? kTgaRle : kTgaPlain;
  h[12] = uint8_t(m_width);
  h[13] = uint8_t(m_width >> 8);
  h[14] = uint8_t(m_height);
  h[15] = uint8_t(m_height >> 8);
  // The stated size follows the pixels actually stored; four-byte pixels
  // always carry 8 alpha bits, and the descriptor says so.
  h[16] = uint8_t(m_bytesPerPixel * 8);
  const bool alphaBits = hasAlpha() || m_bytesPerPixel == 4;
  h[17] = kDescriptorTopDown | (alphaBits ? kDescriptorAlphaBits : 0);
}
