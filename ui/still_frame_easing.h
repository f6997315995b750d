// The 38 easing curves of the interface's tweens, by name and index. The
// same table serves the module animations' cross-fades.
#pragma once

// Number of easings; an unknown name maps to kUnknownEasing.
constexpr int kEasingCount = 38;
constexpr int kUnknownEasing = 39;

// 0..37 for a known name (compared exactly), else kUnknownEasing.
int easingIndex(const char* name);
// The name of a valid index, else null.
const char* easingName(int index);
// The value of easing `index` at elapsed time t with start b, change c and
// duration d (amplitude and period left at their defaults). An index outside
// the table gives the linear curve.
float evaluateEasing(int index, float t, float b, float c, float d);
