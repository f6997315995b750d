// PNG reading and writing through libpng over the engine's streams, and the
// image buffer's PNG loading (colour, or as the alpha channel of an image
// already in memory) and saving.
#include "files/png_image.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <utility>

#include "core/data_stream.h"
#include "core/log.h"
#include "files/image_buffer.h"

bool PngImage::allocate(uint32_t w, uint32_t h, int type, bool cleared) {
  width = w;
  height = h;
  colorType = type;
  bitDepth = 8;
  rowBytes = size_t(w) * size_t(channels());
  bgr = false;
  const size_t bytes = kRowsOffset + rowBytes * h;
  try {
    if (cleared) {
      block.assign(bytes, 0);
    } else {
      block.resize(bytes);
      std::memset(block.data(), 0, kRowsOffset);
    }
    rows.resize(h);
  } catch (const std::bad_alloc&) {
    block.clear();
    rows.clear();
    return logError("PNG READER: Can't allocate image [%ux%u]", w, h);
  }
  for (uint32_t y = 0; y < h; ++y) rows[y] = block.data() + kRowsOffset + rowBytes * y;
  return true;
}

static_assert(PngImage::kRowsOffset == size_t(ImageBuffer::kHeaderSize),
              "a decoded block must be laid out as an image's block");

namespace {

// Shared by libpng's callbacks; lives on the heap side of the codec call.
struct PngIo {
  DataStream* stream = nullptr;
  const char* stage = "";
  char reason[256] = {};
  // Bytes of the whole file: no chunk of it can be longer.
  int64_t fileBytes = 0;
};

// Metadata chunks the engine never uses. They are skipped unread, so a file
// cannot make libpng keep or decompress text or colour profiles.
const png_byte kSkippedChunks[] = {
    't', 'E', 'X', 't', '\0', 'z', 'T', 'X', 't', '\0', 'i', 'T', 'X', 't', '\0',
    'i', 'C', 'C', 'P', '\0', 's', 'P', 'L', 'T', '\0', 'e', 'X', 'I', 'f', '\0',
};
constexpr int kSkippedChunkCount = int(sizeof kSkippedChunks / 5);
// Ancillary chunks libpng may keep in memory for one file.
constexpr png_uint_32 kMaxKeptChunks = 32;

void pngError(png_structp png, png_const_charp message) {
  auto* io = static_cast<PngIo*>(png_get_error_ptr(png));
  std::snprintf(io->reason, sizeof io->reason, "%s", message ? message : "");
  png_longjmp(png, 1);
}

void pngWarning(png_structp, png_const_charp) {}

void pngRead(png_structp png, png_bytep data, png_size_t length) {
  auto* io = static_cast<PngIo*>(png_get_io_ptr(png));
  if (length > size_t(std::numeric_limits<int32_t>::max()) ||
      io->stream->readExact(data, int32_t(length)) < 0) {
    png_error(png, "PNG data ends early");
  }
  // A chunk header: a length that the file cannot hold is refused here,
  // before libpng sizes (and clears) a buffer for it.
  if (length == 8 && (png_get_io_state(png) & PNG_IO_MASK_LOC) == PNG_IO_CHUNK_HDR) {
    const uint32_t chunkBytes = uint32_t(data[0]) << 24 | uint32_t(data[1]) << 16 |
                                uint32_t(data[2]) << 8 | uint32_t(data[3]);
    if (int64_t(chunkBytes) > io->fileBytes) {
      char name[5];
      for (int k = 0; k < 4; ++k) {
        const uint8_t c = data[4 + k];
        name[k] = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ? char(c) : '?';
      }
      name[4] = '\0';
      char message[128];
      std::snprintf(message, sizeof message,
                    "Chunk [%s] of [%u] bytes is larger than the whole file of [%lld] bytes", name,
                    chunkBytes, static_cast<long long>(io->fileBytes));
      png_error(png, message);
    }
  }
}

void pngWrite(png_structp png, png_bytep data, png_size_t length) {
  auto* io = static_cast<PngIo*>(png_get_io_ptr(png));
  if (length > size_t(std::numeric_limits<int32_t>::max()) ||
      io->stream->writeExact(data, int32_t(length)) < 0) {
    png_error(png, "Can't write PNG data to the stream");
  }
}

void pngFlush(png_structp) {}

// Reports a failure caught by the jump: the stage's message, then libpng's.
bool reportPngFailure(const PngIo& io) {
  logError("%s", io.stage);
  if (io.reason[0]) logError("PNG READER: %s", io.reason);
  return false;
}

// The reading steps between libpng's structures' creation and destruction.
// Nothing here owns a resource across a libpng call: a failure jumps back to
// the setjmp below.
bool readPngSteps(png_structp png, png_infop info, PngIo* io, PngImage* out) {
  if (setjmp(png_jmpbuf(png))) return reportPngFailure(*io);
  io->stage = "PNG READER: Error during init_io";
  png_set_read_fn(png, io, pngRead);
  png_set_sig_bytes(png, 8);
  // What libpng may allocate for one chunk is bounded by the file's size,
  // whatever the build's defaults are; the image's sides by the largest image.
  io->fileBytes = std::max<int64_t>(io->stream->size(), 1);
  png_set_chunk_malloc_max(png, png_alloc_size_t(io->fileBytes));
  png_set_chunk_cache_max(png, kMaxKeptChunks);
  constexpr png_uint_32 kMaxSide = png_uint_32(ImageBuffer::kMaxPixels);
  png_set_user_limits(png, kMaxSide, kMaxSide);
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, kSkippedChunks, kSkippedChunkCount);
  png_read_info(png, info);

