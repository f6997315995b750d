// An item's share of the render-stack walk: which items draw, how the order
// key decides what is drawn in this round and what is reported for a later
// one, the draw record filled from the item's parts, the texture-coordinate
// steps of its slots, the shadow copy, and the movie that draws directly.
#include <algorithm>

#include "core/game_time.h"
#include "render/still_frame_draw_record.h"
#include "render/video_system.h"
#include "script/script_events.h"
#include "ui/flash_player_host.h"
#include "ui/still_frame_data.h"
#include "ui/still_frame_item_module.h"
#include "ui/still_frame_script_data_item.h"
#include "ui/still_frame_system.h"
#include "ui/still_frame_ui_services.h"

namespace {

// The blend selectors of the interface: alpha blending and additive.
constexpr int32_t kDrawBlendAlpha = 2;
constexpr int32_t kDrawBlendAdditive = 7;

// The rectangle x, y, dx, dy as a texture matrix: scale, then translation.
Matrix34 drawRectMatrix(float x, float y, float dx, float dy) {
  Matrix34 m(1.0f);
  m.axes.row[0].x = dx;
  m.axes.row[1].y = dy;
  m.t = Vector3(x, y, 0.0f);
  return m;
}

// Wraps a coordinate that scrolled past an edge back by one, once.
float drawWrapOnce(float v) {
  if (v > 1.0f) return v - 1.0f;
  if (v < 0.0f) return v + 1.0f;
  return v;
}

// The texture-coordinate steps of a slot at a draw, which change the slot
// itself; the rectangle to draw comes back in x, y, dx, dy.
void drawSlotSteps(StillFrameItemImage& slot, float& x, float& y, float& dx, float& dy) {
  if ((slot.sx != 0.0f || slot.sy != 0.0f || slot.sdx != 0.0f || slot.sdy != 0.0f) &&
      slot.time != 0.0) {
    const double step = slot.time * double(slot.scrollMult);
    slot.x = drawWrapOnce(float(double(slot.x) + step * double(slot.sx)));
    slot.y = drawWrapOnce(float(double(slot.y) + step * double(slot.sy)));
    slot.dx = float(double(slot.dx) + step * double(slot.sdx));
    slot.dy = float(double(slot.dy) + step * double(slot.sdy));
  }
  slot.time = 0.0;
  x = slot.x;
  y = slot.y;
  dx = slot.dx;
  dy = slot.dy;
  if (slot.stripCount != 0) {
    // One cell of a horizontal strip; the slot keeps its own rectangle.
    const float cell = dx / float(slot.stripCount);
    x = x + cell * float(slot.stripFrame);
    dx = cell;
  }
  if (slot.anim.fps != 0.0f) slot.source.texture.currentFrame = slot.animFrame();
}

// The atlas block of a source as texture coordinates of a record.
StillFrameTexCoords drawAtlasCoords(const StillFrameImageSource& source) {
  StillFrameTexCoords coords;
  if (source.atlasFlags & StillFrameImageSource::kAtlasOn) {
    coords.flags = StillFrameTexCoords::kUsed;
    if (source.atlasFlags & StillFrameImageSource::kAtlasRotated) {
      coords.flags |= StillFrameTexCoords::kTransposed;
    }
    coords.u0 = source.atlas[0];
    coords.v0 = source.atlas[1];
    coords.u1 = source.atlas[2];
    coords.v1 = source.atlas[3];
  }
  return coords;
}

// Wrap and invert bits of a source as the record's slot flags.
uint32_t drawSlotFlags(const StillFrameImageSource& source) {
  return source.flags & (StillFrameDrawState::kRepeatU | StillFrameDrawState::kRepeatV |
                         StillFrameDrawState::kComplementColour |
                         StillFrameDrawState::kComplementAlpha);
}

}  // namespace

