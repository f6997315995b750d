// The game core's loading progress: stage weights and values, the progress
// events and their rate-limited loading frames, the script queue and the
// lock around them, and the reload events of a device recreation.
#include <gtest/gtest.h>

#include <future>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "render/render_settings.h"
#include "script/script_call.h"
#include "tests/script/script_host.h"
#include "world/game_core_services.h"
#include "world/save_game.h"

namespace {

// What a script handler or a loading frame saw when it ran.
struct Seen {
  std::string what;
  float progress = 0.0f;
  bool queueOpen = false;
  bool lockedForOthers = false;
};

// Lua takes note() as a plain function pointer that cannot capture the fixture, so it reaches the
// running test through these two globals. SetUp points them at the fixture's members and TearDown
// clears them; see() dereferences both without a check, so nothing may call it outside that span.
SaveGame* g_core = nullptr;
std::vector<Seen>* g_seen = nullptr;

// True when another thread cannot take the section right now.
bool lockedForOthers(platform::CriticalSection& section) {
  // The attempt is made on a second thread because a critical section lets its owning thread enter
  // again, so a try from here would succeed even while this thread holds it. A successful try
  // leaves at once, and get() waits for the answer, so the check does not keep the section.
  return !std::async(std::launch::async, [&section] {
            if (!section.tryEnter()) return false;
            section.leave();
            return true;
          }).get();
}

void see(const std::string& what) {
  g_seen->push_back({what, g_core->progress, !g_scriptEngine->disabled(),
                     lockedForOthers(g_core->criticalSection)});
}

// Each loading frame's updates, in order, with the real time they were given.
class FrameRecorder : public GameCoreFrameService {
 public:
  void updateSound(const TimeFrame& frame) override { see("sound"); }
  void updateInterface(const TimeFrame& frame) override {
    see("interface");
    frameTimes.push_back(frame.system().total);
  }
  std::vector<double> frameTimes;
};

class SaveGameProgress : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::test::installFakeClock(100.0);
    // Each event handler notes its own name. Only on_progress also sends an event, so a pending
    // call after a step shows that the queue was open while the handler ran; later() itself does
    // nothing.
    ASSERT_TRUE(host.open({{"progress",
                            "function on_start() note('start') end\n"
                            "function on_progress() note('progress') sendEvent('later') end\n"
                            "function on_finish() note('finish') end\n"
                            "function on_start_reload() note('startReload') end\n"
                            "function on_finish_reload() note('finishReload') end\n"
                            "function later() end\n"}}));
    lua_pushcfunction(host.state(), [](lua_State* L) {
      see(luaL_checkstring(L, 1));
      return 0;
    });
    lua_setglobal(host.state(), "note");
    g_core = &core;
    g_seen = &seen;
    core.onStartProgress = "on_start";
    core.onProgress = "on_progress";
    core.onFinishProgress = "on_finish";
    core.onStartReload = "on_start_reload";
    core.onFinishReload = "on_finish_reload";
    // The recorder is a member of this fixture, so the services must be put back in TearDown
    // before it goes; otherwise the global table would keep a pointer to a destroyed object.
    savedServices = gameCoreServices();
    gameCoreServices().frame = &frames;
    savedFps = renderSettings().progressMaxFps;
    renderSettings().progressMaxFps = 12.0f;
    // The main loop has run the clocks before any load; without the 1/15 s
    // cap of a running game they follow the fake time exactly.
    savedStartupMode = clockStartupMode();
    setClockStartupMode(true);
    for (Time* clock : {&g_gameTime->real1, &g_gameTime->real2, &g_gameTime->real3}) {
      clock->update(1.0);
    }
  }
  void TearDown() override {
    setClockStartupMode(savedStartupMode);
    renderSettings().progressMaxFps = savedFps;
    gameCoreServices() = savedServices;
    g_core = nullptr;
    g_seen = nullptr;
    platform::test::removeFakeClock();
  }

  // Lets more than 1 / progress_max_fps pass, so the next step draws a frame.
  static void frameDue() { platform::test::advanceFakeClock(0.1); }
  // 0.01 s is well under the 1/12 s, about 0.083 s, between frames. Repeated calls add up, though:
  // the ninth in a row without a frame passes the limit.
  static void frameNotDue() { platform::test::advanceFakeClock(0.01); }

  std::vector<std::string> seenNames() const {
    std::vector<std::string> names;
    for (const Seen& s : seen) names.push_back(s.what);
    return names;
  }
  int countSeen(const std::string& what) const {
    int n = 0;
    for (const Seen& s : seen) n += s.what == what;
    return n;
  }

  ScriptHost host;
  SaveGame core;
  FrameRecorder frames;
  std::vector<Seen> seen;
  GameCoreServices savedServices;
  float savedFps = 12.0f;
  bool savedStartupMode = true;
};

