// An interface item's effect part: its running tweens (the fields they
// animate) and its post effect. The tweens themselves are stepped by the
// effect code.
#pragma once

#include <cstring>
#include <string>
#include <vector>

struct StillFrameTween {
  // The animated field's name ("alpha", "x", ...).
  std::string field;
};

class StillFrameEffect {
 public:
  bool hasTweens() const { return !tweens.empty(); }
  bool hasTween(const char* field) const {
    for (const StillFrameTween& tween : tweens) {
      if (tween.field == field) return true;
    }
    return false;
  }
  void clear() { tweens.clear(); }

  std::vector<StillFrameTween> tweens;
};
