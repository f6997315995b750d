// The content writer's speech: "speech" segments spoken by espeak-ng decode
// to a voice (voiced for much of their sounding time but not all of it,
// with a speech-like spectrum), whatever the text holds (words a shell or
// the program would read, letters beyond ASCII); the same text gives the
// same bytes; a missing program stops with a clear line; bad settings are
// refused. The WAV reader and the rate change stand alone too.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/test_support.h"
#include "tests/support/voice_measures.h"
#include "tests/tools/contentgen_run.h"
#include "tests/tools/ogg_decode.h"
#include "tools/contentgen/speech_synth.h"

namespace {

// PATH for the length of a scope.
class ScopedSearchPath {
 public:
  explicit ScopedSearchPath(const std::string& path) {
    const char* old = std::getenv("PATH");
    m_had = old != nullptr;
    if (old) m_old = old;
    ::setenv("PATH", path.c_str(), 1);
  }
  ~ScopedSearchPath() {
    if (m_had) {
      ::setenv("PATH", m_old.c_str(), 1);
    } else {
      ::unsetenv("PATH");
    }
  }
  ScopedSearchPath(const ScopedSearchPath&) = delete;
  ScopedSearchPath& operator=(const ScopedSearchPath&) = delete;

 private:
  bool m_had = false;
  std::string m_old;
};

std::string wavBytes(uint16_t format, uint16_t channels, uint32_t rate, uint16_t bits,
                     const std::vector<int16_t>& samples, uint32_t dataSize, bool listFirst) {
  auto u32 = [](std::string& s, uint32_t v) {
    for (int i = 0; i < 4; ++i) s += char(v >> (8 * i));
  };
  auto u16 = [](std::string& s, uint16_t v) {
    s += char(v);
    s += char(v >> 8);
  };
  std::string body = "WAVE";
  if (listFirst) {
    body += "LIST";
    u32(body, 3);
    body += std::string("abc\0", 4);  // odd size, padded
  }
  body += "fmt ";
  u32(body, 16);
  u16(body, format);
  u16(body, channels);
  u32(body, rate);
  u32(body, rate * channels * bits / 8);
  u16(body, uint16_t(channels * bits / 8));
  u16(body, bits);
  body += "data";
  u32(body, dataSize);
  for (int16_t v : samples) u16(body, uint16_t(v));
  std::string file = "RIFF";
  u32(file, uint32_t(body.size()));
  return file + body;
}

VoiceMeasures spokenMeasures(const std::string& description, DecodedOgg& decoded) {
  TempDir dir;
  dir.writeFile("voice.txt", description);
  const CommandRun run = runContentgen({"ogg", dir.hostPath("voice.txt"), dir.hostPath("v.ogg")});
  EXPECT_EQ(0, run.code) << run.err;
  if (run.code != 0) return VoiceMeasures();
  EXPECT_TRUE(decodeOggFile(dir.hostPath("v.ogg"), decoded));
  return measureVoice(monoOf(decoded), double(decoded.rate));
}

}  // namespace

