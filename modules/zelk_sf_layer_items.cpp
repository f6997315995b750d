// Layers on items: a layer's images, hit area, order, alpha and blend
// applied to an interface item, and the items a layer creates in a module.
#include <string>

#include "modules/sf_module_data_group.h"
#include "modules/sf_module_path.h"
#include "modules/sf_module_script.h"
#include "modules/zelk_sf_layer.h"
#include "script/script_variable.h"
#include "ui/still_frame_script_data_item.h"

namespace {

// The block as the slot's source: still (animation and video cleared) or
// animated and looping; its atlas first, so that the name carries it.
void zslSetSource(const SFLayerImage& image, StillFrameScriptDataItem& item,
                  StillFrameItemImage& slot, const char* stillFunctions) {
  StillFrameImageSource& source = slot.source;
  source.atlasFlags = image.atlasFlags;
  for (int i = 0; i < 4; ++i) source.atlas[i] = image.atlas[i];
  // The atlas reaches the texture name as a function of its own.
  const bool atlas = (image.atlasFlags & StillFrameImageSource::kAtlasOn) != 0;
  if (!stillFunctions && atlas) stillFunctions = "";
  // The slot may hold an earlier animation or video, so its flags and position are cleared as well
  // as the name being replaced.
  if (image.fps == 0.0f) {
    source.flags &= ~(StillFrameImageSource::kAnimated | StillFrameImageSource::kVideo);
    slot.anim.fps = 0.0f;
    slot.anim.pos = 0.0f;
    source.setSource(item, image.texture.c_str(), 0, stillFunctions);
    return;
  }
  // The caller's stillFunctions serve still images only; an animated mask does not get "clamp".
  source.flags |= StillFrameImageSource::kAnimated;
  source.setSource(item, image.texture.c_str(), 0, atlas ? "" : nullptr);
  slot.anim.fps = image.fps;
  slot.anim.loop = true;
  slot.anim.pos = 0.0f;
}

// Replaces the whole placement, so a position or size the item had before is lost.
void zslMove(const SFLayerImage& image, StillFrameScriptDataItem& item) {
  StillFrameTransform& t = item.transform;
  t.x = float(image.x);
  t.y = float(image.y);
  t.width = float(image.w);
  t.height = float(image.h);
  t.angle = image.angle;
  t.rx = float(image.rx);
  t.ry = float(image.ry);
}

}  // namespace

bool ZelkSFLayer::move(StillFrameScriptDataItem* item) const {
  if (!item) return false;
  zslMove(mainImage, *item);
  return true;
}

bool ZelkSFLayer::resize(StillFrameScriptDataItem* item) const {
  if (!item) return false;
  StillFrameTransform& t = item->transform;
  const float w = float(mainImage.w), h = float(mainImage.h);
  // The position has to be worked out while the old size is still there. An item at x 10 with
  // width 20 has its centre at 20; a new width of 40 gives x = 10 + 10 - 20 = 0, and the centre
  // stays at 20.
  t.x = t.x + t.width / 2 - w / 2;
  t.y = t.y + t.height / 2 - h / 2;
  t.width = w;
  t.height = h;
  return true;
}

// When the block has no image, the item is left untouched and the result is false.
bool ZelkSFLayer::applyImage(const SFLayerImage& image, StillFrameScriptDataItem* item,
                             const StillFrameHitArea* area) const {
  if (!item || !image.present()) return false;
  StillFrameItemImage& slot = item->image();
  zslSetSource(image, *item, slot, nullptr);
  if (!area) return true;
  StillFrameHitArea& hit = slot.source.hitArea;
  if (!area->name.empty()) {
    hit.reset();
    hit.setName(area->name.c_str());
    // The build-state bits are not taken over from the layer's area; markForRebuild below has the
    // item's copy built anew.
    hit.flags = (area->flags & ~StillFrameHitArea::kBuildState) | StillFrameHitArea::kHasName;
    hit.marginLeft = area->marginLeft;
    hit.marginRight = area->marginRight;
    hit.marginTop = area->marginTop;
    hit.marginBottom = area->marginBottom;
    hit.markForRebuild();
  }
  hit.cx = area->cx;
  hit.cy = area->cy;
  return true;
}

