// The time cursor of an animation instance: advancing, wrapping, the frames
// around t and the stream form.
#include "animation/animation_time.h"

#include <cmath>
#include <limits>

#include "core/field_io.h"
#include "core/game_time.h"
#include "core/log.h"

namespace {

constexpr double kFramesPerSecond = 25.0;

}  // namespace

void AnimationTime::init() {
  previousTime = t = 0.0;
  direction = speed = 1.0f;
  frame0 = frame1 = -1;
  fraction = 0.0;
}

void AnimationTime::setFrameCount(int32_t frames) {
  // One frame (or none, from a broken save or rules file) has no length to
  // divide by: t stays where it is.
  if (frames < 2) {
    lastFrame = 0;
    inverseLastFrame = 0.0;
    return;
  }
  lastFrame = frames - 1;
  inverseLastFrame = 1.0 / double(lastFrame);
}

void AnimationTime::start(uint32_t flags, bool keepTime) {
  const bool backwards = (flags & kBackwards) != 0;
  if (!keepTime) t = backwards ? 1.0 : 0.0;
  direction = backwards ? -1.0f : 1.0f;
}

void AnimationTime::reset() { t = previousTime = direction > 0.0f ? 0.0 : 1.0; }

bool AnimationTime::advance(const TimeFrame& frame, bool loop) {
  previousTime = t;
  t += double(speed) * frame.game().delta * double(direction) * inverseLastFrame *
       kFramesPerSecond;
  // A step too large for a double (a wild speed) moves nothing.
  if (!std::isfinite(t)) t = previousTime;
  bool changed = true;
  if (loop) {
    // Whole turns at once: the same result as taking 1 off (or adding 1)
    // until t lies in range, without a loop as long as the step.
    if (t > 1.0) t -= std::ceil(t) - 1.0;
    if (t < 0.0) t -= std::floor(t);
  } else {
    if (t < 0.0) t = 0.0;
    if (t > 1.0) t = 1.0;
    const double end = direction > 0.0f ? 1.0 : 0.0;
    changed = !(t == previousTime && t == end);
  }
  updateFrames();
  return changed;
}

void AnimationTime::updateFrames() {
  const double position = double(lastFrame) * t;
  frame0 = int32_t(position);
  frame1 = frame0 + 1;
  fraction = position - double(frame0);
}

void AnimationTime::startCursor(AnimationCursor& out) const {
  out.frame0 = out.frame1 = direction > 0.0f ? 0 : lastFrame + 1;
  out.fraction = 0.0;
}

void AnimationTime::endCursor(AnimationCursor& out) const {
  out.frame0 = out.frame1 = direction > 0.0f ? lastFrame + 1 : 0;
  out.fraction = 0.0;
}

bool AnimationTime::hasWrapped(const AnimationCursor& cursor) const {
  return direction > 0.0f ? cursor.frame0 > frame0 : cursor.frame0 < frame0;
}

int32_t AnimationTime::write(DataStream& stream) const {
  FieldWriter w(stream);
  w.f64(previousTime).f64(t).f32(direction).f32(speed).i32(lastFrame).u32(0);
  w.f64(inverseLastFrame).i32(frame0).i32(frame1).f64(fraction);
  return w.result();
}

int32_t AnimationTime::read(DataStream& stream) {
  AnimationTime loaded;
  uint32_t filler = 0;
  FieldReader r(stream);
  r.f64(loaded.previousTime).f64(loaded.t).f32(loaded.direction).f32(loaded.speed);
  r.i32(loaded.lastFrame).u32(filler).f64(loaded.inverseLastFrame);
  r.i32(loaded.frame0).i32(loaded.frame1).f64(loaded.fraction);
  if (!r) return r.result();
  // Positions outside 0..1, values that are not numbers or a last frame
  // without a successor would turn into frames no integer holds.
  const bool sound = loaded.t >= 0.0 && loaded.t <= 1.0 && loaded.previousTime >= 0.0 &&
                     loaded.previousTime <= 1.0 && std::isfinite(loaded.direction) &&
                     std::isfinite(loaded.speed) && loaded.lastFrame >= 0 &&
                     loaded.lastFrame < std::numeric_limits<int32_t>::max() &&
                     std::isfinite(loaded.inverseLastFrame) && std::isfinite(loaded.fraction);
  if (!sound) {
    logError("Invalid animation time: t %g, last frame %i", loaded.t, loaded.lastFrame);
    return -1;
  }
  *this = loaded;
  return r.result();
}
