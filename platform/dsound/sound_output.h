// The seam between the sound device and a real audio output: what the mixer
// puts out (interleaved 16-bit stereo at the primary rate) is handed on, as
// it is mixed, to the output the backend made. The headless backend has
// none: the mixed sound stays in the sink's ring for tests.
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
};

// The SDL backend's audio device output (platform/sdl).
std::unique_ptr<SoundOutput> makeSdlSoundOutput();

}  // namespace platform
