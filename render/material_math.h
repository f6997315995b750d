// Small numbers of the material and pass set-up: the environment colour
// that switches specular on, and the inverse that is 0 for 0.
#pragma once

// An environment colour with a channel at or above this turns specular on.
constexpr float kSpecularThreshold = 0.0001f;

inline float inverseOrZero(float x) { return x == 0.0f ? 0.0f : 1.0f / x; }
