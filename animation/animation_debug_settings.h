// The two settings of section "debug" that name an animation and a bone to
// single out while debugging; read at every configuration pass, used by no
// animation code.
#pragma once

#include <string>

// The initial values are also the reader's code defaults.
struct AnimationDebugSettings {
  std::string animationName = "npc2.idle";
  std::string boneName = "root";
};

AnimationDebugSettings& animationDebugSettings();
// "debug_animation_name" and "debug_bone_name".
void readAnimationDebugSettings();
