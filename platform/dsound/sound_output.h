// The seam between the sound device and a real audio output: what the mixer
// puts out (interleaved 16-bit stereo at the primary rate) is handed on, as
// it is mixed, to the output the backend made. The headless backend has
// none: the mixed sound stays in the sink's ring for tests. With an output
// the buffers' play cursors move with the frames the output has taken, so
// whoever refills them does so at the pace the sound is really played.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace platform {

class SoundOutput {
 public:
  virtual ~SoundOutput() = default;
  // Starts playing at `rate`; false with the reason in `why`.
  virtual bool open(uint32_t rate, std::string* why) = 0;
  virtual uint32_t rate() const = 0;
  // Frames just mixed, in the order they play.
  virtual void write(const int16_t* samples, size_t frames) = 0;
  // Frames the device has taken since the last open (the silence it starts
  // with included); never more than were written. Any thread may ask.
  virtual uint64_t framesTaken() const = 0;
};

}  // namespace platform
