// The sample's sounds on the headless device: the program runs the sample's
// own packages on the fake clock with the sound log on (as run-game.sh
// sets it), the device's output mixed every frame and captured, once for
// every case. The start script plays the click through an alias, starts the
// wind and the music through their envelopes, and the visitor's walk plays
// its footstep variants, placed at its feet; the greeting is the dialog's
// voice line alone and the visitor's lip-synced farewell follows it. The
// theme's two voices are heard at their notes' times, no stretch of the
// story is silent (the save and the load keep the mix going), and the
// effects scene has its wind and rain and the lamp's hum, heard from the
// lamp's side.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "app/application.h"
#include "platform/clock.h"
#include "platform/capture/capture.h"
#include "platform/dsound/dsound.h"
#include "sound/sound_system.h"
#include "tests/app/sample_runtime_copy.h"
#include "tests/support/silent_stretches.h"
#include "tests/support/test_support.h"
#include "tests/support/tone_power.h"

namespace {

constexpr double kRate = 44100.0;

// "Sound buffer [name] played N bytes, peak P" lines: the largest of each.
struct Output {
  unsigned long long bytes = 0;
  int peak = 0;
};

std::map<std::string, Output> soundOutputs(const std::vector<std::string>& texts) {
  std::map<std::string, Output> out;
  for (const std::string& text : texts) {
    const std::string head = "Sound buffer [";
    if (text.compare(0, head.size(), head) != 0) continue;
    const size_t close = text.find("] played ");
    if (close == std::string::npos) continue;
    Output o;
    if (std::sscanf(text.c_str() + close, "] played %llu bytes, peak %d", &o.bytes, &o.peak) != 2) {
      continue;
    }
    Output& kept = out[text.substr(head.size(), close - head.size())];
    kept.bytes = std::max(kept.bytes, o.bytes);
    kept.peak = std::max(kept.peak, o.peak);
  }
  return out;
}

// The fake clock's time in seconds (sleeps move it too, between frames).
double fakeSeconds() {
  int64_t counter = 0, frequency = 1;
  platform::QueryPerformanceCounter(&counter);
  platform::QueryPerformanceFrequency(&frequency);
  return double(counter) / double(frequency);
}

// One run of the sample for every case: its log lines with the time each
// came at, and what the device played.
struct SoundRun {
  int result = -1;
  std::vector<std::string> texts;
  std::vector<double> times;      // of each text, on the fake clock
  std::vector<int16_t> captured;  // 16-bit stereo from the first sound on
  double startTime = -1.0;        // where the capture begins: the first sound's
};

SoundRun runSampleSounds() {
  SoundRun r;
  RunSurroundings surroundings;
  if (!copySampleRuntime(surroundings.program)) return r;
  surroundings.home.writeFile("data/fenwold/harbour lights/setup.ini",
                              "[debug]\r\nsound_log = yes\r\n");
  TempDir captured;
  platform::capture::test::configure(captured.host(), 0);
  LogCapture log;
  {
    Application app;
    size_t logSeen = 0;
    // The fake clock runs faster than the decoding thread's own cycles,
    // which take real time: each frame also runs a cycle, so the streaming
    // buffers are refilled as they would be while the sound plays in real
    // time, before the frame's output is mixed.
    // A frame's lines came while it ran, at the time the next one sees.
    r.result = runSampleOnFakeClock(app, [&](int) {
                 if (app.sound) app.sound->runDecodingCycle();
                 platform::mixSoundOutput();
                 const double now = fakeSeconds();
                 for (; logSeen < log.messages().size(); ++logSeen) {
                   r.texts.push_back(log.messages()[logSeen].text);
                   r.times.push_back(now);
                 }
               }).result;
  }
  platform::capture::test::configure("", 0);
  for (size_t i = r.times.size(); i < log.messages().size(); ++i) {
    r.texts.push_back(log.messages()[i].text);
    r.times.push_back(r.times.empty() ? 0.0 : r.times.back());
  }
  // The capture begins with the first sound the device plays (the menu's
  // ambient loop, before the story's click).
  for (size_t i = 0; i < r.texts.size() && r.startTime < 0.0; ++i) {
    if (r.texts[i].find("Allocated sound buffer [") == 0) r.startTime = r.times[i];
  }
  const std::string wav = readHostFile(captured.host() + "/sound.wav");
  if (wav.size() > 44) {
    r.captured.resize((wav.size() - 44) / 2);
    std::memcpy(r.captured.data(), wav.data() + 44, r.captured.size() * 2);
  }
  return r;
}

class SampleSound : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { run = new SoundRun(runSampleSounds()); }
  static void TearDownTestSuite() {
    delete run;
    run = nullptr;
  }
  void SetUp() override {
    ASSERT_FALSE(run->texts.empty()) << "the sample run-time root is made by sample_runtime";
    ASSERT_GE(run->startTime, 0.0);
  }
  static bool has(const std::string& text) {
    return std::find(run->texts.begin(), run->texts.end(), text) != run->texts.end();
  }
  static bool contains(const std::string& part) {
    for (const std::string& t : run->texts) {
      if (t.find(part) != std::string::npos) return true;
    }
    return false;
  }
  // Seconds into the capture of the first line that begins with `head`
  // (from line `from` on), -1 when none; its index in `line`.
  static double secondsOf(const std::string& head, size_t from = 0, size_t* line = nullptr) {
    for (size_t i = from; i < run->texts.size(); ++i) {
      if (run->texts[i].compare(0, head.size(), head) == 0) {
        if (line) *line = i;
        return run->times[i] - run->startTime;
      }
    }
    return -1.0;
  }
  static size_t frames() { return run->captured.size() / 2; }
  static std::string texts() { return ::testing::PrintToString(run->texts); }
  static SoundRun* run;
};