TEST(SaveGameProgressValue, WeightsSumToOneAndStagesGiveTheirValues) {
  float sum = 0.0f;
  for (int32_t stage = 0; stage < SaveGame::kProgressWeightedStages; ++stage) {
    sum += SaveGame::progressWeight(stage);
  }
  EXPECT_FLOAT_EQ(1.0f, sum);
  EXPECT_EQ(0.0f, SaveGame::progressWeight(-1));
  EXPECT_EQ(0.0f, SaveGame::progressWeight(SaveGame::kProgressWeightedStages));

  // A stage's value is the weight of the stages before it plus its own weight times the fraction.
  // Stages 0 and 1 weigh 0 and 0.4 and stage 2 weighs 0.04, so stage 2 at 0.5 gives 0.4 + 0.04 *
  // 0.5 = 0.42; stage 14 runs from 0.5 to 1 and gives 0.75 halfway. Stage 15 has the value 0 even
  // at fraction 0.9, and 16, 17 and -1 have none.
  const struct {
    int32_t stage;
    float fraction;
    bool hasValue;
    float value;
  } cases[] = {
      {0, 0.0f, true, 0.0f},     {0, 1.0f, true, 0.0f},    {1, 0.0f, true, 0.0f},
      {1, 0.5f, true, 0.2f},     {1, 1.0f, true, 0.4f},    {2, 0.5f, true, 0.42f},
      {3, 0.7f, true, 0.44f},    {8, 1.0f, true, 0.445f},  {9, 1.0f, true, 0.45f},
      {10, 0.5f, true, 0.475f},  {13, 1.0f, true, 0.5f},   {14, 0.0f, true, 0.5f},
      {14, 0.5f, true, 0.75f},   {14, 1.0f, true, 1.0f},   {15, 0.9f, true, 0.0f},
      {16, 1.0f, false, 0.0f},   {17, 1.0f, false, 0.0f},  {-1, 1.0f, false, 0.0f},
  };
  for (const auto& c : cases) {
    // No stage yields -7, so finding it unchanged afterwards proves that a call returning false
    // did not write to its output.
    float value = -7.0f;
    EXPECT_EQ(c.hasValue, SaveGame::progressValue(c.stage, c.fraction, value))
        << "stage " << c.stage;
    EXPECT_FLOAT_EQ(c.hasValue ? c.value : -7.0f, value) << "stage " << c.stage;
  }
}

// The step from -1 to 0 is a growth of a whole unit, far over the event's threshold, and still
// must not count as progress. The start handler runs before that step, so it sees -1.
TEST_F(SaveGameProgress, TheStartValueZeroNeverFiresTheProgressEvent) {
  EXPECT_EQ(-1.0f, core.progress);
  EXPECT_TRUE(core.startProgress());
  EXPECT_TRUE(core.progressActive());
  ASSERT_EQ(1u, seen.size());
  EXPECT_EQ("start", seen[0].what);
  EXPECT_EQ(-1.0f, seen[0].progress);
  // The start's own step stored 0 and drew nothing: the time was just taken.
  EXPECT_EQ(0.0f, core.progress);
  EXPECT_TRUE(frames.frameTimes.empty());

  frameDue();
  core.progressStep(0, 1.0f);  // stage 0 weighs nothing: still 0
  frameDue();
  core.progressStep(16, 0.0f);
  EXPECT_EQ(0, countSeen("progress"));
  // Both due steps drew a frame although neither fired the event: the frame does not depend on a
  // change of value.
  EXPECT_EQ(2u, frames.frameTimes.size());

  frameDue();
  core.progressStep(1, 0.5f);
  EXPECT_EQ(1, countSeen("progress"));
  EXPECT_FLOAT_EQ(0.2f, core.progress);
  EXPECT_TRUE(core.finishProgress());
  EXPECT_EQ("finish", seen.back().what);
  EXPECT_EQ(-1.0f, core.progress);
  EXPECT_FALSE(core.progressActive());
}

