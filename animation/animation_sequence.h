// Animation sequences: what a model plays next on one of its layers, compiled
// from the short texts that scripts, dialogs and model data write
// ("0.3[x0.5 run x2 ,1.5]", "[idle_a] &0.3[idle_b]") into entries.
#pragma once

#include <cstdint>

#include "core/grow_array.h"

struct AnimationSequenceEntry {
  // Entry flag values.
  static constexpr uint32_t kStartRelative = 1;   // start is a fraction of the animation
  static constexpr uint32_t kLengthRelative = 2;  // length is a number of plays
  static constexpr uint32_t kBackwards = 4;
  static constexpr uint32_t kLooping = 8;
  static constexpr uint32_t kRandomStart = 16;
  static constexpr uint32_t kPartial = 32;  // weight below 1: plays with the full entry before it
  static constexpr uint32_t kNoBlend = 64;

  // Fills the entry; false when its duration comes out 0 (an animation of a
  // single frame cannot be an entry).
  bool set(const char* animation, double blend, double speedFactor, double playLength,
           bool lengthRelative, double startAt, bool startRelative, bool backwards,
           double entryWeight, bool noBlend, bool tolerateMissing);

  uint32_t flags = 0;
  char name[128] = {};
  uint8_t reserved[4] = {};
  double duration = 0.0;
  double blendPeriod = 1.0;
  double start = 0.0;
  double length = 1.0;
  double speed = 1.0;
  double weight = 1.0;
};

class AnimationSequence {
 public:
  // Sequence flag values.
  static constexpr uint32_t kIdle = 1;         // replayed whenever its last entry ran out
  static constexpr uint32_t kReportsEnd = 2;  // "^": drops the idle and reports its end

  // Compiles the text, appending entries. Syntax errors are logged with the
  // text and a marker under the failing position; the entries appended
  // before an error stay.
  bool parse(const char* text, bool tolerateMissing = false);
  // Frees the entries and keeps the flags.
  void clear() { entries.release(); }

  uint32_t flags = 0;
  GrowArray<AnimationSequenceEntry> entries;

 private:
  bool normalizeWeights();
};
