// One element of the 2D interface: an image, a mask, a piece of text, a
// particle emitter or a movie placed on the screen, with its colour, alpha,
// transform, tweens, events and links. Every item lives in the item
// registry (StillFrameData), which creates, finds, draws and deletes it;
// interface modules own items through their module and name them module
// name, colon, item name.
#pragma once

#include <cstdint>
#include <string>

#include "input/pointer_limit_items.h"
#include "render/still_frame_services.h"
#include "script/event_stack.h"
#include "script/script_events.h"
#include "ui/still_frame_effect.h"
#include "ui/still_frame_frames.h"
#include "ui/still_frame_item_image.h"
#include "ui/still_frame_item_link.h"
#include "ui/still_frame_item_particles.h"
#include "ui/still_frame_scroll_controller.h"
#include "ui/still_frame_text.h"
#include "ui/still_frame_transform.h"

class DataStream;
class StillFrameItemModule;
struct StillFrameDrawRecord;
struct TimeFrame;

class StillFrameScriptDataItem : public StillFrameItemView, public PointerLimitItem {
 public:
  // Bits of `flags`.
  static constexpr uint32_t kVisible = 1u << 0;
  static constexpr uint32_t kAlphaTest = 1u << 1;
  static constexpr uint32_t kExtendHit = 1u << 2;
  static constexpr uint32_t kParentAlpha = 1u << 3;
  static constexpr uint32_t kParentColor = 1u << 4;
  static constexpr uint32_t kParentOrder = 1u << 5;
  static constexpr uint32_t kParentWaveMult = 1u << 6;
  static constexpr uint32_t kMaskIsImageCopy = 1u << 7;
  static constexpr uint32_t kInView = 1u << 8;
  static constexpr uint32_t kShadowItem = 1u << 9;
  static constexpr uint32_t kDisableShadow = 1u << 10;
  static constexpr uint32_t kHiddenHighQuality = 1u << 11;
  static constexpr uint32_t kForgotten = 1u << 12;
  static constexpr uint32_t kUi = 1u << 13;
  static constexpr uint32_t kModuleCamera = 1u << 15;
  static constexpr uint32_t kTweenTransparent = 1u << 16;
  static constexpr uint32_t kTransparent = 1u << 17;
  static constexpr uint32_t kCursorTransparent = 1u << 18;
  static constexpr uint32_t kDisableModule = 1u << 19;
  static constexpr uint32_t kUpdateClip = 1u << 20;
  static constexpr uint32_t kModuleClip = 1u << 21;
  // Hides the item's shadow items; the pointer's dial also marks its
  // rotation-limit item with it.
  static constexpr uint32_t kHideShadows = 1u << 27;
  // Bits of `flags2`.
  static constexpr uint32_t kShared = 1u << 0;
  static constexpr uint32_t kMouseOver = 1u << 1;
  static constexpr uint32_t kDisableDelayedOver = 1u << 2;
  static constexpr uint32_t kParentDelete = 1u << 5;
  static constexpr uint32_t kInOwnHandler = 1u << 6;
  static constexpr uint32_t kForgottenState = 1u << 7;
  static constexpr uint32_t kUpdated = 1u << 8;
  static constexpr uint32_t kNew = 1u << 9;
  static constexpr uint32_t kEventsDisabled = 1u << 15;
  static constexpr uint32_t kHardwareCursor = 1u << 20;
  // Order keys: (order + module order) x 512 + local order.
  static constexpr int64_t kKeyScale = 512;
  // At most this many characters of the free text "mode".
  static constexpr size_t kModeMax = 63;
  // At most this many characters of the name of the style last applied.
  static constexpr size_t kStyleMax = 127;
  // Items at or below this alpha count as invisible.
  static constexpr float kInvisibleAlpha = 0.001f;
  // Parent chains are followed at most this many levels: a parent loop is
  // cut by the update passes, but transforms, alphas and events may be asked
  // for before that.
  static constexpr int kParentChainLimit = 64;

  // A null name gives the item an automatic name.
  explicit StillFrameScriptDataItem(const char* name);
  virtual ~StillFrameScriptDataItem();
  StillFrameScriptDataItem(const StillFrameScriptDataItem&) = delete;
  StillFrameScriptDataItem& operator=(const StillFrameScriptDataItem&) = delete;

