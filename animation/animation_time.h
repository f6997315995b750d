// The time cursor of a playing animation: a normalised position t from the
// first frame (0) to the last (1), its direction and speed, and the two
// whole frames around it with the fraction between them. Frames run at 25 a
// second whatever the animation's length.
#pragma once

#include <cstdint>

class DataStream;
struct TimeFrame;

// A place between two whole frames; frames of -1 mean unset.
struct AnimationCursor {
  int32_t frame0 = -1;
  int32_t frame1 = -1;
  double fraction = 0.0;

  bool unset() const { return frame0 == -1 && frame1 == -1; }
};

class AnimationTime {
 public:
  // The instance flag of a backwards animation.
  static constexpr uint32_t kBackwards = 0x8;
  static constexpr int32_t kStreamBytes = 56;

  // t and the previous time 0, forwards at speed 1, frames unset; the last
  // frame waits for `setFrameCount`.
  void init();
  // An animation of fewer than two frames has a last frame of 0 and an
  // inverse of 0: its t never moves.
  void setFrameCount(int32_t frames);
  // The direction from the flags; unless the time is kept, t starts at the
  // end the direction leaves from.
  void start(uint32_t flags, bool keepTime);
  // t and the previous time back to the end the direction leaves from.
  void reset();
  // One step of the frame's game clock; true when t changed (see the .cpp
  // for the rules at the ends).
  bool advance(const TimeFrame& frame, bool loop);
  // The cursor where the direction starts or ends a pass.
  void startCursor(AnimationCursor& out) const;
  void endCursor(AnimationCursor& out) const;
  // Whether the current frame lies behind the cursor for the direction: the
  // time wrapped since the cursor was taken.
  bool hasWrapped(const AnimationCursor& cursor) const;
  AnimationCursor cursor() const { return AnimationCursor{frame0, frame1, fraction}; }
  // Frames and fraction from t.
  void updateFrames();

  // The 56-byte stream form (four filler bytes after the last frame).
  int32_t write(DataStream& stream) const;
  int32_t read(DataStream& stream);

  double previousTime = 0.0;
  double t = 0.0;
  float direction = 1.0f;
  float speed = 1.0f;
  int32_t lastFrame = 0;
  double inverseLastFrame = 0.0;
  int32_t frame0 = -1;
  int32_t frame1 = -1;
  double fraction = 0.0;
};
