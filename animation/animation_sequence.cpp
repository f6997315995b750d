// Sequence entries and their durations from the animation data, the weights
// of entries played together, and the stream form kept in saved games and
// compiled rules files.
#include "animation/animation_sequence.h"

#include <cmath>

#include "core/data_stream.h"
#include "core/field_io.h"
#include "core/log.h"
#include "core/text_helpers.h"

namespace {

// Fills sequence entries, balances the weights of those played together and moves them to and from
// streams. Filling an entry asks the one shared lookup for its frame count and looping flag.
// Weights are settled only once the entries are in place, since a full entry's share depends on
// the partial ones after it. Entries read from a stream keep their stored duration and weight,
// which are checked rather than computed again.
AnimationDataLookup* g_animationDataLookup = nullptr;

// Seconds per frame: animations run at 25 frames a second.
constexpr double kFrameSeconds = 0.04;

// The fields add up to 4 + 128 + 4 + 6 x 8 = 184 bytes, the kBytes that read passes to
// entries.load, so a change here must be matched in readEntry and in that constant.
int32_t writeEntry(DataStream& stream, const AnimationSequenceEntry& entry) {
  static const uint8_t kZero[4] = {};
  // The name up to its terminator and zeros after it: whatever a reused
  // buffer held past the name stays out of the stream.
  char name[AnimationSequenceEntry::kNameMax + 1] = {};
  copyToNameBuffer(name, entry.name);
  FieldWriter w(stream);
  w.u32(entry.flags)
      .bytes(name, int32_t(sizeof name))
      .bytes(kZero, int32_t(sizeof kZero))
      .f64(entry.duration)
      .f64(entry.blendPeriod)
      .f64(entry.start)
      .f64(entry.length)
      .f64(entry.speed)
      .f64(entry.weight);
  return w.result();
}

bool positiveNumber(double v) { return std::isfinite(v) && v > 0.0; }

int32_t readEntry(DataStream& stream, AnimationSequenceEntry& entry) {
  FieldReader r(stream);
  uint8_t reserved[4];
  r.u32(entry.flags)
      .bytes(entry.name, int32_t(sizeof entry.name))
      .bytes(reserved, int32_t(sizeof reserved))
      .f64(entry.duration)
      .f64(entry.blendPeriod)
      .f64(entry.start)
      .f64(entry.length)
      .f64(entry.speed)
      .f64(entry.weight);
  if (!r) {
    logSystemError("Animation sequence entry cut short in stream");
    return r.result();
  }
  // A stream can fill all 128 bytes of the name, so the last one is forced to zero before the name
  // is logged as a string.
  entry.name[AnimationSequenceEntry::kNameMax] = '\0';
  // The layers divide by the duration and the speed.
  if (!positiveNumber(entry.duration) || !positiveNumber(entry.speed)) {
    logSystemError("Invalid animation sequence entry [%s]: duration=%f, speed=%f", entry.name,
                   entry.duration, entry.speed);
    return -1;
  }
  if (!std::isfinite(entry.blendPeriod) || !std::isfinite(entry.start) ||
      !std::isfinite(entry.length) || !std::isfinite(entry.weight)) {
    logSystemError("Invalid animation sequence entry [%s]: a value is not a number", entry.name);
    return -1;
  }
  return r.result();
}

}  // namespace

AnimationDataLookup* animationDataLookup() { return g_animationDataLookup; }

void setAnimationDataLookup(AnimationDataLookup* lookup) { g_animationDataLookup = lookup; }

bool AnimationSequenceEntry::set(const char* animation, double blend, double speedFactor,
                                 double playLength, bool lengthRelative, double startAt,
                                 bool startRelative, bool backwards, double entryWeight,
                                 bool noBlend, bool tolerateMissing) {
  flags = (startRelative ? kStartRelative : 0) | (lengthRelative ? kLengthRelative : 0) |
          (backwards ? kBackwards : 0) | (startAt < 0.0 ? kRandomStart : 0) |
          (noBlend ? kNoBlend : 0);
  copyToNameBuffer(name, animation ? animation : "");
  blendPeriod = blend;
  speed = speedFactor;
  length = playLength;
  start = startAt < 0.0 ? 0.0 : startAt;
  weight = entryWeight;
  if (weight < 1.0) flags |= kPartial;
  // A random start was stored as 0 above, so a backwards entry with one also gets 1.0 here and
  // carries kRandomStart beside kStartRelative.
  if (backwards && start == 0.0) {
    // A backwards entry starts at its end.
    start = 1.0;
    flags |= kStartRelative;
  }
  AnimationDataLookup* lookup = animationDataLookup();
  // Tolerance covers only a missing file: one that exists but cannot be loaded still goes through
  // computeDuration and fails the entry.
  if (tolerateMissing && lookup && !lookup->hasAnimationFile(name)) {
    duration = 1.0;
  } else if (!computeDuration()) {
    return false;
  }
  // One frame gives 0; a stored count below one would give less, and the
  // layers divide by the duration.
  return duration > 0.0;
}

bool AnimationSequenceEntry::computeDuration() {
  AnimationDataLookup* lookup = animationDataLookup();
  if (!lookup) {
    duration = 1.0;
    return true;
  }
  int32_t frameCount = 0;
  uint32_t animationFlags = 0;
  if (!lookup->animationFrames(name, frameCount, animationFlags)) {
    return logSystemError("Animation stack compiler: Can't load animation [%s] data", name);
  }
  // The duration counts the gaps between frames: 26 frames give 25 x 0.04 = 1 second.
  duration = (double(frameCount) - 1.0) * kFrameSeconds;
  if (animationFlags & 1) {
    flags |= kLooping;
  } else {
    flags &= ~kLooping;
  }
  return true;
}

// Walks from the back so that partial weights are summed before the full entry they belong to is
// reached. For "[idle_a] &0.3[idle_b]" the sum is 0.3 at idle_a, whose weight becomes 0.7, and
// idle_b takes over its blending period.
bool AnimationSequence::normalizeWeights() {
  double sum = 0.0;
  for (int32_t i = entries.count() - 1; i >= 0; --i) {
    AnimationSequenceEntry& entry = entries[i];
    if (entry.flags & AnimationSequenceEntry::kPartial) {
      sum += entry.weight;
      continue;
    }
    if (sum == 0.0) continue;
    // A sum of exactly 1.0 passes and leaves the full entry a weight of 0.
    if (sum > 1.0) {
      logError("Invalid blending weights SUM for animation [%s], now=%f", entry.name, sum);
      entries.resize(0);
      return false;
    }
    entry.weight = 1.0 - sum;
    for (int32_t j = i + 1;
         j < entries.count() && (entries[j].flags & AnimationSequenceEntry::kPartial); ++j) {
      entries[j].blendPeriod = entry.blendPeriod;
    }
    sum = 0.0;
  }
  return true;
}

int32_t AnimationSequence::write(DataStream& stream) const {
  FieldWriter w(stream);
  w.u32(flags);
  w.add(entries.save(stream, writeEntry));
  return w.result();
}

int32_t AnimationSequence::read(DataStream& stream) {
  entries.release();
  FieldReader r(stream);
  r.u32(flags);
  // The entry count after the flags takes four bytes, so a shorter rest fails here, before
  // entries.load runs.
  if (r && r.remaining() < 4) r.fail();
  if (!r) {
    logSystemError("Animation sequence cut short in stream");
    return r.result();
  }
  r.add(entries.load(stream, AnimationSequenceEntry::kBytes, readEntry));
  return r.result();
}