  // Every part back to its defaults; visible and in view, new.
  void init();
  void clear();
  // Before deletion: clears and frees the parts.
  void release();
  bool isDeletable() const;
  // Null: "$auto0x%08x"; the first byte 0x01 is replaced by that name.
  void setName(const char* text);
  // After the last ':'; "==NO-SOURCE-LAYER==" without one.
  std::string sourceLayerName() const;
  void forget();
  bool testForget() const;
  bool adopt(StillFrameScriptDataItem* candidate);
  bool allocate(bool reload);
  bool releaseResources();
  // Once per frame; false while the link parent has not been updated.
  bool update(const TimeFrame& frame);
  int64_t renderKey(int32_t order) const;
  int32_t mouseKey() const;
  int32_t moduleOrder() const;
  bool insideModuleRect(int32_t x, int32_t y) const;

  // Events (still_frame_item_events.cpp). Every event of an item, whoever
  // raises it, goes through fireEvent: a forgotten item or one whose module
  // disabled its events drops all but onAction, a text item with a parent
  // passes its events up, and onMouseOver is held back while the cursor
  // moves fast (`recheck`: the mouse-over update asking again). Always true.
  static bool fireEvent(StillFrameScriptDataItem& item, int event, const char* argument,
                        bool recheck);
  static bool fireEvent(StillFrameScriptDataItem* item, int event, const char* argument,
                        bool recheck);
  // The item that receives this item's events: up the link parents while
  // the item shows text.
  StillFrameScriptDataItem& eventTarget();
  // Calls the global script function named in this item's slot for `event`
  // with `item` as an "Image" and `argument` (nil when null). True for an
  // empty slot and while the script engine blocks events; false when the
  // function is missing or the call failed (logged).
  bool callEventHandler(int event, const char* argument, StillFrameScriptDataItem* item);
  // onMouseOut, when the item is marked as under the mouse.
  static void leaveMouseOver(StillFrameScriptDataItem& item);
  // An empty name clears the slot; a null one is refused (logged).
  bool setEventHandler(int event, const char* name);
  // Whether the cursor at (x, y) picks the item over the best mouse order
  // found so far.
  static bool hitTestMouse(const StillFrameScriptDataItem& item, int32_t best, float x, float y);
  // Hit tests (still_frame_hit_test.cpp). Whether the screen point hits
  // the item: never in a module whose state says so; otherwise through the
  // inverse of the world matrix (with the module's unless "disable_module"),
  // by the image's alpha with "alpha_test", else by the rectangle.
  bool hitTest(int32_t x, int32_t y) const;
  // Walks from `start` on `axis` (0 x, 1 y; `coordinate` holds the point's
  // other coordinate) one texel of the image per `step` (+1 or -1) along
  // that axis while the image's alpha test passes, the start first brought
  // onto the item. True with the axis coordinate of the first point that
  // fails written to `coordinate`; false when the walk leaves the item or
  // the image's texture has no size.
  bool edgeSearch(int axis, int step, float start, float& coordinate) const;
  // Draws what the item has at exactly `key`; true with the next key above
  // it written back when the item still has one.
  bool renderPass(int64_t& key, const TimeFrame& frame);
  // Queues the shadow copy, then the item, each with the module's world
  // matrix of the pass (still_frame_item_draw.cpp).
  void enqueueDraw(StillFrameDrawRecord& record, float ox, float oy, float alpha);
  // While a game or a scene loads, an item waits for its module and its
  // image's texture.
  bool waitsForLoading() const;
  // Red, green and blue as drawn (through "parent_color"); alpha is own.
  void effectiveColour(float out[4]) const;
  // The inherited alpha a child with "parent_alpha" takes from this item.
  float alphaForChildren() const;
  // colour alpha x inheritedAlpha x max_alpha.
  float visibleAlpha() const { return colour[3] * inheritedAlpha * maxAlpha; }
  bool visible() const { return (flags & kVisible) != 0; }
  bool forgotten() const { return (flags2 & kForgottenState) != 0; }

  StillFrameItemImage& image() { return imageSlot; }
  const StillFrameItemImage& image() const { return imageSlot; }
  StillFrameItemImage& mask() { return maskSlot; }
  const StillFrameItemImage& mask() const { return maskSlot; }
  // The image slot copied into the mask slot under the texture function
  // "clamp", drawn whole (still_frame_item_slots.cpp).
  bool castToMask();
  // The image becomes the window's hardware cursor with that hot spot; an
  // item larger than 32 x 32 pixels or with a style hides the cursor
  // instead. False when the setting is off or the image cannot be had.
  bool castToHardwareCursor(int32_t hotX, int32_t hotY);
  // A shadow's mask slot becomes a copy of its parent's (per frame, while
  // the parent's mask has a texture).
  void takeMaskOf(const StillFrameScriptDataItem& parent);