TEST_F(SaveGameProgress, OnlyAGrowthOfAThousandthWithAFrameDueFiresTheEvent) {
  // Stage 1 weighs 0.4, so from 0.2 a fraction of 0.502 gives 0.2008, a growth of 0.0008 that is
  // neither reported nor stored, while 0.505 gives 0.202 and passes. A lower value is ignored too,
  // so progress does not run backwards.
  const struct {
    const char* name;
    int32_t stage;
    float fraction;
    bool fires;
    float progressAfter;
  } cases[] = {
      {"growth below 0.001", 1, 0.502f, false, 0.2f},
      {"growth of 0.002", 1, 0.505f, true, 0.202f},
      {"lower fraction of the same stage", 1, 0.25f, false, 0.2f},
      {"later stage", 2, 0.0f, true, 0.4f},
      {"stage 15 stands for 0", 15, 1.0f, false, 0.2f},
      {"frame pump", 16, 1.0f, false, 0.2f},
      {"stage without a value", 17, 1.0f, false, 0.2f},
  };
  for (const auto& c : cases) {
    core.startProgress();
    frameDue();
    core.progressStep(1, 0.5f);
    ASSERT_FLOAT_EQ(0.2f, core.progress) << c.name;
    seen.clear();
    frames.frameTimes.clear();
    frameDue();
    core.progressStep(c.stage, c.fraction);
    EXPECT_EQ(c.fires ? 1 : 0, countSeen("progress")) << c.name;
    EXPECT_FLOAT_EQ(c.progressAfter, core.progress) << c.name;
    // A due frame is drawn either way.
    EXPECT_EQ(1u, frames.frameTimes.size()) << c.name;
    core.finishProgress();
  }
}

TEST_F(SaveGameProgress, AGrowthWithoutADueFrameIsKeptAndTheNextEventNeedsMore) {
  core.startProgress();
  frameNotDue();
  core.progressStep(1, 0.5f);
  EXPECT_FLOAT_EQ(0.2f, core.progress);
  EXPECT_EQ(0, countSeen("progress"));
  EXPECT_TRUE(frames.frameTimes.empty());

  // Due now, but no further growth: a frame and no event.
  frameDue();
  core.progressStep(1, 0.5f);
  EXPECT_EQ(0, countSeen("progress"));
  EXPECT_EQ(1u, frames.frameTimes.size());

  frameDue();
  core.progressStep(1, 0.51f);
  EXPECT_EQ(1, countSeen("progress"));
  EXPECT_FLOAT_EQ(0.204f, core.progress);
}

TEST_F(SaveGameProgress, TheFramePumpNeverChangesProgressAndDrawsOnlyADueFrame) {
  core.startProgress();
  frameDue();
  core.progressStep(2, 0.5f);
  const float before = core.progress;
  const struct {
    bool due;
    size_t frames;
  } cases[] = {{false, 1}, {true, 2}, {false, 2}, {true, 3}};
  for (const auto& c : cases) {
    c.due ? frameDue() : frameNotDue();
    core.progressStep(16, 1.0f);
    EXPECT_EQ(before, core.progress);
    EXPECT_EQ(c.frames, frames.frameTimes.size());
  }
  // The one event is from the stage 2 step, which took progress to 0.42.
  EXPECT_EQ(1, countSeen("progress"));
}

TEST_F(SaveGameProgress, ADueFrameUpdatesSoundThenInterfaceAndAdvancesTheWorldClocks) {
  core.startProgress();
  const double real1 = g_gameTime->real1.total;
  const double real2 = g_gameTime->real2.total;
  // This 0.01 s step draws nothing, so real1 and real2 fall behind real3 by 0.01 s. The due frame
  // below makes up for it: 0.01 + 0.1 = 0.11 s for the world clocks, against 0.1 s for real3.
  frameNotDue();
  core.progressStep(16, 0.0f);
  EXPECT_EQ(real1, g_gameTime->real1.total);
  EXPECT_EQ(1u, seen.size());

  frameDue();
  const double real3 = g_gameTime->real3.total;
  core.progressStep(16, 0.0f);
  EXPECT_EQ((std::vector<std::string>{"start", "sound", "interface"}), seenNames());
  // Every step advances the real-time clock; the world clocks move only
  // with a frame, by all the time since their last advance.
  EXPECT_NEAR(0.1, g_gameTime->real3.total - real3, 1e-9);
  EXPECT_NEAR(0.11, g_gameTime->real1.total - real1, 1e-9);
  EXPECT_NEAR(0.11, g_gameTime->real2.total - real2, 1e-9);
  // The frame carries the real-time clock as the step left it.
  ASSERT_EQ(1u, frames.frameTimes.size());
  EXPECT_EQ(g_gameTime->real3.total, frames.frameTimes[0]);
}

