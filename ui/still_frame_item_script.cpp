// The script class "Image" over interface items: the registration, the
// properties (thin accessors of the item's parts) and the globals with the
// virtual interface size. The methods live in still_frame_item_script_methods.cpp.
#include "ui/still_frame_item_script.h"

#include <cmath>
#include <type_traits>

#include "core/argb_color.h"
#include "render/dx_texture_handler.h"
#include "render/render_settings.h"
#include "script/lua_binding.h"
#include "script/optional_text.h"
#include "script/script_number.h"
#include "ui/still_frame_class_binding.h"
#include "ui/still_frame_item_binding.h"
#include "ui/still_frame_module_scripts.h"
#include "ui/still_frame_script_data_item.h"
#include "ui/still_frame_settings.h"
#include "ui/still_frame_style.h"
#include "ui/still_frame_tween_fields.h"

namespace {

using Item = StillFrameScriptDataItem;
using luabind::object;

// The item's colours are four floats red, green, blue, alpha: the layout of
// a "Color", which scripts then change in place.
static_assert(sizeof(ARGBColor) == 4 * sizeof(float) && std::is_standard_layout<ARGBColor>::value,
              "a colour is four floats");
ARGBColor* imageColour(float* channels) { return reinterpret_cast<ARGBColor*>(channels); }

const char* imageId(const Item& item) { return item.name.c_str(); }
const char* imageStyle(const Item& item) { return item.style.c_str(); }
std::string imageLayer(const Item& item) { return item.sourceLayerName(); }
const char* imageTexture(const Item& item) { return item.imageSlot.source.texture.name; }

object imageModule(lua_State* state, const Item& item) {
  StillFrameModuleScripts* scripts = stillFrameModuleScripts();
  if (!item.module || !scripts) return object();
  scripts->pushModule(state, item.module);
  object module(luabind::from_stack(state, -1));
  lua_pop(state, 1);
  return module;
}

ARGBColor* imageColor(Item& item) { return imageColour(item.colour); }
ARGBColor* imageShadowColor(Item& item) { return imageColour(item.shadowColour); }
StillFrameItemImage* imageSlotOf(Item& item) { return &item.imageSlot; }
StillFrameItemImage* imageMaskOf(Item& item) { return &item.maskSlot; }

const char* imageMode(const Item& item) { return item.mode.c_str(); }
void imageSetMode(Item& item, const char* text) {
  item.mode = text ? text : "";
  if (item.mode.size() > Item::kModeMax) item.mode.resize(Item::kModeMax);
}

bool imageIsAttached(const Item& item) { return item.link.linked(); }
bool imagePhysics(const Item&) { return false; }
void imageIgnorePhysics(Item&, const object&) {}

// One bit of a flag word of the item.
template <uint32_t Item::*Word, uint32_t Bit>
bool imageFlag(const Item& item) {
  return (item.*Word & Bit) != 0;
}
template <uint32_t Item::*Word, uint32_t Bit>
void imageSetFlag(Item& item, bool on) {
  if (on) {
    item.*Word |= Bit;
  } else {
    item.*Word &= ~Bit;
  }
}

bool imageAuto(const Item& item) { return (item.text.flags & StillFrameText::kAuto) != 0; }
void imageSetAuto(Item& item, bool on) {
  if (on) {
    item.text.flags |= StillFrameText::kAuto;
  } else {
    item.text.flags &= ~StillFrameText::kAuto;
  }
}

// One bit of the source flags of the image or the mask slot.
template <StillFrameItemImage Item::*Slot, uint32_t Bit>
bool imageSlotFlag(const Item& item) {
  return ((item.*Slot).source.flags & Bit) != 0;
}
template <StillFrameItemImage Item::*Slot, uint32_t Bit>
void imageSetSlotFlag(Item& item, bool on) {
  uint32_t& flags = (item.*Slot).source.flags;
  flags = on ? flags | Bit : flags & ~Bit;
}

// A float of the transform.
template <float StillFrameTransform::*Field>
float imageTransform(const Item& item) {
  return item.transform.*Field;
}
template <float StillFrameTransform::*Field>
void imageSetTransform(Item& item, double value) {
  item.transform.*Field = scriptFloat(value);
}

// A value that a tween field also animates, read and written as the tween
// does (derived placements, the module's geometry, clamped text range).
template <int Field>
float imageTweenField(const Item& item) {
  return tweenFieldGetter(Field, item);
}
template <int Field>
void imageSetTweenField(Item& item, double value) {
  tweenFieldSetter(Field, item, scriptFloat(value));
}

// A plain float of the item or one of its parts.
template <float Item::*Field>
float imageFloat(const Item& item) {
  return item.*Field;
}
template <float Item::*Field>
void imageSetFloat(Item& item, double value) {
  item.*Field = scriptFloat(value);
}
template <float StillFrameEffect::*Field>
float imageEffect(const Item& item) {
  return item.effect.*Field;
}
template <float StillFrameEffect::*Field>
void imageSetEffect(Item& item, double value) {
  item.effect.*Field = scriptFloat(value);
}
template <int Channel>
float imageChannel(const Item& item) {
  return item.colour[Channel];
}
template <int Channel>
void imageSetChannel(Item& item, double value) {
  item.colour[Channel] = scriptFloat(value);
}

// The image and mask slots' own values.
template <StillFrameItemImage Item::*Slot, float StillFrameItemImage::*Field>
float imageSlotValue(const Item& item) {
  return (item.*Slot).*Field;
}
template <StillFrameItemImage Item::*Slot, float StillFrameItemImage::*Field>
void imageSetSlotValue(Item& item, double value) {
  (item.*Slot).*Field = scriptFloat(value);
}
float imageFrameFps(const Item& item) { return item.imageSlot.anim.fps; }
void imageSetFrameFps(Item& item, double value) { item.imageSlot.anim.fps = scriptFloat(value); }
float imageFramePos(const Item& item) { return item.imageSlot.anim.pos; }
void imageSetFramePos(Item& item, double value) { item.imageSlot.anim.pos = scriptFloat(value); }
bool imageFrameLoop(const Item& item) { return item.imageSlot.anim.loop; }
void imageSetFrameLoop(Item& item, bool on) { item.imageSlot.anim.loop = on; }

// Whether the slot's current frame has its device texture.
template <StillFrameItemImage Item::*Slot>
bool imageHasTexture(const Item& item) {
  const DXTextureHandler* handler = (item.*Slot).source.texture.currentHandler();
  return handler && handler->deviceTexture();
}

int imageOrder(const Item& item) { return item.link.effectiveOrder(false); }
void imageSetOrder(Item& item, int value) { item.link.setOrder(value); }
int imageLocalOrder(const Item& item) { return item.link.localOrder; }
void imageSetLocalOrder(Item& item, int value) { item.link.localOrder = value; }
int imageTweenOrder(const Item& item) { return item.link.tweenOrder; }
void imageSetTweenOrder(Item& item, int value) { item.link.tweenOrder = value; }

// A world value of the link, with or without the module's transform.
template <float (StillFrameItemLink::*Query)(bool) const, bool WithModule>
float imageWorld(const Item& item) {
  return (item.link.*Query)(WithModule);
}
float imageWorldHitX(const Item& item) {
  return item.link.worldHitX(false, item.imageSlot.source.hitArea.cx);
}
float imageWorldHitY(const Item& item) {
  return item.link.worldHitY(false, item.imageSlot.source.hitArea.cy);
}
float imageRadius(const Item& item) {
  const StillFrameTransform& t = item.transform;
  return std::sqrt(t.width * t.width / 4.0f + t.height * t.height / 4.0f);
}
float imageCursorCx(const Item& item) {
  return item.imageSlot.source.hitArea.cx * item.transform.width + item.transform.x;
}
float imageCursorCy(const Item& item) {
  return item.imageSlot.source.hitArea.cy * item.transform.height + item.transform.y;
}
float imageCursorDx(const Item& item) {
  return (item.imageSlot.source.hitArea.cx - 0.5f) * item.transform.width;
}
float imageCursorDy(const Item& item) {
  return (item.imageSlot.source.hitArea.cy - 0.5f) * item.transform.height;
}

int imageTextCount(const Item& item) { return int(item.text.symbols.size()); }

const char* imageTesselation(const Item& item) {
  const StillFrameEffect& e = item.effect;
  return e.tesselationWidth > 0 && e.tesselationHeight > 0 ? "enabled" : "disabled";
}
void imageSetTesselation(Item& item, const object& value) {
  applyStyleTesselation(item.effect, optionalText(value), stillFrameSettings().maxTesselateSquare);
}

template <int Event>
std::string imageHandler(const Item& item) {
  return item.events.get(Event);
}
template <int Event>
void imageSetHandler(Item& item, const char* name) {
  item.setEventHandler(Event, name);
}

}  // namespace

