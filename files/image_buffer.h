// The engine's in-memory raster. Textures before they reach the device,
// screenshots, interface images, font pages and cursors pass through it. The
// block is laid out as a TGA file in memory: 18 bytes reserved for the TGA
// header, then the pixels (rows top row first; B, G, R, A per pixel), so a TGA
// save writes the block as it is. Pixel operations here; the file forms (TGA,
// PNG, JPEG) are in image_files.cpp, tga_image.cpp, png_image.cpp and
// jpeg_image.cpp.
#pragma once

#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/window.h"

class DataStream;
class FileMapView;
class MemoryStream;
struct PngImage;

// Allocates like std::allocator but leaves new elements of a resize
// default-initialised (bytes: not written), so that a block about to be
// filled by a codec is not cleared first. Whoever needs zeros clears them.
template <class T>
struct UnclearedAllocator : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = UnclearedAllocator<U>;
  };
  UnclearedAllocator() = default;
  template <class U>
  UnclearedAllocator(const UnclearedAllocator<U>&) noexcept {}
  template <class U>
  void construct(U* p) noexcept(std::is_nothrow_default_constructible<U>::value) {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};

// An image's block: the TGA header's room, then the pixels.
using ImageBlock = std::vector<uint8_t, UnclearedAllocator<uint8_t>>;

class ImageBuffer {
 public:
  static constexpr uint32_t kFlagAlpha = 0x1;
  // The pixel area holds run-length coded TGA data not yet expanded.
  static constexpr uint32_t kFlagRle = 0x2;
  static constexpr int32_t kHeaderSize = 18;
  // Images are at most this many pixels (a 8192 x 8192 texture); larger
  // claims in a file are refused before anything is allocated.
  static constexpr int64_t kMaxPixels = int64_t(8192) * 8192;

  // The kinds of `save`.
  enum SaveKind { SAVE_TGA = 0, SAVE_JPEG = 1, SAVE_PNG = 2 };

  ImageBuffer() = default;
  ImageBuffer(const ImageBuffer&) = delete;
  ImageBuffer& operator=(const ImageBuffer&) = delete;

  uint32_t flags() const { return m_flags; }
  bool hasAlpha() const { return (m_flags & kFlagAlpha) != 0; }
  bool isRle() const { return (m_flags & kFlagRle) != 0; }
  int32_t width() const { return m_width; }
  int32_t height() const { return m_height; }
  int32_t bytesPerPixel() const { return m_bytesPerPixel; }
  int32_t pitch() const { return m_pitch; }
  // Bytes of the pixel area (without the 18 header bytes).
  int32_t size() const { return m_size; }
  // The block: header bytes, then pixels; null when nothing is allocated.
  const uint8_t* block() const { return m_block.empty() ? nullptr : m_block.data(); }
  uint8_t* pixels() { return m_block.empty() ? nullptr : m_block.data() + kHeaderSize; }
  const uint8_t* pixels() const { return m_block.empty() ? nullptr : m_block.data() + kHeaderSize; }
  uint8_t* pixelAt(int x, int y) { return pixels() + int64_t(y) * m_pitch + x * m_bytesPerPixel; }
  const uint8_t* pixelAt(int x, int y) const {
    return pixels() + int64_t(y) * m_pitch + x * m_bytesPerPixel;
  }
  // Frees the block and forgets the image.
  void clear();
  void swap(ImageBuffer& other);

  // Allocation and copying. `allocate` keeps the bytes the block held; a
  // fill >= 0 fills one-byte pixels with its low byte and four-byte pixels
  // with the 32-bit value (three-byte pixels are left as they are). False
  // (logged) for sizes below 0, more than kMaxPixels or other pixel sizes
  // than 1, 3 and 4, and when memory runs out.
  bool allocate(int32_t width, int32_t height, int32_t bytesPerPixel, int64_t fill = -1);
  bool allocateFormat(int32_t width, int32_t height, bool withAlpha, bool oneChannel,
                      int64_t fill = -1);
  // `allocate` without a fill for a codec that writes every pixel byte
  // itself: bytes the block did not hold before are left unwritten.
  bool allocateForDecode(int32_t width, int32_t height, int32_t bytesPerPixel);
  bool copyFrom(const ImageBuffer& other);
  bool copyPixels(const ImageBuffer& other);
  // dst takes the rectangle of its own size at (x, y) of this image (with
  // transpose, dst (c, r) takes this (x + r, y + c)); false when the rectangle
  // leaves this image or the pixel sizes differ.
  bool copyRect(ImageBuffer& dst, int x, int y, bool transpose) const;
  // This image goes into dst at (x, y) (with transpose, this (c, r) goes to
  // dst (x + r, y + c)); false when it does not fit or the pixel sizes differ.
  bool pasteInto(ImageBuffer& dst, int x, int y, bool transpose) const;
  bool addBorder(ImageBuffer& out) const;

