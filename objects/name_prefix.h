// The prefix test of the object and element names whose leading word marks
// what they are ("grid_", "npc_", "shadow_", "castshadow_").
#pragma once

#include <cstring>

// Whether the text begins with the prefix.
inline bool startsWith(const char* text, const char* prefix) {
  return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}
