// The binding of "Animations" over AnimationDataManagerScript.
#include "animation/animations_script.h"

#include <cmath>
#include <cstdint>
#include <string>

#include "animation/animation_data_manager_script.h"
#include "script/lua_binding.h"

namespace {

using Animations = AnimationDataManagerScript;

// Gives Lua scripts the class "Animations" and one global object of it, "animations". The small
// functions adapt script values to the C++ calls: indices arrive as doubles and pass through
// scriptIndex, strings are handed on as C strings.
const char* classOf(const Animations&) { return "Animations"; }

// A script's index as an int32: fractions dropped, the ends clamped, and
// what is not a number outside every list.
int32_t scriptIndex(double value) {
  // NaN compares false with both limits below and would reach the cast, which is undefined for it,
  // so it is sorted out first.
  if (std::isnan(value)) return -1;
  if (value <= double(INT32_MIN)) return INT32_MIN;
  if (value >= double(INT32_MAX)) return INT32_MAX;
  // The cast drops the fraction towards zero, so 2.9 gives 2 and -0.5 gives 0.
  return int32_t(value);
}

int count(Animations& a) { return a.count(); }
std::string name(Animations& a, double index) { return a.name(scriptIndex(index)); }
std::string group(const Animations& a) { return a.group(); }
void setGroup(Animations& a, const std::string& value) { a.selectGroup(value.c_str()); }
bool shared(const Animations& a) { return a.shared(); }
void setShared(Animations& a, bool value) { a.setShared(value); }
int groupCount(Animations& a) { return a.groupCount(); }
std::string groupName(const Animations& a, double index) {
  return a.groupName(scriptIndex(index));
}
std::string findGroup(Animations& a, const std::string& value) {
  return a.findGroup(value.c_str());
}

}  // namespace

void registerAnimationsScript(lua_State* state, AnimationDataManagerScript& animations) {
  using namespace luabind;
  module(state)[class_<Animations>("Animations")
                    .def("classof", &classOf)
                    .def("count", &count)
                    .def("name", &name)
                    .property("group", &group, &setGroup)
                    .property("shared", &shared, &setShared)
                    .def("group_count", &groupCount)
                    .def("group_name", &groupName)
                    .def("find_group", &findGroup)];
  // The class has to be registered first, or luabind cannot convert the pointer. Lua does not own
  // the object, so it must outlive the scripts' use of it.
  globals(state)["animations"] = &animations;
}