TEST(ContentgenSpeech, SpeaksAnyTextAsAVoice) {
  const struct {
    const char* line;
    double shortest;  // seconds the words take at least
  } cases[] = {
      {"speech text Hello there! Is anyone at home?", 1.0},
      {"speech voice en-us speed 120 pitch 20 amplitude 0.8 text Good evening.", 0.5},
      // Read by the program as words, never as options, commands or markup.
      {"speech text --help -v xx $(touch gone) `id`; <speak>tag</speak> \"quoted\" 'too'", 1.5},
      {"speech speed 400 text café über naïve", 0.4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    DecodedOgg decoded;
    const VoiceMeasures m =
        spokenMeasures(std::string("sound rate 44100 channels 1\n") + c.line + "\n", decoded);
    ASSERT_EQ(44100, decoded.rate);
    const double seconds = double(decoded.total) / 44100.0;
    EXPECT_GT(seconds, c.shortest);
    EXPECT_LT(seconds, 20.0);
    // Trimmed: it sounds from its start to its end, with pauses between words.
    EXPECT_GT(m.soundingShare, 0.6);
    // Voiced for much of it, but not all: the consonants are not.
    EXPECT_GT(m.voicedShare, 0.35);
    EXPECT_LT(m.voicedShare, 0.98);
    // A voice's spectrum: centred in the hundreds of hertz to a few
    // kilohertz and spread over hundreds of hertz, unlike a held tone (a
    // few hertz) or hiss (the whole band).
    EXPECT_GT(m.centreHz, 250.0);
    EXPECT_LT(m.centreHz, 3500.0);
    EXPECT_GT(m.spreadHz, 300.0);
    EXPECT_LT(m.spreadHz, 4000.0);
  }
}

TEST(ContentgenSpeech, TheMeasuresTellAVoiceFromAToneAndHiss) {
  DecodedOgg tone, hiss;
  const VoiceMeasures t = spokenMeasures(
      "sound rate 44100 channels 1\ntone frequency 200 length 1 amplitude 0.5\n", tone);
  const VoiceMeasures h =
      spokenMeasures("sound rate 44100 channels 1\nnoise length 1 amplitude 0.5 seed 5\n", hiss);
  EXPECT_GT(t.voicedShare, 0.98);
  EXPECT_LT(t.spreadHz, 100.0);
  EXPECT_LT(h.voicedShare, 0.1);
  EXPECT_GT(h.spreadHz, 4000.0);
}

TEST(ContentgenSpeech, TheSameTextGivesTheSameBytesAndAnotherTextOthers) {
  TempDir dir;
  const std::string head = "sound rate 44100 channels 2 quality 0.3\nsilence length 0.2\n";
  dir.writeFile("a.txt", head + "speech text One two three.\n");
  dir.writeFile("b.txt", head + "speech text One two three four five six.\n");
  for (const char* name : {"a1", "a2"}) {
    ASSERT_EQ(0, runContentgenCode({"ogg", dir.hostPath("a.txt"), dir.hostPath(std::string(name) + ".ogg")}));
  }
  ASSERT_EQ(0, runContentgenCode({"ogg", dir.hostPath("b.txt"), dir.hostPath("b.ogg")}));
  EXPECT_EQ(dir.readFile("a1.ogg"), dir.readFile("a2.ogg"));
  DecodedOgg a, b;
  ASSERT_TRUE(decodeOggFile(dir.hostPath("a1.ogg"), a));
  ASSERT_TRUE(decodeOggFile(dir.hostPath("b.ogg"), b));
  EXPECT_GT(b.total, a.total + 44100 / 2) << "three more words take longer";
  // Both sides carry the speech, after the silence before it.
  ASSERT_EQ(2, a.channels);
  EXPECT_EQ(a.samples[0], a.samples[1]);
  float before = 0.0f, after = 0.0f;
  const size_t silenceEnds = size_t(0.18 * 44100);
  for (size_t i = 0; i < a.samples[0].size(); ++i) {
    float& peak = i < silenceEnds ? before : after;
    peak = std::max(peak, std::fabs(a.samples[0][i]));
  }
  EXPECT_LT(before, 0.01f);
  EXPECT_NEAR(0.5f, after, 0.08f) << "the loudest sample is the amplitude, 0.5 unless given";
}

TEST(ContentgenSpeech, AMissingProgramStopsTheBuildWithAClearLine) {
  TempDir dir, empty;
  dir.writeFile("v.txt", "sound rate 44100 channels 1\nspeech text Hello.\n");
  ScopedSearchPath path(empty.host());
  EXPECT_TRUE(contentgenRefuses({"ogg", dir.hostPath("v.txt"), dir.hostPath("v.ogg")}, 1,
                                "v.txt: speech needs the program espeak-ng, which is not "
                                "installed (setup.sh installs Debian's espeak-ng)"));
  EXPECT_EQ("", dir.readFile("v.ogg"));
}

TEST(ContentgenSpeech, RefusesBadSpeechSettings) {
  const struct {
    const char* line;
    const char* message;
  } cases[] = {
      {"speech voice en\n", "speech needs text"},
      {"speech text\n", "speech needs words after text"},
      {"speech voice --help text hi\n", "the voice [--help] is not a voice name"},
      {"speech voice en;rm text hi\n", "is not a voice name"},
      {"speech speed 10 text hi\n", "the speed must lie in 80 to 450"},
      {"speech pitch 100 text hi\n", "the pitch must lie in 0 to 99"},
      {"speech amplitude 0 text hi\n", "the amplitude must lie above 0"},
      {"speech length 2 text hi\n", "unknown option [length] for speech"},
      {"speech voice en voice en text hi\n", "the option [voice] is given twice"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    TempDir dir;
    dir.writeFile("v.txt", std::string("sound rate 44100 channels 1\n") + c.line);
    EXPECT_TRUE(contentgenRefuses({"ogg", dir.hostPath("v.txt"), dir.hostPath("v.ogg")}, 1,
                                  c.message));
  }
  // A voice the program does not have: its own words say why.
  TempDir dir;
  dir.writeFile("v.txt", "sound rate 44100 channels 1\nspeech voice zz-none text hi\n");
  EXPECT_TRUE(contentgenRefuses({"ogg", dir.hostPath("v.txt"), dir.hostPath("v.ogg")}, 1,
                                "espeak-ng exited with status"));
}

TEST(SpeechWav, ReadsPcmInAnyChunkOrderAndRefusesTheRest) {
  const std::vector<int16_t> stereo = {1000, 3000, -16384, 16384, 32767, -32768};
  const struct {
    std::string bytes;
    bool ok;
    size_t frames;
  } cases[] = {
      {wavBytes(1, 2, 22050, 16, stereo, 12, false), true, 3},
      {wavBytes(1, 2, 22050, 16, stereo, 12, true), true, 3},
      // A size past the end, as a program writing to a pipe leaves it.
      {wavBytes(1, 1, 22050, 16, stereo, 0x7ffff000u, false), true, 6},
      {wavBytes(3, 1, 22050, 32, stereo, 12, false), false, 0},  // floats
      {wavBytes(1, 1, 22050, 8, stereo, 12, false), false, 0},
      {wavBytes(1, 3, 22050, 16, stereo, 12, false), false, 0},
      {wavBytes(1, 2, 22050, 16, stereo, 12, false).substr(0, 30), false, 0},
      {"RIFF\x04\0\0\0WAVX", false, 0},
      {"", false, 0},
  };
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    SCOPED_TRACE(i);
    std::vector<float> samples;
    uint32_t rate = 0;
    std::string error;
    EXPECT_EQ(cases[i].ok, readWavSamples(cases[i].bytes, samples, rate, error)) << error;
    EXPECT_EQ(cases[i].frames, samples.size());
    if (cases[i].ok) {
      EXPECT_EQ(22050u, rate);
    } else {
      EXPECT_FALSE(error.empty());
    }
  }
  std::vector<float> samples;
  uint32_t rate = 0;
  std::string error;
  ASSERT_TRUE(readWavSamples(wavBytes(1, 2, 22050, 16, stereo, 12, false), samples, rate, error));
  EXPECT_FLOAT_EQ(2000.0f / 32768.0f, samples[0]);  // the mean of the sides
  EXPECT_FLOAT_EQ(0.0f, samples[1]);
}

TEST(SpeechWav, TheRateChangeKeepsATonesFrequencyAndLevel) {
  const struct {
    uint32_t from, to;
    double hertz;
  } cases[] = {{22050, 44100, 1000.0}, {16000, 44100, 3000.0}, {48000, 44100, 440.0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.from);
    std::vector<float> in(c.from);  // one second
    const double pi = std::acos(-1.0);
    for (size_t i = 0; i < in.size(); ++i) in[i] = float(0.5 * std::sin(2 * pi * c.hertz * double(i) / c.from));
    const std::vector<float> out = resampleSamples(in, c.from, c.to);
    EXPECT_NEAR(double(c.to), double(out.size()), 1.0);
    int crossings = 0;
    float peak = 0.0f;
    for (size_t i = size_t(c.to / 10); i + 1 < out.size() - c.to / 10; ++i) {
      if ((out[i] < 0.0f) != (out[i + 1] < 0.0f)) ++crossings;
      peak = std::max(peak, std::fabs(out[i]));
    }
    EXPECT_NEAR(c.hertz * 0.8 * 2.0, double(crossings), 4.0);
    EXPECT_NEAR(0.5f, peak, 0.02f);
  }
}
