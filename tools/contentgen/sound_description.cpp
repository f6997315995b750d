// The sound description's reader, its notes and their envelopes, and the
// speaking of its speech segments.
#include "tools/contentgen/sound_description.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "tools/contentgen/description_lines.h"

namespace {

// Reads a sound description into segments and voices, and works out lengths, note pitches and note
// loudness. Segments follow one another, while each voice places its notes along its own time line
// from its start. The "sound" line must come first because later lines are checked and measured
// against its rate. Speech has no length until speakSoundSegments has run, so sample counts are
// complete only after that call. Limits on time and counts are applied while reading, with the
// time of speech checked when it is spoken.
constexpr uint32_t kMinSoundRate = 8000;
constexpr uint32_t kMaxSoundRate = 192000;
constexpr double kMaxSoundSeconds = 600.0;
constexpr size_t kMaxSoundSegments = 100000;
constexpr size_t kMaxTuneNotes = 100000;
constexpr size_t kMaxChordNotes = 8;

// Rate and channels must be given; quality may be left out and then keeps its starting value.
bool parseSoundLine(DescriptionLine& line, SoundDescription& sound) {
  std::string option;
  while (line.option(option)) {
    if (option == "rate") {
      line.whole(sound.rate, option);
      if (!line.failed() && (sound.rate < kMinSoundRate || sound.rate > kMaxSoundRate)) {
        line.fail("the rate must lie in 8000 to 192000");
      }
    } else if (option == "channels") {
      line.whole(sound.channels, option);
      if (!line.failed() && sound.channels != 1 && sound.channels != 2) {
        line.fail("channels must be 1 or 2");
      }
    } else if (option == "quality") {
      line.number(sound.quality, option);
      // Written as "not inside the range", so a value that is not a number is refused too.
      if (!line.failed() && !(sound.quality >= -0.1f && sound.quality <= 1.0f)) {
        line.fail("the quality must lie in -0.1 to 1");
      }
    } else {
      line.unknownOption(option, "sound");
    }
    if (line.failed()) return false;
  }
  if (!line.seen("rate")) return line.fail("sound needs a rate");
  if (!line.seen("channels")) return line.fail("sound needs channels");
  return line.finish(true, "sound");
}

// A number read into `out` that must lie in [low, high].
// A number read into `out` that must lie in [low, high] (`range` says so).
bool boundedNumber(DescriptionLine& line, const std::string& option, float low, float high,
                   const char* range, float& out) {
  // The value is stored before its range is tested, so after a failure the target may hold the
  // refused number.
  if (!line.number(out, option)) return false;
  if (out < low || out > high) return line.fail("the " + option + " must lie in " + range);
  return true;
}

// Fills the speech request only. The segment's length and sample count are set later by
// speakSoundSegments.
bool parseSpeechOptions(DescriptionLine& line, SoundSegment& segment) {
  SpeechRequest& speech = segment.speech;
  std::string option;
  while (line.option(option)) {
    if (option == "text") {
      // Text takes all remaining words, joined by single spaces, so it must be the last option: in
      // "text hello speed 90" the speed is spoken, not set.
      std::string word;
      std::string text;
      while (!line.atEnd() && line.word(word, "text")) text += (text.empty() ? "" : " ") + word;
      if (text.empty()) return line.fail("speech needs words after text");
      if (!isSpeakableText(text)) return line.fail("the text is longer than 4000 characters");
      speech.text = text;
      break;
    }
    if (option == "voice") {
      if (line.word(speech.voice, option) && !isSpeechVoiceName(speech.voice)) {
        line.fail("the voice [" + speech.voice + "] is not a voice name");
      }
    } else if (option == "speed") {
      if (line.whole(speech.speed, option) && (speech.speed < 80 || speech.speed > 450)) {
        line.fail("the speed must lie in 80 to 450");
      }
    } else if (option == "pitch") {
      if (line.whole(speech.pitch, option) && speech.pitch > 99) {
        line.fail("the pitch must lie in 0 to 99");
      }
    } else if (option == "amplitude") {
      if (line.number(speech.amplitude, option) &&
          !(speech.amplitude > 0.0f && speech.amplitude <= 1.0f)) {
        line.fail("the amplitude must lie above 0 and at most 1");
      }
    } else {
      line.unknownOption(option, "speech");
    }
    if (line.failed()) return false;
  }
  if (speech.text.empty()) return line.fail("speech needs text");
  // Copied so that the segment carries its loudness in the same field as tones and noise.
  segment.amplitude = speech.amplitude;
  return true;
}

// A segment statement: "tone", "noise", "silence" or "speech" with its
// options.
bool parseSegmentLine(DescriptionLine& line, const std::string& statement,
                      const SoundDescription& sound, double secondsSoFar, SoundSegment& segment) {
  segment.kind = statement == "tone"     ? SoundSegmentKind::Tone
                 : statement == "noise"  ? SoundSegmentKind::Noise
                 : statement == "speech" ? SoundSegmentKind::Speech
                                         : SoundSegmentKind::Silence;
  // Checked before the kinds part ways, so speech segments count towards the limit as well.
  if (sound.segments.size() >= kMaxSoundSegments) return line.fail("more than 100000 segments");
  // Speech leaves before the length checks because its duration isn't known yet.
  if (segment.kind == SoundSegmentKind::Speech) return parseSpeechOptions(line, segment);
  const bool tone = segment.kind == SoundSegmentKind::Tone;
  const bool noise = segment.kind == SoundSegmentKind::Noise;
  std::string option;
  while (line.option(option)) {
    if (option == "length") {
      line.number(segment.length, option);
      if (!line.failed() && !(segment.length > 0.0f)) line.fail("the length must be positive");
    } else if (tone && option == "frequency") {
      line.number(segment.frequency, option);
      // Samples at a given rate cannot represent a tone at half that rate or above; at 8000 the
      // frequency must stay below 4000.
      if (!line.failed() && !(segment.frequency > 0.0f && segment.frequency < sound.rate / 2.0f)) {
        line.fail("the frequency must lie above 0 and below half the rate");
      }
    } else if ((tone || noise) && option == "amplitude") {
      line.number(segment.amplitude, option);
      if (!line.failed() && !(segment.amplitude >= 0.0f && segment.amplitude <= 1.0f)) {
        line.fail("the amplitude must lie in 0 to 1");
      }
    } else if (noise && option == "seed") {
      line.whole(segment.seed, option);
    } else {
      line.unknownOption(option, statement);
    }
    if (line.failed()) return false;
  }
  if (!line.seen("length")) return line.fail(statement + " needs a length");
  if (tone && !line.seen("frequency")) return line.fail("tone needs a frequency");
  if (secondsSoFar + double(segment.length) > kMaxSoundSeconds) {
    return line.fail("the sound would last more than 600 seconds");
  }
  // Rounded to the nearest sample: 0.1 seconds at 44100 gives 4410. A length of 0.00001 seconds
  // gives 0.441, which rounds to 0 and is refused below.
  segment.samples = uint64_t(std::llround(double(segment.length) * sound.rate));
  if (segment.samples == 0) return line.fail("the segment is shorter than one sample");
  return line.finish(true, statement);
}

// Reads the settings that the following notes lines use. The beat is the length of one beat in
// seconds, and it is applied when a note is read.
bool parseVoiceLine(DescriptionLine& line, TuneVoice& voice) {
  std::string option;
  while (line.option(option)) {
    float value = 0.0f;
    if (option == "start") {
      if (boundedNumber(line, option, 0.0f, float(kMaxSoundSeconds), "0 to 600", value)) voice.start = value;
    } else if (option == "beat") {
      if (line.number(value, option) && !(value > 0.0f && value <= 60.0f)) {
        line.fail("the beat must lie above 0 and at most 60 seconds");
      }
      voice.beat = value;
    } else if (option == "wave") {
      std::string wave;
      if (!line.word(wave, option)) return false;
      if (wave == "sine") {
        voice.wave = ToneWave::Sine;
      } else if (wave == "triangle") {
        voice.wave = ToneWave::Triangle;
      } else if (wave == "square") {
        voice.wave = ToneWave::Square;
      } else if (wave == "saw") {
        voice.wave = ToneWave::Saw;
      } else {
        line.fail("the wave must be sine, triangle, square or saw");
      }
    } else if (option == "amplitude") {
      boundedNumber(line, option, 0.0f, 1.0f, "0 to 1", voice.amplitude);
    } else if (option == "sustain") {
      boundedNumber(line, option, 0.0f, 1.0f, "0 to 1", voice.sustain);
    } else if (option == "attack" || option == "decay" || option == "release") {
      float& time = option == "attack" ? voice.attack : option == "decay" ? voice.decay : voice.release;
      boundedNumber(line, option, 0.0f, 10.0f, "0 to 10", time);
    } else {
      line.unknownOption(option, "voice");
    }
    if (line.failed()) return false;
  }
  // Set after all options are read, so the first note begins at the voice's start wherever that
  // option stood.
  voice.cursor = voice.start;
  return line.finish(true, "voice");
}

// "NOTE:BEATS" words, each after the last.
bool parseNotesLine(DescriptionLine& line, const SoundDescription& sound, size_t notesSoFar,
                    TuneVoice& voice) {
  // Appends to the voice from its cursor, so several notes lines in a row continue one melody.
  // With a beat of 0.5, "C4+E4:2" is a two-note chord lasting 1 second, and "-:1" then rests for
  // half a second.
  if (line.atEnd()) return line.fail("notes needs at least one NOTE:BEATS");
  std::string word;
  while (!line.atEnd() && line.word(word, "a note")) {
    const size_t colon = word.rfind(':');
    if (colon == std::string::npos || colon == 0) {
      return line.fail("[" + word + "] is not NOTE:BEATS");
    }
    const std::string beatsText = word.substr(colon + 1);
    char* end = nullptr;
    const double beats = std::strtod(beatsText.c_str(), &end);
    // The end pointer must reach the end of the text, so "1.5x" is refused instead of being read
    // as 1.5.
    if (beatsText.empty() || end != beatsText.c_str() + beatsText.size() || !(beats > 0.0) ||
        beats > 1000.0) {
      return line.fail("[" + word + "] needs a number of beats above 0");
    }
    TuneNote note;
    note.start = voice.cursor;
    note.length = beats * voice.beat;
    const std::string pitches = word.substr(0, colon);
    if (pitches != "-") {
      size_t from = 0;
      // The bound includes the size so that a trailing "+" is seen as an empty pitch and refused.
      // For "A4+C5" from goes 0, 3, 6, and 6 ends the loop.
      while (from <= pitches.size()) {
        size_t plus = pitches.find('+', from);
        if (plus == std::string::npos) plus = pitches.size();
        const std::string pitch = pitches.substr(from, plus - from);
        float frequency = 0.0f;
        // Note names are tried first; anything else must be a whole positive number in hertz, such
        // as "440".
        if (!noteFrequency(pitch, frequency)) {
          const double hz = std::strtod(pitch.c_str(), &end);
          if (pitch.empty() || end != pitch.c_str() + pitch.size() || !(hz > 0.0)) {
            return line.fail("[" + pitch + "] is not a note name or a frequency");
          }
          frequency = float(hz);
        }
        if (!(frequency < sound.rate / 2.0f)) {
          return line.fail("the note [" + pitch + "] is not below half the rate");
        }
        if (note.frequencies.size() >= kMaxChordNotes) {
          return line.fail("a chord has at most 8 notes");
        }
        note.frequencies.push_back(frequency);
        from = plus + 1;
      }
    }
    voice.cursor += note.length;
    // The release sounds after the note's own length, so it counts towards the time limit.
    if (voice.cursor + voice.release > kMaxSoundSeconds) {
      return line.fail("the sound would last more than 600 seconds");
    }
    if (notesSoFar + voice.notes.size() >= kMaxTuneNotes) {
      return line.fail("more than 100000 notes");
    }
    // A rest only moves the cursor and is not stored.
    if (!note.frequencies.empty()) voice.notes.push_back(note);
  }
  return !line.failed();
}

}  // namespace