SoundRun* SampleSound::run = nullptr;

}  // namespace

TEST_F(SampleSound, TheClickTheFootstepsTheWindAndTheMusicReachTheDevice) {
  EXPECT_EQ(0, run->result);
  EXPECT_TRUE(has("Enabled flag [debug] sound_log.")) << texts();
  // The click through its shared alias, once, automatically named.
  EXPECT_TRUE(has("PUSH sound [AUTO] in [click]")) << texts();
  EXPECT_TRUE(contains("log():click: AUTO-effect-"));
  EXPECT_TRUE(contains("Allocated sound buffer [click] for ["));
  // The wind through the scene's alias, the music through the shared one.
  EXPECT_TRUE(has("PUSH sound [wind] in [wind_loop]"));
  EXPECT_TRUE(has("PUSH sound [music] in [theme]"));
  EXPECT_TRUE(has("log():music volume 80"));
  // The voice fits its lip-sync track.
  EXPECT_TRUE(has("PUSH sound [visitor.morph] in [npc2_bye]"));
  EXPECT_FALSE(contains("DIFFERENT durations"));
  EXPECT_FALSE(contains("NOT found")) << texts();

  // What the device put out.
  const std::map<std::string, Output> outputs = soundOutputs(run->texts);
  int steps = 0;
  for (const auto& entry : outputs) {
    SCOPED_TRACE(entry.first);
    if (entry.first.compare(0, 16, "fs_default(male)") == 0) {
      const std::string side = entry.first.substr(16);
      EXPECT_TRUE(side == "l_1" || side == "l_2" || side == "r_1" || side == "r_2");
      ++steps;
    }
    // Every buffer played; the steps far from the camera may be too soft
    // to leave a sample above 0.
    EXPECT_GT(entry.second.bytes, 0u);
  }
  EXPECT_GE(steps, 2) << texts();
  for (const char* heard : {"click", "npc2_hello", "npc2_bye", "wind_loop", "theme", "rain_heavy",
                            "lamp_hum"}) {
    ASSERT_EQ(1u, outputs.count(heard)) << heard << " " << texts();
    EXPECT_GT(outputs.at(heard).peak, 0) << heard;
  }
  // The click is short and static: it played whole (0.1 s of 16-bit stereo).
  EXPECT_EQ(17640u, outputs.count("click") ? outputs.at("click").bytes : 0u);

  // The continue sounds as the save did: after the load the scene's wind is
  // back with the saved game, and the script starts again what no saved
  // game holds: the music, and the menu's rain and birds.
  const auto loading = std::find_if(run->texts.begin(), run->texts.end(), [](const std::string& t) {
    return t.find(" LOAD GAME [slot1] ") != std::string::npos;
  });
  ASSERT_NE(run->texts.end(), loading) << texts();
  for (const char* again :
       {"PUSH sound [wind] in [wind_loop]", "PUSH sound [music] in [theme]",
        "PUSH sound [auto#amb@snd=rain_loop] in [rain_loop]", "PUSH sound [auto#amb@snd=bird"}) {
    EXPECT_NE(run->texts.end(), std::find_if(loading, run->texts.end(), [&](const std::string& t) {
                return t.compare(0, std::strlen(again), again) == 0;
              }))
        << again;
  }
  EXPECT_FALSE(contains("Can't play voice"));

  // The greeting plays once: one buffer of the voice line; and the
  // farewell is heard out before the save, once.
  int greetings = 0, farewells = 0;
  for (const std::string& text : run->texts) {
    if (text.find("Allocated sound buffer [npc2_hello] for [") == 0) ++greetings;
    if (text.find("Allocated sound buffer [npc2_bye] for [") == 0) ++farewells;
  }
  EXPECT_EQ(1, greetings);
  EXPECT_EQ(1, farewells);
  EXPECT_LT(secondsOf("Sound buffer [npc2_bye] played "), secondsOf("Save game [slot1]"));

  // Nothing reached full scale (no sum was clamped), and the footsteps,
  // placed beside the camera, left the sides apart.
  const std::vector<int16_t>& out = run->captured;
  ASSERT_GT(frames(), size_t(4.0 * kRate));
  size_t full = 0, apart = 0;
  for (size_t i = 0; i < frames(); ++i) {
    for (int c = 0; c < 2; ++c) {
      if (out[2 * i + size_t(c)] >= 32767 || out[2 * i + size_t(c)] <= -32768) ++full;
    }
    if (std::abs(int(out[2 * i]) - int(out[2 * i + 1])) > 500) ++apart;
  }
  EXPECT_EQ(0u, full);
  EXPECT_GT(apart, 1000u);
}

