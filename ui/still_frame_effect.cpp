// The effect part: setting, stepping and expiring tweens, the post effect,
// the blur rings and the effect block of the item record.
#include "ui/still_frame_effect.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>

#include "core/config_store.h"
#include "core/field_io.h"
#include "core/game_time.h"
#include "core/log.h"
#include "core/random.h"
#include "script/script_events.h"
#include "ui/still_frame_easing.h"
#include "ui/still_frame_script_data_item.h"
#include "ui/still_frame_tween_fields.h"

namespace {

// The one copy of the multiplier, returned by reference so that readBlurOffsetMultiplier can
// overwrite it. Until then it holds 2.5.
float& effectBlurMultiplier() {
  static float multiplier = 2.5f;
  return multiplier;
}

// Blur rings drawn at most: a stored blur value is content, and every ring
// queues three copies of the item.
constexpr int kEffectMaxBlurRings = 64;

// The world clock at game speed as it stands (0 without clocks).
double effectNow() { return currentTimeFrame().real().total; }

// Brings an angle into (-180, 180] the way "short_angle" does: the
// remainder of its magnitude by 360, less 360 above 180, with its sign (a
// zero counts as negative).
float effectWrapAngle(float value) {
  // The magnitude is wrapped first and the sign put back last: 190 becomes 190 - 360 = -170, and
  // -190 becomes 170.
  const float sign = value > 0.0f ? 1.0f : -1.0f;
  const float magnitude = std::fabs(value);
  float r = magnitude - std::trunc(magnitude / 360.0f) * 360.0f;
  if (r > 180.0f) r -= 360.0f;
  return r * sign;
}

// The value a tween of no duration ends on: where its elapsed time stands
// at the end of a run, through ping-pong and reverse.
float effectEndValue(const StillFrameTween& tween) {
  // Ping-pong finishes back at the start value and reverse swaps the two ends, so with both flags
  // the run ends on `to`. This must agree with the time folding in updateTweens.
  bool atTo = !(tween.flags & StillFrameTween::kPingPong);
  if (tween.flags & StillFrameTween::kReverse) atTo = !atTo;
  return atTo ? tween.to.value : tween.from.value;
}

int32_t effectWriteRange(FieldWriter& w, const TweenRange& range) {
  w.f32(range.min).f32(range.max).f32(range.value);
  return w.result();
}

void effectReadRange(FieldReader& r, TweenRange& range) {
  r.f32(range.min).f32(range.max).f32(range.value);
}

}  // namespace

// min and max stay as they are, so a looping tween can draw again from the same range.
void TweenRange::draw() { value = float(double(min) + randomUnit() * double(max - min)); }

int32_t StillFrameTween::write(DataStream& stream) const {
  FieldWriter w(stream);
  // Three 4-byte fields, three ranges of 12 bytes and the 8-byte start make 12 + 36 + 8 = 56
  // bytes, which is kBytes. A change of layout has to be made here, in read and in that constant.
  w.u32(flags).i32(field).i32(easing);
  effectWriteRange(w, from);
  effectWriteRange(w, to);
  effectWriteRange(w, duration);
  w.f64(start);
  return w.result();
}

int32_t StillFrameTween::read(DataStream& stream) {
  FieldReader r(stream);
  // The record is read into a local tween and copied over at the end, so a failed read leaves this
  // one unchanged.
  StillFrameTween t;
  r.u32(t.flags).i32(t.field).i32(t.easing);
  effectReadRange(r, t.from);
  effectReadRange(r, t.to);
  effectReadRange(r, t.duration);
  r.f64(t.start);
  if (!r) return r.result();
  // A NaN start would pass both time tests in updateTweens, which are false for NaN, and the NaN
  // would then be eased into the item's field.
  const bool finite = std::isfinite(t.start) && std::isfinite(t.from.min) &&
                      std::isfinite(t.from.max) && std::isfinite(t.from.value) &&
                      std::isfinite(t.to.min) && std::isfinite(t.to.max) &&
                      std::isfinite(t.to.value) && std::isfinite(t.duration.min) &&
                      std::isfinite(t.duration.max) && std::isfinite(t.duration.value);
  if (!finite) {
    logError("SF tween record: a value is not a finite number");
    r.fail();
    return r.result();
  }
  // The indices choose a getter, a setter and a curve.
  if (t.field < 0 || t.field >= kTweenFieldCount || t.easing < 0 || t.easing >= kEasingCount) {
    logError("SF tween record: field %d or easing %d out of range", int(t.field), int(t.easing));
    r.fail();
    return r.result();
  }
  *this = t;
  return r.result();
}