bool StillFrameScriptDataItem::renderPass(int64_t& key, const TimeFrame& frame) {
  const int64_t current = key;
  if (waitsForLoading()) return false;
  if (flags2 & kNew) update(frame);
  StillFrameImageSource& source = imageSlot.source;
  if (source.flags & StillFrameImageSource::kSecondPass) {
    StillFrameUiServices* services = stillFrameUiServices();
    if (services && !services->activityFlag()) return false;
  }
  if ((flags & kHiddenHighQuality) || !visible()) return false;
  if (!frames.showsItem()) return false;
  StillFrameScriptDataItem* parent = link.parent();
  if ((flags & kShadowItem) && parent && (parent->flags & kDisableShadow)) return false;

  const float a = inheritedAlpha * renderAlphaMult * maxAlpha;
  // Particles have an alpha of their own; without them nothing is drawn at 0.
  const bool hasParticles = particles.hasParticle();
  if (a == 0.0f && !hasParticles) return false;
  bool drawNow = a * colour[3] > 0.0f && (flags & kInView);
  const int64_t itemKey = renderKey(link.effectiveOrder(true));
  int64_t particleKey = StillFrameItemParticles::kNoKey;
  const bool particlesDraw = particles.orderKey(key, particleKey);
  const bool flash = (source.flags & StillFrameImageSource::kFlash) != 0;
  if (!flash) {
    if (drawNow && (!imageSlot.hasName() || !imageSlot.allocateForDraw(*this))) {
      // An item that carries particles still draws them without an image.
      if (!hasParticles) return false;
      drawNow = false;
    }
    if ((drawNow || particlesDraw) && maskSlot.hasName() && !maskSlot.allocateForDraw(*this)) {
      return false;
    }
  }
  // The next key reported is the nearer of the item's and the particles'.
  const bool particlesLater = particleKey > key;
  const bool itemLater = itemKey > key;
  const bool itemEarlier = itemKey < key;
  int64_t next = particlesLater ? particleKey : itemKey;
  if (colour[3] == 0.0f || itemEarlier) drawNow = false;
  if (itemLater) {
    drawNow = false;
    next = std::min(next, itemKey);
  }
  const bool later = particlesLater || itemLater;
  if (later) key = next;
  if (!drawNow && !particlesDraw) return later;

  Matrix34 moduleMatrix(1.0f);
  if (module && !link.followsCursor() && !(flags & kDisableModule)) module->worldMatrix(moduleMatrix);

  if (flash && drawNow) {
    // A movie draws itself: what is queued goes first.
    if (StillFrameData* data = StillFrameData::current()) data->flushDrawQueue();
    drawMovie(frame, moduleMatrix, colour[3] * a);
    return particlesLater;
  }

  StillFrameDrawRecord record;
  StillFrameData::initRecord(record);
  record.key = itemKey;
  record.texture = &source.texture;
  record.state.blendMode =
      (source.flags & StillFrameImageSource::kAdditive) ? kDrawBlendAdditive : kDrawBlendAlpha;
  record.state.firstCoords = drawAtlasCoords(source);
  record.state.firstSlotFlags = drawSlotFlags(source);
  if (!transform.waves.empty()) {
    record.effects = transform.waves.data();
    record.effectCount = int32_t(transform.waves.size());
  }
  if (!text.symbols.empty()) {
    // The glyph records and the visible range of them.
    const size_t glyphs = std::min<size_t>(text.symbols.size(), 0xFFFF);
    record.quads = text.symbols.data();
    record.quadCount = uint16_t(glyphs);
    record.reserved = uint16_t(text.textStart * float(glyphs));
    record.endElement = uint16_t(text.textEnd * float(glyphs));
  }
  record.gridPhase = transform.reserved;
  record.gridAmount = transform.effectiveClothWaveMult(this);
  record.elementPhase = transform.partWaveOffset;
  record.elementStrength = transform.effectiveSymbolWaveMult(this);
  record.fadeFlags = effect.tesselationFlags;
  record.gridColumns = effect.tesselationWidth;
  record.gridRows = effect.tesselationHeight;
  if (effect.power > 0.0f && !(g_video && g_video->device.fixedFunction)) {
    record.state.shaderMode = effect.postEffect;
    record.state.shaderParameter = effect.power;
  }
  record.cropX = transform.cutX;
  record.cropY = transform.cutY;
  if ((flags & kModuleClip) && module) {
    float x0, y0, x1, y1;
    module->screenRect(x0, y0, x1, y1);
    record.viewport[0] = x0;
    record.viewport[1] = y0;
    record.viewport[2] = x1 - x0;
    record.viewport[3] = y1 - y0;
  }
  float x, y, dx, dy;
  drawSlotSteps(imageSlot, x, y, dx, dy);
  record.firstTextureMatrix = drawRectMatrix(x, y, dx, dy);
  if (maskSlot.hasTexture()) {
    drawSlotSteps(maskSlot, x, y, dx, dy);
    record.state.secondTexture = &maskSlot.source.texture;
    record.state.secondCoords = drawAtlasCoords(maskSlot.source);
    record.state.secondSlotFlags = drawSlotFlags(maskSlot.source);
    record.secondTextureMatrix.setInverse(drawRectMatrix(x, y, dx, dy));
  }
  if (drawNow) {
    m_drawModule = moduleMatrix;
    enqueueDraw(record, 0.0f, 0.0f, a);
    // The blur rings are more copies of the same quad, which a low-end card
    // is spared.
    if (!(g_video && g_video->device.lowEnd)) effect.drawBlur(record, frame, a);
  }
  if (particlesDraw) {
    // The particles' records carry their own key, so that the queue never
    // takes them for the item's.
    record.key = current;
    particles.draw(record, frame);
  }
  return later;
}

