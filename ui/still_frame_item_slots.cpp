// What an item does with its two image slots as a whole: the image cast
// into the mask, and the image made the window's hardware cursor.
#include <string>

#include "core/log.h"
#include "files/image_buffer.h"
#include "platform/cursor.h"
#include "render/dx_texture_handler.h"
#include "render/targa_image_cache.h"
#include "ui/still_frame_hit_area.h"
#include "ui/still_frame_script_data_item.h"
#include "ui/still_frame_settings.h"
#include "ui/still_frame_ui_services.h"

namespace {

// A hardware cursor is at most this many pixels wide and high.
constexpr float kSlotCursorSide = 32.0f;

// The last cursor made from an item's image; freed once the window shows
// another.
platform::HCURSOR& slotMadeCursor() {
  static platform::HCURSOR cursor = nullptr;
  return cursor;
}

void slotShowCursor(platform::HCURSOR cursor) {
  if (StillFrameUiServices* services = stillFrameUiServices()) services->setCursor(cursor);
  platform::HCURSOR& made = slotMadeCursor();
  if (made && made != cursor) platform::DestroyCursor(made);
  made = cursor;
}

}  // namespace

bool StillFrameScriptDataItem::castToMask() {
  imageSlot.copyTo(*this, maskSlot, "clamp");
  maskSlot.x = maskSlot.y = 0.0f;
  maskSlot.dx = maskSlot.dy = 1.0f;
  flags |= kMaskIsImageCopy;
  return true;
}

bool StillFrameScriptDataItem::castToHardwareCursor(int32_t hotX, int32_t hotY) {
  if (!stillFrameSettings().supportHardwareCursor) return false;
  if (transform.width > kSlotCursorSide || transform.height > kSlotCursorSide || !style.empty()) {
    slotShowCursor(nullptr);
    return true;
  }
  const StillFrameImageSource& source = imageSlot.source;
  const std::string atlas = source.atlasText();
  const std::string name =
      atlas.empty() ? std::string(source.texture.name)
                    : ">" + atlas + ">" + DXTextureHandler::plainTextureName(source.texture.name);
  TargaImageCacheManager* cache = stillFrameImageCache();
  TargaImageCacheItem* cached = cache ? cache->acquire(name.c_str()) : nullptr;
  if (!cached) {
    logResource("cast2hwcursor: TGA file [%s] not found in targa image cache", name.c_str());
    return false;
  }
  platform::HCURSOR cursor = cached->image.toIcon(hotX, hotY);
  cache->releaseUse(name.c_str());
  if (!cursor) return logError("cast2hwcursor: Failed to load tga image %s", name.c_str());
  slotShowCursor(cursor);
  flags2 |= kHardwareCursor;
  return true;
}