// Accepts a capital letter A to G, an optional # or b, and one octave digit. On failure the
// frequency is left untouched.
bool noteFrequency(const std::string& name, float& frequency) {
  static const int kSemitones[7] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G from C
  if (name.size() < 2 || name.size() > 3 || name[0] < 'A' || name[0] > 'G') return false;
  int semitone = kSemitones[name[0] - 'A'];
  size_t at = 1;
  if (name[at] == '#' || name[at] == 'b') {
    semitone += name[at] == '#' ? 1 : -1;
    ++at;
  }
  // The length is tested first, which keeps "C#" from being read past its last character.
  if (at + 1 != name.size() || name[at] < '0' || name[at] > '9') return false;
  const int octave = name[at] - '0';
  // Semitones from A4.
  const int fromA4 = (octave - 4) * 12 + semitone - 9;
  // Each semitone multiplies the frequency by the twelfth root of 2. A4 gives 0 steps and 440; Bb3
  // gives -12 + 10 - 9 = -11 steps, about 233.08. Cb4 has semitone -1, giving -10 steps, the same
  // as B3.
  frequency = float(440.0 * std::pow(2.0, fromA4 / 12.0));
  return true;
}

// Gives the loudness factor t seconds after the note's start. With attack 0.1, decay 0.2, sustain
// 0.5, release 0.1 and length 0.2, it is 0.5 at t = 0.05, 0.75 at t = 0.2 and 0.375 at t = 0.25.
float noteEnvelope(const TuneVoice& voice, double length, double t) {
  if (t < 0.0) return 0.0f;
  // The level the note has reached while it is held.
  auto held = [&](double at) {
    // A zero attack or decay never passes its test, so neither division is done with zero.
    if (at < voice.attack) return at / voice.attack;
    const double d = at - voice.attack;
    if (d < voice.decay) return 1.0 - (1.0 - voice.sustain) * d / voice.decay;
    return double(voice.sustain);
  };
  if (t < length) return float(held(t));
  if (t >= length + voice.release) return 0.0f;
  // The fade starts from the level reached at the note's end, not from sustain, so a note cut
  // short during attack or decay has no jump. A zero release has already returned above.
  return float(held(length) * (1.0 - (t - length) / voice.release));
}