  // Alpha and channels.
  bool setAlphaChannel(bool add, uint8_t value, bool oneChannel);
  bool extractAlpha(ImageBuffer& out) const;
  bool copyAlphaFrom(const ImageBuffer& other);
  void thresholdAlpha();
  void replaceAlphaValue(uint8_t value);
  void binarizeAlpha();
  // This image is a one-channel mask of shape's size; see image_filters.cpp.
  // `marked`, when given, receives the number of pixels set.
  bool markOutline(const ImageBuffer& shape, uint8_t value, uint8_t background,
                   int64_t* marked = nullptr);
  // width x height 32-bit B, G, R, A pixels into target.
  bool toBgra32(uint8_t* target) const;
  // Rows as R, G, B triples (the JPEG codec's form); a one-byte image reads
  // its byte as grey and stores the green value.
  void setRowFromRgb(int row, const uint8_t* rgb);
  void setRowFromRgbOpaque(int row, const uint8_t* rgb);
  void getRowRgb(int row, uint8_t* rgb) const;

  // Filters (image_filters.cpp).
  bool blurX(ImageBuffer& out, int taps) const;
  bool blurY(ImageBuffer& out, int taps) const;
  bool dilateAlpha(const ImageBuffer& kernel, ImageBuffer& out) const;
  bool alphaRamp(float offset, float rise, float hold, float fall, ImageBuffer& out) const;

  // A cursor of the platform layer holding this four-byte image in its
  // top-left corner; null on failure. The caller destroys it.
  platform::HCURSOR toIcon(int hotspotX, int hotspotY) const;

  // File forms (image_files.cpp and the codec files).
  bool loadFromMemory(const void* bytes, int32_t count, bool jpegWithAlpha);
  bool loadFromStream(MemoryStream& stream, bool jpegWithAlpha);
  // False for a view that is not mapped or empty.
  bool loadFromMap(const FileMapView& view, bool jpegWithAlpha);
  // A PNG loaded as the alpha channel of this image.
  bool loadPngAlpha(DataStream& stream, bool oneChannel);
  bool loadAlphaFromView(const FileMapView& view, bool oneChannel);
  bool save(DataStream& stream, int kind, int quality);
  bool saveToFile(const std::string& path, int kind, int quality,
                  const char* extension = nullptr);
  void prepareTgaHeader();
  bool decodeRle();

  // Codec steps, public for the codecs and their tests.
  enum TgaResult { TGA_REFUSED, TGA_LOADED, TGA_FAILED };
  TgaResult loadTga(const uint8_t* bytes, int32_t count);
  // A colour load may take the decoded block over, leaving `png` empty.
  bool loadPngImage(PngImage& png, bool alphaMode, bool oneChannel);
  bool preparePngRows(PngImage& png, bool alphaOnly) const;
  bool savePng(DataStream& stream, bool alphaOnly = false) const;
  bool saveJpeg(DataStream& stream, int quality) const;
  // The JPEG bytes of this image; false (nothing produced) when libjpeg fails.
  bool encodeJpeg(int quality, std::vector<uint8_t>& out) const;
  bool decodeJpeg(const uint8_t* bytes, int32_t count, bool withAlpha);

 private:
  // Offset of the alpha byte within a pixel; -1 when pixels have none.
  int alphaOffset() const;
  // Sizes the pixel area, keeping its bytes; bytes it gains are 0 unless
  // `clearNew` is false, when they are left for the caller to write.
  bool resizeBlock(int64_t pixelBytes, bool clearNew = true);
  bool allocateBlock(int32_t width, int32_t height, int32_t bytesPerPixel, int64_t fill,
                     bool clearNew);
  bool blurAlong(ImageBuffer& out, int taps, bool vertical) const;
  // Copies between an image and a rectangle of another (the inner one is
  // `from` when fromIsInner, else `to`).
  static bool copyRectBetween(const ImageBuffer& from, ImageBuffer& to, bool fromIsInner, int x,
                              int y, bool transpose);

  uint32_t m_flags = 0;
  int32_t m_width = 0;
  int32_t m_height = 0;
  int32_t m_bytesPerPixel = 0;
  int32_t m_pitch = 0;
  ImageBlock m_block;
  int32_t m_size = 0;
};

// The Gaussian kernel of the blur passes: 2 * (taps / 2) + 1 weights reaching
// three standard deviations at the ends, summing to 1. Empty for taps < 1.
struct GaussianKernel {
  static std::vector<double> build(int taps);
};
