// Animation sequences: what a model plays next on one of its layers, compiled
// from the short texts that scripts, dialogs and model data write
// ("0.3[x0.5 run x2 ,1.5]", "[idle_a] &0.3[idle_b]") into entries, and kept
// in saved games and compiled rules files as 184-byte records.
#pragma once

#include <cstdint>

#include "core/grow_array.h"

class DataStream;

// What a sequence needs of the animations it names. The animation data
// manager answers it; the application connects it at start-up.
class AnimationDataLookup {
 public:
  virtual ~AnimationDataLookup() = default;
  // Whether the file database holds the animation's ".ani4" file.
  virtual bool hasAnimationFile(const char* name) = 0;
  // Finds or creates the animation's item and loads its data when not yet
  // loaded; its frame count and flags (bit 0: looping), or false when the
  // data cannot be had (the manager logs its own reasons).
  virtual bool animationFrames(const char* name, int32_t& frameCount, uint32_t& flags) = 0;
};

// Null until connected. Before that every animation counts as present and
// one second long, so sequences compile without animation data.
AnimationDataLookup* animationDataLookup();
void setAnimationDataLookup(AnimationDataLookup* lookup);

struct AnimationSequenceEntry {
  // The size of one entry in memory and in streams.
  static constexpr int32_t kBytes = 184;
  static constexpr int32_t kNameMax = 127;

  // Entry flag values.
  static constexpr uint32_t kStartRelative = 1;   // start is a fraction of the animation
  static constexpr uint32_t kLengthRelative = 2;  // length is a number of plays
  static constexpr uint32_t kBackwards = 4;
  static constexpr uint32_t kLooping = 8;
  static constexpr uint32_t kRandomStart = 16;
  static constexpr uint32_t kPartial = 32;  // weight below 1: plays with the full entry before it
  static constexpr uint32_t kNoBlend = 64;

  // Fills the entry; a negative start is a random one (stored as 0). The
  // duration comes from the animation data, or is 1 second for a missing
  // animation when that is tolerated. False when the animation cannot be
  // loaded or its duration is not above 0 (an animation of a single frame
  // cannot be an entry).
  bool set(const char* animation, double blend, double speedFactor, double playLength,
           bool lengthRelative, double startAt, bool startRelative, bool backwards,
           double entryWeight, bool noBlend, bool tolerateMissing);
  // Loads the named animation and takes its duration, (frames - 1) x 0.04
  // seconds, and its looping flag. False, logged, when it cannot be loaded.
  bool computeDuration();

  uint32_t flags = 0;
  char name[kNameMax + 1] = {};
  uint8_t reserved[4] = {};  // zero in memory and in streams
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

  // Compiles the text, appending entries (callers pass an empty sequence).
  // Syntax errors are logged with the text and a marker under the failing
  // position; the entries appended before an error stay.
  bool parse(const char* text, bool tolerateMissing = false);
  // Frees the entries and keeps the flags.
  void clear() { entries.release(); }

  // u32 flags, u32 entry count, then the 184-byte entries: the bytes
  // written, or the first negative result.
  int32_t write(DataStream& stream) const;
  // The same form into the emptied entries, sized exactly to the count.
  // Streams come from saved games and rules files: a count the bytes left
  // cannot hold, or an entry whose duration or speed is not a positive
  // number, or with a value that is not a finite number, fails the read
  // (logged) and leaves no entries.
  int32_t read(DataStream& stream);

  uint32_t flags = 0;
  GrowArray<AnimationSequenceEntry> entries;

 private:
  // Gives each full entry the weight its partial entries leave; false
  // (logged, the entries emptied) when they take more than all of it.
  bool normalizeWeights();
};
