// The "Texture" class: the rectangle and scroll speeds of an image slot to
// read and write, and its animation to read.
#include "ui/still_frame_texture_script.h"

#include "script/lua_binding.h"
#include "ui/still_frame_item_image.h"

namespace {

// Exposes an item's image slot to Lua through luabind. The small free functions here take the slot
// as their first argument and serve as a method and as property getters, while the rectangle and
// scroll fields are bound straight to the members.
const char* slotClassOf(const StillFrameItemImage&) { return "Texture"; }
float slotAnimDuration(const StillFrameItemImage& slot) { return slot.animDuration(); }
float slotAnimPos(const StillFrameItemImage& slot) { return slot.anim.pos; }
// True while a layer is still pending for the slot's animation.
bool slotAnimWaitSync(const StillFrameItemImage& slot) { return slot.anim.pendingLayer != nullptr; }

}  // namespace

void registerTextureClass(lua_State* state) {
  using namespace luabind;
  using T = StillFrameItemImage;
  // The module has no name, so the class lands in the global table. No constructor is bound, so
  // scripts work on slots handed to them from C++. The three properties have a getter and no
  // setter, which makes them read-only.
  module(state)[class_<StillFrameItemImage>("Texture")
                    .def("classof", &slotClassOf)
                    .def_readwrite("x", &T::x)
                    .def_readwrite("y", &T::y)
                    .def_readwrite("dx", &T::dx)
                    .def_readwrite("dy", &T::dy)
                    .def_readwrite("sx", &T::sx)
                    .def_readwrite("sy", &T::sy)
                    .def_readwrite("sdx", &T::sdx)
                    .def_readwrite("sdy", &T::sdy)
                    .property("anim_duration", &slotAnimDuration)
                    .property("anim_uniform_pos", &slotAnimPos)
                    .property("anim_wait_sync", &slotAnimWaitSync)];
}