void StillFrameScriptDataItem::enqueueDraw(StillFrameDrawRecord& record, float ox, float oy,
                                           float alpha) {
  // The render core's queue (or the one connected in its place), else the
  // registry's own.
  StillFrameDrawQueue* queue = stillFrameDrawQueue();
  if (!queue) queue = StillFrameData::current();
  if (!queue) return;
  const Matrix34 moduleMatrix = m_drawModule;
  // Glyph rectangles span 0..1 of the item, where its world matrix maps the
  // unit square centred on 0: a text copy is placed half a unit back. What
  // draws with the record after it (the particles) keeps the item's matrix.
  const bool glyphs = record.quads != nullptr;
  auto place = [&](Matrix34& transform) {
    if (glyphs) {
      const Vector3* axis = transform.axes.row;
      transform.t.addVector3(Vector3(-0.5f * (axis[0].x + axis[1].x), -0.5f * (axis[0].y + axis[1].y),
                                     -0.5f * (axis[0].z + axis[1].z)));
    }
    moduleMatrix.transform(transform);
  };
  if (shadowColour[3] > 0.0f) {
    link.worldMatrix(0, record.transform, shadowDx + ox, shadowDy + oy, shadowDw, shadowDh);
    place(record.transform);
    // Colours are stored at half strength.
    for (int i = 0; i < 3; ++i) record.colour[i] = shadowColour[i] * 2.0f;
    record.alpha = shadowColour[3] * colour[3] * alpha;
    queue->queueDrawOrFlush(record);
  }
  link.worldMatrix(0, record.transform, ox, oy);
  const Matrix34 itemMatrix = record.transform;
  place(record.transform);
  float drawn[4];
  effectiveColour(drawn);
  for (int i = 0; i < 3; ++i) record.colour[i] = drawn[i] * 2.0f;
  record.alpha = colour[3] * alpha;
  queue->queueDrawOrFlush(record);
  if (glyphs) {
    record.transform = itemMatrix;
    moduleMatrix.transform(record.transform);
  }
}

void StillFrameScriptDataItem::drawMovie(const TimeFrame& frame, const Matrix34& moduleMatrix,
                                         float alpha) {
  StillFrameImageSource& source = imageSlot.source;
  StillFrameSystem* system = stillFrameSystem();
  if (!system || !source.flash) return;
  FlashPlayerHost& host = system->flashHost();
  auto* movie = static_cast<gameswf::root*>(source.flash);
  // The movie's "game" command and the events below run scripts, which may
  // delete this item, tear down its module or give it a new source: the
  // item counts as running its own handler, and the instance stays until it
  // has been displayed.
  FlashPlayerHost::Hold held(host, movie);
  const uint32_t wasInHandler = flags2 & kInOwnHandler;
  flags2 |= kInOwnHandler;
  const bool wasPlaying = host.isPlaying(movie);
  const float timeBefore = movie->m_time_remainder;
  host.advance(movie, frame);
  const bool playing = host.isPlaying(movie);
  const float timeAfter = movie->m_time_remainder;
  if (timeBefore == 1.0f && timeAfter != timeBefore) fireEvent(*this, ON_PLAY, nullptr, false);
  if (wasPlaying && !playing) fireEvent(*this, ON_STOP, nullptr, false);
  Matrix34 world;
  link.worldMatrix(0, world);
  host.display(movie, world, moduleMatrix, alpha);
  flags2 = (flags2 & ~kInOwnHandler) | wasInHandler;
}
