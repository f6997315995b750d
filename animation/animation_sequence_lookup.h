// The animation data manager as sequences see it: whether an animation has a
// file, and its frame count and flags once loaded. The application connects
// it with `setAnimationDataLookup(managerAnimationLookup())` once the
// animation core exists, and disconnects it before the core goes.
#pragma once

#include "animation/animation_sequence.h"

// Answers through `g_animation`: without an animation core no animation has
// a file and none can be loaded.
AnimationDataLookup* managerAnimationLookup();