StillFrameModuleScripts*& stillFrameModuleScripts() {
  static StillFrameModuleScripts* scripts = nullptr;
  return scripts;
}

void bindImageProperties(ImageClassBinding& image) {
  using T = StillFrameTransform;
  using L = StillFrameItemLink;
  using S = StillFrameImageSource;
  // Identity and plain values.
  image.property("id", &imageId)
      .property("style", &imageStyle)
      .property("layer", &imageLayer)
      .property("texture", &imageTexture)
      .property("module", &imageModule)
      .property("color", &imageColor)
      .property("shadow_color", &imageShadowColor)
      .property("image", &imageSlotOf)
      .property("image_mask", &imageMaskOf)
      .def_readwrite("tag", &Item::tag)
      .def_readwrite("state", &Item::state)
      .property("number", &imageFloat<&Item::number>, &imageSetFloat<&Item::number>)
      .property("mode", &imageMode, &imageSetMode)
      .property("is_attached", &imageIsAttached)
      .property("is_mouse_over", &imageFlag<&Item::flags2, Item::kMouseOver>)
      .property("physics_dynamic", &imagePhysics, &imageIgnorePhysics)
      .property("physics_gravity", &imagePhysics, &imageIgnorePhysics)
      .property("physics_trigger", &imagePhysics, &imageIgnorePhysics)
      .property("physics_enable", &imagePhysics, &imageIgnorePhysics);

#define IMAGE_FLAG(name, word, bit) \
  image.property(name, &imageFlag<&Item::word, Item::bit>, &imageSetFlag<&Item::word, Item::bit>)
  IMAGE_FLAG("visible", flags, kVisible);
  IMAGE_FLAG("alpha_test", flags, kAlphaTest);
  IMAGE_FLAG("extend_hit", flags, kExtendHit);
  IMAGE_FLAG("parent_alpha", flags, kParentAlpha);
  IMAGE_FLAG("parent_color", flags, kParentColor);
  IMAGE_FLAG("parent_order", flags, kParentOrder);
  IMAGE_FLAG("parent_wave_mult", flags, kParentWaveMult);
  IMAGE_FLAG("disable_shadow", flags, kDisableShadow);
  IMAGE_FLAG("ui", flags, kUi);
  IMAGE_FLAG("module_camera", flags, kModuleCamera);
  IMAGE_FLAG("tween_transparent", flags, kTweenTransparent);
  IMAGE_FLAG("transparent", flags, kTransparent);
  IMAGE_FLAG("cursor_transparent", flags, kCursorTransparent);
  IMAGE_FLAG("disable_module", flags, kDisableModule);
  IMAGE_FLAG("update_clip", flags, kUpdateClip);
  IMAGE_FLAG("module_clip", flags, kModuleClip);
  IMAGE_FLAG("shared", flags2, kShared);
  IMAGE_FLAG("disable_delayed_over", flags2, kDisableDelayedOver);
  IMAGE_FLAG("parent_delete", flags2, kParentDelete);
#undef IMAGE_FLAG
  image.property("auto", &imageAuto, &imageSetAuto);

#define IMAGE_SLOT_FLAG(name, slot, bit) \
  image.property(name, &imageSlotFlag<&Item::slot, S::bit>, &imageSetSlotFlag<&Item::slot, S::bit>)
  IMAGE_SLOT_FLAG("wrap_imageU", imageSlot, kWrapU);
  IMAGE_SLOT_FLAG("wrap_imageV", imageSlot, kWrapV);
  IMAGE_SLOT_FLAG("inv_image_rgb", imageSlot, kInvertRgb);
  IMAGE_SLOT_FLAG("inv_image_alpha", imageSlot, kInvertAlpha);
  IMAGE_SLOT_FLAG("blend_additive", imageSlot, kAdditive);
  IMAGE_SLOT_FLAG("wrap_maskU", maskSlot, kWrapU);
  IMAGE_SLOT_FLAG("wrap_maskV", maskSlot, kWrapV);
  IMAGE_SLOT_FLAG("inv_mask_rgb", maskSlot, kInvertRgb);
  IMAGE_SLOT_FLAG("inv_mask_alpha", maskSlot, kInvertAlpha);
#undef IMAGE_SLOT_FLAG

#define IMAGE_TRANSFORM(name, field) \
  image.property(name, &imageTransform<&T::field>, &imageSetTransform<&T::field>)
  IMAGE_TRANSFORM("x", x);
  IMAGE_TRANSFORM("y", y);
  IMAGE_TRANSFORM("rx", rx);
  IMAGE_TRANSFORM("ry", ry);
  IMAGE_TRANSFORM("width", width);
  IMAGE_TRANSFORM("w", width);
  IMAGE_TRANSFORM("height", height);
  IMAGE_TRANSFORM("h", height);
  IMAGE_TRANSFORM("angle", angle);
  IMAGE_TRANSFORM("short_angle", angle);
  IMAGE_TRANSFORM("angular", angular);
  IMAGE_TRANSFORM("cut_x", cutX);
  IMAGE_TRANSFORM("cut_y", cutY);
  IMAGE_TRANSFORM("wave_mult", waveMult);
  IMAGE_TRANSFORM("wave_offset", waveOffset);
  IMAGE_TRANSFORM("cloth_wave_mult", clothWaveMult);
  IMAGE_TRANSFORM("symbol_wave_mult", symbolWaveMult);
  IMAGE_TRANSFORM("cloth_wave_offset", partWaveOffset);
  IMAGE_TRANSFORM("symbol_wave_offset", partWaveOffset);
  IMAGE_TRANSFORM("mul_cwidth", mulCWidth);
  IMAGE_TRANSFORM("mul_cheight", mulCHeight);
#undef IMAGE_TRANSFORM

  // Derived placements, the brightness, the text range and the module's
  // geometry behave as their tween fields.
#define IMAGE_TWEEN_FIELD(name, field) \
  image.property(name, &imageTweenField<field>, &imageSetTweenField<field>)
  IMAGE_TWEEN_FIELD("cwidth", 19);
  IMAGE_TWEEN_FIELD("cheight", 20);
  IMAGE_TWEEN_FIELD("srx", 23);
  IMAGE_TWEEN_FIELD("sry", 24);
  IMAGE_TWEEN_FIELD("cx", 25);
  IMAGE_TWEEN_FIELD("cy", 26);
  IMAGE_TWEEN_FIELD("brightness", 38);
  IMAGE_TWEEN_FIELD("text_start", 41);
  IMAGE_TWEEN_FIELD("text_end", 42);
  IMAGE_TWEEN_FIELD("module_cx", 62);
  IMAGE_TWEEN_FIELD("module_cy", 63);
  IMAGE_TWEEN_FIELD("module_cwidth", 64);
  IMAGE_TWEEN_FIELD("module_cheight", 65);
  IMAGE_TWEEN_FIELD("clip_x", 68);
  IMAGE_TWEEN_FIELD("clip_y", 69);
  IMAGE_TWEEN_FIELD("clip_w", 70);
  IMAGE_TWEEN_FIELD("clip_h", 71);
  IMAGE_TWEEN_FIELD("module_alpha", 72);
#undef IMAGE_TWEEN_FIELD

  image.property("red", &imageChannel<0>, &imageSetChannel<0>)
      .property("green", &imageChannel<1>, &imageSetChannel<1>)
      .property("blue", &imageChannel<2>, &imageSetChannel<2>)
      .property("alpha", &imageChannel<3>, &imageSetChannel<3>)
      .property("max_alpha", &imageFloat<&Item::maxAlpha>, &imageSetFloat<&Item::maxAlpha>)
      .property("render_alpha_mult", &imageFloat<&Item::renderAlphaMult>,
                &imageSetFloat<&Item::renderAlphaMult>);

  image.property("order", &imageOrder, &imageSetOrder)
      .property("local_order", &imageLocalOrder, &imageSetLocalOrder)
      .property("tween_order", &imageTweenOrder, &imageSetTweenOrder)
      .def_readwrite("mouse_order", &Item::mouseOrder);

  image.property("wx", &imageWorld<&L::worldLeft, false>)
      .property("wy", &imageWorld<&L::worldTop, false>)
      .property("wcx", &imageWorld<&L::worldCenterX, false>)
      .property("wcy", &imageWorld<&L::worldCenterY, false>)
      .property("wwidth", &imageWorld<&L::worldWidth, false>)
      .property("wheight", &imageWorld<&L::worldHeight, false>)
      .property("mwx", &imageWorld<&L::worldLeft, true>)
      .property("mwy", &imageWorld<&L::worldTop, true>)
      .property("mwcx", &imageWorld<&L::worldCenterX, true>)
      .property("mwcy", &imageWorld<&L::worldCenterY, true>)
      .property("mwwidth", &imageWorld<&L::worldWidth, true>)
      .property("mwheight", &imageWorld<&L::worldHeight, true>)
      .property("wchitx", &imageWorldHitX)
      .property("wchity", &imageWorldHitY)
      .property("radius", &imageRadius)
      .property("cursor_cx", &imageCursorCx)
      .property("cursor_cy", &imageCursorCy)
      .property("cursor_dx", &imageCursorDx)
      .property("cursor_dy", &imageCursorDy);

#define IMAGE_SLOT_VALUE(name, slot, field)                                       \
  image.property(name, &imageSlotValue<&Item::slot, &StillFrameItemImage::field>, \
                 &imageSetSlotValue<&Item::slot, &StillFrameItemImage::field>)
  IMAGE_SLOT_VALUE("texture_x", imageSlot, x);
  IMAGE_SLOT_VALUE("texture_y", imageSlot, y);
  IMAGE_SLOT_VALUE("texture_dx", imageSlot, dx);
  IMAGE_SLOT_VALUE("texture_dy", imageSlot, dy);
  IMAGE_SLOT_VALUE("mask_x", maskSlot, x);
  IMAGE_SLOT_VALUE("mask_y", maskSlot, y);
  IMAGE_SLOT_VALUE("mask_dx", maskSlot, dx);
  IMAGE_SLOT_VALUE("mask_dy", maskSlot, dy);
  IMAGE_SLOT_VALUE("image_scroll_mult", imageSlot, scrollMult);
#undef IMAGE_SLOT_VALUE
  image.property("texture_frame_fps", &imageFrameFps, &imageSetFrameFps)
      .property("texture_frame_pos", &imageFramePos, &imageSetFramePos)
      .property("texture_frame_loop", &imageFrameLoop, &imageSetFrameLoop)
      .property("has_texture", &imageHasTexture<&Item::imageSlot>)
      .property("has_mask", &imageHasTexture<&Item::maskSlot>);

  image.property("shadow_dx", &imageFloat<&Item::shadowDx>, &imageSetFloat<&Item::shadowDx>)
      .property("shadow_dy", &imageFloat<&Item::shadowDy>, &imageSetFloat<&Item::shadowDy>)
      .property("shadow_dw", &imageFloat<&Item::shadowDw>, &imageSetFloat<&Item::shadowDw>)
      .property("shadow_dh", &imageFloat<&Item::shadowDh>, &imageSetFloat<&Item::shadowDh>)
      .property("text_count", &imageTextCount)
      .property("blur", &imageEffect<&StillFrameEffect::blur>,
                &imageSetEffect<&StillFrameEffect::blur>)
      .property("blur_power", &imageEffect<&StillFrameEffect::blurPower>,
                &imageSetEffect<&StillFrameEffect::blurPower>)
      .property("blur_speed", &imageEffect<&StillFrameEffect::blurSpeed>,
                &imageSetEffect<&StillFrameEffect::blurSpeed>)
      .property("power", &imageEffect<&StillFrameEffect::power>,
                &imageSetEffect<&StillFrameEffect::power>)
      .property("tesselation", &imageTesselation, &imageSetTesselation);

  image.property("onMouseOver", &imageHandler<ON_MOUSE_OVER>, &imageSetHandler<ON_MOUSE_OVER>)
      .property("onMouseOut", &imageHandler<ON_MOUSE_OUT>, &imageSetHandler<ON_MOUSE_OUT>)
      .property("onMouseDown", &imageHandler<ON_MOUSE_DOWN>, &imageSetHandler<ON_MOUSE_DOWN>)
      .property("onMouseDblDown", &imageHandler<ON_MOUSE_DBL_DOWN>,
                &imageSetHandler<ON_MOUSE_DBL_DOWN>)
      .property("onMouseUp", &imageHandler<ON_MOUSE_UP>, &imageSetHandler<ON_MOUSE_UP>)
      .property("onMouse1Down", &imageHandler<ON_MOUSE1_DOWN>, &imageSetHandler<ON_MOUSE1_DOWN>)
      .property("onMouse1DblDown", &imageHandler<ON_MOUSE1_DBL_DOWN>,
                &imageSetHandler<ON_MOUSE1_DBL_DOWN>)
      .property("onMouse1Up", &imageHandler<ON_MOUSE1_UP>, &imageSetHandler<ON_MOUSE1_UP>)
      .property("onAction", &imageHandler<ON_ACTION>, &imageSetHandler<ON_ACTION>);
}

void registerImageClass(lua_State* state) {
  ImageClassBinding image("Image");
  bindImageProperties(image);
  bindImageMethods(image);
  bindImageParts(image);
  luabind::module(state)[image];
  const RenderSettings& settings = renderSettings();
  lua_pushnumber(state, lua_Number(settings.sfVirtualHeight));
  lua_setglobal(state, "__STILL_HEIGHT");
  lua_pushnumber(state, lua_Number(settings.sfVirtualWidth));
  lua_setglobal(state, "__STILL_WIDTH");
}

StillFrameScriptDataItem* scriptItemAt(lua_State* state, int index) {
  if (!state) return nullptr;
  return stillFrameItemOf(luabind::object(luabind::from_stack(state, index)));
}
