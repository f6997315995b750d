// A slot's hit area: its life with the slot's source, the mask it takes from
// the image cache (plain or dilated), the alpha it reads there and its
// stored record.
#include "ui/still_frame_hit_area.h"

#include <algorithm>
#include <cmath>

#include "core/config_store.h"
#include "core/field_io.h"
#include "core/log.h"
#include "core/text_fields.h"
#include "files/image_buffer.h"
#include "render/render_core.h"
#include "render/targa_image_cache.h"
#include "render/texture_function_list.h"
#include "render/texture_manager.h"
#include "ui/still_frame_image_source.h"

static_assert(StillFrameHitArea::kAtlasOn == StillFrameImageSource::kAtlasOn &&
                  StillFrameHitArea::kAtlasRotated == StillFrameImageSource::kAtlasRotated &&
                  StillFrameHitArea::kAtlasWritten == StillFrameImageSource::kAtlasWritten,
              "the hit test reads the source's atlas bits");

namespace {

// The name as the record holds it: up to its first zero byte, at most the
// field's 255 characters.
std::string sourceHitName(const std::string& text) {
  const size_t end = std::min(text.find('\0'), StillFrameHitArea::kNameMax);
  return text.substr(0, end);
}

std::string& hitAreaDilationName() {
  static std::string name = "$hit_area_dilation";
  return name;
}

int32_t hitAreaClamp(double at, int32_t size) {
  if (at < 0.0) return 0;
  return at >= double(size) ? size - 1 : int32_t(at);
}

}  // namespace

TargaImageCacheManager* stillFrameImageCache() {
  if (!g_renderCore || !g_renderCore->textureManager) return nullptr;
  return &g_renderCore->textureManager->imageCache();
}

const std::string& hitDilationImage() { return hitAreaDilationName(); }

void readHitDilationSetting() {
  if (!g_config) return;
  hitAreaDilationName() = g_config->readString("game", "hit_dilation_image", "$hit_area_dilation");
}

void StillFrameHitArea::releaseImage() {
  // The cache's entries live as long as the cache: a use is given back by
  // name. An entry that went missing is not made again only to count a use
  // below zero, which would let the ageing free another user's image.
  if (image) {
    if (TargaImageCacheManager* cache = stillFrameImageCache()) {
      cache->releaseUse(resolvedName.c_str());
    }
  }
  image = nullptr;
  flags &= ~kBuildState;
  m_buildFailed = false;
}

void StillFrameHitArea::reset() {
  releaseImage();
  cx = cy = 0.5f;
  marginLeft = marginRight = marginTop = marginBottom = 0.0f;
}

void StillFrameHitArea::clear() {
  image = nullptr;
  flags = 0;
  m_buildFailed = false;
  name.clear();
  resolvedName.clear();
  cx = cy = 0.5f;
  marginLeft = marginRight = marginTop = marginBottom = 0.0f;
}

void StillFrameHitArea::setName(const char* text) {
  name = sourceHitName(text ? std::string(text) : std::string());
  flags |= kHasName;
}

bool StillFrameHitArea::build(bool extend, uint32_t atlasFlags, const float* atlas) {
  releaseImage();
  flags |= kSolid;
  resolvedName = name;
  const bool atlasOn = (atlasFlags & kAtlasOn) && atlas;
  // The plain image's share of the sheet: all of it unless the atlas is on
  // and not already part of the name.
  float shareW = 1.0f, shareH = 1.0f;
  bool exchanged = false;
  if (!extend) {
    flags |= kBuiltPlain;
    marginLeft = marginRight = marginTop = marginBottom = 0.0f;
  } else {
    TextureFunctionList list;
    // A name whose prefix does not parse (logged) names no image at all.
    const bool parsed = list.parse(name);
    list.addFunctions(TextureFunctionList::kAny | TextureFunctionList::kMono |
                      TextureFunctionList::kAlphaDilation);
    list.setDilationMask(hitDilationImage());
    if (atlasOn) {
      list.setAtlas(atlas[0], atlas[1], atlas[2], atlas[3], (atlasFlags & kAtlasRotated) != 0);
      if (!(atlasFlags & kAtlasWritten)) {
        shareW = list.atlas()[2] - list.atlas()[0];
        shareH = list.atlas()[3] - list.atlas()[1];
        exchanged = (atlasFlags & kAtlasRotated) != 0;
      }
    }
    resolvedName = parsed ? list.format() : std::string();
    flags = (flags | kBuiltDilated) & ~kBuiltPlain;
  }

  TargaImageCacheManager* cache = stillFrameImageCache();
  TargaImageCacheItem* item =
      cache && !resolvedName.empty() ? cache->acquire(resolvedName.c_str()) : nullptr;
  if (!item) {
    // Not solid: a missing image is hit nowhere, at this test and the next.
    flags &= ~(kSolid | kBuilt);
    m_buildFailed = true;
    return false;
  }
  image = item;
  if (item->image.bytesPerPixel() == 3) {
    flags |= kSolid;
  } else {
    flags &= ~kSolid;
  }
  flags |= kBuilt;

  if (extend) {
    marginLeft = marginRight = marginTop = marginBottom = 0.0f;
    if (TargaImageCacheItem* plain = cache->acquire(name.c_str())) {
      float w = float(plain->image.width()) * shareW;
      float h = float(plain->image.height()) * shareH;
      if (exchanged) std::swap(w, h);
      if (w > 0.0f && h > 0.0f) {
        marginLeft = marginRight = (float(item->image.width()) - w) * 0.5f / w;
        marginTop = marginBottom = (float(item->image.height()) - h) * 0.5f / h;
      }
      cache->releaseUse(name.c_str());
    }
  }
  return true;
}

