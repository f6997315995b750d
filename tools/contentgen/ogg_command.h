// The content writer's sound command:
//   contentgen ogg DESCRIPTION.txt FILE.ogg
// encodes an Ogg Vorbis file from a readable description of its sound. The
// first statement gives the format, then the segments follow in order:
//   sound rate 44100 channels 1 [quality 0.4]
//   tone frequency 440 length 0.5 [amplitude 0.5]
//   noise length 0.25 [amplitude 0.5] [seed 1]
//   silence length 0.1
// rate 8000 to 192000 samples a second, channels 1 or 2 (every channel
// carries the same signal), quality -0.1 to 1 (the encoder's variable-rate
// quality, 0.4 unless given). Lengths are seconds above 0, at most 600 in
// all; a segment of less than one sample is refused. A tone is a sine from
// phase 0 at its start, below half the rate; amplitudes lie in 0 to 1 (0.5
// unless given); noise is uniform from a generator that its seed (a whole
// number) fixes, so the same description always gives the same samples.
// "#" starts a comment line.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

enum class SoundSegmentKind { Tone, Noise, Silence };

struct SoundSegment {
  SoundSegmentKind kind = SoundSegmentKind::Silence;
  float frequency = 0.0f;  // tone only
  float length = 0.0f;     // seconds
  float amplitude = 0.5f;
  uint32_t seed = 1;       // noise only
  uint64_t samples = 0;    // the length in samples at the sound's rate
};

struct SoundDescription {
  uint32_t rate = 0;
  uint32_t channels = 0;
  float quality = 0.4f;
  std::vector<SoundSegment> segments;

  uint64_t totalSamples() const;
};

// Parses a description; false after the first refused line, reported on
// `err` as "contentgen: LABEL line N: WHY" (or "contentgen: LABEL: WHY" for
// a description without a format or a segment).
bool parseSoundDescription(const std::string& text, const std::string& label,
                           SoundDescription& sound, std::ostream& err);

// The command with its arguments (the command word first); the process
// exit code: 2 for a usage error, 1 when the description cannot be read or
// parsed, or the file cannot be encoded or written.
int oggCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
