// The times of day as the descriptions name them, by the engine's own names.
#pragma once

#include <string>

#include "geometry/model_property.h"

// The index of the named time of day; -1 for a word that names none.
inline int timeOfDayIndex(const std::string& word) {
  for (int i = 0; i < ModelProperty::kTimesOfDay; ++i) {
    if (word == kTimeOfDayNames[i]) return i;
  }
  return -1;
}
