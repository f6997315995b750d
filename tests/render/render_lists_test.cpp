// Render lists: the prepare step with its camera and buckets, the filing of
// entries, the draw walks of both rows, the scene, depth and shadow passes,
// and the sound section around them.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "platform/clock.h"
#include "tests/render/render_lists_fixture.h"

namespace {

// The tests compare only the translation, so that is the part that varies.
Matrix34 cameraAt(float x, float y, float z) {
  Matrix34 m(1.0f);
  m.t = Vector3(x, y, z);
  return m;
}

// The camera is observed from two sides: the one handed to `collect`, which the context stores,
// and the lists' own `renderCamera`. Both must agree.
TEST_F(RenderListsTest, PrepareCopiesTheSceneCameraOrKeepsThePreviousOne) {
  RenderObjectLink& a = addObject("a");
  core.hasCamera = true;
  core.camera = cameraAt(1, 2, 3);
  lists.prepare();
  EXPECT_EQ(contextOf(a).lastCamera.t, Vector3(1, 2, 3));

  core.hasCamera = false;
  // A position that must not turn up: with no scene camera the call reports failure, and the lists
  // stay at (1, 2, 3).
  core.camera = cameraAt(9, 9, 9);
  lists.prepare();
  EXPECT_EQ(contextOf(a).lastCamera.t, Vector3(1, 2, 3));
  EXPECT_EQ(RenderLists::renderCamera().t, Vector3(1, 2, 3));
}

TEST_F(RenderListsTest, PrepareEmptiesTheBucketsButKeepsThem) {
  RenderObjectLink& a = addObject("a");
  contextOf(a).files = {{1, 4, 1.0f, 0}, {1, 4, 2.0f, 1}, {0, 9, 1.0f, 2}};
  lists.prepare();
  ASSERT_EQ(lists.rows[1].count(), 1);
  ASSERT_EQ(lists.rows[1][0].count, 2);
  // Remembered to show that the next prepare reuses the bucket's block of entries rather than
  // allocating a new one.
  const RenderDrawEntry* block = lists.rows[1][0].entries;

  // With nothing to file, the second prepare leaves empty buckets that still have their keys.
  // Their memory goes with `freeBuckets`, not with a prepare.
  contextOf(a).files.clear();
  lists.prepare();
  ASSERT_EQ(lists.rows[1].count(), 1);
  ASSERT_EQ(lists.rows[0].count(), 1);
  EXPECT_EQ(lists.rows[1][0].key, 4);
  EXPECT_EQ(lists.rows[1][0].count, 0);
  EXPECT_EQ(lists.rows[1][0].entries, block);
  EXPECT_EQ(lists.rows[0][0].key, 9);
  EXPECT_EQ(lists.rows[0][0].count, 0);

  lists.freeBuckets();
  EXPECT_EQ(lists.rows[0].count(), 0);
  EXPECT_EQ(lists.rows[1].count(), 0);
}

TEST_F(RenderListsTest, FilingKeepsKeysAndDistancesInOrder) {
  struct Filing {
    int32_t key;
    float distance;
  };
  // With three equal distances the first two give [1, 0]. The search for the third meets index 1,
  // which holds instance 0, and inserts before it, giving [1, 2, 0]; equal entries are therefore
  // not simply in reverse order of filing. In the saturating case the difference between -3e38 and
  // 3e38 exceeds a float's range and must still sort as smaller.
  struct Case {
    const char* name;
    std::vector<Filing> filings;  // instance = position in this list
    std::vector<int32_t> keys;
    std::vector<std::vector<int32_t>> instances;  // per bucket
  } cases[] = {
      {"buckets sorted by key", {{7, 1}, {3, 1}, {5, 1}, {-2, 1}}, {-2, 3, 5, 7},
       {{3}, {1}, {2}, {0}}},
      {"entries by increasing distance", {{1, 3.0f}, {1, 1.0f}, {1, 2.0f}, {1, 0.5f}}, {1},
       {{3, 1, 2, 0}}},
      {"within 0.0001 the newer goes first", {{1, 1.0f}, {1, 1.00005f}}, {1}, {{1, 0}}},
      {"truncated towards zero", {{1, 1.0f}, {1, 0.99991f}}, {1}, {{1, 0}}},
      {"0.0002 apart are ordered", {{1, 1.0f}, {1, 1.0002f}}, {1}, {{0, 1}}},
      {"before the entry the search met", {{1, 1.0f}, {1, 1.0f}, {1, 1.0f}}, {1}, {{1, 2, 0}}},
      {"NaN counts as equal", {{1, 1.0f}, {1, std::nanf("")}}, {1}, {{1, 0}}},
      {"huge distances saturate", {{1, 3e38f}, {1, -3e38f}, {1, 0.0f}}, {1}, {{1, 2, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Fresh lists for each case, since buckets survive a prepare and their keys would show up in
    // the next case.
    RenderLists own;
    for (size_t i = 0; i < c.filings.size(); ++i) {
      // Filing looks at the row, key and distance; it works without a link, and the instance
      // serves here as a label for the order of filing.
      RenderDrawEntry entry{nullptr, int32_t(i), {0, 0, 0}, c.filings[i].distance, 0.0f};
      ASSERT_TRUE(own.fileEntry(1, c.filings[i].key, entry));
    }
    ASSERT_EQ(own.rows[1].count(), int32_t(c.keys.size()));
    EXPECT_EQ(own.rows[0].count(), 0);
    for (int32_t b = 0; b < own.rows[1].count(); ++b) {
      const RenderDrawBucket& bucket = own.rows[1][b];
      EXPECT_EQ(bucket.key, c.keys[size_t(b)]);
      std::vector<int32_t> got;
      for (int32_t i = 0; i < bucket.count; ++i) got.push_back(bucket.entries[i].instance);
      EXPECT_EQ(got, c.instances[size_t(b)]);
    }
  }
  RenderLists own;
  // Rows 0 and 1 exist; an entry for a row on either side of them is refused with false.
  RenderDrawEntry entry{nullptr, 0, {0, 0, 0}, 0.0f, 0.0f};
  EXPECT_FALSE(own.fileEntry(2, 0, entry));
  EXPECT_FALSE(own.fileEntry(-1, 0, entry));
}

// Object a files three row-1 entries under key 1 (around b's one) and a run
// of two under key 2; b files one row-1 entry and two row-0 entries.
class DrawOrderTest : public RenderListsTest {
 protected:
  // After the prepare, row 1 holds key 1 with instances 0, 10, 1, 4 (owners a, b, a, a) and key 2
  // with 2, 3 (both a). Row 0 holds key 1 with 20, 21 (both b). The expected traces below are read
  // off this layout.
  void SetUp() override {
    RenderListsTest::SetUp();
    a = &addObject("a");
    b = &addObject("b");
    contextOf(*a).files = {{1, 1, 1.0f, 0}, {1, 1, 3.0f, 1}, {1, 2, 1.0f, 2}, {1, 2, 2.0f, 3},
                           {1, 1, 4.0f, 4}};
    contextOf(*b).files = {{1, 1, 2.0f, 10}, {0, 1, 1.0f, 20}, {0, 1, 2.0f, 21}};
    lists.prepare();
    trace.clear();
  }
  RenderObjectLink* a = nullptr;
  RenderObjectLink* b = nullptr;
};

// Row 1 is walked forwards by key and distance, row 0 backwards from the farthest entry. A context
// returns the index where it stopped. With a run of 5, a stops at index 1 because b owns it, later
// draws indices 2 and 3 in one call, and then both entries of key 2 in another. A direct draw of
// row 1 asks each visible context for its depth pass instead; a direct draw of row 0 does nothing.
TEST_F(DrawOrderTest, RowsAreWalkedInTheirDirectionsAndRunsAreDrawnInOneCall) {
  struct Case {
    int32_t row;
    bool direct;
    int32_t runA, runB;
    bool bVisible;
    std::vector<std::string> expected;
  } cases[] = {
      {1, false, 1, 1, true,
       {"range a key 1 at 0 inst 0", "range b key 1 at 1 inst 10", "range a key 1 at 2 inst 1",
        "range a key 1 at 3 inst 4", "range a key 2 at 0 inst 2", "range a key 2 at 1 inst 3"}},
      {1, false, 5, 1, true,
       {"range a key 1 at 0 inst 0", "range b key 1 at 1 inst 10", "range a key 1 at 2 inst 1",
        "range a key 2 at 0 inst 2"}},
      {0, false, 1, 1, true, {"range b key 1 at 1 inst 21", "range b key 1 at 0 inst 20"}},
      {0, false, 1, 2, true, {"range b key 1 at 1 inst 21"}},
      {1, true, 1, 1, true, {"depth a", "depth b"}},
      {1, true, 1, 1, false, {"depth a"}},
      {0, true, 1, 1, true, {}},
      {2, false, 1, 1, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("row " + std::to_string(c.row) + (c.direct ? " direct" : "") + " runs " +
                 std::to_string(c.runA) + "/" + std::to_string(c.runB));
    contextOf(*a).run = c.runA;
    contextOf(*b).run = c.runB;
    contextOf(*b).visibleAnswer = c.bVisible;
    // Visibility is answered by `updateInstances` during the prepare, so a changed `visibleAnswer`
    // has no effect until the lists are prepared again. The run lengths are read while drawing.
    lists.prepare();
    trace.clear();
    lists.draw(c.row, c.direct);
    EXPECT_EQ(trace, c.expected);
  }
}

// The stuck context returns the index it was given. The walk must then step on by one entry
// itself, from 21 to 20, or it would never end.
TEST_F(DrawOrderTest, AContextThatDoesNotMoveOnCannotHoldTheFrame) {
  contextOf(*b).stuck = true;
  lists.draw(0, false);
  EXPECT_EQ(trace, (std::vector<std::string>{"range b key 1 at 1 inst 21",
                                             "range b key 1 at 0 inst 20"}));
}

// The scene is row 1 followed by row 0. At minimum details the shader reset comes before both
// rows, and the depth pass draws nothing. The separate reset does something at minimum details
// only.
TEST_F(DrawOrderTest, ScenePassesFollowTheDetailLevel) {
  const std::vector<std::string> rows = {
      "range a key 1 at 0 inst 0", "range b key 1 at 1 inst 10", "range a key 1 at 2 inst 1",
      "range a key 1 at 3 inst 4", "range a key 2 at 0 inst 2",  "range a key 2 at 1 inst 3",
      "range b key 1 at 1 inst 21", "range b key 1 at 0 inst 20"};
  std::vector<std::string> minimumScene = {"reset shaders"};
  minimumScene.insert(minimumScene.end(), rows.begin(), rows.end());
  struct Case {
    const char* name;
    bool minimum;
    std::function<void(RenderLists&)> pass;
    std::vector<std::string> expected;
  } cases[] = {
      {"scene", false, [](RenderLists& l) { l.drawScene(); }, rows},
      {"scene at minimum", true, [](RenderLists& l) { l.drawScene(); }, minimumScene},
      {"depth", false, [](RenderLists& l) { l.drawDepthPass(); }, {"depth a", "depth b"}},
      {"depth at minimum", true, [](RenderLists& l) { l.drawDepthPass(); }, {}},
      {"reset", false, [](RenderLists& l) { l.resetFixedFunctionShaders(); }, {}},
      {"reset at minimum", true, [](RenderLists& l) { l.resetFixedFunctionShaders(); },
       {"reset shaders"}},
      {"shadows", false, [](RenderLists& l) { l.drawShadows(1, 2, 3); },
       {"shadow a 1 2 3", "shadow b 1 2 3"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    core.minimum = c.minimum;
    trace.clear();
    c.pass(lists);
    EXPECT_EQ(trace, c.expected);
  }
}

// The depth pass leaves out a context that answered false in the prepare, but the shadow pass
// still calls it.
TEST_F(DrawOrderTest, ShadowsReachInvisibleObjectsToo) {
  contextOf(*b).visibleAnswer = false;
  lists.prepare();
  trace.clear();
  lists.drawShadows(4, 5, 6);
  EXPECT_EQ(trace, (std::vector<std::string>{"shadow a 4 5 6", "shadow b 4 5 6"}));
}

// The lists' passes against another thread that holds the sound section.
class SoundSectionTest : public DrawOrderTest, public RenderListSoundService {
 protected:
  // The base part must come first: it installs the services that this one adds its sound section
  // to, and its own prepare runs before any sleep is counted.
  void SetUp() override {
    DrawOrderTest::SetUp();
    renderListServices().sound = this;
    platform::test::installFakeClock(0.0);
    platform::test::setSleepHook(countSleep);
  }
  // The base part goes last; it resets the services and with them the pointer to this fixture.
  void TearDown() override {
    platform::test::setSleepHook(nullptr);
    platform::test::removeFakeClock();
    DrawOrderTest::TearDown();
  }
  platform::CriticalSection& soundSection() override { return section; }

  // Static so that it can serve as a hook without an object, which is why the counters are static
  // too. They are atomic because the pass's thread raises them while the holding thread reads
  // them.
  static void countSleep(uint32_t milliseconds) {
    if (milliseconds == 1) {
      ++oneMillisecondSleeps;
    } else {
      ++otherSleeps;
    }
  }

  // Runs the pass while another thread holds the section until the pass has
  // slept three times (or has finished). Returns whether the pass's first
  // recorded step came after the other thread let go.
  bool runWhileHeld(const std::function<void()>& pass) {
    oneMillisecondSleeps = 0;
    otherSleeps = 0;
    std::atomic<bool> held{false}, released{false}, finished{false};
    std::thread other([&] {
      section.enter();
      held = true;
      const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(2);
      // Three ways out: three sleeps prove that the pass is waiting, `finished` covers a pass that
      // never takes the section, and the two seconds keep the test from hanging if a pass waits in
      // some other way.
      while (oneMillisecondSleeps < 3 && !finished &&
             std::chrono::steady_clock::now() < giveUp) {
        std::this_thread::yield();
      }
      // Set before leaving. In the other order the pass could enter and record its first step
      // before the flag was up, and a correct wait would look like a step taken too early.
      released = true;
      section.leave();
    });
    while (!held) std::this_thread::yield();
    bool firstStepSeen = false, firstStepAfterRelease = false;
    traceLog.onStep = [&] {
      // Later steps are ignored, since a pass may do its first step without the section and wait
      // after that.
      if (firstStepSeen) return;
      firstStepSeen = true;
      firstStepAfterRelease = released;
    };
    trace.clear();
    pass();
    // Lets the other thread go when the pass did not need the section; without it the join would
    // wait out the two seconds.
    finished = true;
    other.join();
    // The callback refers to locals of this function and must not outlive it.
    traceLog.onStep = nullptr;
    return firstStepAfterRelease;
  }

  platform::CriticalSection section;
  static std::atomic<int> oneMillisecondSleeps;
  static std::atomic<int> otherSleeps;
};
std::atomic<int> SoundSectionTest::oneMillisecondSleeps{0};
std::atomic<int> SoundSectionTest::otherSleeps{0};

TEST_F(SoundSectionTest, LockedPassesWaitWithOneMillisecondSleeps) {
  // At minimum details the depth pass would record nothing, and the scene's first step would be
  // the shader reset, which happens outside the section.
  core.minimum = false;
  struct Case {
    const char* name;
    std::function<void(RenderLists&)> pass;
  } cases[] = {
      {"prepare", [](RenderLists& l) { l.prepare(); }},
      {"draw row 1", [](RenderLists& l) { l.draw(1, false); }},
      {"draw row 0", [](RenderLists& l) { l.draw(0, false); }},
      {"scene", [](RenderLists& l) { l.drawScene(); }},
      {"depth", [](RenderLists& l) { l.drawDepthPass(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(runWhileHeld([&] { c.pass(lists); }));
    EXPECT_GE(oneMillisecondSleeps, 3);
    EXPECT_EQ(otherSleeps, 0);
    // A pass that recorded no step would say nothing about when it ran.
    EXPECT_FALSE(trace.empty());
  }
}

// The same reset behaves differently by caller: called directly it waits for the section, but
// within `drawScene` it is recorded while the other thread still holds it. The rows drawn
// afterwards do wait.
TEST_F(SoundSectionTest, TheShaderResetWaitsButTheSceneResetDoesNot) {
  core.minimum = true;
  EXPECT_TRUE(runWhileHeld([&] { lists.resetFixedFunctionShaders(); }));
  EXPECT_GE(oneMillisecondSleeps, 3);
  // drawScene resets the shaders before it takes the section.
  EXPECT_FALSE(runWhileHeld([&] { lists.drawScene(); }));
}

// The pass completes while the section is held elsewhere, so it never sleeps and its first step
// comes before the release.
TEST_F(SoundSectionTest, ShadowsDoNotTakeTheSection) {
  EXPECT_FALSE(runWhileHeld([&] { lists.drawShadows(1, 2, 3); }));
  EXPECT_EQ(oneMillisecondSleeps, 0);
  EXPECT_EQ(trace, (std::vector<std::string>{"shadow a 1 2 3", "shadow b 1 2 3"}));
}

// Each recorded step starts a probe that tries to enter the section. The probe needs its own
// thread because a critical section of the Windows kind lets its owner enter again, so a try from
// the drawing thread would prove nothing.
TEST_F(SoundSectionTest, ThePassHoldsTheSectionWhileItDraws) {
  int probes = 0, entered = 0;
  traceLog.onStep = [&] {
    ++probes;
    std::thread probe([&] {
      // A try rather than a blocking enter: the pass waits in the join below while holding the
      // section, so a blocking probe would deadlock.
      if (section.tryEnter()) {
        ++entered;
        section.leave();
      }
    });
    // Joining here keeps the probe within the step, while the pass is still running, and makes the
    // plain counter readable without a race.
    probe.join();
  };
  lists.draw(1, false);
  lists.draw(0, false);
  lists.prepare();
  traceLog.onStep = nullptr;
  // Guards the next check, which would also hold if no step had been recorded.
  EXPECT_GT(probes, 0);
  EXPECT_EQ(entered, 0);
  // Outside the passes another thread gets it at once.
  std::thread probe([&] {
    if (section.tryEnter()) {
      ++entered;
      section.leave();
    }
  });
  probe.join();
  EXPECT_EQ(entered, 1);
}

}  // namespace