void StillFrameEffect::construct(StillFrameScriptDataItem* owner) {
  m_owner = owner;
  // Swapping with an empty vector releases the memory, which the clear in reset does not.
  std::vector<StillFrameTween>().swap(tweens);
  reset();
}

void StillFrameEffect::reset() {
  tweens.clear();
  postEffect = kPostNone;
  power = 0.0f;
  blur = 0.0f;
  blurSpeed = 0.0f;
  blurPower = 0.0f;
  tesselationFlags = 0;
  tesselationWidth = 0;
  tesselationHeight = 0;
}

const char* StillFrameEffect::ownerName() const { return m_owner ? m_owner->name.c_str() : ""; }

size_t StillFrameEffect::lowerBound(int32_t field) const {
  // The binary search relies on the list staying sorted by field index. The result may equal the
  // list's size, so callers check it before looking at the element.
  auto at = std::lower_bound(tweens.begin(), tweens.end(), field,
                             [](const StillFrameTween& t, int32_t f) { return t.field < f; });
  return size_t(at - tweens.begin());
}

bool StillFrameEffect::setTween(float delay, float phase, const char* markedField,
                                const char* easing, const TweenRange& to,
                                const TweenRange& duration, const TweenRange* from) {
  std::string field(markedField ? markedField : "");
  // The cut comes before the marks are parsed, so the marks count towards the limit.
  if (field.size() > kNameMax) field.resize(kNameMax);
  uint32_t flags = 0;
  size_t marks = 0;
  // Marks may come in any order and may repeat; the first other character starts the name. For
  // "@&x" the flags become 2 | 1 = 3 and the field is "x".
  for (; marks < field.size(); ++marks) {
    const char c = field[marks];
    if (c == '&') {
      flags |= StillFrameTween::kPingPong;
    } else if (c == '@') {
      flags |= StillFrameTween::kLoop;
    } else if (c == '~') {
      flags |= StillFrameTween::kReverse;
    } else if (c == '?') {
      flags |= StillFrameTween::kPhaseStart;
    } else if (c == '#') {
      flags |= StillFrameTween::kOwnRandomDuration;
    } else {
      break;
    }
  }
  field.erase(0, marks);
  const int fieldIndex = tweenFieldIndex(field.c_str());
  if (fieldIndex == kUnknownTweenField) {
    return logError("SF [%s] Can't map tween field [%s] - undefined", ownerName(), field.c_str());
  }
  const int easingIdx = easingIndex(easing);
  if (easingIdx == kUnknownEasing) {
    return logError("SF [%s] Can't map tween function [%s] - undefined", ownerName(),
                    easing ? easing : "");
  }
  return insertTween(delay, phase, flags, fieldIndex, easingIdx, to, duration, from);
}

