// The content writer's "ogg" command: the written file decodes with the
// Vorbis decoder to the described rate, channels and length; a tone has its
// frequency, silence stays near zero, noise has its level and its seed; bad
// descriptions and arguments are refused.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/support/test_support.h"
#include "tests/tools/contentgen_run.h"
#include "tests/tools/ogg_decode.h"

namespace {

// The sign changes in [first, last) of a channel.
int oggZeroCrossings(const std::vector<float>& s, size_t first, size_t last) {
  int count = 0;
  // Starts one past first because the test looks back one sample. A zero counts as positive, so a
  // run of exact zeros adds no change.
  for (size_t i = first + 1; i < last; ++i) {
    if ((s[i - 1] < 0.0f) != (s[i] < 0.0f)) ++count;
  }
  return count;
}

// Takes the largest distance from zero on either side, so a wave peaking at -0.5 counts as 0.5; an
// empty range gives 0.
float oggPeak(const std::vector<float>& s, size_t first, size_t last) {
  float peak = 0.0f;
  for (size_t i = first; i < last; ++i) peak = std::max(peak, std::fabs(s[i]));
  return peak;
}

// Summed in double so that thousands of small squares keep their digits. The range must not be
// empty, as its length is the divisor; the test checks that length before the call.
float oggRms(const std::vector<float>& s, size_t first, size_t last) {
  double sum = 0.0;
  for (size_t i = first; i < last; ++i) sum += double(s[i]) * s[i];
  return float(std::sqrt(sum / double(last - first)));
}

// What one segment of a case must decode to.
struct OggExpected {
  char kind;         // 't' tone, 'n' noise, 's' silence
  double seconds;
  double frequency;  // tone
  // Noise of amplitude a spread evenly over -a to a has an RMS of a / sqrt 3, so 0.6 is expected
  // to measure about 0.346.
  double level;      // tone: peak amplitude; noise: RMS
};

// Rewrites sound.txt and runs the command on it, so one directory can serve several outputs as
// long as their names differ. The exit code is checked with EXPECT because the ASSERT macros need
// a void function; on failure the path is still returned.
std::string writeOgg(TempDir& dir, const std::string& description, const char* name = "out.ogg") {
  dir.writeFile("sound.txt", description);
  const CommandRun run = runContentgen({"ogg", dir.hostPath("sound.txt"), dir.hostPath(name)});
  EXPECT_EQ(0, run.code) << run.err;
  return dir.hostPath(name);
}

}  // namespace