uint64_t SoundDescription::segmentSamples() const {
  uint64_t total = 0;
  for (const SoundSegment& s : segments) total += s.samples;
  return total;
}

// Voices run alongside the segments, so the sound lasts as long as whichever ends last; the
// lengths are not added.
uint64_t SoundDescription::totalSamples() const {
  uint64_t total = segmentSamples();
  for (const TuneVoice& v : voices) {
    for (const TuneNote& n : v.notes) {
      // Rounded up so that a final part of a sample still has room.
      total = std::max<uint64_t>(total, uint64_t(std::ceil((n.start + n.length + v.release) * rate)));
    }
  }
  return total;
}

// The counters outside the callback carry totals from line to line. The output is reset first, and
// on failure it keeps what was read so far.
bool parseSoundDescription(const std::string& text, const std::string& label,
                           SoundDescription& sound, std::ostream& err) {
  sound = SoundDescription();
  bool header = false;
  double seconds = 0.0;
  size_t notes = 0;
  const bool read = parseDescriptionLines(
      text, label, err, [&](const std::vector<std::string>& words, std::string& error) {
        DescriptionLine line(words);
        bool ok = false;
        const std::string& statement = words[0];
        const bool segment = statement == "tone" || statement == "noise" ||
                             statement == "silence" || statement == "speech";
        const bool tune = statement == "voice" || statement == "notes";
        // A second sound line fails this test and reaches the ordering error further down.
        if (statement == "sound" && !header) {
          header = true;
          ok = parseSoundLine(line, sound);
        } else if (segment && header) {
          SoundSegment s;
          ok = parseSegmentLine(line, statement, sound, seconds, s);
          if (ok) {
            seconds += double(s.length);
            sound.segments.push_back(std::move(s));
          }
        } else if (statement == "voice" && header) {
          TuneVoice voice;
          ok = parseVoiceLine(line, voice);
          if (ok) sound.voices.push_back(voice);
        } else if (statement == "notes" && header) {
          if (sound.voices.empty()) {
            ok = line.fail("notes belong to a voice: a \"voice\" line comes first");
          } else {
            // Only stored notes are counted, by comparing the size before and after, so rests add
            // nothing.
            const size_t before = sound.voices.back().notes.size();
            ok = parseNotesLine(line, sound, notes, sound.voices.back());
            notes += sound.voices.back().notes.size() - before;
          }
        } else if (statement == "sound" || segment || tune) {
          ok = line.fail("one \"sound\" line comes first, then the segments");
        } else {
          ok = line.fail("unknown statement [" + statement + "]");
        }
        if (!ok) error = line.error();
        return ok;
      });
  if (!read) return false;
  // A description whose notes lines hold only rests is refused here as well, because the count is
  // still 0.
  if (!header || (sound.segments.empty() && notes == 0)) {
    err << "contentgen: " << label
        << ": a \"sound\" line and at least one segment or note are needed\n";
    return false;
  }
  return true;
}

// Must run after parsing and before the sample totals are used. It stops at the first segment that
// fails, leaving earlier ones already spoken.
bool speakSoundSegments(SoundDescription& sound, const std::string& label, std::ostream& err) {
  double seconds = 0.0;
  for (SoundSegment& s : sound.segments) {
    if (s.kind == SoundSegmentKind::Speech) {
      std::string error;
      if (!synthesizeSpeech(s.speech, sound.rate, s.spoken, error)) {
        err << "contentgen: " << label << ": " << error << "\n";
        return false;
      }
      // The spoken samples decide the length: 22050 of them at a rate of 44100 make 0.5 seconds.
      s.samples = s.spoken.size();
      s.length = float(double(s.samples) / sound.rate);
    }
    seconds += double(s.length);
  }
  // Adds up all segments again, since the check made during reading could not include the time of
  // speech.
  if (seconds > kMaxSoundSeconds) {
    err << "contentgen: " << label << ": the sound would last more than 600 seconds\n";
    return false;
  }
  return true;
}
