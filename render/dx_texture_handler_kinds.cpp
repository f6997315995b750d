// The file-backed texture handlers (packed ".dds", image-cache and external
// image) and the choice of kind for a texture name.
#include <memory>

#include "core/log.h"
#include "core/missing_resources.h"
#include "platform/d3dx9/d3dx9_texture.h"
#include "platform/d3dx9/image_file.h"
#include "render/d3d_errors.h"
#include "render/damaged_texture_file.h"
#include "render/dx_texture_handler.h"
#include "render/movie_texture_instance.h"
#include "render/proc_texture_create.h"
#include "render/render_resources.h"
#include "render/texture_function_list.h"

using namespace platform;

namespace {

// Longer names and paths are cut to these lengths, and the cut text is what later file lookups
// use.
constexpr size_t kHandlerNameMax = 255;
constexpr size_t kPathMax = 1023;

bool hasFile(const std::string& name, const char* extension) {
  TextureHandlerServices* services = textureHandlerServices();
  return services && services->hasFile(name, extension);
}

// The last path component (either slash kind) without its extension.
std::string baseName(const std::string& path) {
  // The dot is sought only after the last slash, so a dot in a folder name does no harm:
  // "a.b/card.old.png" gives "card.old", and "a.b/card" gives "card".
  const size_t slash = path.find_last_of("\\/");
  std::string last = slash == std::string::npos ? path : path.substr(slash + 1);
  const size_t dot = last.rfind('.');
  if (dot != std::string::npos) last.resize(dot);
  return last.substr(0, kHandlerNameMax);
}

}  // namespace

// Only a name starting with '>' goes through the parser; others come back unchanged, and null
// becomes the empty string. The result lives in one static string shared by all callers, so copy
// it before anything else can call this.
const char* DXTextureHandler::plainTextureName(const char* name) {
  static std::string plain;
  if (!name) name = "";
  if (name[0] != '>') {
    plain = name;
    return plain.c_str();
  }
  static std::unique_ptr<TextureFunctionList> list;
  if (!list) list = std::make_unique<TextureFunctionList>();
  list->parse(name);
  plain = list->name();
  return plain.c_str();
}

// The caller owns the returned handler. An explicit request makes its kind without looking for a
// file, so a missing one shows up only when the texture is allocated.
DXTextureHandler* DXTextureHandler::create(const std::string& name, int32_t request) {
  switch (request) {
    case 0:
    case 1:
      return new DXPackedTextureHandler(name);
    case kRequestCompressed:
      return new DXCompressedPackedTextureHandler(name);
    case kRequestAutomatic: {
      // The ".dds" file wins over the images and is looked up under the full name, with any
      // function prefix; the images are looked up under the plain name.
      if (hasFile(name, ".dds")) return new DXPackedTextureHandler(name);
      const std::string plain = plainTextureName(name.c_str());
      if (hasFile(plain, ".jpg") || hasFile(plain, ".png")) {
        return new DXCompressedPackedTextureHandler(name);
      }
      return nullptr;
    }
    default:
      return nullptr;
  }
}

DXPackedTextureHandler::DXPackedTextureHandler(const std::string& name) {
  this->name = name.substr(0, kHandlerNameMax);
  // Alpha is assumed until a probe has read the file's header.
  state |= kStateAlpha;
}

void DXPackedTextureHandler::probe() {
  // Set before the file is read, so a failed probe counts as done too. The early returns leave the
  // alpha bit as it was.
  state |= kStateProbed;
  TextureHandlerServices* services = textureHandlerServices();
  std::vector<uint8_t> bytes;
  if (!services || !services->readFile(name, ".dds", bytes)) return;
  D3DXIMAGE_INFO info;
  const HRESULT result = D3DXGetImageInfoFromFileInMemory(
      bytes.data(), static_cast<uint32_t>(bytes.size()), &info);
  if (result != D3D_OK) {
    logSystemError("Cannot get alpha channel info for texture [%s]. Reason: [%s]", name.c_str(),
                   d3dErrorText(result));
    return;
  }
  // Only DXT2 to DXT5 count as having alpha here. Any other format clears the bit, DXT1 and the
  // uncompressed ones included.
  switch (info.Format) {
    case D3DFMT_DXT2:
    case D3DFMT_DXT3:
    case D3DFMT_DXT4:
    case D3DFMT_DXT5:
      state |= kStateAlpha;
      break;
    default:
      state &= ~kStateAlpha;
  }
}

bool DXPackedTextureHandler::allocate() {
  if (texture) return true;
  if (!hasFile(name, ".dds")) return logError("Missed texture [%s.dds]", name.c_str());
  // A file found damaged stays so: it is not read and refused again.
  if (isDamagedResource(name + ".dds")) return false;
  std::vector<uint8_t> bytes;
  // The services need no null check, because hasFile above is true only when they are connected.
  if (!textureHandlerServices()->readFile(name, ".dds", bytes)) return false;
  const uint32_t flags = (options & kOptionNoMipmaps) ? kLoadNoMip : 0;
  if (createFromFileInMemory(bytes.data(), static_cast<uint32_t>(bytes.size()), flags)) {
    return true;
  }
  // The device may have refused a good file (no memory left); only a file
  // that does not read as an image is damaged.
  d3dx::ImageFile file;
  // The bytes are decoded a second time only after a failed creation, to tell a bad file from a
  // device failure.
  if (d3dx::readImageFile(bytes.data(), bytes.size(), true, &file) == D3DXERR_INVALIDDATA) {
    return refuseDamagedTextureFile(name, ".dds");
  }
  return false;
}