bool ZelkSFLayer::setupImage(const SFLayerImage& image, StillFrameScriptDataItem* item,
                             bool animate) {
  if (!item) return false;
  if (!animate) {
    zslMove(image, *item);
    // The result is not used: a layer without an image still gives the item its placement, order,
    // alpha and blend.
    applyImage(image, item, &hitArea);
  } else {
    StillFrameItemImage& slot = item->image();
    // When the layer is queued, nothing more is changed now. applyQueued later comes back with
    // animate off, so placement, order, alpha and blend arrive together with the new image. The
    // slot keeps a pointer to this layer until then, so the layer must stay loaded.
    if (!slot.setAnimatedSource(*item, this, true, true) && slot.anim.pendingLayer == this) {
      return true;  // set up when the running animation ends its cycle
    }
    zslMove(image, *item);
  }
  item->link.setOrder(int32_t(image.order));
  item->colour[3] = image.alpha;
  // Both branches are needed, because the item may still carry the additive flag from another
  // layer.
  if (image.blend == SFLayerImage::kBlendAdditive) {
    item->image().source.flags |= StillFrameImageSource::kAdditive;
  } else {
    item->image().source.flags &= ~StillFrameImageSource::kAdditive;
  }
  return true;
}

bool ZelkSFLayer::setup(StillFrameScriptDataItem* item, bool animate) {
  return setupImage(mainImage, item, animate);
}

// The rectangle goes into the mask slot, and the item's own transform stays as it is. Whether the
// block has an image is not tested here; dress does that before it calls.
bool ZelkSFLayer::applyMask(const SFLayerImage& image, StillFrameScriptDataItem* item) const {
  if (!item) return false;
  StillFrameItemImage& slot = item->mask();
  zslSetSource(image, *item, slot, "clamp");
  slot.x = float(image.x);
  slot.y = float(image.y);
  slot.dx = float(image.w);
  slot.dy = float(image.h);
  return true;
}

bool ZelkSFLayer::applyTo(StillFrameScriptDataItem* item) const {
  return applyMask(mainImage, item);
}

void ZelkSFLayer::dress(StillFrameScriptDataItem* item) const {
  if (maskImage.present()) applyMask(maskImage, item);
  // A style beginning with '@' is not applied to the item here.
  if (!style.empty() && style[0] != '@') {
    item->setStyle(-1.0f, style.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr, true);
  }
}

StillFrameScriptDataItem* ZelkSFLayer::createItem(SFModuleScript& module, const char* prefix,
                                                  const char* suffix, const ZelkSFLayer* named) {
  const std::string& name = named ? named->id : id;
  const std::string after = suffix ? suffix : "";
  // With `named` only the name is borrowed; images, mask, style and text still come from this
  // layer. The module takes the suffix before the prefix.
  return finishItem(module, module.createItem(name.c_str(), after.c_str(), prefix));
}

StillFrameScriptDataItem* ZelkSFLayer::createItemAs(SFModuleScript& module, const char* shortName) {
  return finishItem(module, module.createItem(shortName));
}

// The shared last step of both ways to create an item; a null item, when the module could not make
// one, is passed on as null.
StillFrameScriptDataItem* ZelkSFLayer::finishItem(SFModuleScript& module,
                                                  StillFrameScriptDataItem* item) {
  if (!item) return nullptr;
  setupImage(mainImage, item, false);
  dress(item);
  if (overlayImage.present()) {
    // Without a name: the item numbers itself.
    StillFrameScriptDataItem* overlay = module.createItem("");
    if (overlay) {
      setupImage(overlayImage, overlay, false);
      // The overlay is a separate item attached to the main one, and it gets the same mask and
      // style from dress.
      overlay->link.attach(item);
      dress(overlay);
    }
  }
  // Comes last, so that the script function receives an item with its image, mask, style and
  // overlay in place.
  if (!text.empty()) callSfLayerTextSupport(item, this);
  return item;
}

// Climbs to the root group and asks it for the item path; without a root, or when that fails, the
// id stands in. Id "btn" and name "state" then give the variable "btn:state".
ScriptVariable* ZelkSFLayer::variable(SFModuleScript& module, const char* name) const {
  const SFModuleDataGroup* root = parent;
  while (root && root->parent) root = root->parent;
  char path[SFModulePathBuffer::kSize] = {};
  if (!root || !root->itemPath(path, *this)) {
    // std::string::copy writes no terminating zero, so the text relies on the zeroed array, and
    // the length is cut to leave room for one.
    const size_t n = id.size() < sizeof path - 1 ? id.size() : sizeof path - 1;
    id.copy(path, n);
  }
  return module.variables.get(std::string(path) + ":" + (name ? name : ""));
}
