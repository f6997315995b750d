// An image slot's source: choosing it by name (texture or Flash movie),
// loading and dropping its pixels, and the atlas prefix of its texture name.
#include "ui/still_frame_image_source.h"

#include <cstdio>
#include <cstring>

#include "core/log.h"
#include "files/file_database.h"
#include "platform/text.h"
#include "render/current_parts.h"
#include "render/dx_texture_handler.h"
#include "ui/flash_player_host.h"
#include "ui/still_frame_script_data_item.h"
#include "ui/still_frame_system.h"

namespace {

// At most the texture slot's 255 characters, lower-cased as the slot keeps
// its names.
std::string sourceLoweredName(const char* text) {
  std::string lowered;
  for (size_t i = 0; text[i] && i < size_t(TextureSlot::kNameMax); ++i) {
    lowered += platform::toLowerAnsi(text[i]);
  }
  return lowered;
}

// The movie host of the running interface, or null.
FlashPlayerHost* sourceMovieHost() {
  StillFrameSystem* system = stillFrameSystem();
  return system ? &system->flashHost() : nullptr;
}

// A new instance of the movie of that name, or null.
gameswf::root* sourceMovieInstance(const char* name) {
  FlashPlayerHost* host = sourceMovieHost();
  if (!host) return nullptr;
  FlashPlayerHost::Entry* entry = host->movieEntry(host->openMovie(name));
  return entry ? host->createInstance(*entry) : nullptr;
}

}  // namespace

const char* StillFrameImageSource::kindName() const {
  if (flags & kVideo) return "video";
  if (flags & kAnimated) return "animated texture";
  return "texture";
}

uint32_t StillFrameImageSource::loadingMode() const {
  if (flags & kVideo) return kLoadVideo;
  if (flags & kAnimated) return kLoadAnimated;
  return kLoadStill;
}

int32_t StillFrameImageSource::frameCount() const {
  // The frame array grows by doubling: the entries past the last frame are
  // empty and count for nothing.
  int32_t count = 0;
  for (const DXTextureHandler* handler : texture.frameHandlers) {
    if (handler) ++count;
  }
  return count;
}

std::string StillFrameImageSource::atlasText() const {
  if (!(atlasFlags & kAtlasOn)) return std::string();
  char text[kFunctionTextMax + 1];
  std::snprintf(text, sizeof text, "atlas=%f,%f,%f,%f,%s;", double(atlas[0]), double(atlas[1]),
                double(atlas[2]), double(atlas[3]), (atlasFlags & kAtlasRotated) ? "1" : "0");
  return text;
}

void StillFrameImageSource::setAtlas(const char* functionText) {
  std::string text = atlasText();
  if (!text.empty()) atlasFlags |= kAtlasWritten;
  if (functionText) text += functionText;
  if (text.size() > kFunctionTextMax) text.resize(kFunctionTextMax);
  texture.setFunctionName(text.c_str());
}

bool StillFrameImageSource::setSource(StillFrameScriptDataItem& item, const char* name,
                                      int32_t value, const char* functionText) {
  hitArea.reset();
  if (!name || !name[0]) {
    return logError("Can't set empty %s name for stillframe [%s]", kindName(), item.name.c_str());
  }
  const std::string lowered = sourceLoweredName(name);
  if (value == frameValue && texture.mainHandler && lowered == texture.name) return true;
  release();

  if (name[0] == ':' && g_fileDatabase &&
      g_fileDatabase->findFile(".flash", lowered.c_str() + 1, nullptr)) {
    flags |= kFlash;
    texture.set(0, name + 1, 0, 0, 0);
    return allocate(item, true);
  }
  // A source that was a movie before is a texture now.
  flags &= ~kFlash;
  frameValue = value;
  texture.set(0, name, 0, 0, 0);
  if (functionText) setAtlas(functionText);
  hitArea.setName(texture.name);
  hitArea.markForRebuild();
  return allocate(item, false);
}

bool StillFrameImageSource::allocate(StillFrameScriptDataItem& item, bool reload) {
  if (!currentDevice()) return false;
  if (isFlash()) {
    if (flash) return true;
    flash = sourceMovieInstance(texture.name);
    if (!flash) return logError("Can't allocate external renderer [%s]", texture.name);
    return true;
  }
  if (texture.name[0] == '\0' || texture.mainHandler) return true;

  TextureSlotServices* services = textureSlotServices();
  const TextureSlotServices::Profile profile =
      services ? services->profile() : TextureSlotServices::Profile{};
  const int32_t quality = profile.resWidth >= 800 ? profile.quality : 0;
  if (!texture.allocate(quality, frameValue, loadingMode(), true, false)) return false;
  if (reload && !texture.allocateHandlers()) return false;

  if ((flags & kVideo) && texture.mainHandler) {
    DXTextureHandler& handler = *texture.mainHandler;
    item.transform.width = float(handler.width);
    item.transform.height = float(handler.height);
    if (!handler.play()) {
      logError("Can't play %s [%s] on stillframe [%s]", kindName(), texture.name,
               item.name.c_str());
    }
  }
  return true;
}

bool StillFrameImageSource::release() {
  if (isFlash()) {
    if (flash) {
      if (FlashPlayerHost* host = sourceMovieHost()) {
        host->destroyInstance(static_cast<gameswf::root*>(flash));
      }
    }
    flash = nullptr;
    return true;
  }
  char kept[TextureSlot::kNameSize];
  std::memcpy(kept, texture.name, sizeof kept);
  texture.release(0);
  if (flags & kKeepName) std::memcpy(texture.name, kept, sizeof kept);
  hitArea.releaseImage();
  return true;
}