  // Styles (still_frame_style.cpp): the substyle column of the table
  // "style.text.<style>" applied key by key; with `field` only that field
  // is tweened towards *value (from *startValue when given). A time scale
  // above 0 scales the delays; -1 leaves them.
  bool setStyle(float timeScale, const char* styleName, const char16_t* wideText,
                const char* narrowText, const char* field, const float* value,
                const float* startValue, bool report);
  // setStyle, then every tween field the style changed eased from its old
  // value by the style's own easing for it.
  bool setStyleAnimated(float timeScale, const char* styleName);

  // The item record (still_frame_item_record.cpp): every part in a fixed
  // order, without magic, version or length. References to other items go
  // through the item's module (none without one). Bytes moved, or the first
  // negative result; a failed read leaves what was read so far.
  int32_t save(DataStream& stream) const;
  int32_t load(DataStream& stream);

  // The user-values block: tag, state, number, mode.
  int32_t writeUserValues(DataStream& stream) const;
  int32_t readUserValues(DataStream& stream);

  // StillFrameItemView
  const char* itemName() const override { return name.c_str(); }
  void itemRect(float& x, float& y, float& width, float& height) const override;
  void setItemRect(float x, float y, float width, float height) override;
  float itemAngle() const override { return transform.angle; }
  void setItemColour(float r, float g, float b, float a) override;
  void setItemOrder(int32_t order) override { link.setOrder(order); }
  bool setItemImage(const char* textureName) override {
    return imageSlot.source.setSource(*this, textureName, 0, nullptr);
  }
  uint32_t itemSourceFlags() const override { return imageSlot.source.flags; }
  void setItemSourceFlags(uint32_t value) override { imageSlot.source.flags = value; }

  // PointerLimitItem
  std::string limitName() const override { return name; }
  float limitX() const override { return transform.x; }
  float limitY() const override { return transform.y; }
  float limitWidth() const override { return transform.width; }
  float limitHeight() const override { return transform.height; }
  float rotationAngle() const override { return transform.angle; }
  void setRotationAngle(float degrees) override { transform.angle = degrees; }
  uint32_t itemFlags() const override { return flags; }
  void setItemFlags(uint32_t value) override { flags = value; }
  bool findMaskEdge(int axis, int step, float along, float& other) const override;

  // The complete item a script handle stands for.
  StillFrameScriptDataItem* owner;
  uint32_t flags = 0;
  uint32_t flags2 = 0;
  // Real time at which a held-back onMouseOver is due; 0 for none.
  double pendingOverTime = 0.0;
  std::string name;
  StillFrameItemModule* module = nullptr;  // not owned
  EventStack eventStacks;
  StillFrameTransform transform;
  StillFrameItemLink link;
  // The frame chains (constructed with the item as owner).
  StillFrameFrames frames{*this};
  float colour[4] = {0.5f, 0.5f, 0.5f, 1.0f};
  float maxAlpha = 1.0f;
  float renderAlphaMult = 1.0f;
  float inheritedAlpha = 1.0f;
  // The shadow: offset and size change of the copy, and its colour (alpha 0:
  // none).
  float shadowDx = 0.0f, shadowDy = 0.0f, shadowDw = 0.0f, shadowDh = 0.0f;
  float shadowColour[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  StillFrameEffect effect{this};
  int32_t tag = 0;
  int32_t state = 0;
  float number = 0.0f;
  std::string mode;
  int32_t mouseOrder = 0;
  std::string style;
  StillFrameItemImage imageSlot;
  StillFrameItemImage maskSlot;
  // The item's text: an item that shows text (one with glyph records)
  // passes its events to its link parent.
  StillFrameText text{*this};
  ScriptEventTable events;
  StillFrameItemParticles particles{*this};
  StillFrameScrollController scroll{*this};

 private:
  // "$auto0x%08x" with this item's number.
  std::string automaticName();
  // A movie source advances and draws itself at the item's key.
  void drawMovie(const TimeFrame& frame, const Matrix34& moduleMatrix, float alpha);

  uint32_t m_autoNumber = 0;
  // The module's world matrix for the records of the current draw.
  Matrix34 m_drawModule = Matrix34(1.0f);
};

// The complete item behind a script handle; null for null.
StillFrameScriptDataItem* sfItemOwner(StillFrameScriptDataItem* handle);

// The live items' automatic names: a 32-bit counter that skips the numbers
// that live items carry.
uint32_t nextAutomaticItemNumber();
void releaseAutomaticItemNumber(uint32_t number);
