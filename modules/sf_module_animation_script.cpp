// The animation methods of "SFModule": "anim_create" .. "anim_delete", with
// the play table of "anim_play".
#include <string>

#include "modules/sf_module_queries_binding.h"
#include "modules/sf_module_script.h"
#include "ui/still_frame_script_data_item.h"

namespace {

using luabind::object;

// Tests the exact Lua type, so nothing is converted: a missing key or id = 5 gives the fallback,
// not "5".
std::string smaText(const object& table, const char* key, const char* fallback = "") {
  const object value = table[key];
  return luabind::type(value) == LUA_TSTRING ? luabind::object_cast<std::string>(value)
                                             : std::string(fallback);
}
// Just as strict: fps = "10" is a string and gives the fallback of 5, not 10.
double smaNumber(const object& table, const char* key, double fallback) {
  const object value = table[key];
  return luabind::type(value) == LUA_TNUMBER ? luabind::object_cast<double>(value) : fallback;
}

StillFrameScriptDataItem* smaCreate(SFModuleScript& m, const char* id, const char* path,
                                    const char* blend) {
  return m.createAnimation(id, path, blend);
}

// {path, id, loop = -1, fps = 5, prefix, smooth = false, func}: "func" a
// text names the end function; a table gives it and its two arguments.
bool smaPlay(SFModuleScript& m, const object& table) {
  if (luabind::type(table) != LUA_TTABLE) return false;
  std::string function, first, second;
  // Without a "func" key the value is nil, both branches are passed over and the three texts stay
  // empty, which stands for no end call.
  const object func = table["func"];
  if (luabind::type(func) == LUA_TSTRING) {
    function = luabind::object_cast<std::string>(func);
  } else if (luabind::type(func) == LUA_TTABLE) {
    // Lua counts from 1, so func[1] is the function and func[2] and func[3] its arguments. A part
    // that is no string stays empty: {"done", 5, "x"} gives "done", "" and "x".
    std::string* parts[3] = {&function, &first, &second};
    for (int k = 0; k < 3; ++k) {
      const object part = func[k + 1];
      if (luabind::type(part) == LUA_TSTRING) *parts[k] = luabind::object_cast<std::string>(part);
    }
  }
  // Only a boolean true switches it on; smooth = 1 leaves it off.
  const object smooth = table["smooth"];
  const bool smoothOn = luabind::type(smooth) == LUA_TBOOLEAN && luabind::object_cast<bool>(smooth);
  // The texts passed here are temporaries and locals that end with this call, so playAnimation has
  // to copy what it keeps. The loop number is cut toward zero: 2.7 becomes 2.
  return m.playAnimation(smaText(table, "id").c_str(), smaText(table, "path").c_str(),
                         int32_t(smaNumber(table, "loop", -1.0)),
                         float(smaNumber(table, "fps", 5.0)), smaText(table, "prefix").c_str(),
                         smoothOn, function.c_str(), first.c_str(), second.c_str());
}
bool smaStop(SFModuleScript& m, const char* id) { return m.stopAnimation(id); }
bool smaIsPlay(const SFModuleScript& m, const char* id) { return m.isAnimationPlaying(id); }
float smaLength(const SFModuleScript& m, const char* id) { return m.animationLength(id); }
bool smaVisible(SFModuleScript& m, const char* id, bool visible) {
  return m.showAnimation(id, visible);
}
// A null style becomes an empty text, the same call that smaDeleteNow makes.
bool smaDelete(SFModuleScript& m, const char* id, const char* style) {
  return m.deleteAnimation(id, style ? style : "");
}
bool smaDeleteNow(SFModuleScript& m, const char* id) { return m.deleteAnimation(id, ""); }

}  // namespace

// Each free function takes the module as its first parameter, which is the object the script calls
// the method on. The two "anim_delete" entries are overloads told apart by their argument count,
// so a script may leave the style out.
void defineSfModuleAnimationMethods(luabind::class_<SFModuleScript>& c) {
  c.def("anim_create", &smaCreate)
      .def("anim_play", &smaPlay)
      .def("anim_stop", &smaStop)
      .def("anim_is_play", &smaIsPlay)
      .def("anim_length", &smaLength)
      .def("anim_visible", &smaVisible)
      .def("anim_delete", &smaDelete)
      .def("anim_delete", &smaDeleteNow);
}
