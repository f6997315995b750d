// The lip-sync track list and its binding as "Morph".
#include "animation/morph_script.h"

#include <cmath>

#include "files/file_database.h"
#include "script/lua_binding.h"

namespace {

constexpr const char* kTrackExtension = ".lip";

const char* morphClassOf(const MorphScript&) { return "Morph"; }

// A script's index as an int32: fractions dropped, the ends clamped, and
// what is not a number outside the list.
int32_t trackIndex(double value) {
  if (std::isnan(value)) return 0;
  if (value <= double(INT32_MIN)) return INT32_MIN;
  if (value >= double(INT32_MAX)) return INT32_MAX;
  return int32_t(value);
}

int morphCount(const MorphScript& m) { return m.count(); }
std::string morphName(const MorphScript& m, double index) { return m.name(trackIndex(index)); }

}  // namespace

int32_t MorphScript::count() const {
  return g_fileDatabase ? g_fileDatabase->countFiles(kTrackExtension, "") : 0;
}

std::string MorphScript::name(int32_t index) const {
  if (index < 1 || index > count()) return "Invalid INDEX";
  const uint32_t id = g_fileDatabase->fileIdAt(kTrackExtension, index - 1, "");
  const char* text = id ? g_fileDatabase->fileName(id) : nullptr;
  return text ? text : "Invalid index";
}

void registerMorphScript(lua_State* state, MorphScript& morphs) {
  using namespace luabind;
  module(state)[class_<MorphScript>("Morph")
                    .def("classof", &morphClassOf)
                    .def("count", &morphCount)
                    .def("name", &morphName)];
  globals(state)["morphs"] = &morphs;
}