bool StillFrameEffect::insertTween(float delay, float phase, uint32_t flags, int32_t field,
                                   int32_t easing, const TweenRange& to,
                                   const TweenRange& duration, const TweenRange* from) {
  StillFrameTween t;
  t.flags = flags;
  t.field = field;
  t.easing = easing;
  // A delay puts the start in the future, and updateTweens leaves the field alone until the clock
  // reaches it.
  t.start = effectNow() + double(delay);
  t.duration = duration;
  t.to = to;
  if (from) {
    t.from = *from;
  } else {
    // The field's value is taken now, not when the delay runs out, so changes made to the field in
    // between do not alter where the tween begins.
    t.from = TweenRange(m_owner ? tweenFieldGetter(field, *m_owner) : 0.0f);
  }
  // Moving the start back makes the tween begin part of the way through: with a duration of 4 and
  // a phase of 0.25 it starts 1 second in.
  if (flags & StillFrameTween::kPhaseStart) t.start -= double(t.duration.value) * double(phase);
  // A short-angle tween displaces a tween of the plain angle field, so the two do not run
  // together. The erase shifts positions, which is why the insertion point is looked up only
  // afterwards.
  if (field == kTweenFieldShortAngle) {
    const size_t angle = lowerBound(kTweenFieldAngle);
    if (angle < tweens.size() && tweens[angle].field == kTweenFieldAngle) {
      tweens.erase(tweens.begin() + std::ptrdiff_t(angle));
    }
    const float f = effectWrapAngle(t.from.value);
    const float distance = t.to.value - f;
    const float e = distance > 0.0f ? 1.0f : -1.0f;
    const float magnitude = std::fabs(distance);
    // The distance is reduced to the shorter way round. From 170 to -170 the distance is -340, so
    // e = -1 and g = 340 - 360 = -20, and the new target is 170 + 20 = 190: a turn of 20 degrees
    // instead of 340. The target may therefore lie outside -180..180.
    float g = magnitude - std::trunc(magnitude / 360.0f) * 360.0f;
    if (g > 180.0f) g -= 360.0f;
    t.from = TweenRange(f);
    t.to = TweenRange(f + g * e);
  }
  const size_t at = lowerBound(field);
  // Replacing in place keeps one tween per field, which lowerBound's users and the fixed array in
  // expireTweens depend on.
  if (at < tweens.size() && tweens[at].field == field) {
    tweens[at] = t;
  } else {
    // Capacity grows 1, 2, 4 and so on; the max with 1 covers the empty list, where doubling would
    // give 0.
    if (tweens.size() == tweens.capacity()) tweens.reserve(std::max<size_t>(1, tweens.size() * 2));
    tweens.insert(tweens.begin() + std::ptrdiff_t(at), t);
  }
  return true;
}

StillFrameTween* StillFrameEffect::findTween(const char* field) {
  // The const overload does the search. Casting its result back is allowed because this object is
  // not const here.
  return const_cast<StillFrameTween*>(static_cast<const StillFrameEffect&>(*this).findTween(field));
}

const StillFrameTween* StillFrameEffect::findTween(const char* field) const {
  const int index = tweenFieldIndex(field);
  if (index == kUnknownTweenField) {
    logError("SF [%s] Can't map tween field [%s] - undefined", ownerName(), field ? field : "");
    return nullptr;
  }
  // The pointer goes into the vector, so it must not be kept across a call that adds or removes
  // tweens.
  const size_t at = lowerBound(index);
  return at < tweens.size() && tweens[at].field == index ? &tweens[at] : nullptr;
}

bool StillFrameEffect::hasTween(const char* field) const { return findTween(field) != nullptr; }

bool StillFrameEffect::setTweenDuration(const char* field, float seconds) {
  StillFrameTween* t = findTween(field);
  if (!t) return false;
  // The start time stays, so a duration shorter than the time already elapsed ends the tween at
  // the next update. As min and max are set too, later loops keep this duration.
  t->duration = TweenRange(seconds);
  return true;
}

float StillFrameEffect::remainingTime(const char* field, double now) {
  const StillFrameTween* t = findTween(field);
  // The result exceeds the duration during a delay and is negative once the tween is overdue. A
  // duration of 2 starting at 10 has 3 seconds left at time 9.
  return t ? float(double(t->duration.value) - (now - t->start)) : 0.0f;
}

float StillFrameEffect::maxRemainingTime(double now) const {
  // Starting from 0 keeps overdue tweens from giving a negative result. A looping tween counts
  // with its current pass.
  float best = 0.0f;
  for (const StillFrameTween& t : tweens) {
    best = std::max(best, float(double(t.duration.value) - (now - t.start)));
  }
  return best;
}

