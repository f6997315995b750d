// The readable description of a sound that "contentgen ogg" encodes. The
// first statement gives the format; then segments follow one after the
// other from the start, and voices of notes are mixed over them:
//   sound rate 44100 channels 1 [quality 0.4]
//   tone frequency 440 length 0.5 [amplitude 0.5]
//   noise length 0.25 [amplitude 0.5] [seed 1]
//   silence length 0.1
//   speech [voice en] [speed 160] [pitch 50] [amplitude 0.5] text WORDS...
//   voice [start 0] [beat 0.5] [wave sine|triangle|square|saw]
//         [amplitude 0.3] [attack 0.01] [decay 0.1] [sustain 0.7] [release 0.1]
//   notes NOTE:BEATS ...
// rate 8000 to 192000 samples a second, channels 1 or 2 (every channel
// carries the same signal), quality -0.1 to 1 (the encoder's variable-rate
// quality, 0.4 unless given). Lengths are seconds above 0, at most 600 in
// all; a segment of less than one sample is refused. A tone is a sine from
// phase 0 at its start, below half the rate; amplitudes lie in 0 to 1 (0.5
// unless given); noise is uniform from a generator that its seed (a whole
// number) fixes, so the same description always gives the same samples.
// "speech" speaks the rest of the line after "text" (its words joined by
// single blanks) with Debian's espeak-ng (speech_synth.h) as one segment as
// long as the words take: voice an espeak-ng voice name, speed 80 to 450
// words a minute, pitch 0 to 99, amplitude the loudest sample.
// A "voice" begins a part of the tune at `start` seconds; each "notes" line
// after it adds its notes one after the other, each NOTE:BEATS lasting
// BEATS x beat seconds: a note name (C, D, E, F, G, A or B, then "#" or
// "b", then the octave 0 to 9; A4 is 440 Hz), several joined by "+" (a
// chord), a frequency in Hz, or "-" for a rest. Each note has its own
// envelope: it rises over attack seconds to the voice's amplitude, falls
// over decay seconds to sustain (a share of it) while it is held, and fades
// out over release seconds after its end, over what follows. Voices and
// segments add; the sound lasts until the last of them ends, and sums
// beyond full scale are cut at it. "#" starts a comment line.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "tools/contentgen/speech_synth.h"

enum class SoundSegmentKind { Tone, Noise, Silence, Speech };

struct SoundSegment {
  SoundSegmentKind kind = SoundSegmentKind::Silence;
  float frequency = 0.0f;  // tone only
  float length = 0.0f;     // seconds (speech: once spoken)
  float amplitude = 0.5f;
  uint32_t seed = 1;       // noise only
  uint64_t samples = 0;    // the length in samples at the sound's rate
  SpeechRequest speech;    // speech only
  std::vector<float> spoken;  // speech only, once spoken
};

enum class ToneWave { Sine, Triangle, Square, Saw };

// One note of a voice: its pitches (none for a rest) and its times.
struct TuneNote {
  std::vector<float> frequencies;
  double start = 0.0;   // seconds from the sound's start
  double length = 0.0;  // seconds held, before the release
};

struct TuneVoice {
  double start = 0.0;
  double beat = 0.5;
  ToneWave wave = ToneWave::Sine;
  float amplitude = 0.3f;
  float attack = 0.01f;
  float decay = 0.1f;
  float sustain = 0.7f;
  float release = 0.1f;
  double cursor = 0.0;  // where the next note begins
  std::vector<TuneNote> notes;
};

struct SoundDescription {
  uint32_t rate = 0;
  uint32_t channels = 0;
  float quality = 0.4f;
  std::vector<SoundSegment> segments;
  std::vector<TuneVoice> voices;

  // The segments' samples one after the other.
  uint64_t segmentSamples() const;
  // Everything: the segments and every voice's last release.
  uint64_t totalSamples() const;
};

// Parses a description; false after the first refused line, reported on
// `err` as "contentgen: LABEL line N: WHY" (or "contentgen: LABEL: WHY" for
// a description without a format or a segment). Speech is not spoken yet.
bool parseSoundDescription(const std::string& text, const std::string& label,
                           SoundDescription& sound, std::ostream& err);

// Speaks the speech segments (their lengths become known); false after the
// first that cannot be spoken, reported as "contentgen: LABEL: WHY".
bool speakSoundSegments(SoundDescription& sound, const std::string& label, std::ostream& err);

// The frequency of a note name ("A4" 440, "C#5", "Bb2"); false for what is
// not one.
bool noteFrequency(const std::string& name, float& frequency);

// The level of a voice's note `t` seconds after the note began, held for
// `length` seconds: the rise, the fall to the sustained share, the fade.
float noteEnvelope(const TuneVoice& voice, double length, double t);
