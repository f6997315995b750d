// An interface item's effect part: the tweens that ease named fields of the
// item over time (on the world clock at game speed, entry 1 of the frame),
// the post effect and its power, the blur rings and the tesselation request
// of the item's drawing. Saved as the effect block of the item record.
#pragma once

#include <cstdint>
#include <vector>

class DataStream;
class StillFrameScriptDataItem;
struct StillFrameDrawRecord;
struct TimeFrame;

// A value range: drawn once into `value` from min and max.
struct TweenRange {
  TweenRange() = default;
  explicit TweenRange(float x) : min(x), max(x), value(x) {}
  TweenRange(float low, float high, float drawn) : min(low), max(high), value(drawn) {}
  // value = min + r x (max - min), r from the program's random unit.
  void draw();

  float min = 0.0f;
  float max = 0.0f;
  float value = 0.0f;
};

struct StillFrameTween {
  // Bits of `flags`.
  static constexpr uint32_t kPingPong = 1;
  static constexpr uint32_t kLoop = 2;
  static constexpr uint32_t kReverse = 4;
  static constexpr uint32_t kPhaseStart = 8;
  static constexpr uint32_t kOwnRandomDuration = 16;
  // Bytes of a stored record.
  static constexpr int32_t kBytes = 56;

  // The stored record: flags, field, easing, the three ranges, start time.
  int32_t write(DataStream& stream) const;
  // Fails (negative) on a field or easing index outside the tables.
  int32_t read(DataStream& stream);

  uint32_t flags = 0;
  int32_t field = 0;
  int32_t easing = 0;
  TweenRange from;
  TweenRange to;
  TweenRange duration;
  // World-clock seconds at game speed, the delay already added.
  double start = 0.0;
};

class StillFrameEffect {
 public:
  static constexpr int32_t kPostNone = 0;
  static constexpr int32_t kPostBw = 1;
  static constexpr int32_t kPostSepia = 2;
  // Names (post effects, fields) keep at most this many characters.
  static constexpr size_t kNameMax = 127;

  explicit StillFrameEffect(StillFrameScriptDataItem* owner = nullptr) { construct(owner); }

  // Sets the owner, an empty tween list, then reset.
  void construct(StillFrameScriptDataItem* owner);
  // Empties the tween list (keeping its memory) and zeroes the post effect,
  // power, blur values and tesselation request; the owner stays.
  void reset();

  // A field name with leading marks ("&" ping-pong, "@" loop, "~" reverse,
  // "?" phase start, "#" own random duration per loop). False, logged, for
  // an unknown field or easing.
  bool setTween(float delay, float phase, const char* markedField, const char* easing,
                const TweenRange& to, const TweenRange& duration, const TweenRange* from);
  // A tween starting `delay` seconds from now; without `from` the field's
  // value now. Replaces a tween of the same field. Always true.
  bool insertTween(float delay, float phase, uint32_t flags, int32_t field, int32_t easing,
                   const TweenRange& to, const TweenRange& duration, const TweenRange* from);
  // The tween of a field, or null; an unknown name is logged.
  StillFrameTween* findTween(const char* field);
  const StillFrameTween* findTween(const char* field) const;
  // False when the field has no tween; else its duration becomes seconds.
  bool setTweenDuration(const char* field, float seconds);
  // The remaining time of the field's tween at `now` (its duration minus
  // the time since it started), 0 without one; the largest over all.
  float remainingTime(const char* field, double now);
  float maxRemainingTime(double now) const;

  // Per frame: every started tween writes its eased value. Always true.
  bool updateTweens(const TimeFrame& frame);
  // Per frame after the update: ended tweens go and fire onAction with
  // their field name.
  void expireTweens(const TimeFrame& frame);

  // "none", "bw" or "sepia" in any case; false, logged, for others.
  bool setPostEffect(const char* name);
  // Queues the blur rings' copies of the item after its own quad.
  void drawBlur(StillFrameDrawRecord& record, const TimeFrame& frame, float alpha);
  // Moves the source's tweens here; the source list is emptied and freed.
  void takeTweens(StillFrameEffect& source);

  // The effect block of the item record.
  int32_t write(DataStream& stream) const;
  int32_t read(DataStream& stream);

  bool hasTweens() const { return !tweens.empty(); }
  // Whether the field has a tween; an unknown name is logged.
  bool hasTween(const char* field) const;
  StillFrameScriptDataItem* owner() const { return m_owner; }

  // Sorted by field index, at most one per field.
  std::vector<StillFrameTween> tweens;
  int32_t postEffect = kPostNone;
  float power = 0.0f;
  float blur = 0.0f;
  float blurSpeed = 0.0f;
  float blurPower = 0.0f;
  uint32_t tesselationFlags = 0;
  int32_t tesselationWidth = 0;
  int32_t tesselationHeight = 0;

 private:
  // The position of the field's tween, or of where it would go.
  size_t lowerBound(int32_t field) const;
  const char* ownerName() const;

  StillFrameScriptDataItem* m_owner = nullptr;
};

// Section stillframe, key blur_offset_power_multiplier (default 2.5).
void readBlurOffsetMultiplier();
float blurOffsetPowerMultiplier();
