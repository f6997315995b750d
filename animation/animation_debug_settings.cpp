// The reader of the animation debug settings.
#include "animation/animation_debug_settings.h"

#include "core/config_store.h"

AnimationDebugSettings& animationDebugSettings() {
  static AnimationDebugSettings settings;
  return settings;
}

void readAnimationDebugSettings() {
  if (!g_config) return;
  AnimationDebugSettings& s = animationDebugSettings();
  const AnimationDebugSettings defaults;
  s.animationName = g_config->readString("debug", "debug_animation_name", defaults.animationName);
  s.boneName = g_config->readString("debug", "debug_bone_name", defaults.boneName);
}
