// One layer of a module's data: its name, text key and style, its three
// images and its hit area, and where it stands in its group. The script
// class "SFLayer" and the module's item building read it.
#pragma once

#include <cstdint>
#include <string>

#include "modules/sf_layer_image.h"
#include "ui/still_frame_hit_area.h"
#include "ui/still_frame_item_image.h"

class FieldReader;
class ScriptVariable;
class SFModuleScript;
class StillFrameScriptDataItem;
struct SFModuleDataGroup;

class ZelkSFLayer : public StillFrameAnimLayer {
 public:
  ZelkSFLayer() = default;
  ZelkSFLayer(const ZelkSFLayer&) = delete;
  ZelkSFLayer& operator=(const ZelkSFLayer&) = delete;

  // The layer record: hit area, the three image blocks, id, text, style.
  void read(FieldReader& r);

  // The names of the enclosing groups, outermost first, joined with "."
  // (the root group's name first, with no "." after it). The text lives in
  // one buffer that the next call overwrites.
  const char* groupPath() const;
  // 0: the id; n: the n-th enclosing group's name (1 = this layer's group);
  // past the root: "INVALID PARENT DEPTH".
  const char* parentName(int32_t depth) const;
  // The id after `prefix` (one trailing "*" of the prefix dropped), or null
  // when the id does not begin with it.
  const char* valueAfter(const char* prefix) const;

  // Layers on items (zelk_sf_layer_items.cpp); each is false without item.
  // The main image's rectangle, rotation and pivot become the item's.
  bool move(StillFrameScriptDataItem* item) const;
  // The main image's size, the item's centre kept.
  bool resize(StillFrameScriptDataItem* item) const;
  // The block as the item's image: still (fps 0) or animated and looping,
  // with its atlas; with `hitArea` the item's hit area becomes a copy of
  // it when it names a mask, else only its centre is copied.
  bool applyImage(const SFLayerImage& image, StillFrameScriptDataItem* item,
                  const StillFrameHitArea* hitArea) const;
  // Scripts "setup" and "animate": the main image moved onto the item and
  // applied, or with `animate` set as its animated source, queued behind
  // a running animation (true, nothing else now); then order, alpha and
  // blend.
  bool setup(StillFrameScriptDataItem* item, bool animate = false);
  // Script "setup_mask": the main image in the item's mask slot.
  bool applyTo(StillFrameScriptDataItem* item) const;
  bool hasTexture() const { return mainImage.present(); }
  // Scripts "create" and "instance": an item of `module` named
  // "<code>:<prefix><id><suffix>" (the id of `named` when given), set up
  // from this layer with its mask, style, overlay item and text.
  StillFrameScriptDataItem* createItem(SFModuleScript& module, const char* prefix = "",
                                       const char* suffix = "", const ZelkSFLayer* named = nullptr);
  // The same item under the short name given (the module's code name and
  // ":" before it), for the frames of module animations.
  StillFrameScriptDataItem* createItemAs(SFModuleScript& module, const char* shortName);
  // Script "var": the module variable "<item path>:<name>".
  ScriptVariable* variable(SFModuleScript& module, const char* name) const;

  // StillFrameAnimLayer
  const char* animTextureName() const override { return mainImage.texture.c_str(); }
  float animFps() const override { return mainImage.fps; }
  void applyQueued(StillFrameScriptDataItem& item) override { setup(&item, false); }

  std::string id;
  std::string text;
  std::string style;
  SFLayerImage mainImage, overlayImage, maskImage;
  StillFrameHitArea hitArea;
  int32_t index = -1;  // position in the group's index array
  SFModuleDataGroup* parent = nullptr;

 private:
  bool setupImage(const SFLayerImage& image, StillFrameScriptDataItem* item, bool animate);
  bool applyMask(const SFLayerImage& image, StillFrameScriptDataItem* item) const;
  void dress(StillFrameScriptDataItem* item) const;
  // A new item set up from this layer with its mask, style, overlay and text.
  StillFrameScriptDataItem* finishItem(SFModuleScript& module, StillFrameScriptDataItem* item);
};

// The script function "__sys_support_texture_text"(item, layer); a call
// made while one runs is skipped (zelk_sf_layer_script.cpp).
void callSfLayerTextSupport(StillFrameScriptDataItem* item, ZelkSFLayer* layer);
void registerSfLayerScriptClass(struct lua_State* state);
