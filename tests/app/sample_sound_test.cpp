// The sample's sounds on the headless device: the program runs the sample's
// own packages on the fake clock with the sound log on (as run-game.sh
// sets it), the device's output mixed every frame. The start script plays
// the click through an alias, starts the wind and the music through their
// envelopes, and the visitor's walk plays its footstep variants.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>

#include "app/application.h"
#include "platform/dsound/dsound.h"
#include "tests/app/sample_runtime_copy.h"
#include "tests/support/test_support.h"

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
  LogCapture log;
  Application app;
  const SampleRun run = runSampleOnFakeClock(app, [](int) { platform::mixSoundOutput(); });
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
  EXPECT_TRUE(log.has("PUSH sound [visitor.morph] in [npc2_hello]"));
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
  for (const char* heard : {"click", "npc2_hello", "wind_loop", "theme"}) {
    ASSERT_EQ(1u, outputs.count(heard)) << heard << " " << texts;
    EXPECT_GT(outputs.at(heard).peak, 0) << heard;
  }
  // The click is short and static: it played whole (0.1 s of 16-bit stereo).
  EXPECT_EQ(17640u, outputs.count("click") ? outputs.at("click").bytes : 0u);
}

}  // namespace
