// A slot's hit area: its life with the slot's source and its stored record.
#include "ui/still_frame_hit_area.h"

#include <algorithm>

#include "core/field_io.h"
#include "core/log.h"
#include "render/render_core.h"
#include "render/targa_image_cache.h"
#include "render/texture_manager.h"

namespace {

// The name as the record holds it: up to its first zero byte, at most the
// field's 255 characters.
std::string sourceHitName(const std::string& text) {
  const size_t end = std::min(text.find('\0'), StillFrameHitArea::kNameMax);
  return text.substr(0, end);
}

}  // namespace

TargaImageCacheManager* stillFrameImageCache() {
  if (!g_renderCore || !g_renderCore->textureManager) return nullptr;
  return &g_renderCore->textureManager->imageCache();
}

void StillFrameHitArea::releaseImage() {
  if (image) {
    if (TargaImageCacheManager* cache = stillFrameImageCache()) {
      cache->releaseUse(resolvedName.c_str());
    }
  }
  image = nullptr;
  flags &= ~kBuildState;
}

void StillFrameHitArea::reset() {
  releaseImage();
  cx = cy = 0.5f;
  marginLeft = marginRight = marginTop = marginBottom = 0.0f;
}

void StillFrameHitArea::clear() {
  image = nullptr;
  flags = 0;
  name.clear();
  resolvedName.clear();
  cx = cy = 0.5f;
  marginLeft = marginRight = marginTop = marginBottom = 0.0f;
}

void StillFrameHitArea::setName(const char* text) {
  name = sourceHitName(text ? std::string(text) : std::string());
  flags |= kHasName;
}

int32_t StillFrameHitArea::write(DataStream& stream) const {
  FieldWriter w(stream);
  w.u32(flags).text16(sourceHitName(name));
  w.f32(marginLeft).f32(marginRight).f32(marginTop).f32(marginBottom).f32(cx).f32(cy);
  return w.result();
}

int32_t StillFrameHitArea::read(DataStream& stream) {
  releaseImage();
  name.clear();
  FieldReader r(stream);
  uint16_t length = 0;
  r.u32(flags).u16(length);
  // The length field allows more than the name field holds: the whole
  // stored text is read and only the field's share kept.
  std::string text(length, '\0');
  if (r && length) r.bytes(&text[0], int32_t(length));
  r.f32(marginLeft).f32(marginRight).f32(marginTop).f32(marginBottom).f32(cx).f32(cy);
  flags &= ~kBuildState;
  if (!r) {
    logError("StillFrame hit area record is truncated");
    return r.result();
  }
  name = sourceHitName(text);
  return r.result();
}