TEST_F(SampleSound, TheThemesMelodyAndBassAreHeardAtTheirNotesTimes) {
  // The theme (source/.sound/music/theme.txt): bars of 2.4 s, a melody of
  // 0.3 s beats over a bass of two notes a bar. The restored game starts it
  // again (the voices are over by then): at points of its first bar the
  // melody's note and the bass's each stand 6 dB above every other pitch
  // of their voice, the melody in 0.1 s, the bass in 0.3 s.
  size_t loadLine = 0;
  ASSERT_GE(secondsOf("----------------------------------- SUCCESS LOADED GAME", 0, &loadLine), 0.0);
  const double theme = secondsOf("Allocated sound buffer [theme]", loadLine);
  const double effects = secondsOf("Start to load scene [effects]", loadLine);
  ASSERT_GE(theme, 0.0);
  ASSERT_GT(effects, theme + 2.3) << "the play leaves too little of the theme to hear";
  const double C5 = 523.25, D5 = 587.33, E5 = 659.26, G5 = 783.99, A5 = 880.0;
  const double A2 = 110.0, C3 = 130.81;
  const double melody[] = {C5, D5, E5, G5, A5, 987.77, 1046.5};
  const double bass[] = {87.31, 98.0, A2, C3};
  const struct {
    double at;  // seconds into the theme
    double melody, bass;
  } points[] = {{0.9, A5, C3}, {1.1, A5, C3}, {1.35, G5, A2}, {1.65, E5, A2}, {2.0, D5, A2}};
  auto strongest = [&](const double* pitches, size_t count, double centre, double span,
                       double want) {
    const size_t n = size_t(span * kRate);
    const size_t first = size_t((centre - span / 2) * kRate);
    double wanted = 0.0, other = 0.0;
    for (size_t k = 0; k < count; ++k) {
      const double p = tonePower(run->captured, first, n, pitches[k], kRate);
      if (pitches[k] == want) {
        wanted = p;
      } else {
        other = std::max(other, p);
      }
    }
    return wanted > 4.0 * other;
  };
  for (const auto& p : points) {
    SCOPED_TRACE(::testing::Message() << p.at << " s into the theme");
    const double t = theme + p.at;
    ASSERT_LT(t + 0.2, effects);
    EXPECT_TRUE(strongest(melody, 7, t, 0.1, p.melody)) << "the melody";
    EXPECT_TRUE(strongest(bass, 4, t, 0.3, p.bass)) << "the bass";
  }
}

