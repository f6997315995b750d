// The fade envelope: a level that rises from low to high after a start time
// and falls back after an end time, each way along its own curve. A plain
// value stepped by its owner (cameras, sounds, animations, scripts' "Blender")
// with the frame's time frame and saved with that owner.
#pragma once

#include <cstddef>
#include <cstdint>

class DataStream;
struct TimeFrame;

// One transition curve: from one level to another over a length, shaped by
// an exponent around its middle.
struct BlenderFade {
  double rate = -1.0;  // 1 / length; -1 for a length of 0 (immediate)
  float shape = 1.0f;  // 1 / coefficient; 1 is linear
  float from = 0.0f;
  float to = 0.0f;

  // False (shape 1, logged) for a coefficient outside 0..20; the levels and
  // the rate are taken either way.
  bool set(double length, float coefficient, float fromLevel, float toLevel);
  // The level at `u` seconds since the curve began.
  double evaluate(double u) const;
};

struct BlenderHeader {
  float value = 0.0f;  // the output level
  bool running = false;
  BlenderFade fadeIn{-1.0, 1.0f, 0.0f, 1.0f};
  // Its levels are kept as 1 - level.
  BlenderFade fadeOut{-1.0, 1.0f, 0.0f, 1.0f};
  double start = -1.0;  // -1: no fade-in
  double end = -1.0;    // -1: no fade-out
  double time = 0.0;    // seconds since `run`
  float low = 0.0f;
  float high = 1.0f;
  float coefficient = 0.0f;  // for the next setStart / setFinish; 0 means 1

  // Fades from the current level (running) or low up to high, beginning at
  // `startTime`; any fade-out is dropped.
  bool setStart(double startTime, double length);
  // Fades from the current level (running) or high down to low, beginning
  // `endTime` seconds from now (running) or at `endTime`.
  bool setFinish(double endTime, double length);
  bool setHigh(float level);
  bool setLow(float level);
  // False, and nothing changes, while it runs with a level other than 0.
  bool run();
  // Runs again from time 0, fading in from the level it holds.
  void restartFromCurrent();
  void stop();
  bool isEnabled() const { return running && value != 0.0f; }
  bool update(const TimeFrame& frame);

  // The fade-out's levels as levels (they are stored inverted).
  float fadeOutFrom() const { return 1.0f - fadeOut.from; }
  float fadeOutTo() const { return 1.0f - fadeOut.to; }

  // The 81-byte stream form; bytes or a negative error. A failed read leaves
  // the envelope as it was.
  int32_t write(DataStream& stream) const;
  int32_t read(DataStream& stream);
};

// Saved camera stacks hold the envelope's memory image, so the members keep
// their order and widths.
static_assert(sizeof(BlenderFade) == 24, "BlenderFade memory image");
static_assert(offsetof(BlenderHeader, fadeIn) == 8 && offsetof(BlenderHeader, fadeOut) == 32 &&
                  offsetof(BlenderHeader, start) == 56 && offsetof(BlenderHeader, low) == 80 &&
                  offsetof(BlenderHeader, coefficient) == 88 && sizeof(BlenderHeader) == 96,
              "BlenderHeader memory image");
