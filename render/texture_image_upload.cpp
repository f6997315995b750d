// The uncompressed allocation of the image-backed handlers (image-cache
// entries and external files): a plain A8R8G8B8 texture filled row by row
// from the decoded image, falling back to the loader's retry ladder on the
// image's in-memory TGA when the device will not take the plain copy.
#include <cstring>
#include <string>

#include "core/file_mapping.h"
#include "core/log.h"
#include "core/missing_resources.h"
#include "files/image_buffer.h"
#include "platform/clock.h"
#include "render/proc_texture_create.h"
#include "render/targa_image_cache.h"
#include "render/texture_manager.h"

using namespace platform;

namespace {

using Load = DXTextureHandler;
// An image's fallback load: compressed with linear filtering, and linear
// mip filtering unless the slots ask for no mipmaps.
constexpr uint32_t kLoadCompressedImage = Load::kLoadCompress | Load::kLoadLinear;
constexpr uint32_t kLoadImageMips = Load::kLoadLinearMip | Load::kLoadLinear;

// Getting a surface the device is still drawing from is retried this often.
constexpr int kUploadSurfaceTries = 1000;

void copyInterfaceOption(DXTextureHandler& handler) {
  if (handler.options & DXTextureHandler::kOptionInterfaceImage) {
    handler.state |= DXTextureHandler::kStateInterfaceImage;
  } else {
    handler.state &= ~DXTextureHandler::kStateInterfaceImage;
  }
}

// The load flags of the fallback for an image with or without alpha.
uint32_t fallbackFlags(uint32_t options, bool alpha) {
  uint32_t flags = alpha ? Load::kLoadAlpha : 0;
  flags |= (options & Load::kOptionUncompressed) ? Load::kLoadUncompressed : kLoadCompressedImage;
  flags |= (options & Load::kOptionNoMipmaps) ? Load::kLoadNoMip : kLoadImageMips;
  return flags;
}

// Writes the image's rows as B, G, R, A texels (alpha 255 where the image
// has none); false when the locked area cannot hold them.
bool copyRows(const ImageBuffer& image, const D3DLOCKED_RECT& locked) {
  const int32_t width = image.width();
  const int32_t bpp = image.bytesPerPixel();
  if (!locked.pBits || image.isRle() || !image.pixels() || locked.Pitch < width * 4) return false;
  if (bpp != 1 && bpp != 3 && bpp != 4) return false;
  for (int32_t y = 0; y < image.height(); ++y) {
    const uint8_t* from = image.pixelAt(0, y);
    uint8_t* to = static_cast<uint8_t*>(locked.pBits) + int64_t(y) * locked.Pitch;
    if (bpp == 4) {
      std::memcpy(to, from, size_t(width) * 4);
      continue;
    }
    for (int32_t x = 0; x < width; ++x, to += 4) {
      if (bpp == 3) {
        std::memcpy(to, from + x * 3, 3);
        to[3] = 255;
      } else {
        to[0] = to[1] = to[2] = 255;
        to[3] = from[x];
      }
    }
  }
  return true;
}

// Level 0 of the texture filled from the image; false (reported) when the
// surface, the lock or the copy fails.
bool fillTexture(IDirect3DTexture9* texture, const ImageBuffer& image, const char* name,
                 const ImageUploadMessages& messages) {
  IDirect3DSurface9* surface = nullptr;
  HRESULT result = D3DERR_WASSTILLDRAWING;
  for (int i = 0; i < kUploadSurfaceTries && result == D3DERR_WASSTILLDRAWING; ++i) {
    if (i > 0) Sleep(1);
    result = texture->GetSurfaceLevel(0, &surface);
  }
  if (FAILED(result) || !surface) {
    logError(messages.lock, name);
    return false;
  }
  D3DLOCKED_RECT locked;
  bool filled = false;
  if (FAILED(surface->LockRect(&locked, nullptr, D3DLOCK_NOSYSLOCK))) {
    logError(messages.lock, name);
  } else {
    filled = copyRows(image, locked);
    if (!filled) logError(messages.copy, name);
    surface->UnlockRect();
  }
  surface->Release();
  return filled;
}

}  // namespace

