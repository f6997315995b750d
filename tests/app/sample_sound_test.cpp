// The sample's sounds on the headless device: the program runs the sample's
// own packages on the fake clock with the sound log on (as run-game.sh
// sets it), the device's output mixed every frame and captured. The start
// script plays the click through an alias, starts the wind and the music
// through their envelopes, and the visitor's walk plays its footstep
// variants, placed at its feet; the greeting is the dialog's voice line
// alone and the visitor's lip-synced farewell follows it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>
#include <map>
#include <string>

#include "app/application.h"
#include "platform/capture/capture.h"
#include "platform/dsound/dsound.h"
#include "tests/app/sample_runtime_copy.h"
#include "tests/support/test_support.h"
#include "tests/support/tone_power.h"

namespace {

// "Sound buffer [name] played N bytes, peak P" lines: the largest of each.
struct Output {
  unsigned long long bytes = 0;
  int peak = 0;
};

std::map<std::string, Output> soundOutputs(const LogCapture& log) {
  std::map<std::string, Output> out;
  for (const std::string& text : log.texts()) {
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

TEST(SampleSound, TheClickTheFootstepsTheWindAndTheMusicReachTheDevice) {
  RunSurroundings surroundings;
  ASSERT_TRUE(copySampleRuntime(surroundings.program))
      << "the sample run-time root is made by the target sample_runtime";
  surroundings.home.writeFile("data/fenwold/harbour lights/setup.ini",
                              "[debug]\r\nsound_log = yes\r\n");
  TempDir captured;
  platform::capture::test::configure(captured.host(), 0);
  LogCapture log;
  Application app;
  // The frames at which the first sound (the menu's ambient rain, where the
  // capture begins), the click and the theme started playing.
  int firstFrame = -1, clickFrame = -1, themeFrame = -1;
  size_t logSeen = 0;
  const SampleRun run = runSampleOnFakeClock(app, [&](int frame) {
    platform::mixSoundOutput();
    for (; logSeen < log.messages().size(); ++logSeen) {
      const std::string& text = log.messages()[logSeen].text;
      if (firstFrame < 0 && text.find("Allocated sound buffer [") == 0) firstFrame = frame;
      if (clickFrame < 0 && text.find("Allocated sound buffer [click]") == 0) clickFrame = frame;
      if (themeFrame < 0 && text.find("Allocated sound buffer [theme]") == 0) themeFrame = frame;
    }
  });
  platform::capture::test::configure("", 0);
  EXPECT_EQ(0, run.result);
  const std::string texts = ::testing::PrintToString(log.texts());

  EXPECT_TRUE(log.has("Enabled flag [debug] sound_log.")) << texts;
  // The click through its shared alias, once, automatically named.
  EXPECT_TRUE(log.has("PUSH sound [AUTO] in [click]")) << texts;
  EXPECT_TRUE(log.contains("log():click: AUTO-effect-"));
  EXPECT_TRUE(log.contains("Allocated sound buffer [click] for ["));
  // The wind through the scene's alias, the music through the shared one.
  EXPECT_TRUE(log.has("PUSH sound [wind] in [wind_loop]"));
  EXPECT_TRUE(log.has("PUSH sound [music] in [theme]"));
  EXPECT_TRUE(log.has("log():music volume 80"));
  // The voice fits its lip-sync track.
  EXPECT_TRUE(log.has("PUSH sound [visitor.morph] in [npc2_bye]"));
  EXPECT_FALSE(log.contains("DIFFERENT durations"));
  EXPECT_FALSE(log.contains("NOT found")) << texts;

  // What the device put out.
  const std::map<std::string, Output> outputs = soundOutputs(log);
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
  EXPECT_GE(steps, 2) << texts;
  for (const char* heard : {"click", "npc2_hello", "npc2_bye", "wind_loop", "theme"}) {
    ASSERT_EQ(1u, outputs.count(heard)) << heard << " " << texts;
    EXPECT_GT(outputs.at(heard).peak, 0) << heard;
  }
  // The click is short and static: it played whole (0.1 s of 16-bit stereo).
  EXPECT_EQ(17640u, outputs.count("click") ? outputs.at("click").bytes : 0u);

  // The continue sounds as the save did: after the load the scene's wind is
  // back with the saved game, and the script starts again what no saved
  // game holds: the music, and the menu's rain and birds.
  const std::vector<std::string> lines = log.texts();
  const auto loading = std::find_if(lines.begin(), lines.end(), [](const std::string& t) {
    return t.find(" LOAD GAME [slot1] ") != std::string::npos;
  });
  ASSERT_NE(lines.end(), loading) << texts;
  for (const char* again :
       {"PUSH sound [wind] in [wind_loop]", "PUSH sound [music] in [theme]",
        "PUSH sound [auto#amb@snd=rain_loop] in [rain_loop]", "PUSH sound [auto#amb@snd=bird"}) {
    EXPECT_NE(lines.end(), std::find_if(loading, lines.end(), [&](const std::string& t) {
                return t.compare(0, std::strlen(again), again) == 0;
              }))
        << again;
  }
  EXPECT_FALSE(log.contains("Can't play voice"));

  // The greeting plays once: one buffer of the voice line.
  int greetings = 0;
  for (const std::string& text : log.texts()) {
    if (text == "Allocated sound buffer [npc2_hello] for [52920]") ++greetings;
  }
  EXPECT_EQ(1, greetings);

  // What the device played, as captured.
  const std::string wav = readHostFile(captured.host() + "/sound.wav");
  ASSERT_GT(wav.size(), 44u);
  std::vector<int16_t> out((wav.size() - 44) / 2);
  std::memcpy(out.data(), wav.data() + 44, out.size() * 2);
  const size_t frames = out.size() / 2;
  constexpr double kRate = 44100.0;
  ASSERT_GT(frames, size_t(4.0 * kRate));
  // Nothing reached full scale (no sum was clamped), and the footsteps,
  // placed beside the camera, left the sides apart.
  size_t full = 0, apart = 0;
  for (size_t i = 0; i < frames; ++i) {
    for (int c = 0; c < 2; ++c) {
      if (out[2 * i + size_t(c)] >= 32767 || out[2 * i + size_t(c)] <= -32768) ++full;
    }
    if (std::abs(int(out[2 * i]) - int(out[2 * i + 1])) > 500) ++apart;
  }
  EXPECT_EQ(0u, full);
  EXPECT_GT(apart, 1000u);
  // The theme's notes (source/.sound/music/theme.txt: 262, 330, 392 and
  // 523 Hz, 1.5 s each) from where they begin: the note that stands 6 dB
  // above the other three in 0.1 s around a moment, five steps of 10 ms
  // in a row, against the theme's start in the capture.
  const double notes[4] = {262.0, 330.0, 392.0, 523.0};
  const size_t span = size_t(0.1 * kRate);
  auto noteAt = [&](double centre) {
    double p[4];
    for (int k = 0; k < 4; ++k) {
      p[k] = tonePower(out, size_t((centre - 0.05) * kRate), span, notes[k], kRate);
    }
    int best = 0;
    for (int k = 1; k < 4; ++k) best = p[k] > p[best] ? k : best;
    for (int k = 0; k < 4; ++k) {
      if (k != best && p[best] <= 4.0 * p[k]) return -1;
    }
    return best;
  };
  ASSERT_GE(firstFrame, 0);
  ASSERT_GE(clickFrame, firstFrame);
  ASSERT_GE(themeFrame, clickFrame);
  const double themeStart = (themeFrame - firstFrame) * kSampleFrame;
  // From the theme's start on: the menu's birds, earlier, call in tones of
  // their own.
  double onsets[4] = {-1.0, -1.0, -1.0, -1.0};
  for (double c = std::max(0.05, themeStart); c + 0.1 < double(frames) / kRate; c += 0.01) {
    const int k = noteAt(c);
    if (k < 0 || onsets[k] >= 0.0) continue;
    bool held = true;
    for (int j = 1; j < 5 && held; ++j) held = noteAt(c + 0.01 * j) == k;
    if (held) onsets[k] = c;
  }
  ASSERT_GE(onsets[0], 0.0) << "the theme's first note never stood out";
  EXPECT_LT(onsets[0], themeStart + 0.5);
  EXPECT_NEAR(themeStart + 1.5, onsets[1], 0.05);
  if (onsets[2] >= 0.0) {  // the save may end the theme before its third note
    EXPECT_NEAR(1.5, onsets[2] - onsets[1], 0.05);
  }
}

}  // namespace
