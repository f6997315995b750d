// The sample's sounds as the build packed them: the visitor's voice lines
// are speech (voiced for much of their sounding time but not all, with a
// voice's spectrum), made again byte for byte from their descriptions; the
// farewell's lip-sync track lasts as long as its voice and opens the mouth
// where the voice is loud; the theme is a tune of two voices (a bass under
// a melody) whose notes each rise and fall.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <string>
#include <vector>

#include "animation/lip_sync_track.h"
#include "core/memory_stream.h"
#include "tests/support/test_support.h"
#include "tests/support/voice_measures.h"
#include "tests/tools/contentgen_run.h"
#include "tests/tools/ogg_decode.h"
#include "tests/tools/sample_runtime_database.h"

namespace {

// A packed file's bytes, from the built root's packages as the engine
// finds them.
std::string samplePackedFile(SampleRuntimeDatabase& sample, const char* extension,
                             const char* name, const char* group) {
  MemoryStream bytes;
  if (!sample.database.loadResource(bytes, extension, name, group)) return std::string();
  return std::string(reinterpret_cast<const char*>(bytes.buffer()), size_t(bytes.size()));
}

::testing::AssertionResult decodePacked(const std::string& bytes, DecodedOgg& decoded) {
  if (bytes.empty()) return ::testing::AssertionFailure() << "not packed";
  TempDir dir;
  dir.writeFile("s.ogg", bytes);
  return decodeOggFile(dir.hostPath("s.ogg"), decoded);
}

// The power spectrum of `count` samples of `s` from `first` under a Hann
// window, and the strongest bin and the sum of the bins in [low, high) Hz.
struct Band {
  double peak = 0.0, power = 0.0, total = 0.0;
};
Band bandOf(const std::vector<float>& s, size_t first, size_t count, double rate, double low,
            double high) {
  size_t size = 1;
  while (size < count) size <<= 1;
  std::vector<std::complex<double>> bins(size);
  const double pi = std::acos(-1.0);
  for (size_t i = 0; i < count && first + i < s.size(); ++i) {
    bins[i] = s[first + i] * (0.5 - 0.5 * std::cos(2 * pi * double(i) / double(count - 1)));
  }
  voice_measures_detail::fft(bins);
  Band b;
  for (size_t k = 1; k < size / 2; ++k) {
    const double hz = double(k) * rate / double(size), p = std::norm(bins[k]);
    b.total += p;
    if (hz >= low && hz < high) {
      b.peak = std::max(b.peak, p);
      b.power += p;
    }
  }
  return b;
}

// The built root's packages, opened for each case.
class SampleSounds : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(sample.open()); }
  // A packed sound decoded; false when it is not there or does not decode.
  ::testing::AssertionResult decodeSampleSound(const char* name, const char* group,
                                               DecodedOgg& decoded) {
    return decodePacked(samplePackedFile(sample, ".ogg", name, group), decoded);
  }
  SampleRuntimeDatabase sample;
  LogCapture log;
};

}  // namespace

TEST_F(SampleSounds, TheVisitorsVoiceLinesAreSpeechMadeFromTheirText) {
  for (const char* name : {"npc2_hello", "npc2_bye"}) {
    SCOPED_TRACE(name);
    const std::string packed = samplePackedFile(sample, ".ogg", name, "voice");
    DecodedOgg voice;
    ASSERT_TRUE(decodePacked(packed, voice));
    EXPECT_EQ(44100, voice.rate);
    EXPECT_EQ(1, voice.channels);
    EXPECT_GT(voice.total, 44100) << "a line of words lasts more than a second";
    const VoiceMeasures m = measureVoice(monoOf(voice), 44100.0);
    EXPECT_GT(m.soundingShare, 0.6);
    EXPECT_GT(m.voicedShare, 0.35);
    EXPECT_LT(m.voicedShare, 0.98) << "a held tone is voiced throughout";
    EXPECT_GT(m.centreHz, 250.0);
    EXPECT_LT(m.centreHz, 3500.0);
    EXPECT_GT(m.spreadHz, 300.0) << "a tone's spectrum hardly spreads";
    EXPECT_LT(m.spreadHz, 4000.0);
    // The build spoke it from its description: the same text gives the
    // same bytes.
    TempDir dir;
    const std::string source =
        std::string(testSourceDir()) + "/sample/source/.sound/voice/" + name + ".txt";
    ASSERT_EQ(0, runContentgenCode({"ogg", source, dir.hostPath("again.ogg")}));
    EXPECT_TRUE(dir.readFile("again.ogg") == packed) << "spoken differently";
  }
}