uint8_t StillFrameHitArea::alphaAt(float u, float v, uint32_t atlasFlags, const float* atlas,
                                   bool extend) {
  // Written so that a coordinate that is not a number is refused as well.
  if (!(flags & kBuilt) &&
      !(u >= -kTestReach && u <= 1.0f + kTestReach && v >= -kTestReach && v <= 1.0f + kTestReach)) {
    return 0;
  }
  // A mask built (or looked for in vain) for the other extend setting goes;
  // an area solid without a mask (a slot without an image) needs none.
  if ((flags & kBuilt) || m_buildFailed) {
    if (((flags & kBuiltPlain) != 0) == extend) releaseImage();
  }
  if (!(flags & kBuilt) && !(flags & kSolid)) {
    if (m_buildFailed || !build(extend, atlasFlags, atlas)) return 0;
  }
  if (!name.empty()) {
    u = (u + marginLeft) / (marginLeft + marginRight + 1.0f);
    v = (v + marginTop) / (marginTop + marginBottom + 1.0f);
  }
  if (!(u >= 0.0f && u <= 1.0f && v >= 0.0f && v <= 1.0f)) return 0;
  if (flags & kSolid) return 255;
  if ((flags & kHasName) && !(flags & kBuiltDilated) && (atlasFlags & kAtlasOn) &&
      !(atlasFlags & kAtlasWritten) && atlas) {
    const bool rotated = (atlasFlags & kAtlasRotated) != 0;
    const float au = atlas[0] + (rotated ? v : u) * (atlas[2] - atlas[0]);
    const float av = atlas[1] + (rotated ? u : v) * (atlas[3] - atlas[1]);
    u = au;
    v = av;
  }
  if (!image) return 0;
  const ImageBuffer& mask = image->image;
  const int32_t w = mask.width();
  const int32_t h = mask.height();
  const int32_t depth = mask.bytesPerPixel();
  if (w <= 0 || h <= 0 || !mask.pixels() || mask.isRle() || (depth != 1 && depth != 4)) return 0;
  const int32_t column = hitAreaClamp(std::floor(double(u) * double(w)), w);
  const int32_t row = hitAreaClamp(std::floor(double(v) * double(h)), h);
  const uint8_t* pixel = mask.pixelAt(column, row);
  return depth == 1 ? pixel[0] : pixel[3];
}

int32_t StillFrameHitArea::write(DataStream& stream) const {
  FieldWriter w(stream);
  w.u32(flags);
  writeCutText(w, 2, name, kNameMax);
  w.f32(marginLeft).f32(marginRight).f32(marginTop).f32(marginBottom).f32(cx).f32(cy);
  return w.result();
}

int32_t StillFrameHitArea::read(DataStream& stream) {
  releaseImage();
  name.clear();
  FieldReader r(stream);
  r.u32(flags);
  // The length field allows more than the name field holds: the whole
  // stored text is read and only the field's share kept.
  std::string text;
  readCutText(r, 2, text, kNameMax);
  r.f32(marginLeft).f32(marginRight).f32(marginTop).f32(marginBottom).f32(cx).f32(cy);
  flags &= ~kBuildState;
  if (!r) {
    logError("StillFrame hit area record is truncated");
    return r.result();
  }
  name.swap(text);
  return r.result();
}
