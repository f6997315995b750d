// An item's image slot: defaults, copies through the slot block, the
// animated-texture clock, the video end and the slot block itself.
#include "ui/still_frame_item_image.h"

#include <cmath>
#include <cstring>

#include "core/field_io.h"
#include "core/log.h"
#include "core/memory_stream.h"
#include "render/dx_texture_handler.h"
#include "script/script_events.h"
#include "ui/still_frame_script_data_item.h"
#include "ui/still_frame_settings.h"

namespace {

// Forgets the slot's name and handlers without giving the handlers back.
void slotForgetTexture(TextureSlot& texture) {
  texture.mainHandler = nullptr;
  texture.frameHandlers.release();
  texture.enabled = false;
  texture.kind = 0;
  texture.addressU = texture.addressV = 0;
  texture.flag = 0;
  std::memset(texture.name, 0, sizeof texture.name);
  std::memset(texture.setupName, 0, sizeof texture.setupName);
  texture.currentFrame = 0;
}

}  // namespace

void StillFrameItemImage::reset() {
  x = y = 0.0f;
  dx = dy = 1.0f;
  time = 0.0;
  scrollMult = 1.0f;
  sx = sy = sdx = sdy = 0.0f;
  stripFrame = stripFps = stripCount = 0;
  anim = Animation();
  source.flags &= ~(StillFrameImageSource::kWrapU | StillFrameImageSource::kWrapV);
  slotForgetTexture(source.texture);
  source.hitArea.clear();
  source.flash = nullptr;
}

void StillFrameItemImage::releaseAll() {
  source.release();
  source.hitArea.reset();
}

bool StillFrameItemImage::copyTo(StillFrameScriptDataItem& item, StillFrameItemImage& target,
                                 const char* functionText) const {
  if (&target == this) return false;
  MemoryStream stream;
  if (write(stream) < 0) return false;
  stream.seekTo(0);
  if (target.read(stream) < 0) return false;
  if (functionText && !target.source.isFlash()) target.source.setAtlas(functionText);
  return target.source.allocate(item, false);
}

bool StillFrameItemImage::setAnimatedSource(StillFrameScriptDataItem& item,
                                            StillFrameAnimLayer* layer, bool loop, bool wait) {
  if (wait && anim.fps != 0.0f) {
    anim.pendingLayer = layer;
    return false;
  }
  if (!layer) return false;
  source.flags |= StillFrameImageSource::kAnimated;
  source.setSource(item, layer->animTextureName(), 0, nullptr);
  anim.fps = layer->animFps();
  anim.loop = loop;
  anim.pos = 0.0f;
  return true;
}

float StillFrameItemImage::animDuration() const {
  if (anim.fps == 0.0f) return 0.0f;
  return float(source.frameCount() + 1) * 1000.0f / anim.fps;
}

int32_t StillFrameItemImage::animFrame() const {
  const int32_t frames = source.frameCount();
  const float at = std::floor(float(frames + 1) * anim.pos);
  // Also a position that is not a number shows the main texture.
  if (!(at > 0.0f)) return 0;
  return at >= float(frames) ? frames : int32_t(at);
}

bool StillFrameItemImage::allocateForDraw(StillFrameScriptDataItem& item) {
  if (source.isFlash() || !source.texture.mainHandler) return source.allocate(item, true);
  const DXTextureHandler* handler = source.texture.currentHandler();
  return handler->deviceTexture() || source.texture.allocateHandlers();
}

bool StillFrameItemImage::stepAnimation(double frameTime) {
  if (anim.fps == 0.0f) return false;
  anim.pos += float(double(anim.fps) * frameTime / double(source.frameCount() + 1));
  const bool passedEnd = anim.pos >= 1.0f || anim.pos < 0.0f;
  if (anim.loop) {
    anim.pos = std::fabs(anim.pos - std::trunc(anim.pos));
  } else if (anim.pos < 0.0f) {
    anim.pos = 0.0f;
  } else if (anim.pos > 1.0f) {
    anim.pos = 1.0f;
  }
  return passedEnd;
}

void StillFrameItemImage::checkVideoEnd(StillFrameScriptDataItem& item) {
  if (!(source.flags & StillFrameImageSource::kVideo)) return;
  DXTextureHandler* handler = source.texture.mainHandler;
  if (!handler || !handler->hasEnded() || handler->isLooping()) return;
  StillFrameScriptDataItem::fireEvent(item, ON_ACTION, nullptr, false);
  source.texture.release(0);
}

bool StillFrameItemImage::hitAlpha(float u, float v, bool extend) const {
  StillFrameHitArea& area = const_cast<StillFrameHitArea&>(source.hitArea);
  if (source.texture.name[0] == '\0') area.flags |= StillFrameHitArea::kSolid;
  const uint8_t alpha = area.alphaAt(u, v, source.atlasFlags, source.atlas, extend);
  return stillFrameSettings().alphaRef < float(alpha);
}

int32_t StillFrameItemImage::write(DataStream& stream) const {
  FieldWriter w(stream);
  w.u8(source.texture.enabled ? 1 : 0);
  if (!source.texture.enabled) return w.result();
  w.f32(x).f32(y).f32(dx).f32(dy);
  w.u32(source.flags).u32(source.atlasFlags);
  for (float value : source.atlas) w.f32(value);
  if (w) w.add(source.texture.write(stream));
  if (w) w.add(source.hitArea.write(stream));
  w.i32(source.frameValue).f64(time);
  w.f32(scrollMult).f32(sx).f32(sy).f32(sdx).f32(sdy);
  w.i32(stripFrame).i32(stripFps).i32(stripCount);
  w.flag8(anim.loop).f32(anim.fps).f32(anim.pos);
  return w.result();
}

int32_t StillFrameItemImage::read(DataStream& stream) {
  FieldReader r(stream);
  uint8_t present = 0;
  r.u8(present);
  if (!r) {
    logError("StillFrame image slot block is truncated");
    return r.result();
  }
  source.release();
  if (!present) {
    reset();
    return r.result();
  }
  r.f32(x).f32(y).f32(dx).f32(dy);
  r.u32(source.flags).u32(source.atlasFlags);
  for (float& value : source.atlas) r.f32(value);
  if (!r) {
    logError("StillFrame image slot block is truncated in its source");
    return r.result();
  }
  // Both records report their own failures.
  r.add(source.texture.read(stream));
  if (r) r.add(source.hitArea.read(stream));
  if (!r) return r.result();
  source.flash = nullptr;
  anim.pendingLayer = nullptr;
  r.i32(source.frameValue).f64(time);
  r.f32(scrollMult).f32(sx).f32(sy).f32(sdx).f32(sdy);
  r.i32(stripFrame).i32(stripFps).i32(stripCount);
  r.flag8(anim.loop).f32(anim.fps).f32(anim.pos);
  if (!r) logError("StillFrame image slot block is truncated in its animation");
  return r.result();
}