DXCompressedPackedTextureHandler::DXCompressedPackedTextureHandler(const std::string& name) {
  this->name = name.substr(0, kHandlerNameMax);
}

// Runs before the base destructor, which then releases the texture.
DXCompressedPackedTextureHandler::~DXCompressedPackedTextureHandler() { dropMovie(); }

// Judges by which files exist and decodes nothing: a ".png" under the plain name means alpha.
void DXCompressedPackedTextureHandler::probe() {
  state &= ~kStateAlpha;
  state |= kStateProbed;
  if (hasFile(plainTextureName(name.c_str()), ".png")) state |= kStateAlpha;
}

bool DXCompressedPackedTextureHandler::allocate() {
  if (texture) {
    // A texture made for a movie is kept only if the movie has kKeepTexture; otherwise it is
    // released here and the call goes on as if there had been none.
    if (!movie || (movie->flags & MovieTextureInstance::kKeepTexture)) return true;
    releaseTexture();
  }
  // Success without a texture: for a movie name it is allocateMovie that makes it, so callers must
  // not take true as proof that `texture` is set.
  if (options & kOptionMovie) return true;
  TextureHandlerServices* services = textureHandlerServices();
  if (!services) {
    return logResourceError("TGA file [%s] not found int targa image cache", name.c_str());
  }
  return services->allocateFromImage(*this);
}

bool DXCompressedPackedTextureHandler::allocateMovie() {
  if (!movie) return false;
  // Both state bits are set or cleared anew each time, so nothing remains from an earlier source.
  state = movie->hasAlpha() ? (state | kStateAlpha) : (state & ~kStateAlpha);
  state = (options & kOptionInterfaceImage) ? (state | kStateInterfaceImage)
                                            : (state & ~kStateInterfaceImage);
  const int32_t movieWidth = movie->width();
  const int32_t movieHeight = movie->height();
  // A negative size becomes 0, and a zero side skips the creation and ends in the failure path
  // below.
  uint32_t w = movieWidth > 0 ? uint32_t(movieWidth) : 0;
  uint32_t h = movieHeight > 0 ? uint32_t(movieHeight) : 0;
  uint32_t levels = 1;
  D3DFORMAT format = movie->hasAlpha() ? D3DFMT_A8R8G8B8 : D3DFMT_X8R8G8B8;
  D3DPOOL pool = D3DPOOL_MANAGED;
  IDirect3DTexture9* made =
      (w > 0 && h > 0) ? createProcTexture(name.c_str(), w, h, levels, usage, format, pool)
                       : nullptr;
  if (made) {
    // Must come before measureMemory, which reads the levels from `texture` and fills in the width
    // and height.
    texture = made;
    measureMemory(true);
    return true;
  }
  // This drops the movie and nulls `movie`, so the message uses the sizes copied earlier.
  releaseSource();
  return logError("Can't create movie texture [%s] with %ix%i", name.c_str(), int(movieWidth),
                  int(movieHeight));
}

bool DXCompressedPackedTextureHandler::play() {
  if (hasFile(plainTextureName(name.c_str()), ".bik")) release();
  return false;
}

bool DXCompressedPackedTextureHandler::isPlaying() const {
  return movie && movie->isPlaying();
}

void DXCompressedPackedTextureHandler::dropMovie() {
  if (!movie) return;
  MovieTextureInstance* instance = movie;
  // Cleared before the instance is popped, so if popping leads back here the second call returns
  // at once.
  movie = nullptr;
  if (MovieDataManager* manager = MovieDataManager::active()) {
    manager->popInstance(instance);
    return;
  }
  // No manager lists it any more: end it the same way.
  logError("Can't find movie instance [%s]", instance->name);
  // The item lets go of the instance before it is stopped, destroyed and deleted, so that it keeps
  // no pointer to freed memory.
  if (instance->item) instance->item->popInstance(*instance);
  instance->stop();
  instance->destroy();
  delete instance;
}

void DXCompressedPackedTextureHandler::releaseSource() {
  dropMovie();
  // The bit records that an image-cache use is held. Clearing it makes a repeated release give
  // that use back only once.
  if (state & kStateImageUse) {
    state &= ~kStateImageUse;
    if (TextureHandlerServices* services = textureHandlerServices()) {
      services->dropImageUse(*this);
    }
  }
}

DXFileTextureHandler::DXFileTextureHandler(const std::string& path) {
  this->path = path.substr(0, kPathMax);
  // Taken from the path after it was cut, so "art/sample_card.png" is named "sample_card". This
  // kind has no probe of its own, so probing leaves the alpha bit set below alone.
  name = baseName(this->path);
  state |= kStateAlpha;
}

bool DXFileTextureHandler::allocate() {
  // An existing texture counts as success, so repeated calls do not load the image again.
  if (texture) return true;
  TextureHandlerServices* services = textureHandlerServices();
  if (!services) {
    return logResourceError("Can't open memory map to external texture [%s]", path.c_str());
  }
  return services->allocateFromImage(*this);
}
