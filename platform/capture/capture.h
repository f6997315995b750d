// Writing out what the platform showed and played, for people and tests
// without a display or a sound card. With ENGINE_CAPTURE=DIR in the
// environment, every Nth presented frame (ENGINE_CAPTURE_EVERY=N, 30 unless
// given; the first frame always) goes to DIR/frame_NNNNNN.png, numbered by
// the frame, and everything the sound device played goes to DIR/sound.wav,
// whose header is kept whole after every append so the file stays readable
// when the program ends at any point. Files are written on the calling thread
// (a device's Present, the sound mixer's caller) and never under a lock of
// another service. Without the variable nothing is written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {
namespace capture {

// The capture folder in the host's form; empty when capture is off.
std::string folder();
bool enabled();

// A presented frame: `width` x `height` pixels of 32 bits (X8R8G8B8 or
// A8R8G8B8, the alpha dropped), rows `pitch` bytes apart, top row first.
// Counts the frame and writes it when it is one to keep.
void framePresented(const uint8_t* pixels, uint32_t width, uint32_t height, uint32_t pitch);

// The same in two steps, for a device whose pixels cost a read-back to
// fetch: countFrame counts a presented frame and answers its number when it
// is one to keep (-1 when it is not, or capture is off); only then are its
// pixels fetched and handed to writeFrame with that number.
int64_t countFrame();
void writeFrame(uint64_t index, const uint8_t* pixels, uint32_t width, uint32_t height,
                uint32_t pitch);

// Interleaved 16-bit stereo frames the sound device played at `rate`.
void soundPlayed(const int16_t* samples, size_t frames, uint32_t rate);

// The files written so far, in the order they were first written.
std::vector<std::string> writtenFiles();

// Encodes pixels as above into a PNG file's bytes (8-bit RGB, no filter).
std::vector<uint8_t> encodePng(const uint8_t* pixels, uint32_t width, uint32_t height,
                               uint32_t pitch);

namespace test {
// Replaces what the environment said: `folder` empty turns capture off. The
// frame count and the sound file start again.
void configure(const std::string& folder, uint32_t every);
}  // namespace test

}  // namespace capture
}  // namespace platform