TEST_F(SampleSounds, TheFarewellsTrackLastsAsItsVoiceAndOpensTheMouthWhereItIsLoud) {
  DecodedOgg voice;
  ASSERT_TRUE(decodeSampleSound("npc2_bye", "voice", voice));
  const std::string lip = samplePackedFile(sample, ".lip", "npc2_bye", "");
  ASSERT_FALSE(lip.empty());
  MemoryStream stream;
  stream.write(lip.data(), int32_t(lip.size()));
  stream.seekTo(0);
  ZelkMorphAnimationDataInstance track;
  ASSERT_GE(track.read(stream), 0);
  ASSERT_GT(track.keys.size(), 10u);
  const double seconds = double(voice.total) / 44100.0;
  EXPECT_NEAR(seconds, track.duration(), 0.1) << "the engine warns past 0.1 s";
  // The voice's loudness (RMS over each key's stretch) against how far
  // the key opens the mouth (A, U, TH and E): they rise and fall together.
  const std::vector<float> mono = monoOf(voice);
  const size_t n = track.keys.size();
  std::vector<double> loud(n), open(n);
  for (size_t k = 0; k < n; ++k) {
    const size_t from = size_t(double(k) / n * mono.size()), to = size_t(double(k + 1) / n * mono.size());
    double sum = 0.0;
    for (size_t i = from; i < to; ++i) sum += double(mono[i]) * mono[i];
    loud[k] = std::sqrt(sum / double(std::max<size_t>(1, to - from)));
    const float* w = track.keys[k].weights;
    open[k] = double(w[0]) + w[2] + w[3] + w[4];
  }
  double ml = 0.0, mo = 0.0;
  for (size_t k = 0; k < n; ++k) ml += loud[k] / n, mo += open[k] / n;
  double cov = 0.0, vl = 0.0, vo = 0.0;
  for (size_t k = 0; k < n; ++k) {
    cov += (loud[k] - ml) * (open[k] - mo);
    vl += (loud[k] - ml) * (loud[k] - ml);
    vo += (open[k] - mo) * (open[k] - mo);
  }
  ASSERT_GT(vo, 0.0) << "the mouth never moves";
  EXPECT_GT(cov / std::sqrt(vl * vo), 0.6);
}

TEST_F(SampleSounds, TheThemeIsAMelodyOverABassWithAnEnvelopePerNote) {
  DecodedOgg theme;
  ASSERT_TRUE(decodeSampleSound("theme", "music", theme));
  ASSERT_EQ(44100, theme.rate);
  const std::vector<float> mono = monoOf(theme);
  const double rate = 44100.0;
  ASSERT_GT(mono.size(), size_t(6 * rate)) << "long enough to stream";
  // Two voices at once: in most windows a strong low note (below 200 Hz)
  // and a strong high one (400 to 1500 Hz) stand out of the spectrum.
  int windows = 0, both = 0;
  for (size_t first = 0; first + size_t(0.1 * rate) < mono.size(); first += size_t(0.05 * rate)) {
    ++windows;
    const size_t span = size_t(0.1 * rate);
    const Band low = bandOf(mono, first, span, rate, 60.0, 200.0);
    const Band high = bandOf(mono, first, span, rate, 400.0, 1500.0);
    if (low.peak > 0.02 * low.total && high.peak > 0.02 * high.total) ++both;
  }
  EXPECT_GT(both, windows * 6 / 10) << both << " of " << windows;
  // Each note rises and falls: the power of the melody's band in 20 ms
  // windows, 5 ms apart, peaks at many onsets (a held sine stepping from
  // note to note has none) and sinks again soon after each.
  std::vector<double> level;
  const size_t window = size_t(0.02 * rate), step = size_t(0.005 * rate);
  for (size_t first = 0; first + window < mono.size(); first += step) {
    level.push_back(bandOf(mono, first, window, rate, 400.0, 1500.0).power);
  }
  int onsets = 0, fallsAfter = 0;
  for (size_t i = 12; i + 30 < level.size(); ++i) {
    double before = level[i];
    for (size_t j = i - 12; j < i; ++j) before = std::min(before, level[j]);
    bool top = true;
    for (size_t j = i - 3; j <= i + 3; ++j) top = top && level[j] <= level[i];
    if (!top || level[i] < 2.0 * before) continue;
    ++onsets;
    double after = level[i];
    for (size_t j = i; j <= i + 30; ++j) after = std::min(after, level[j]);
    if (after < 0.6 * level[i]) ++fallsAfter;
    i += 12;
  }
  EXPECT_GE(onsets, 15);
  EXPECT_GE(fallsAfter, onsets * 2 / 3);
}