TEST_F(SaveGameProgress, FramesAreLimitedByTheProgressFrameRate) {
  for (float fps : {12.0f, 30.0f, 4.0f}) {
    renderSettings().progressMaxFps = fps;
    frames.frameTimes.clear();
    core.startProgress();
    const double start = g_gameTime->real3.peek(1.0);
    // A step every 10 ms for two seconds.
    for (int i = 0; i < 200; ++i) {
      frameNotDue();
      core.progressStep(16, 0.0f);
    }
    core.finishProgress();
    ASSERT_FALSE(frames.frameTimes.empty()) << fps;
    // Frames can only come on a step, so each arrives on the first 10 ms step past the interval.
    // At 12 frames a second the interval is 0.0833 s and the frame comes at 0.09 s; the upper
    // bound is therefore one step over the interval, with 1e-9 for rounding.
    const double interval = 1.0 / fps;
    double last = start;
    for (double t : frames.frameTimes) {
      EXPECT_GT(t - last, interval) << fps;
      EXPECT_LT(t - last, interval + 0.01 + 1e-9) << fps;
      last = t;
    }
    EXPECT_LE(frames.frameTimes.size(), size_t(2.0 * fps)) << fps;
  }
}

TEST_F(SaveGameProgress, StepsWhileNoProgressRunsDoNothing) {
  // Each step here has a frame due, so the missing frames come from the inactive progress and not
  // from the rate limit. The second run shows that a finished progress leaves steps as inert as
  // they were before the first start.
  const auto inactiveSteps = [this] {
    for (int stage : {0, 1, 14, 15, 16}) {
      frameDue();
      core.progressStep(stage, 1.0f);
    }
  };
  inactiveSteps();
  EXPECT_EQ(-1.0f, core.progress);
  EXPECT_TRUE(seen.empty());
  EXPECT_TRUE(frames.frameTimes.empty());
  EXPECT_FALSE(g_scriptEngine->disabled());

  core.startProgress();
  core.finishProgress();
  seen.clear();
  inactiveSteps();
  EXPECT_EQ(-1.0f, core.progress);
  EXPECT_TRUE(seen.empty());
  EXPECT_TRUE(frames.frameTimes.empty());
  EXPECT_FALSE(g_scriptEngine->disabled());
}

TEST_F(SaveGameProgress, TheScriptQueueIsDisabledDuringTheProgressExceptAroundEvents) {
  LogCapture log;
  ScriptContext& context = host.engine().context();
  ScriptCall call;
  call.initNoArgs("later", 0.0f);
  EXPECT_FALSE(g_scriptEngine->disabled());

  core.startProgress();
  EXPECT_TRUE(g_scriptEngine->disabled());
  // A blocked call is dropped and not held back: the count stays 0 here, and after the step the
  // single pending call is the handler's own.
  context.queueCall(call);
  EXPECT_EQ(0u, context.pendingCount());
  EXPECT_EQ(1, log.count("SCRIPT: event [later();] blocked: disabled by engine at this time"));

  frameDue();
  core.progressStep(1, 1.0f);
  EXPECT_TRUE(g_scriptEngine->disabled());
  // The progress handler queued its call while the queue was open.
  EXPECT_EQ(1u, context.pendingCount());
  EXPECT_TRUE(core.finishProgress());
  EXPECT_FALSE(g_scriptEngine->disabled());
  context.queueCall(call);
  EXPECT_EQ(2u, context.pendingCount());
  EXPECT_EQ(1, log.count("SCRIPT: event [later();] blocked: disabled by engine at this time"));

  ASSERT_EQ((std::vector<std::string>{"start", "progress", "sound", "interface", "finish"}),
            seenNames());
  for (const Seen& s : seen) EXPECT_TRUE(s.queueOpen) << s.what;
  // The lock is held from the progress event through the frame, not around
  // the start and the finish; it is free again after the step.
  EXPECT_FALSE(seen[0].lockedForOthers);
  EXPECT_TRUE(seen[1].lockedForOthers);
  EXPECT_TRUE(seen[2].lockedForOthers);
  EXPECT_TRUE(seen[3].lockedForOthers);
  EXPECT_FALSE(seen[4].lockedForOthers);
  EXPECT_FALSE(lockedForOthers(core.criticalSection));
}

