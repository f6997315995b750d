// Script class "Blender" over `BlenderHeader`. Times and lengths are taken at
// float precision; the envelope itself refuses negative ones.
#include "core/blender_header.h"
#include "script/blender_script.h"
#include "script/lua_binding.h"
#include "script/script_number.h"

namespace {

const char* blenderClassOf(const BlenderHeader&) { return "Blender"; }
bool blenderStart(BlenderHeader& envelope, double start, double length) {
  return envelope.setStart(scriptFloat(start), scriptFloat(length));
}
bool blenderFinish(BlenderHeader& envelope, double end, double length) {
  return envelope.setFinish(scriptFloat(end), scriptFloat(length));
}
bool blenderHigh(BlenderHeader& envelope, double level) { return envelope.setHigh(scriptFloat(level)); }
bool blenderLow(BlenderHeader& envelope, double level) { return envelope.setLow(scriptFloat(level)); }
bool blenderRun(BlenderHeader& envelope) { return envelope.run(); }
void blenderStop(BlenderHeader& envelope) { envelope.stop(); }
bool blenderEnabled(const BlenderHeader& envelope) { return envelope.isEnabled(); }

}  // namespace

void registerBlender(lua_State* state) {
  using namespace luabind;
  module(state)[class_<BlenderHeader>("Blender")
                    .def("classof", &blenderClassOf)
                    .def("start", &blenderStart)
                    .def("finish", &blenderFinish)
                    .def("high", &blenderHigh)
                    .def("low", &blenderLow)
                    .def("run", &blenderRun)
                    .def("stop", &blenderStop)
                    .def("enabled", &blenderEnabled)];
}

void pushBlender(lua_State* state, BlenderHeader* envelope) {
  luabind::object(state, envelope).push(state);
}
