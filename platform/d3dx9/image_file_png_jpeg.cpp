// The PNG and JPEG readers over libpng's row reader and libjpeg's memory
// source; both libraries' errors end in a failure answer, never an exit.
// A level grows with the rows the decoder delivers, so a file that declares
// more than its data holds is refused before its declared size is ever
// allocated.
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>
#include <jerror.h>
#include <png.h>

#include "platform/d3dx9/image_file.h"

namespace platform {
namespace d3dx {

namespace {

void describe(ImageFile* file, uint32_t width, uint32_t height, D3DFORMAT format,
              D3DXIMAGE_FILEFORMAT kind) {
  file->info.Width = width;
  file->info.Height = height;
  file->info.Depth = 1;
  file->info.MipLevels = 1;
  file->info.Format = format;
  file->info.ResourceType = D3DRTYPE_TEXTURE;
  file->info.ImageFileFormat = kind;
  file->dataFormat = D3DFMT_A8R8G8B8;
}

bool sideAllowed(uint32_t width, uint32_t height) {
  return width > 0 && height > 0 && width <= kMaxImageSide && height <= kMaxImageSide &&
         uint64_t(width) * height <= kMaxImageTexels;
}

struct JpegError {
  jpeg_error_mgr manager;
  jmp_buf jump;
};

void jpegFail(j_common_ptr info) { longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1); }
// Warnings about damaged data are not printed and the decode goes on, except
// at the end of the data: the rows past it would be made up.
void jpegWarning(j_common_ptr info, int level) {
  if (level < 0 && info->err->msg_code == JWRN_JPEG_EOF) jpegFail(info);
}
void jpegQuiet(j_common_ptr) {}

// Everything between setjmp and the end of the decode lives in plain
// storage owned by the caller, so a jump skips no destructor.
bool decodeJpeg(const uint8_t* data, size_t size, bool withPixels, uint32_t* width,
                uint32_t* height, bool* grey, std::vector<uint8_t>* bgra) {
  jpeg_decompress_struct info;
  JpegError error;
  info.err = jpeg_std_error(&error.manager);
  error.manager.error_exit = &jpegFail;
  error.manager.output_message = &jpegQuiet;
  error.manager.emit_message = &jpegWarning;
  if (setjmp(error.jump)) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
  if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK ||
      !sideAllowed(info.image_width, info.image_height)) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  *width = info.image_width;
  *height = info.image_height;
  *grey = info.num_components == 1;
  if (withPixels) {
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    if (info.output_components != 3 || info.output_width != *width ||
        info.output_height != *height) {
      jpeg_destroy_decompress(&info);
      return false;
    }
    bgra->clear();
    std::vector<uint8_t>& out = *bgra;
    unsigned char rowBuffer[kMaxImageSide * 3];
    while (info.output_scanline < info.output_height) {
      const size_t y = info.output_scanline;
      JSAMPROW row = rowBuffer;
      if (jpeg_read_scanlines(&info, &row, 1) != 1) break;
      out.resize((y + 1) * *width * 4);
      for (size_t x = 0; x < *width; ++x) {
        uint8_t* p = &out[(y * *width + x) * 4];
        p[0] = rowBuffer[x * 3 + 2];
        p[1] = rowBuffer[x * 3 + 1];
        p[2] = rowBuffer[x * 3];
        p[3] = 0xFF;
      }
    }
    jpeg_finish_decompress(&info);
  }
  jpeg_destroy_decompress(&info);
  return true;
}

// What a PNG decode reads and makes. It lives with the caller, so that
// libpng's jump out of a failed read skips no destructor and finds the
// level as it was left.
struct PngDecode {
  const uint8_t* data = nullptr;
  size_t size = 0;
  size_t at = 0;
  uint32_t width = 0, height = 0;
  bool colour = false, alpha = false;
  std::vector<uint8_t> level;  // B, G, R, A: A8R8G8B8 as the device lays it out
};

void pngFail(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void pngQuiet(png_structp, png_const_charp) {}

void pngRead(png_structp png, png_bytep target, png_size_t n) {
  auto* d = static_cast<PngDecode*>(png_get_io_ptr(png));
  if (n > d->size - d->at) png_error(png, "the data ends");
  std::memcpy(target, d->data + d->at, n);
  d->at += n;
}

// The header and, with `withPixels`, the rows in BGRA, each row allocated
// as libpng delivers it.
bool decodePng(png_structp png, png_infop info, bool withPixels, PngDecode* d) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_read_fn(png, d, &pngRead);
  png_set_user_limits(png, kMaxImageSide, kMaxImageSide);
  png_read_info(png, info);
  d->width = png_get_image_width(png, info);
  d->height = png_get_image_height(png, info);
  if (!sideAllowed(d->width, d->height)) return false;
  const int type = png_get_color_type(png, info);
  d->colour = (type & PNG_COLOR_MASK_COLOR) != 0;
  d->alpha = (type & PNG_COLOR_MASK_ALPHA) != 0 || png_get_valid(png, info, PNG_INFO_tRNS) != 0;
  if (!withPixels) return true;
  png_set_expand(png);
  png_set_scale_16(png);
  if (!d->colour) png_set_gray_to_rgb(png);
  if (!(type & PNG_COLOR_MASK_ALPHA) && !png_get_valid(png, info, PNG_INFO_tRNS)) {
    png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  }
  png_set_bgr(png);
  const int passes = png_set_interlace_handling(png);
  png_read_update_info(png, info);
  const size_t row = size_t(d->width) * 4;
  if (png_get_rowbytes(png, info) != row) return false;
  for (int pass = 0; pass < passes; ++pass) {
    for (uint32_t y = 0; y < d->height; ++y) {
      // An interlaced pass revisits rows; the first pass reaches them all.
      if (d->level.size() < (size_t(y) + 1) * row) d->level.resize((size_t(y) + 1) * row);
      png_read_row(png, d->level.data() + size_t(y) * row, nullptr);
    }
  }
  return true;
}

}  // namespace

HRESULT readPng(const uint8_t* data, size_t size, bool withPixels, ImageFile* out) {
  PngDecode d;
  d.data = data;
  d.size = size;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, &pngFail, &pngQuiet);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  const bool decoded = info && decodePng(png, info, withPixels, &d);
  png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
  if (!decoded) return D3DXERR_INVALIDDATA;
  const D3DFORMAT format = d.colour ? (d.alpha ? D3DFMT_A8R8G8B8 : D3DFMT_R8G8B8)
                                    : (d.alpha ? D3DFMT_A8L8 : D3DFMT_L8);
  ImageFile file;
  describe(&file, d.width, d.height, format, D3DXIFF_PNG);
  if (withPixels) file.levels.push_back(std::move(d.level));
  *out = std::move(file);
  return D3D_OK;
}

HRESULT readJpeg(const uint8_t* data, size_t size, bool withPixels, ImageFile* out) {
  uint32_t width = 0, height = 0;
  bool grey = false;
  std::vector<uint8_t> level;
  if (!decodeJpeg(data, size, withPixels, &width, &height, &grey, &level)) {
    return D3DXERR_INVALIDDATA;
  }
  ImageFile file;
  describe(&file, width, height, grey ? D3DFMT_L8 : D3DFMT_X8R8G8B8, D3DXIFF_JPG);
  if (withPixels) file.levels.push_back(std::move(level));
  *out = std::move(file);
  return D3D_OK;
}

}  // namespace d3dx
}  // namespace platform
