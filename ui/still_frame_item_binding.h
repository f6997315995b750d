// What the binding units of the item class "Image" share: the class under
// construction, to which each unit adds its members. Include it after
// script/lua_binding.h; ordinary headers never include it.
#pragma once

#include "script/lua_binding.h"

class StillFrameScriptDataItem;

using ImageClassBinding = luabind::class_<StillFrameScriptDataItem>;

// Identity, flags, transform, colour, orders, world, image-slot, module,
// shadow, text, effect and event-handler properties
// (still_frame_item_script.cpp).
void bindImageProperties(ImageClassBinding& image);
// Events, placement, image slots, life, styles, texts, links, children and
// tweens (still_frame_item_script_methods.cpp).
void bindImageMethods(ImageClassBinding& image);
// The members over the particle part, the scroll controller, the registry's
// clone and the text's symbol rectangles (still_frame_item_script_parts.cpp).
void bindImageParts(ImageClassBinding& image);
