// The interface item's life: naming, the flag words, initialising, clearing,
// forgetting and adopting, the per-frame update with its alpha chain, the
// order keys, and its share of the render-stack walk.
#include "ui/still_frame_script_data_item.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <unordered_set>

#include "core/field_io.h"
#include "core/game_time.h"
#include "core/log.h"
#include "core/text_fields.h"
#include "render/still_frame_draw_record.h"
#include "script/script_errors.h"
#include "ui/still_frame_data.h"
#include "ui/still_frame_item_module.h"
#include "ui/still_frame_ui_services.h"
#include "world/save_game.h"

namespace {

// Created on first use, so an item built during static initialisation finds it ready. It holds the
// numbers in use; 0 doesn't get in, because it stands for "no number".
std::unordered_set<uint32_t>& liveItemNumbers() {
  static std::unordered_set<uint32_t> numbers;
  return numbers;
}

// Loading a game or a scene: items wait for their module and texture.
bool itemLoadingWait(const StillFrameScriptDataItem& item) {
  // Outside loading nothing waits, so an item whose texture is missing is still updated.
  if (!g_saveGame || !g_saveGame->progressActive()) return false;
  if (item.module && !(item.module->stateFlags() & StillFrameItemModule::kStateLoaded)) return true;
  return !item.image().hasTexture();
}

// Declared ahead because the two alpha functions call each other on the way up the parents.
float itemInheritedAlpha(const StillFrameScriptDataItem& item, int depth);

// The inherited alpha a child with "parent_alpha" takes from `parent`.
float itemAlphaForChildren(const StillFrameScriptDataItem& parent, int depth) {
  // The level is counted here, once per parent. A parent with colour alpha 0.5, maxAlpha 0.8 and
  // an inherited alpha of 1 passes on 0.4.
  return itemInheritedAlpha(parent, depth + 1) * parent.colour[3] * parent.maxAlpha;
}

// Computes the alpha afresh up the parents instead of reading their stored inheritedAlpha, so the
// result doesn't depend on which item was updated first. At the chain limit, or without a parent,
// the item falls back to the module's alpha, or 1 without a module.
float itemInheritedAlpha(const StillFrameScriptDataItem& item, int depth) {
  StillFrameScriptDataItem* parent = item.link.parent();
  const uint32_t fromParent =
      StillFrameScriptDataItem::kParentAlpha | StillFrameScriptDataItem::kShadowItem;
  if ((item.flags & fromParent) && parent && depth < StillFrameScriptDataItem::kParentChainLimit) {
    return itemAlphaForChildren(*parent, depth);
  }
  // Such an item hands its own alpha to the module in update(), so it doesn't take the module's
  // alpha in return.
  if (item.flags & StillFrameScriptDataItem::kModuleCamera) return 1.0f;
  if (item.module) return item.module->alpha() * item.module->cameraAlpha();
  return 1.0f;
}

void itemEffectiveColour(const StillFrameScriptDataItem& item, float out[3], int depth) {
  StillFrameScriptDataItem* parent = item.link.parent();
  if ((item.flags & StillFrameScriptDataItem::kParentColor) && parent && depth < StillFrameScriptDataItem::kParentChainLimit) {
    float up[3];
    itemEffectiveColour(*parent, up, depth + 1);
    // Doubling makes 0.5 the neutral parent colour: 0.8 under 0.5 stays 0.8, and under 0.25
    // becomes 0.4. The result isn't clamped, so 1 under 1 gives 2.
    for (int i = 0; i < 3; ++i) out[i] = item.colour[i] * up[i] * 2.0f;
    return;
  }
  for (int i = 0; i < 3; ++i) out[i] = item.colour[i];
}

}  // namespace

uint32_t nextAutomaticItemNumber() {
  static uint32_t counter = 0;
  std::unordered_set<uint32_t>& live = liveItemNumbers();
  // After the 32-bit counter wraps, 0 and the numbers still carried by live items are passed over.
  // The number found is reserved at once.
  do {
    ++counter;
  } while (counter == 0 || live.count(counter));
  live.insert(counter);
  return counter;
}

// Zero means the item never drew a number. A released number is handed out again once the counter
// comes round to it.
void releaseAutomaticItemNumber(uint32_t number) {
  if (number) liveItemNumbers().erase(number);
}

StillFrameScriptDataItem* sfItemOwner(StillFrameScriptDataItem* handle) {
  return handle ? handle->owner : nullptr;
}

StillFrameScriptDataItem::StillFrameScriptDataItem(const char* text) : owner(this), link(*this) {
  setName(text);
  init();
}

