// The content writer's tunes: voices of notes mixed over the segments. Each
// voice's notes are found at their pitches and times, together where two
// voices sound at once; a note rises, falls to its sustained level and
// fades after its end as its envelope says; rests are silent; chords hold
// all their notes; the sound lasts until the last release; note names give
// their equal-tempered frequencies; bad notes and voices are refused.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/support/test_support.h"
#include "tests/tools/contentgen_run.h"
#include "tests/tools/ogg_decode.h"
#include "tools/contentgen/sound_description.h"

namespace {

constexpr double kTuneRate = 44100.0;

// The amplitude of a sine of `hertz` in 0.1 s of `s` around `centre` seconds
// (the Goertzel power of a Hann window, scaled back to an amplitude).
double toneAmplitudeAt(const std::vector<float>& s, double centre, double hertz) {
  const size_t count = size_t(0.1 * kTuneRate);
  const double from = centre - 0.05;
  if (from < 0.0 || size_t(from * kTuneRate) + count > s.size()) return 0.0;
  const size_t first = size_t(from * kTuneRate);
  const double pi = std::acos(-1.0);
  const double k = 2.0 * std::cos(2.0 * pi * hertz / kTuneRate);
  double s1 = 0.0, s2 = 0.0;
  for (size_t i = 0; i < count; ++i) {
    const double w = 0.5 - 0.5 * std::cos(2.0 * pi * double(i) / double(count - 1));
    const double s0 = w * s[first + i] + k * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  return std::sqrt(std::max(0.0, s1 * s1 + s2 * s2 - k * s1 * s2)) * 4.0 / double(count);
}

DecodedOgg writeTune(const std::string& description) {
  TempDir dir;
  dir.writeFile("tune.txt", description);
  const CommandRun run = runContentgen({"ogg", dir.hostPath("tune.txt"), dir.hostPath("t.ogg")});
  EXPECT_EQ(0, run.code) << run.err;
  DecodedOgg decoded;
  EXPECT_TRUE(decodeOggFile(dir.hostPath("t.ogg"), decoded));
  return decoded;
}

}  // namespace

TEST(ContentgenTune, EachVoicesNotesSoundAtTheirPitchesAndTimesOverTheOthers) {
  // A melody of quarter seconds over a bass of half seconds, the bass from
  // 0.5 s, both mixed over a segment of silence that ends before them.
  const DecodedOgg d = writeTune(
      "sound rate 44100 channels 2 quality 0.5\n"
      "silence length 0.3\n"
      "voice beat 0.25 amplitude 0.3 attack 0.01 decay 0.05 sustain 0.8 release 0.05\n"
      "notes E5:2 G5:2 A5:2 -:2 C6+E6:2\n"
      "voice start 0.5 beat 0.5 wave triangle amplitude 0.4 attack 0.01 decay 0.05 sustain 0.8 "
      "release 0.05\n"
      "notes C3:1 G2:1\n");
  ASSERT_EQ(2, d.channels);
  EXPECT_EQ(d.samples[0], d.samples[1]);
  // The melody's last chord ends at 2.5 s, its release 0.05 s later.
  EXPECT_NEAR(2.55 * kTuneRate, double(d.total), 64.0);
  const std::vector<float>& s = d.samples[0];
  float e5 = 0, g5 = 0, a5 = 0, c6 = 0, e6 = 0, c3 = 0, g2 = 0;
  ASSERT_TRUE(noteFrequency("E5", e5) && noteFrequency("G5", g5) && noteFrequency("A5", a5) &&
              noteFrequency("C6", c6) && noteFrequency("E6", e6) && noteFrequency("C3", c3) &&
              noteFrequency("G2", g2));
  const struct {
    double at;
    float hertz;
    double amplitude;  // the sustained level (a triangle's fundamental is 8/pi^2 of it)
  } heard[] = {
      {0.25, e5, 0.24}, {0.75, g5, 0.24}, {0.75, c3, 0.32 * 0.81},
      {1.25, a5, 0.24}, {1.25, g2, 0.32 * 0.81}, {2.25, c6, 0.24}, {2.25, e6, 0.24},
  };
  for (const auto& h : heard) {
    SCOPED_TRACE(::testing::Message() << h.hertz << " Hz at " << h.at);
    EXPECT_NEAR(h.amplitude, toneAmplitudeAt(s, h.at, h.hertz), 0.25 * h.amplitude);
  }
  // Not where the other notes stand: the melody's first note is over, the
  // bass has not begun, the rest is silent.
  EXPECT_LT(toneAmplitudeAt(s, 0.75, e5), 0.02);
  EXPECT_LT(toneAmplitudeAt(s, 0.25, c3), 0.02);
  EXPECT_LT(toneAmplitudeAt(s, 1.75, a5), 0.02);
  float rest = 0.0f;
  for (size_t i = size_t(1.6 * kTuneRate); i < size_t(1.95 * kTuneRate); ++i) rest = std::max(rest, std::fabs(s[i]));
  EXPECT_LT(rest, 0.01f);
}

TEST(ContentgenTune, ANoteRisesFallsToItsSustainAndFadesAfterItsEnd) {
  // One long note with a slow envelope: 0.2 s up, 0.3 s down to half, held
  // to 1.0 s, faded by 1.4 s.
  const DecodedOgg d = writeTune(
      "sound rate 44100 channels 1 quality 0.6\n"
      "voice beat 1 amplitude 0.6 attack 0.2 decay 0.3 sustain 0.5 release 0.4\n"
      "notes 440:1\n");
  const std::vector<float>& s = d.samples[0];
  TuneVoice voice;
  voice.amplitude = 0.6f;
  voice.attack = 0.2f;
  voice.decay = 0.3f;
  voice.sustain = 0.5f;
  voice.release = 0.4f;
  for (const double t : {0.1, 0.2, 0.35, 0.5, 0.8, 1.1, 1.2, 1.3}) {
    SCOPED_TRACE(t);
    // The mean level over the window, as the envelope gives it.
    double expected = 0.0;
    for (int i = -50; i <= 50; ++i) expected += noteEnvelope(voice, 1.0, t + i * 0.0005);
    expected *= 0.6 / 101.0;
    EXPECT_NEAR(expected, toneAmplitudeAt(s, t, 440.0), 0.03 + 0.1 * expected);
  }
  // The envelope's corners.
  EXPECT_NEAR(0.0, noteEnvelope(voice, 1.0, 0.0), 1e-6);
  EXPECT_NEAR(1.0, noteEnvelope(voice, 1.0, 0.2), 1e-6);
  EXPECT_NEAR(0.5, noteEnvelope(voice, 1.0, 0.5), 1e-6);
  EXPECT_NEAR(0.5, noteEnvelope(voice, 1.0, 0.99), 1e-6);
  EXPECT_NEAR(0.25, noteEnvelope(voice, 1.0, 1.2), 1e-6);
  EXPECT_NEAR(0.0, noteEnvelope(voice, 1.0, 1.4), 1e-6);
  EXPECT_NEAR(0.0, noteEnvelope(voice, 1.0, -0.1), 1e-6);
  // A note shorter than its attack fades from where it got to.
  EXPECT_NEAR(0.25, noteEnvelope(voice, 0.1, 0.1 + 0.2), 1e-6);
  // Without attack, decay or release the note is square.
  TuneVoice hard;
  hard.attack = hard.decay = hard.release = 0.0f;
  hard.sustain = 0.7f;
  EXPECT_NEAR(0.7, noteEnvelope(hard, 1.0, 0.0), 1e-6);
  EXPECT_NEAR(0.0, noteEnvelope(hard, 1.0, 1.0), 1e-6);
}

TEST(ContentgenTune, NoteNamesGiveEqualTemperedFrequencies) {
  const struct {
    const char* name;
    double hertz;  // 0: not a note name
  } cases[] = {{"A4", 440.0},  {"A3", 220.0},  {"C4", 261.626}, {"C#4", 277.183},
               {"Db4", 277.183}, {"B3", 246.942}, {"Cb4", 246.942}, {"E5", 659.255},
               {"A0", 27.5},   {"C9", 8372.02}, {"H4", 0},       {"A", 0},
               {"A10", 0},     {"a4", 0},       {"A#", 0},       {"Ax4", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    float hertz = 0.0f;
    EXPECT_EQ(c.hertz > 0.0, noteFrequency(c.name, hertz));
    if (c.hertz > 0.0) {
      EXPECT_NEAR(c.hertz, hertz, 0.01);
    }
  }
}

TEST(ContentgenTune, RefusesBadVoicesAndNotes) {
  const struct {
    const char* lines;
    const char* message;
  } cases[] = {
      {"notes A4:1\n", "line 2: notes belong to a voice"},
      {"voice\nnotes\n", "line 3: notes needs at least one NOTE:BEATS"},
      {"voice\nnotes A4\n", "[A4] is not NOTE:BEATS"},
      {"voice\nnotes A4:0\n", "needs a number of beats above 0"},
      {"voice\nnotes A4:x\n", "needs a number of beats above 0"},
      {"voice\nnotes H4:1\n", "[H4] is not a note name or a frequency"},
      {"voice\nnotes A4++C5:1\n", "[] is not a note name or a frequency"},
      {"voice\nnotes 30000:1\n", "is not below half the rate"},
      {"voice\nnotes A1+A2+A3+A4+A5+A6+A7+A8+A0:1\n", "a chord has at most 8 notes"},
      {"voice beat 100\nnotes A4:7\n", "the beat must lie above 0 and at most 60"},
      {"voice beat 60\nnotes A4:11\n", "the sound would last more than 600 seconds"},
      {"voice wave noise\n", "the wave must be sine, triangle, square or saw"},
      {"voice sustain 2\n", "the sustain must lie in 0 to 1"},
      {"voice attack -1\n", "the attack must lie in 0 to 10"},
      {"voice start 700\n", "the start must lie in 0 to 600"},
      {"voice colour 1\n", "unknown option [colour] for voice"},
      {"voice\n", "at least one segment or note"},
      {"voice\nnotes -:4\n", "at least one segment or note"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lines);
    TempDir dir;
    dir.writeFile("t.txt", std::string("sound rate 44100 channels 1\n") + c.lines);
    EXPECT_TRUE(contentgenRefuses({"ogg", dir.hostPath("t.txt"), dir.hostPath("t.ogg")}, 1,
                                  c.message));
    EXPECT_EQ("", dir.readFile("t.ogg"));
  }
}
