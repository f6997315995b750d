// The script class "SFLayer" as the layer's text support function sees it,
// and the call of that function.
#include "core/log.h"
#include "modules/zelk_sf_layer.h"
#include "script/lua_binding.h"
#include "script/script_bool_call.h"
#include "script/script_engine.h"
#include "ui/still_frame_item_events.h"

namespace {

const char* zslClassOf(const ZelkSFLayer&) { return "SFLayer"; }

struct ZslTextArguments {
  StillFrameScriptDataItem* item;
  ZelkSFLayer* layer;
};

int zslPushText(lua_State* state, const void* context) {
  const auto& a = *static_cast<const ZslTextArguments*>(context);
  pushStillFrameItem(state, a.item);
  luabind::object(state, a.layer).push(state);
  return 2;
}

}  // namespace

void registerSfLayerScriptClass(lua_State* state) {
  using namespace luabind;
  module(state)[class_<ZelkSFLayer>("SFLayer").def("classof", &zslClassOf)];
}

void callSfLayerTextSupport(StillFrameScriptDataItem* item, ZelkSFLayer* layer) {
  static bool running = false;
  if (running || !g_scriptEngine) return;
  const char* name = "__sys_support_texture_text";
  running = true;
  ZslTextArguments arguments{item, layer};
  const ScriptBoolOutcome outcome =
      callScriptBoolFunction(g_scriptEngine->context(), name, &zslPushText, &arguments);
  running = false;
  if (outcome.status == ScriptBoolOutcome::kFailed ||
      outcome.status == ScriptBoolOutcome::kNotBoolean) {
    logScriptError("SF Function Exception %s: Unknown", name);
  }
}