// The scroll controllers let go of the item first, or they would keep a dangling handle or
// background pointer. The number goes back last, so no other item can get the same automatic name
// while this one exists.
StillFrameScriptDataItem::~StillFrameScriptDataItem() {
  StillFrameScrollController::forgetItem(this);
  clear();
  link.release();
  releaseAutomaticItemNumber(m_autoNumber);
}

// The number is drawn at the first request and kept, so later calls give the same text. Number 26
// gives "$auto0x0000001a".
std::string StillFrameScriptDataItem::automaticName() {
  if (!m_autoNumber) m_autoNumber = nextAutomaticItemNumber();
  char text[32];
  std::snprintf(text, sizeof text, "$auto0x%08" PRIx32, m_autoNumber);
  return text;
}

void StillFrameScriptDataItem::setName(const char* text) {
  if (!text) {
    name = automaticName();
    return;
  }
  // Copied before `name` is assigned, so `text` may point into the current name. Only the first
  // 0x01 is replaced: with number 26, "menu:" followed by 0x01 becomes "menu:$auto0x0000001a".
  std::string copy(text);
  const size_t mark = copy.find('\x01');
  if (mark != std::string::npos) copy = copy.substr(0, mark) + automaticName() + copy.substr(mark + 1);
  name = copy;
}

std::string StillFrameScriptDataItem::sourceLayerName() const {
  const size_t colon = name.rfind(':');
  if (colon == std::string::npos) return "==NO-SOURCE-LAYER==";
  return name.substr(colon + 1);
}

// The flag words only gain bits here; the name, the module and the other bits stay as they are.
void StillFrameScriptDataItem::init() {
  transform.reset();
  eventStacks.clear();
  link.init();
  frames.releaseChains();
  imageSlot.reset();
  maskSlot.reset();
  shadowDx = shadowDy = shadowDw = shadowDh = 0.0f;
  for (float& c : shadowColour) c = 0.0f;
  effect.reset();
  text.reset();
  particles.reset();
  scroll.reset();
  tag = 0;
  state = 0;
  number = 0.0f;
  mode.clear();
  // Mid grey is the neutral value of the parent colour doubling.
  colour[0] = colour[1] = colour[2] = 0.5f;
  colour[3] = 1.0f;
  maxAlpha = 1.0f;
  renderAlphaMult = 1.0f;
  mouseOrder = 0;
  flags2 |= kNew;
  flags |= kVisible | kInView;
}

// Drops what the item holds, such as links, frames, images, text and particles, but leaves its
// name, transform, colour and flags.
void StillFrameScriptDataItem::clear() {
  eventStacks.clear();
  link.release();
  frames.releaseChains();
  imageSlot.releaseAll();
  maskSlot.releaseAll();
  effect.reset();
  text.reset();
  particles.release();
  scroll.reset();
  tag = 0;
  state = 0;
  number = 0.0f;
}

void StillFrameScriptDataItem::release() {
  if (!isDeletable()) {
    reportScriptError(
        "Image [%s] cannot delete self inside event handler. Delete method must be in 'release' "
        "method.",
        name.c_str());
  }
  clear();
  text.release();
  // clear() alone would keep the capacity; shrink_to_fit() asks for the memory back.
  transform.waves.clear();
  transform.waves.shrink_to_fit();
}

bool StillFrameScriptDataItem::isDeletable() const {
  return !(flags2 & kInOwnHandler) && !frames.isChainFrame();
}

void StillFrameScriptDataItem::forget() {
  // A second call must not rename the item or reset the cursor again.
  if (flags2 & kForgottenState) return;
  if (flags2 & kHardwareCursor) {
    if (StillFrameUiServices* services = stillFrameUiServices()) services->resetCursor();
  }
  flags2 |= kForgottenState;
  flags |= kForgotten;
  std::string renamed = name;
  const size_t colon = renamed.find(':');
  // The mark goes before the first colon, or to the front without one, and setName() expands it.
  // With number 26, "menu:title" becomes "menu$auto0x0000001a:title": the old name no longer
  // matches, while sourceLayerName() still gives "title".
  renamed.insert(colon == std::string::npos ? 0 : colon, 1, '\x01');
  setName(renamed.c_str());
}

// True once nothing of the item can be seen or come back: it is no chain frame, its particles
// agree, and it is hidden or transparent.
bool StillFrameScriptDataItem::testForget() const {
  if (frames.isChainFrame()) return false;
  if (!particles.testForget()) return false;
  const float a = visibleAlpha();
  if (effect.hasTweens()) {
    // A running alpha tween may bring the item back, so it has to end first. The negated
    // comparison makes an alpha that is not a number count as visible.
    if (!(a <= kInvisibleAlpha) || effect.hasTween("alpha")) return false;
  } else if (renderAlphaMult == 0.0f || a <= kInvisibleAlpha) {
    return true;
  }
  return !visible() || a <= kInvisibleAlpha;
}