TEST(ContentgenOgg, DecodesToTheDescribedFormatLengthAndSegments) {
  const struct {
    const char* description;
    long rate;
    int channels;
    std::vector<OggExpected> segments;
  } cases[] = {
      {"# a tone, a pause, noise\n"
       "sound rate 44100 channels 1\n"
       "tone frequency 441 length 0.5 amplitude 0.5\n"
       "silence length 0.3\n"
       "noise length 0.4 amplitude 0.6 seed 3\n",
       44100, 1, {{'t', 0.5, 441, 0.5}, {'s', 0.3, 0, 0}, {'n', 0.4, 0, 0.6 / std::sqrt(3.0)}}},
      {"sound channels 2 rate 22050 quality 0.8\n"
       "silence length 0.25\n"
       "tone length 0.6 frequency 1000\n"
       "tone frequency 250 length 0.5 amplitude 0.9\n",
       22050, 2, {{'s', 0.25, 0, 0}, {'t', 0.6, 1000, 0.5}, {'t', 0.5, 250, 0.9}}},
      {"sound rate 8000 channels 1 quality -0.1\n"
       "tone frequency 300 length 1 amplitude 0.7\n",
       8000, 1, {{'t', 1.0, 300, 0.7}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.description);
    TempDir dir;
    DecodedOgg decoded;
    ASSERT_TRUE(decodeOggFile(writeOgg(dir, c.description), decoded));
    EXPECT_EQ(c.rate, decoded.rate);
    ASSERT_EQ(c.channels, decoded.channels);
    int64_t expected = 0;
    // Rounded segment by segment, as the start positions below are: in the first case 22050 +
    // 13230 + 17640 = 52920 samples.
    for (const OggExpected& s : c.segments) expected += std::llround(s.seconds * double(c.rate));
    // The encoder trims its last block: the length is the sample count up
    // to the codec's padding.
    EXPECT_NEAR(double(expected), double(decoded.total), 64.0);
    ASSERT_EQ(size_t(decoded.total), decoded.samples[0].size());

    size_t start = 0;
    for (const OggExpected& s : c.segments) {
      const size_t length = size_t(std::llround(s.seconds * double(c.rate)));
      // Away from the segment's edges, which the transform smears.
      const size_t margin = size_t(c.rate / 20);
      // The margin is 50 ms at each end: the silence of the second case is 5513 samples at 22050
      // Hz, which leaves 1102 to 4411.
      const size_t first = start + margin;
      // The decoded file may be some samples shorter than described, so the last window is cut to
      // what exists.
      const size_t last = std::min(start + length - margin, decoded.samples[0].size());
      // Demands more than 100 ms, which also keeps the ranges below from being empty.
      ASSERT_LT(first + size_t(c.rate / 10), last) << "segment too short to measure";
      for (int ch = 0; ch < decoded.channels; ++ch) {
        SCOPED_TRACE(::testing::Message() << "segment " << s.kind << " at " << start << ", channel " << ch);
        const std::vector<float>& samples = decoded.samples[size_t(ch)];
        if (s.kind == 't') {
          const double seconds = double(last - first) / double(c.rate);
          // A tone changes sign twice a period. 441 Hz over a window of 17640 samples at 44100 Hz,
          // 0.4 s, gives about 353 changes, and 353 / 0.8 = 441.25.
          const double frequency = oggZeroCrossings(samples, first, last) / (2.0 * seconds);
          // The allowance is 2 percent plus one over the window's seconds, because the window cuts
          // the first and last period anywhere: 8.82 + 2.5 Hz in that example.
          EXPECT_NEAR(s.frequency, frequency, s.frequency * 0.02 + 1.0 / seconds);
          EXPECT_NEAR(s.level, oggPeak(samples, first, last), 0.1 * s.level);
        } else if (s.kind == 'n') {
          EXPECT_NEAR(s.level, oggRms(samples, first, last), 0.2 * s.level);
          // Here the window is 13230 samples, so more than 1653 changes are needed; a 441 Hz tone
          // would make about 265 in the same time.
          EXPECT_GT(oggZeroCrossings(samples, first, last), int(last - first) / 8)
              << "noise changes sign often";
        } else {
          // Not compared with exact zero, because Vorbis is lossy and may leave a faint trace.
          EXPECT_LT(oggPeak(samples, first, last), 0.01f);
        }
      }
      start += length;
    }
  }
}

TEST(ContentgenOgg, TheSameDescriptionGivesTheSameBytesAndTheSeedChangesThem) {
  const std::string description =
      "sound rate 16000 channels 1\nnoise length 0.3 amplitude 0.5 seed 11\n";
  TempDir dir;
  writeOgg(dir, description, "a.ogg");
  writeOgg(dir, description, "b.ogg");
  writeOgg(dir, "sound rate 16000 channels 1\nnoise length 0.3 amplitude 0.5 seed 12\n", "c.ogg");
  // The seed is 1 unless given.
  writeOgg(dir, "sound rate 16000 channels 1\nnoise length 0.3 amplitude 0.5 seed 1\n", "d.ogg");
  writeOgg(dir, "sound rate 16000 channels 1\nnoise length 0.3 amplitude 0.5\n", "e.ogg");
  const std::string a = dir.readFile("a.ogg");
  // Equal bytes would prove nothing if the files were empty, so a is checked for content first.
  ASSERT_GT(a.size(), 4u);
  EXPECT_EQ("OggS", a.substr(0, 4));
  EXPECT_EQ(a, dir.readFile("b.ogg"));
  EXPECT_NE(a, dir.readFile("c.ogg"));
  EXPECT_EQ(dir.readFile("d.ogg"), dir.readFile("e.ogg"));
  EXPECT_NE(a, dir.readFile("d.ogg"));
}

TEST(ContentgenOgg, RefusesBadDescriptionsWithTheirLine) {
  const struct {
    const char* description;
    const char* message;
  } cases[] = {
      {"tone frequency 440 length 1\n", "line 1: one \"sound\" line comes first"},
      {"sound rate 44100 channels 1\nsound rate 44100 channels 1\n", "line 2: one \"sound\" line"},
      {"sound rate 44100\n", "sound needs channels"},
      {"sound channels 1\n", "sound needs a rate"},
      {"sound rate 44100 channels 3\n", "channels must be 1 or 2"},
      {"sound rate 44100 channels 0\n", "channels must be 1 or 2"},
      {"sound rate 4000 channels 1\n", "the rate must lie in 8000 to 192000"},
      {"sound rate 44.1 channels 1\n", "is not a whole number (for rate)"},
      {"sound rate 44100 channels 1 quality 2\n", "the quality must lie in -0.1 to 1"},
      {"sound rate 44100 channels 1 rate 8000\n", "the option [rate] is given twice"},
      {"sound rate 44100 channels 1 bits 16\n", "unknown option [bits] for sound"},
      {"sound rate 44100 channels 1 quality\n", "[quality] needs a number"},
      {"sound rate 44100 channels 1\n", "at least one segment"},
      {"# nothing\n", "a \"sound\" line and at least one segment"},
      {"sound rate 8000 channels 1\ntone length 1\n", "line 2: tone needs a frequency"},
      {"sound rate 8000 channels 1\ntone frequency 100\n", "tone needs a length"},
      {"sound rate 8000 channels 1\ntone frequency 4000 length 1\n", "below half the rate"},
      {"sound rate 8000 channels 1\ntone frequency -5 length 1\n", "above 0 and below half"},
      {"sound rate 8000 channels 1\ntone frequency 100 length 0\n", "the length must be positive"},
      {"sound rate 8000 channels 1\ntone frequency 100 length nan\n", "is not a number"},
      {"sound rate 8000 channels 1\ntone frequency 100 length 1 amplitude 1.5\n",
       "the amplitude must lie in 0 to 1"},
      {"sound rate 8000 channels 1\ntone frequency 100 length 1 seed 4\n",
       "unknown option [seed] for tone"},
      {"sound rate 8000 channels 1\nsilence length 1 amplitude 0.5\n",
       "unknown option [amplitude] for silence"},
      {"sound rate 8000 channels 1\nnoise length 1 seed -1\n", "is not a whole number (for seed)"},
      {"sound rate 8000 channels 1\nnoise amplitude 0.1\n", "noise needs a length"},
      {"sound rate 8000 channels 1\nsilence length 0.00001\n", "shorter than one sample"},
      {"sound rate 8000 channels 1\nsilence length 400\nsilence length 300\n",
       "line 3: the sound would last more than 600 seconds"},
      {"sound rate 8000 channels 1\nsilence length 1 frequency 3\n", "unknown option [frequency]"},
      {"sound rate 8000 channels 1\nbeep length 1\n", "unknown statement [beep]"},
      {"sound rate 8000 channels 1\nsilence length 1\x01\n", "line 2: a control character"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.description);
    TempDir dir;
    dir.writeFile("sound.txt", c.description);
    EXPECT_TRUE(contentgenRefuses({"ogg", dir.hostPath("sound.txt"), dir.hostPath("out.ogg")}, 1,
                                  c.message));
    EXPECT_EQ("", dir.readFile("out.ogg")) << "nothing written";
  }
}

TEST(ContentgenOgg, RefusesBadArguments) {
  TempDir dir;
  // This description is valid, so in the rows that name it a refusal can only come from the
  // arguments.
  dir.writeFile("sound.txt", "sound rate 8000 channels 1\nsilence length 0.1\n");
  const struct {
    std::vector<std::string> words;
    // 2 for a wrong call, such as a missing or extra word or an output not named .ogg; 1 for a
    // well-formed call whose input cannot be read.
    int code;
    const char* message;
  } cases[] = {
      {{"ogg", dir.hostPath("sound.txt"), dir.hostPath("out.wav")}, 2, "usage: contentgen ogg"},
      {{"ogg", dir.hostPath("sound.txt")}, 2, "usage: contentgen ogg"},
      {{"ogg", dir.hostPath("sound.txt"), dir.hostPath("a.ogg"), "extra"}, 2, "usage"},
      {{"ogg", dir.hostPath("none.txt"), dir.hostPath("out.ogg")}, 1, "can't read"},
  };
  for (const auto& c : cases) {
    EXPECT_TRUE(contentgenRefuses(c.words, c.code, c.message)) << c.words.back();
  }
}