bool StillFrameEffect::updateTweens(const TimeFrame& frame) {
  // One draw serves the whole call, so looping tweens with equal ranges that restart in the same
  // frame get equal durations and stay in step. Those with kOwnRandomDuration draw their own.
  const double r = randomUnit();
  const double now = frame.real().total;
  for (StillFrameTween& t : tweens) {
    double e = now - t.start;
    if (e < 0.0) continue;  // still delayed
    double d = double(t.duration.value);
    if (e >= d) {
      if (t.flags & StillFrameTween::kLoop) {
        if (t.flags & StillFrameTween::kOwnRandomDuration) {
          t.duration.draw();
        } else {
          // With min 1, max 3 and r = 0.25 the next pass lasts 0.75 + 0.75 = 1.5 seconds.
          t.duration.value =
              float((1.0 - r) * double(t.duration.min) + r * double(t.duration.max));
        }
        d = double(t.duration.value);
        // The new pass starts at the current time, so time by which the frame overran the old pass
        // is dropped, not carried over.
        t.start = now;
        e = 0.0;
      } else {
        // Holding the time at the duration makes the last write land on the end of the curve;
        // expireTweens then removes the tween.
        e = d;
      }
    }
    if (!m_owner) continue;
    // Written as a negated test so that NaN is caught along with zero and negative durations; the
    // curves divide by d.
    if (!(d > 0.0)) {
      // No duration to ease over: the field takes where the run ends.
      tweenFieldSetter(t.field, *m_owner, effectEndValue(t));
      continue;
    }
    if (t.flags & StillFrameTween::kPingPong) {
      // Out and back share one duration: time runs twice as fast and folds at d. With d = 2, an
      // elapsed 1.5 becomes 3 and then 4 - 3 = 1.
      e *= 2.0;
      if (e >= d) e = std::max(0.0, 2.0 * d - e);
    }
    // Reversal follows the fold, so a reversed ping-pong goes from `to` to `from` and back.
    if (t.flags & StillFrameTween::kReverse) e = std::max(0.0, d - e);
    const float value = evaluateEasing(t.easing, float(e), t.from.value,
                                       t.to.value - t.from.value, float(d));
    tweenFieldSetter(t.field, *m_owner, value);
  }
  return true;
}

// This has to follow updateTweens in the frame; otherwise an ending tween would be removed before
// its last value was written.
void StillFrameEffect::expireTweens(const TimeFrame& frame) {
  if (tweens.empty()) return;
  const double now = frame.real().total;
  // The ended tweens go first; their handlers run afterwards, so a handler
  // that sets or removes tweens never meets a list being walked.
  int32_t ended[kTweenFieldCount];
  int count = 0;
  size_t keep = 0;
  for (size_t i = 0; i < tweens.size(); ++i) {
    const StillFrameTween& t = tweens[i];
    // The same condition as in updateTweens. A delayed tween has a negative elapsed time and is
    // kept, even with a duration of 0.
    const bool expired =
        !(t.flags & StillFrameTween::kLoop) && !(double(t.duration.value) > now - t.start);
    if (expired) {
      ended[count++] = t.field;
    } else {
      // Survivors move down in their old order, so the list stays sorted.
      if (keep != i) tweens[keep] = t;
      ++keep;
    }
  }
  if (!count) return;
  tweens.resize(keep);
  if (!m_owner) return;
  StillFrameScriptDataItem* owner = m_owner;
  // The loop works from locals, so a handler may change this part's tween list without disturbing
  // it.
  for (int i = 0; i < count; ++i) {
    StillFrameScriptDataItem::fireEvent(*owner, ON_ACTION, tweenFieldName(ended[i]), false);
  }
}

bool StillFrameEffect::setPostEffect(const char* name) {
  std::string lowered(name ? name : "");
  if (lowered.size() > kNameMax) lowered.resize(kNameMax);
  // The cast matters because tolower is undefined for negative values other than EOF, which a
  // signed char can hold.
  for (char& c : lowered) c = char(std::tolower(static_cast<unsigned char>(c)));
  static const char* const kNames[] = {"none", "bw", "sepia"};
  for (int32_t i = 0; i < 3; ++i) {
    if (lowered == kNames[i]) {
      // The position in kNames is the stored value, so the names must stay in the order of
      // kPostNone, kPostBw and kPostSepia.
      postEffect = i;
      return true;
    }
  }
  std::string names;
  for (const char* valid : kNames) names += std::string(" [") + valid + "]";
  return logError("Invalid post-effect name for sf [%s]. POssible values:%s", ownerName(),
                  names.c_str());
}