  const int type = png_get_color_type(png, info);
  const int depth = png_get_bit_depth(png, info);
  // Grey, RGB and RGBA only: palettes, grey with alpha and transparency
  // chunks are not converted.
  if (type != PngImage::kGrey && type != PngImage::kRgb && type != PngImage::kRgba) {
    return logError("PNG READER: wrong PNG color scheme");
  }
  // Deflate expands at most 1032 times: an image whose rows need more than
  // that of the whole stream cannot be in it, however its header reads.
  const uint64_t rawBytes =
      uint64_t(png_get_image_height(png, info)) *
      ((uint64_t(png_get_image_width(png, info)) * png_get_channels(png, info) * depth + 7) / 8);
  if (rawBytes > (uint64_t(io->stream->size()) + 1) * 1032) {
    return logError("PNG READER: Image [%ux%u] is larger than its data can hold",
                    png_get_image_width(png, info), png_get_image_height(png, info));
  }
  // Samples become 8 bits: 16-bit ones are scaled down, grey ones of 1, 2 or
  // 4 bits are spread over 0..255.
  if (depth == 16) png_set_scale_16(png);
  if (type == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
  // Colour pixels come out in the image's B, G, R[, A] order.
  png_set_bgr(png);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);

  const uint32_t width = png_get_image_width(png, info);
  const uint32_t height = png_get_image_height(png, info);
  const int outType = png_get_color_type(png, info);
  if (png_get_bit_depth(png, info) != 8 ||
      (outType != PngImage::kGrey && outType != PngImage::kRgb && outType != PngImage::kRgba)) {
    return logError("PNG READER: wrong PNG color scheme");
  }
  if (uint64_t(width) * height > uint64_t(ImageBuffer::kMaxPixels)) {
    return logError("PNG READER: Image is too large [%ux%u]", width, height);
  }
  if (!out->allocate(width, height, outType, false)) return false;
  if (png_get_rowbytes(png, info) != out->rowBytes) return logError("PNG READER: wrong PNG color scheme");
  out->bgr = true;

  io->stage = "PNG READER: Error during read_image";
  png_read_image(png, out->rows.data());
  return true;
}

bool writePngSteps(png_structp png, png_infop info, PngIo* io, const PngImage* image) {
  if (setjmp(png_jmpbuf(png))) return reportPngFailure(*io);
  io->stage = "PNG READER: Error during writing header";
  png_set_write_fn(png, io, pngWrite, pngFlush);
  png_set_IHDR(png, info, image->width, image->height, 8, image->colorType, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  io->stage = "PNG READER: Error during writing bytes";
  png_write_image(png, const_cast<png_bytepp>(image->rows.data()));
  io->stage = "PNG READER: Error during end of write";
  png_write_end(png, nullptr);
  return true;
}

}  // namespace

bool readPngImage(DataStream& stream, PngImage& out) {
  uint8_t signature[8];
  if (stream.readExact(signature, 8) < 0) return logError("PNG READER: File could not be read");
  if (png_sig_cmp(signature, 0, 8) != 0) {
    return logError("PNG READER: File is not recognized as a PNG file");
  }
  PngIo io;
  io.stream = &stream;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &io, pngError, pngWarning);
  if (!png) return logError("PNG READER: png_create_read_struct failed");
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return logError("PNG READER: png_create_info_struct failed");
  }
  PngImage decoded;
  bool ok = readPngSteps(png, info, &io, &decoded);
  png_destroy_read_struct(&png, &info, nullptr);
  if (ok) out = std::move(decoded);
  return ok;
}

bool writePngStream(DataStream& stream, const PngImage& image) {
  PngIo io;
  io.stream = &stream;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &io, pngError, pngWarning);
  if (!png) return logError("PNG READER: png_create_write_struct failed");
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return logError("PNG READER: png_create_info_struct failed");
  }
  bool ok = writePngSteps(png, info, &io, &image);
  png_destroy_write_struct(&png, &info);
  return ok;
}

