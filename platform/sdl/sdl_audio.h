// The SDL audio device the sound device's output queues on, for the output
// and for what measures it against the same device.
#pragma once

#include <cstdint>

namespace platform {

// Opens SDL's default audio device for 16-bit little-endian stereo at
// `rate` frames a second in periods of 1,024 frames, paused, as the SDL
// output plays; 0 when it cannot (SDL_GetError says why, unless SDL could
// not be loaded: that is reported). SDL's audio must be started.
uint32_t openSdlStereoAudioDevice(uint32_t rate);

}  // namespace platform
