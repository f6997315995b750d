// The reader of the animation debug settings.
#include "animation/animation_debug_settings.h"

#include "core/config_store.h"
#include "core/setting_rows.h"

namespace {

// The record's own initial values are the code defaults.
SettingTable animationDebugTable(AnimationDebugSettings& s) {
  static const AnimationDebugSettings defaults;
  return {{"debug",
           {{&s.animationName, "debug_animation_name", defaults.animationName.c_str()},
            {&s.boneName, "debug_bone_name", defaults.boneName.c_str()}}}};
}

}  // namespace

AnimationDebugSettings& animationDebugSettings() {
  static AnimationDebugSettings settings;
  return settings;
}

void readAnimationDebugSettings() {
  if (g_config) readSettingTable(*g_config, animationDebugTable(animationDebugSettings()));
}