bool ImageBuffer::loadPngImage(PngImage& png, bool alphaMode, bool oneChannel) {
  const int type = png.colorType;
  int bpp = 0;
  if (type == PngImage::kRgb) {
    if (alphaMode) return logError("PNG READER: Can't load alpha from PNG");
    if (oneChannel) return logError("Can't load PNG mono to rgb");
    bpp = 3;
  } else if (type == PngImage::kRgba || (type == PngImage::kGrey && alphaMode)) {
    if (!alphaMode && oneChannel) return logError("Can't load PNG mono to rgb");
    bpp = oneChannel ? 1 : 4;
  } else if (type == PngImage::kGrey) {
    if (oneChannel) return logError("Can't load PNG gray mono to rgb");
    bpp = 3;
  } else {
    return logError("PNG READER: wrong PNG color scheme");
  }
  if (png.bitDepth != 8 || png.rowBytes < size_t(png.width) * png.channels() ||
      png.rows.size() != png.height) {
    return logError("PNG READER: wrong PNG color scheme");
  }
  if (uint64_t(png.width) * png.height > uint64_t(kMaxPixels)) {
    return logError("PNG READER: Image is too large [%ux%u]", png.width, png.height);
  }
  const int w = int(png.width);
  const int h = int(png.height);
  const bool sized = m_width != 0 || m_height != 0;
  if (alphaMode && sized && (m_width != w || m_height != h)) {
    return logError(
        "PNG READER: Can't load alpha. Image size is different: expected [%ix%i] but found "
        "[%ix%i]",
        m_width, m_height, w, h);
  }

  // The image is prepared on a copy, so a failure leaves it as it was.
  ImageBuffer image;
  const int channels = png.channels();
  const size_t pixelBytes = png.rowBytes * png.height;
  // Colour rows decoded in the image's own layout (B, G, R[, A], rows packed
  // after the header's room) become the image's block as they are.
  if (!alphaMode && png.bgr && channels == bpp && png.rowBytes == size_t(w) * size_t(bpp) &&
      w > 0 && h > 0 && png.block.size() == PngImage::kRowsOffset + pixelBytes &&
      png.rows.front() == png.block.data() + PngImage::kRowsOffset &&
      png.rows.back() == png.block.data() + PngImage::kRowsOffset + pixelBytes - png.rowBytes) {
    image.m_block.swap(png.block);
    image.m_width = w;
    image.m_height = h;
    image.m_bytesPerPixel = bpp;
    image.m_pitch = w * bpp;
    image.m_size = int32_t(pixelBytes);
    image.m_flags = bpp == 3 ? 0 : kFlagAlpha;
    png = PngImage();
    swap(image);
    return true;
  }
  if (alphaMode && sized) {
    if (!image.copyFrom(*this) || !image.decodeRle()) return false;
    if (image.alphaOffset() < 0) {
      image.m_flags &= ~kFlagAlpha;
      image.setAlphaChannel(true, 255, oneChannel);
    }
  }
  if (!image.allocate(w, h, bpp)) return false;

  // Where red is in a colour pixel of the decoded form.
  const int red = png.bgr ? 2 : 0;
  for (int y = 0; y < h; ++y) {
    const uint8_t* source = png.rows[size_t(y)];
    uint8_t* target = image.pixelAt(0, y);
    for (int x = 0; x < w; ++x, source += channels, target += bpp) {
      if (alphaMode) {
        target[bpp == 4 ? 3 : 0] = channels == 4 ? source[3] : source[0];
      } else if (channels == 1) {
        target[0] = target[1] = target[2] = source[0];
      } else {
        target[0] = source[2 - red];
        target[1] = source[1];
        target[2] = source[red];
        if (bpp == 4) target[3] = source[3];
      }
    }
  }
  swap(image);
  return true;
}

bool ImageBuffer::preparePngRows(PngImage& png, bool alphaOnly) const {
  if (isRle()) return logError("PNG READER: wrong data structure");
  if (alphaOnly || m_bytesPerPixel == 1) {
    const int a = alphaOffset();
    if (a < 0 || !hasAlpha()) return logError("PNG READER: Trying to read empty alpha channel");
    if (!png.allocate(uint32_t(m_width), uint32_t(m_height), PngImage::kGrey)) return false;
    for (int y = 0; y < m_height; ++y) {
      const uint8_t* source = pixelAt(0, y);
      for (int x = 0; x < m_width; ++x) png.rows[size_t(y)][x] = source[x * m_bytesPerPixel + a];
    }
    return true;
  }
  if (m_bytesPerPixel != 3 && m_bytesPerPixel != 4) {
    return logError("PNG READER: wrong data structure");
  }
  const int type = m_bytesPerPixel == 4 ? PngImage::kRgba : PngImage::kRgb;
  if (!png.allocate(uint32_t(m_width), uint32_t(m_height), type)) return false;
  for (int y = 0; y < m_height; ++y) {
    const uint8_t* source = pixelAt(0, y);
    uint8_t* target = png.rows[size_t(y)];
    std::memcpy(target, source, size_t(m_width) * m_bytesPerPixel);
    for (int x = 0; x < m_width; ++x) std::swap(target[x * m_bytesPerPixel], target[x * m_bytesPerPixel + 2]);
  }
  return true;
}

bool ImageBuffer::savePng(DataStream& stream, bool alphaOnly) const {
  PngImage png;
  if (!preparePngRows(png, alphaOnly)) return false;
  return writePngStream(stream, png);
}

bool ImageBuffer::loadPngAlpha(DataStream& stream, bool oneChannel) {
  PngImage png;
  if (!readPngImage(stream, png)) return false;
  return loadPngImage(png, true, oneChannel);
}
