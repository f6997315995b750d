// Script class "Color" over `ARGBColor`: the four channels as read-write
// properties and the setters that store half the given intensity.
#include "core/argb_color.h"
#include "script/color_script.h"
#include "script/lua_binding.h"
#include "script/script_number.h"

namespace {

const char* colorClassOf(const ARGBColor&) { return "Color"; }

float getA(const ARGBColor& color) { return color.a; }
float getR(const ARGBColor& color) { return color.r; }
float getG(const ARGBColor& color) { return color.g; }
float getB(const ARGBColor& color) { return color.b; }
void setA(ARGBColor& color, double value) { color.a = scriptFloat(value); }
void setR(ARGBColor& color, double value) { color.r = scriptFloat(value); }
void setG(ARGBColor& color, double value) { color.g = scriptFloat(value); }
void setB(ARGBColor& color, double value) { color.b = scriptFloat(value); }

void colorSet(ARGBColor& color, double r, double g, double b) {
  color.set(scriptFloat(r), scriptFloat(g), scriptFloat(b));
}
bool colorSetHex(ARGBColor& color, const char* text) { return color.parseHalf(text); }
bool colorSetInt(ARGBColor& color, double value) { return color.setArgbHalf(scriptPacked32(value)); }

}  // namespace

void registerColor(lua_State* state) {
  using namespace luabind;
  module(state)[class_<ARGBColor>("Color")
                    .def("classof", &colorClassOf)
                    .property("a", &getA, &setA)
                    .property("r", &getR, &setR)
                    .property("g", &getG, &setG)
                    .property("b", &getB, &setB)
                    .def("set", &colorSet)
                    .def("setHex", &colorSetHex)
                    .def("setInt", &colorSetInt)];
}

void pushColor(lua_State* state, ARGBColor* color) { luabind::object(state, color).push(state); }
