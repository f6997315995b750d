// The clocks: the game clock, a fixed clock and three real-time clocks,
// advanced once per frame, with a speed exponent and a pause flag. Every
// frame the main loop captures three of them into a `TimeFrame`.
#pragma once

#include <cstddef>
#include <cstdint>

class DataStream;
struct BlenderHeader;

// Forced ticks are 0.04 s each; one update takes at most a second's worth,
// so a stored count cannot throw a clock hours ahead in one frame.
constexpr int32_t kMaxForcedTicksPerUpdate = 25;

class Time {
 public:
  virtual ~Time() = default;
  virtual double peek(double scale) = 0;
  virtual void update(double scale);
  virtual double elapsed(double scale) = 0;
  // Puts a real-time clock back into its first-reading state (outside the
  // main window's start-up mode) so that the next elapsed time is 0.
  void restart();
  // Clears the delta while the main window is not active, so that time
  // spent loading in the background does not reach the next frame.
  void resetWhenInactive();

  uint64_t counterFrequency = 0;
  uint64_t lastCounter = 0;
  double total = 0.0;
  double phase = 0.0;
  double delta = 0.0;
  uint8_t pause = 0;
  int32_t forcedTicks = 0;
  int32_t perKind = 0;  // FixedTime: divisor; GameTime: source
};

class WorldTime : public Time {
 public:
  double peek(double scale) override;
  double elapsed(double scale) override;
};

class FixedTime : public Time {
 public:
  FixedTime() { perKind = 40; }
  double peek(double scale) override { return total; }
  double elapsed(double scale) override;
};

class GameTime : public Time {
 public:
  GameTime() = default;
  double peek(double scale) override;
  void update(double scale) override;
  double elapsed(double scale) override;

  // Advances every clock once (once per frame).
  void tick();
  // 2^speed, 0 when stopped (-5).
  double scale() const;
  void setSpeedExponent(int32_t exponent) { speedExponent = exponent; }

  int32_t write(DataStream& stream) const;
  // Reads the saved section into a copy and takes it only when the whole
  // section is there and sound (finite values, a divisor above 0); otherwise
  // every clock stays as it was and the result is negative.
  int32_t read(DataStream& stream);

  // The total of the third real-time clock (the real time of the frame).
  double frameRealTime() const { return real3.total; }

  FixedTime fixed;
  WorldTime real1;  // speed-scaled, not paused: script delays run on it
  WorldTime real2;
  WorldTime real3;  // unscaled real time
  int32_t speedExponent = 0;
};

extern GameTime* g_gameTime;

// One clock entry of a time frame.
struct TimeFrameClock {
  double total = 0.0;
  double delta = 0.0;
  double carry = 0.0;
};

// The per-frame set of three clocks: the game clock, the speed-scaled real
// clock and the unscaled real clock.
struct TimeFrame {
  TimeFrameClock clocks[3];

  TimeFrameClock& game() { return clocks[0]; }
  TimeFrameClock& real() { return clocks[1]; }
  TimeFrameClock& system() { return clocks[2]; }
  const TimeFrameClock& game() const { return clocks[0]; }
  const TimeFrameClock& real() const { return clocks[1]; }
  const TimeFrameClock& system() const { return clocks[2]; }

  // Copies totals and deltas from the clocks; a delta of 0 or above replaces
  // all three deltas.
  void capture(const GameTime& time, double delta = -1.0);
  void copy(const TimeFrame& source, double delta = -1.0);
  void setDeltas(double delta);
  // Copies the source and cuts the game clock's delta to the time the
  // envelope has run since its start time, so that what begins inside this
  // frame advances only by its own share of it.
  void limitToBlend(const TimeFrame& source, const BlenderHeader& envelope);
  // Caps each clock's delta at one step and keeps the excess as carry.
  bool beginSteps(double step, double factor);
  // Hands out the next piece of the carry; false when none is left.
  bool nextStep();
};

// The frame of the game clocks as they stand, keeping the deltas they last
// gave, for work done outside the main loop's own frame; an empty frame
// without clocks.
TimeFrame currentTimeFrame();

// Tells the clocks whether the main window is in its start-up mode (no
// 1/15-s cap, no restart); set by the main window.
void setClockStartupMode(bool on);
bool clockStartupMode();

// Tells the clocks whether the main window is active (set by the main
// window; active until told otherwise).
void setClockWindowActive(bool active);
bool clockWindowActive();

// The local time as "YYYY-MM-DD hh-mm-ss", cut to size - 1.
void localTimeStamp(char* buffer, size_t size);