TEST_F(SampleSound, NoStretchOfTheStoryIsSilentAndTheSaveAndTheLoadKeepTheMixGoing) {
  // Digital silence (both sides within 2 of zero) from the first sound to
  // the end: no run of it reaches half a second anywhere, and around the
  // save and the load (a second either side) none reaches 20 ms. The story
  // has no pause of its own that would be silent.
  const double save = secondsOf("Save game [slot1]");
  const double loaded = secondsOf("----------------------------------- SUCCESS LOADED GAME");
  ASSERT_GE(save, 0.0);
  ASSERT_GT(loaded, save);
  ASSERT_GT(double(frames()) / kRate, loaded + 3.0) << "the capture ends before the effects";
  double longest = 0.0, longestAt = 0.0, nearSave = 0.0;
  for (const SilentStretch& quiet : silentStretches(run->captured, kRate, 0.0)) {
    if (quiet.seconds > longest) {
      longest = quiet.seconds;
      longestAt = quiet.start;
    }
    if (quiet.start + quiet.seconds > save - 1.0 && quiet.start < loaded + 1.0) {
      nearSave = std::max(nearSave, quiet.seconds);
    }
  }
  EXPECT_LT(longest, 0.5) << "silent from " << longestAt << " s";
  EXPECT_LT(nearSave, 0.02) << "the save at " << save << " s, the load done at " << loaded << " s";
}

TEST_F(SampleSound, TheEffectsSceneHasItsLoopsAndTheLampIsHeardFromItsSide) {
  EXPECT_TRUE(has("log():effects sounds: wind true, rain true")) << texts();
  size_t loadLine = 0;
  const double effects = secondsOf("Success load scene [effects]", 0, &loadLine);
  ASSERT_GE(effects, 0.0);
  const double hum = secondsOf("Allocated sound buffer [lamp_hum]", loadLine);
  const double rain = secondsOf("Allocated sound buffer [rain_heavy]", loadLine);
  EXPECT_GE(secondsOf("Allocated sound buffer [wind_loop]", loadLine), effects);
  ASSERT_GE(hum, effects);
  ASSERT_GT(rain, effects) << "the rain's loop waits for the rain";
  const double end = double(frames()) / kRate;
  ASSERT_GT(end, rain + 1.2);
  // The scene sounds all through: the hiss of its loops is loud enough
  // to hear in both stretches, before the rain and with it.
  auto rms = [&](double from, double to) {
    double sum = 0.0;
    const size_t a = size_t(from * kRate), b = size_t(to * kRate);
    for (size_t i = a; i < b; ++i) sum += double(run->captured[2 * i]) * run->captured[2 * i];
    return std::sqrt(sum / double(b - a));
  };
  const double dry = rms(effects + 0.5, rain - 0.1), wet = rms(rain + 0.6, end - 0.1);
  EXPECT_GT(dry, 300.0);
  EXPECT_GT(wet, dry * 1.15) << "the rain adds its hiss";
  // The lamp stands right of the camera's line as the camera faces it
  // (x 0.5 against the camera's 0, 6.5 ahead): its hum (100, 200 and
  // 300 Hz) is found over the hiss, and louder on the right.
  const size_t first = size_t((hum + 0.6) * kRate), count = size_t((end - hum - 0.7) * kRate);
  ASSERT_GT(count, size_t(0.5 * kRate));
  for (const double hertz : {100.0, 200.0, 300.0}) {
    SCOPED_TRACE(hertz);
    const double left = tonePower(run->captured, first, count, hertz, kRate, 0);
    const double right = tonePower(run->captured, first, count, hertz, kRate, 1);
    const double beside = tonePower(run->captured, first, count, hertz + 37.0, kRate, 1);
    EXPECT_GT(right, 20.0 * beside) << "the hum stands out of the hiss";
    // Panned by its side: 0.5 / 5.17 of the way to the right takes a
    // tenth off the left side's gain.
    EXPECT_GT(right, left * 1.1);
    EXPECT_LT(right, left * 1.5);
  }
}