bool StillFrameScriptDataItem::adopt(StillFrameScriptDataItem* candidate) {
  if (!candidate) return logError("SF [%s] adopt: expected not NULL candidate", name.c_str());
  effect.takeTweens(candidate->effect);
  if (StillFrameData* data = StillFrameData::current()) data->adoptChildren(candidate, this);
  // A candidate with a link parent has its link passed to this item's reparent(); one without a
  // parent is attached to this item.
  if (candidate->link.parent()) {
    link.reparent(candidate->link);
  } else {
    candidate->link.attach(this);
  }
  return true;
}

bool StillFrameScriptDataItem::allocate(bool reload) {
  // The results are kept in locals so that a failed image doesn't keep the mask and particles from
  // being tried.
  const bool imageOk = imageSlot.source.allocate(*this, reload);
  const bool maskOk = maskSlot.source.allocate(*this, reload);
  const bool particlesOk = particles.push();
  return imageOk && maskOk && particlesOk;
}

bool StillFrameScriptDataItem::releaseResources() {
  const bool imageOk = imageSlot.source.release();
  const bool maskOk = maskSlot.source.release();
  particles.pop();
  return imageOk && maskOk;
}

int32_t StillFrameScriptDataItem::moduleOrder() const { return module ? module->order() : 0; }

int64_t StillFrameScriptDataItem::renderKey(int32_t order) const {
  // Widened to 64 bits before adding, so large orders don't overflow. Order 3, module order 2 and
  // local order 7 give 5 x 512 + 7 = 2567; a local order of 512 or more would reach into the next
  // order.
  return (int64_t(order) + int64_t(moduleOrder())) * kKeyScale + int64_t(link.localOrder);
}

// Unlike renderKey() this is a plain sum without the local order, so the two keys can't be
// compared.
int32_t StillFrameScriptDataItem::mouseKey() const {
  return link.effectiveOrder(true) + mouseOrder + moduleOrder();
}

bool StillFrameScriptDataItem::insideModuleRect(int32_t px, int32_t py) const {
  if (!module) return false;
  float x0, y0, x1, y1;
  module->screenRect(x0, y0, x1, y1);
  // All four edges count as inside.
  return float(px) >= x0 && float(px) <= x1 && float(py) >= y0 && float(py) <= y1;
}

float StillFrameScriptDataItem::alphaForChildren() const { return itemAlphaForChildren(*this, 0); }

void StillFrameScriptDataItem::effectiveColour(float out[4]) const {
  itemEffectiveColour(*this, out, 0);
  out[3] = colour[3];
}

bool StillFrameScriptDataItem::waitsForLoading() const { return itemLoadingWait(*this); }

