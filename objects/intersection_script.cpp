// Script classes of the intersection helper. The rectangles are handed out by
// reference, so `intersect.box1.x = 5` writes the helper's own rectangle.
#include "objects/intersection_script.h"

#include "objects/intersection_helper.h"
#include "render/still_frame_services.h"
#include "script/lua_binding.h"
#include "script/script_number.h"

namespace {

// Overloads on a const reference let luabind bind these free functions as methods; the object
// argument only selects the class and is not read.
const char* helperClassOf(const IntersectionHelper&) { return "IntersectionHelper"; }
const char* rectClassOf(const IntersectionHelperData2D&) { return "IntersectionHelperData2D"; }

// The member pointer is a template argument, so one getter and one setter serve the five float
// fields, and each instantiation is a plain function whose address a property can take.
template <float IntersectionHelperData2D::*Field>
float getField(const IntersectionHelperData2D& rect) {
  return rect.*Field;
}
template <float IntersectionHelperData2D::*Field>
void setField(IntersectionHelperData2D& rect, double value) {
  rect.*Field = scriptFloat(value);
}

// The interface item a script passed. Nil, and any value that is not an
// interface item, give null, which `setup` refuses.
const StillFrameItemView* scriptItem(const luabind::object& value) {
  // The type is tested before the value is pushed, so this early return has no stack slot to clean
  // up.
  if (!value.is_valid() || luabind::type(value) != LUA_TUSERDATA) return nullptr;
  lua_State* state = value.interpreter();
  // The item lookup reads from a stack index, so the value goes on top at -1 and is popped
  // afterwards to keep the stack balanced.
  value.push(state);
  const StillFrameItemView* item = stillFrameItemFromScript(state, -1);
  lua_pop(state, 1);
  return item;
}

bool rectSetup(IntersectionHelperData2D& rect, const luabind::object& item, double a, double b) {
  return rect.setup(scriptItem(item), scriptFloat(a), scriptFloat(b));
}

}  // namespace

void registerIntersectionScript(lua_State* state, IntersectionHelper& helper) {
  using namespace luabind;
  using Rect = IntersectionHelperData2D;
  // box1 and box2 are read-only, so a script cannot replace a whole rectangle, but the fields
  // inside stay writable through the property setters.
  module(state)[class_<IntersectionHelper>("IntersectionHelper")
                    .def("classof", &helperClassOf)
                    .def_readonly("box1", &IntersectionHelper::box1)
                    .def_readonly("box2", &IntersectionHelper::box2)
                    .def("testBox2Box", &IntersectionHelper::testBox2Box),
                class_<Rect>("IntersectionHelperData2D")
                    .def("classof", &rectClassOf)
                    .property("x", &getField<&Rect::x>, &setField<&Rect::x>)
                    .property("y", &getField<&Rect::y>, &setField<&Rect::y>)
                    .property("width", &getField<&Rect::width>, &setField<&Rect::width>)
                    .property("height", &getField<&Rect::height>, &setField<&Rect::height>)
                    .property("angle", &getField<&Rect::angle>, &setField<&Rect::angle>)
                    .def("setup", &rectSetup)];
  // This follows the module call because luabind can only wrap a pointer to a class it has
  // registered. The raw pointer leaves ownership with the caller.
  globals(state)["intersect"] = &helper;
}