bool TextureManager::uploadImage(DXTextureHandler& handler, ImageBuffer& image, uint32_t loadFlags,
                                 const ImageUploadMessages& messages) {
  const char* name = handler.name.c_str();
  uint32_t width = uint32_t(image.width());
  uint32_t height = uint32_t(image.height());
  uint32_t levels = 1;
  D3DFORMAT format = D3DFMT_A8R8G8B8;
  D3DPOOL pool = D3DPOOL_MANAGED;
  IDirect3DTexture9* texture = createProcTexture(name, width, height, levels, 0, format, pool);
  if (texture && width == uint32_t(image.width()) && height == uint32_t(image.height()) &&
      (format == D3DFMT_A8R8G8B8 || format == D3DFMT_X8R8G8B8)) {
    // A texture whose rows could not be written is never kept as if it
    // held the image: it goes, and the loader gets the image instead.
    if (fillTexture(texture, image, name, messages)) {
      if (handler.texture) handler.texture->Release();
      handler.texture = texture;
      handler.measureMemory(true);
      return true;
    }
  }
  if (texture) texture->Release();
  logResourceError(messages.fallback, name);
  if (!image.block()) return false;
  return createFromFileInMemory(handler, image.block(),
                                uint32_t(image.size()) + uint32_t(ImageBuffer::kHeaderSize),
                                loadFlags);
}

bool TextureManager::allocateFromImage(DXTextureHandler& handler) {
  if (handler.kind() == 0) {
    return allocateFromFile(static_cast<DXFileTextureHandler&>(handler));
  }
  return allocateFromCache(handler);
}

bool TextureManager::allocateFromCache(DXTextureHandler& handler) {
  const char* name = handler.name.c_str();
  TargaImageCacheItem* item = m_imageCache->acquire(name);
  if (!item || !item->image.block() || item->image.width() <= 0 || item->image.height() <= 0) {
    // An entry without pixels is no use to hold on to.
    if (item) m_imageCache->releaseUse(name);
    // A damaged file was told once, when the cache refused it.
    const std::string plain = name;
    if (isDamagedResource(plain + ".jpg") || isDamagedResource(plain + ".png")) return false;
    return logResourceError("TGA file [%s] not found int targa image cache", name);
  }
  handler.state |= DXTextureHandler::kStateImageUse;
  const bool alpha = (item->flags & TargaImageCacheItem::kAlpha) != 0;
  if (alpha) {
    handler.state |= DXTextureHandler::kStateAlpha;
  } else {
    handler.state &= ~DXTextureHandler::kStateAlpha;
  }
  copyInterfaceOption(handler);
  if (resourceLog()) logResource("Allocate compressed texture [%s] uncompressed", name);
  static const ImageUploadMessages kMessages{
      "Can't lock imported screen shot surface", "Fail lock texture surface",
      "Failed to allocated compressed texture [%s] in uncompresed mode. try adopt this texture "
      "for current hardware"};
  return uploadImage(handler, item->image, fallbackFlags(handler.options, alpha), kMessages);
}

bool TextureManager::allocateFromFile(DXFileTextureHandler& handler) {
  const char* path = handler.path.c_str();
  FileMapView view;
  if (!view.ownMapping().open(handler.path, false) || !view.map(0, 0)) {
    return logResourceError("Can't open memory map to external texture [%s]", path);
  }
  ImageBuffer image;
  if (!image.loadFromMap(view, false) || image.width() <= 0 || image.height() <= 0) {
    return logResourceError("Can't load external image [%s] - imager loader failed", path);
  }
  image.prepareTgaHeader();
  view.release();
  handler.state |= DXTextureHandler::kStateImageUse | DXTextureHandler::kStateAlpha;
  copyInterfaceOption(handler);
  const char* name = handler.name.c_str();
  if (resourceLog()) logResource("Allocate external texture [%s] uncompressed", name);
  static const ImageUploadMessages kMessages{
      "Can't lock imported screen shot surface", "Fail lock texture [%s] surface",
      "Failed to allocated external texture [%s] in uncompresed mode. try adopt this texture "
      "for current hardware"};
  return uploadImage(handler, image, fallbackFlags(handler.options, true), kMessages);
}