bool StillFrameScriptDataItem::update(const TimeFrame& frame) {
  if (flags2 & kUpdated) return true;
  if (itemLoadingWait(*this)) {
    // Counts as done for this pass although nothing was stepped; kNew stays set until the item is
    // really updated.
    flags2 |= kUpdated;
    return true;
  }
  flags2 &= ~kNew;
  // Returns with kUpdated still clear, so a later call can try again once the parent is done.
  if (!link.checkParent()) return false;

  const double delta = frame.game().delta;
  transform.angle += float(double(transform.angular) * delta);
  if (!transform.waves.empty()) transform.updateWave(*this, frame.game().total);
  if (scroll.active()) scroll.update();
  for (StillFrameItemImage* slot : {&imageSlot, &maskSlot}) {
    slot->time += delta;
    // A strip's cell follows the frame time (stored strips keep their cell
    // at ordinary frame times).
    if (slot->stripCount != 0) {
      const double cells = std::floor(delta * double(slot->stripFps));
      slot->stripFrame = int32_t(std::fmod(cells, double(slot->stripCount)));
    }
    if (slot->anim.fps != 0.0f && slot->stepAnimation(delta) && slot->anim.pendingLayer) {
      StillFrameAnimLayer* queued = slot->anim.pendingLayer;
      // Emptied before the layer is applied, so a layer queued during applyQueued() isn't wiped
      // out afterwards.
      slot->anim.pendingLayer = nullptr;
      queued->applyQueued(*this);
    }
    slot->checkVideoEnd(*this);
  }
  effect.updateTweens(frame);
  particles.update(frame);
  link.update();
  if (frames.running()) frames.step(delta);

  if (module) {
    // Comes after waves and tweens, so the module gets this frame's transform. The alpha still
    // uses the inheritedAlpha of the last update, which is renewed further down.
    if (flags & kModuleCamera) module->setCamera(transform, visibleAlpha());
    if (flags & kUpdateClip) {
      module->setClip(transform.x, transform.y, transform.width, transform.height);
    }
  }

  StillFrameScriptDataItem* parent = link.parent();
  if (flags & kShadowItem) {
    if (link.linked() && parent) {
      if (parent->maskSlot.hasTexture()) takeMaskOf(*parent);
      // Takes the parent's maxAlpha, not its full alpha: the shadow's own fading is left to its
      // styles.
      inheritedAlpha = parent->maxAlpha;
      // A disabled shadow goes out at once, without a fade.
      if (parent->flags & kDisableShadow) {
        inheritedAlpha = 0.0f;
        colour[3] = 0.0f;
        renderAlphaMult = 0.0f;
      }
      if (module) inheritedAlpha *= module->cameraAlpha();
      const bool hide = parent->link.followsCursor() || (parent->flags & kHideShadows) ||
                        !parent->visible() || parent->effect.hasTweens() ||
                        parent->colour[3] * parent->renderAlphaMult * parent->maxAlpha <
                            kInvisibleAlpha;
      // The shadow copies the parent's visible bit, so it disappears together with a hidden
      // parent.
      flags = (flags & ~kVisible) | (parent->flags & kVisible);
      // The shadow fades in and out through the styles "shadow.show" and
      // "shadow.hide", each applied once when it becomes the current one.
      if (hide) {
        // With no style applied yet the shadow starts from alpha 0, so it doesn't flash before its
        // first fade.
        if (style.empty()) colour[3] = 0.0f;
        if (style != "shadow.hide") {
          setStyle(-1.0f, "shadow.hide", nullptr, nullptr, nullptr, nullptr, nullptr, true);
        }
      } else if (visible() && style != "shadow.show") {
        setStyle(-1.0f, "shadow.show", nullptr, nullptr, nullptr, nullptr, nullptr, true);
      }
    } else {
      // A shadow without its parent forgets itself. If it had no style yet, alpha 0 keeps it from
      // showing in the meantime.
      if (style.empty()) colour[3] = 0.0f;
      if (!forgotten()) forget();
    }
  } else {
    inheritedAlpha = itemInheritedAlpha(*this, 0);
  }

  effect.expireTweens(frame);
  flags2 |= kUpdated;
  // Tested after everything has moved, so kInView matches this frame's position.
  if (transform.isOnScreen(*this)) {
    flags |= kInView;
  } else {
    flags &= ~kInView;
  }
  return true;
}

void StillFrameScriptDataItem::takeMaskOf(const StillFrameScriptDataItem& parent) {
  const StillFrameItemImage& from = parent.maskSlot;
  // The texture is taken again only when it changes, so a shadow costs no
  // texture load per frame; the rest of the slot follows every frame.
  if (!maskSlot.hasTexture() ||
      std::strcmp(maskSlot.source.texture.name, from.source.texture.name) != 0) {
    from.copyTo(*this, maskSlot, nullptr);
    return;
  }
  maskSlot.x = from.x, maskSlot.y = from.y, maskSlot.dx = from.dx, maskSlot.dy = from.dy;
  maskSlot.scrollMult = from.scrollMult;
  maskSlot.sx = from.sx, maskSlot.sy = from.sy, maskSlot.sdx = from.sdx, maskSlot.sdy = from.sdy;
  maskSlot.time = from.time;
}

int32_t StillFrameScriptDataItem::writeUserValues(DataStream& stream) const {
  FieldWriter w(stream);
  w.i32(tag).i32(state).f32(number);
  writeCutText(w, 2, mode, kModeMax);
  return w.result();
}

// Tag, state and number are read straight into the item, so a truncated block may leave them
// changed; the mode is replaced only after a complete read. The order must match
// writeUserValues().
int32_t StillFrameScriptDataItem::readUserValues(DataStream& stream) {
  FieldReader r(stream);
  r.i32(tag).i32(state).f32(number);
  // The field holds 63 characters: a longer stored mode is cut and the rest
  // skipped.
  std::string text;
  readCutText(r, 2, text, kModeMax);
  if (r) mode.swap(text);
  return r.result();
}

void StillFrameScriptDataItem::itemRect(float& x, float& y, float& width, float& height) const {
  x = transform.x;
  y = transform.y;
  width = transform.width;
  height = transform.height;
}

void StillFrameScriptDataItem::setItemRect(float x, float y, float width, float height) {
  transform.x = x;
  transform.y = y;
  transform.width = width;
  transform.height = height;
}

void StillFrameScriptDataItem::setItemColour(float r, float g, float b, float a) {
  colour[0] = r;
  colour[1] = g;
  colour[2] = b;
  colour[3] = a;
}

// `other` carries the point's other coordinate in and, on success, the edge found out.
bool StillFrameScriptDataItem::findMaskEdge(int axis, int step, float along, float& other) const {
  return edgeSearch(axis, step, along, other);
}
