// The PNG and JPEG readers over libpng's memory reader and libjpeg's memory
// source; both libraries' errors end in a failure answer, never an exit.
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>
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
// Warnings about damaged data are not printed; the decode goes on.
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
    bgra->resize(size_t(*width) * *height * 4);
    std::vector<uint8_t>& out = *bgra;
    unsigned char rowBuffer[kMaxImageSide * 3];
    while (info.output_scanline < info.output_height) {
      const size_t y = info.output_scanline;
      JSAMPROW row = rowBuffer;
      if (jpeg_read_scanlines(&info, &row, 1) != 1) break;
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

}  // namespace

HRESULT readPng(const uint8_t* data, size_t size, bool withPixels, ImageFile* out) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, data, size)) return D3DXERR_INVALIDDATA;
  if (!sideAllowed(image.width, image.height)) {
    png_image_free(&image);
    return D3DXERR_INVALIDDATA;
  }
  const bool alpha = (image.format & PNG_FORMAT_FLAG_ALPHA) != 0;
  const bool colour = (image.format & PNG_FORMAT_FLAG_COLOR) != 0;
  const D3DFORMAT format = colour ? (alpha ? D3DFMT_A8R8G8B8 : D3DFMT_R8G8B8)
                                  : (alpha ? D3DFMT_A8L8 : D3DFMT_L8);
  ImageFile file;
  describe(&file, image.width, image.height, format, D3DXIFF_PNG);
  if (!withPixels) {
    png_image_free(&image);
    *out = std::move(file);
    return D3D_OK;
  }
  // B, G, R, A in memory is A8R8G8B8 as the device lays it out.
  image.format = PNG_FORMAT_BGRA;
  std::vector<uint8_t> level(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, level.data(), 0, nullptr)) {
    png_image_free(&image);
    return D3DXERR_INVALIDDATA;
  }
  file.levels.push_back(std::move(level));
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