void StillFrameEffect::drawBlur(StillFrameDrawRecord& record, const TimeFrame& frame, float alpha) {
  if (!(blur > 0.0f) || !m_owner) return;
  float offset = blurPower * blurOffsetPowerMultiplier();
  if (blurSpeed != 0.0f) {
    const double time = frame.real().total;
    const double s = double(blurSpeed);
    // The product equals half of sin(2 s t + s / 2) + sin(s / 2): the offset swings at twice the
    // blur speed and can turn negative, which sends the copies the opposite way. At speed 0 it is
    // steady.
    offset *= float(std::sin(s * time + s * 0.5) * std::cos(s * time));
  }
  static const float kDirections[3][2] = {{-0.7071f, -0.7071f}, {-1.0f, 0.0f}, {0.0f, -1.0f}};
  // A fractional blur rounds up: 2.5 gives rings 1, 2 and 3, while 2 gives two rings. They lie k
  // offsets out, with 1/3, 1/5, 1/7 of the alpha.
  for (int k = 1; float(k) < blur + 1.0f && k <= kEffectMaxBlurRings; ++k) {
    const float step = float(k) * offset;
    const float ringAlpha = alpha * (1.0f / float(2 * k + 1));
    for (const float* direction : kDirections) {
      m_owner->enqueueDraw(record, direction[0] * step, direction[1] * step, ringAlpha);
    }
  }
}

void StillFrameEffect::takeTweens(StillFrameEffect& source) {
  // Without this check, taking from itself would empty the list.
  if (&source == this) return;
  // Start times and drawn values come along, so running tweens carry on from where they were, now
  // writing to this part's owner.
  tweens = source.tweens;
  std::vector<StillFrameTween>().swap(source.tweens);
}

int32_t StillFrameEffect::write(DataStream& stream) const {
  FieldWriter w(stream);
  w.u32(uint32_t(tweens.size()));
  for (const StillFrameTween& t : tweens) {
    if (!w) break;
    w.add(t.write(stream));
  }
  w.u32(uint32_t(postEffect)).f32(power).f32(blur).f32(blurSpeed).f32(blurPower);
  w.u32(tesselationFlags).i32(tesselationWidth).i32(tesselationHeight);
  return w.result();
}

int32_t StillFrameEffect::read(DataStream& stream) {
  FieldReader r(stream);
  uint32_t count = 0;
  r.count(count, StillFrameTween::kBytes, uint32_t(kTweenFieldCount));
  if (!r) return r.result();
  // Read into a copy: a block that fails leaves the part as it was.
  StillFrameEffect block(m_owner);
  for (uint32_t i = 0; i < count && r; ++i) {
    StillFrameTween t;
    r.add(t.read(stream));
    if (!r) break;
    // Kept sorted with one tween per field, whatever order the block has.
    const size_t at = block.lowerBound(t.field);
    // If the block names a field twice, the later tween wins.
    if (at < block.tweens.size() && block.tweens[at].field == t.field) {
      block.tweens[at] = t;
    } else {
      block.tweens.insert(block.tweens.begin() + std::ptrdiff_t(at), t);
    }
  }
  uint32_t post = 0;
  r.u32(post).f32(block.power).f32(block.blur).f32(block.blurSpeed).f32(block.blurPower);
  r.u32(block.tesselationFlags).i32(block.tesselationWidth).i32(block.tesselationHeight);
  if (!r) return r.result();
  // The value was read unsigned, so a stored -1 shows up as 4294967295 and fails this single test.
  if (post > uint32_t(kPostSepia)) {
    logError("SF [%s] effect block: post effect %u out of range", ownerName(), unsigned(post));
    r.fail();
    return r.result();
  }
  block.postEffect = int32_t(post);
  // From here nothing can fail. A new stored field has to be added to write, to the reads above in
  // the same order, and to these copies.
  tweens.swap(block.tweens);
  postEffect = block.postEffect;
  power = block.power;
  blur = block.blur;
  blurSpeed = block.blurSpeed;
  blurPower = block.blurPower;
  tesselationFlags = block.tesselationFlags;
  tesselationWidth = block.tesselationWidth;
  tesselationHeight = block.tesselationHeight;
  return r.result();
}

void readBlurOffsetMultiplier() {
  // drawBlur fetches the multiplier at each call, so a new value takes effect with the next draw.
  effectBlurMultiplier() =
      g_config ? g_config->readFloat("stillframe", "blur_offset_power_multiplier", 2.5f) : 2.5f;
}

float blurOffsetPowerMultiplier() { return effectBlurMultiplier(); }