// A reload is no progress: startReload() sets the value to 0 before its handler runs, and the
// steps after it are ignored. Stage 14 at 1.0 would give 1.0 in a load, but here the value stays 0
// and no due frame is drawn.
TEST_F(SaveGameProgress, TheReloadEventsFireWithProgressAtZeroAndNoProgressEvent) {
  core.startReload();
  frameDue();
  core.progressStep(14, 1.0f);
  frameDue();
  core.progressStep(16, 0.0f);
  EXPECT_EQ(0.0f, core.progress);
  EXPECT_TRUE(core.finishReload());
  ASSERT_EQ((std::vector<std::string>{"startReload", "finishReload"}), seenNames());
  EXPECT_EQ(0.0f, seen[0].progress);
  EXPECT_EQ(0.0f, seen[1].progress);
  EXPECT_FALSE(core.progressActive());
  EXPECT_TRUE(frames.frameTimes.empty());
}

TEST_F(SaveGameProgress, AnEmptyEventTextIsReportedEveryTime) {
  core.onStartProgress.clear();
  core.onProgress.clear();
  core.onFinishProgress.clear();
  core.onStartReload.clear();
  core.onFinishReload.clear();
  LogCapture log;
  for (int round = 0; round < 2; ++round) {
    core.startProgress();
    frameDue();
    core.progressStep(1, 0.5f);
    // Without a handler the call returns false, yet the progress still ends, so the second round
    // can start afresh.
    EXPECT_FALSE(core.finishProgress());
    EXPECT_FALSE(core.progressActive());
    core.startReload();
    EXPECT_FALSE(core.finishReload());
  }
  for (const char* message :
       {"Event [game.onStartProgress] not initialized", "Event [game.onProgress] NOT initialized",
        "Event [game.onFinishProgress] not initialized", "Event [game.onStartReload] NOT initialized",
        "Event [game.onFinishReload] NOT initialized"}) {
    // One line for each round: the report is not held back after the first time. The mix of "not"
    // and "NOT" belongs to the expected texts.
    EXPECT_EQ(2, log.count(message)) << message;
  }
  // Only the two loading frames ran; no handler did.
  EXPECT_EQ((std::vector<std::string>{"sound", "interface", "sound", "interface"}), seenNames());
  EXPECT_FALSE(g_scriptEngine->disabled());
}

// Lua names are case-sensitive, so ON_START finds no function and no start is noted. The failed
// start event does not stop the progress from finishing with its own event, and finishReload()
// returns false because its function is missing.
TEST_F(SaveGameProgress, EventTextsAreCaseSensitiveFunctionNames) {
  core.onStartProgress = "ON_START";
  core.onFinishReload = "On_finish_reload";
  core.startProgress();
  core.finishProgress();
  EXPECT_FALSE(core.finishReload());
  EXPECT_EQ((std::vector<std::string>{"finish"}), seenNames());
}

TEST_F(SaveGameProgress, TheRestoreAfterASavedGameEndsTheProgress) {
  // With no progress running there is nothing to end: the restore succeeds and fires no event.
  EXPECT_TRUE(core.resetInputAndRestore());
  EXPECT_TRUE(seen.empty());

  core.startProgress();
  // The restore itself finishes the progress, so the test makes no call to finishProgress().
  EXPECT_TRUE(core.resetInputAndRestore());
  // The input drain waits 100 ms first, so a loading frame may come
  // between; the progress starts and ends once.
  const std::vector<std::string> names = seenNames();
  ASSERT_FALSE(names.empty());
  EXPECT_EQ("start", names.front());
  EXPECT_EQ("finish", names.back());
  EXPECT_EQ(1, countSeen("start"));
  EXPECT_EQ(1, countSeen("finish"));
  EXPECT_FALSE(core.progressActive());
  EXPECT_FALSE(g_scriptEngine->disabled());
}

}  // namespace
