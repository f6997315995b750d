// The words of the scene description that its parser and its printer
// share.
#pragma once

#include <cstdint>

#include "geometry/zelk_light.h"

// A light's material and mode by their values.
inline const char* const kSceneLightMaterialNames[] = {"exterior", "interior", "both"};
inline const char* const kSceneLightModeNames[] = {"none", "hollywood", "replace", "add"};
// Light flag bits the reader clears or derives from the name: a description
// never states them.
inline constexpr uint32_t kSceneLightDerivedFlags =
    ZelkLight::kPushed | ZelkLight::kAllocated | ZelkLight::kRuntimeState | ZelkLight::kShadow |
    ZelkLight::kFill;
