// Tweens on an item of the registry, stepped by the registry's update on an
// injected clock: the eased values, the marks, replacement, delays, the
// special fields, expiry with onAction, the names that fail, the post
// effect and the blur rings.
#include "ui/still_frame_effect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/config_store.h"
#include "core/game_time.h"
#include "render/still_frame_draw_record.h"
#include "render/still_frame_services.h"
#include "tests/support/test_support.h"
#include "tests/ui/item_event_host.h"
#include "ui/still_frame_data.h"
#include "ui/still_frame_script_data_item.h"
#include "ui/still_frame_settings.h"
#include "ui/still_frame_tween_fields.h"

namespace {

using Notes = std::vector<std::string>;

// Each test gets its own clock, registry and one item with an onAction handler. Time moves only
// when a test calls at() or step(), so every expected value can be worked out by hand from the
// numbers passed in.
class StillFrameEffectTest : public ::testing::Test {
 protected:
  // savedTime takes the old global in the initializer list, before the body replaces it. The clock
  // has to be installed before any tween is set, because setTween reads its start time from there.
  StillFrameEffectTest() : savedTime(g_gameTime) {
    g_gameTime = &clock;
    item = data.create("item");
    ItemEventHost::handle(*item, {ON_ACTION});
  }
  ~StillFrameEffectTest() override {
    // The registry is emptied while the test clock is still installed, and the global gets its old
    // value back only afterwards, so it is not left pointing at a destroyed member.
    data.clear();
    g_gameTime = savedTime;
  }

  // The world clock at game speed stands at `seconds` (what setTween reads).
  void at(double seconds) { clock.real1.total = seconds; }
  // One update of the registry at `seconds` of that clock. The other two
  // clocks stand far away, so reading the wrong one shows.
  void step(double seconds) {
    // The injected clock and the frame carry the same time. A tween set between two steps, or by a
    // handler during the update, therefore starts at the time of the last step.
    at(seconds);
    TimeFrame frame;
    frame.game().total = seconds + 500.0;
    frame.real().total = seconds;
    frame.system().total = seconds + 1000.0;
    // A failed ASSERT in a helper returns from step() alone; the test that called it runs on.
    ASSERT_TRUE(data.update(frame, false));
  }
  // Shorthand for a setTween without a phase. The argument order differs: here the delay comes
  // near the end, while setTween takes delay and phase first. A null `from` makes the tween start
  // from the field's value at the time of the call.
  bool tween(const char* field, const char* easing, float to, float seconds, float delay = 0.0f,
             const TweenRange* from = nullptr) {
    return item->effect.setTween(delay, 0.0f, field, easing, TweenRange(to), TweenRange(seconds),
                                 from);
  }

  GameTime clock;
  GameTime* savedTime;
  // Declared before the registry and so destroyed after it: the items with their handlers are gone
  // before the host is.
  ItemEventHost host;
  StillFrameData data;
  StillFrameScriptDataItem* item = nullptr;
  LogCapture log;
};

// Start at 10 s, length 2 s: at 11 s half the way is done and x is 50, at 12 s the tween ends. The
// step to 13 s shows that the finished tween has left the list, neither fires again nor writes x.
// take() empties the notes, so each check sees just what came since the last one.
TEST_F(StillFrameEffectTest, ALinearTweenReachesItsEndAndFiresOnActionOnce) {
  ASSERT_TRUE(host.opened);
  step(10.0);
  ASSERT_TRUE(tween("x", "Linear.EaseNone", 100.0f, 2.0f));
  step(11.0);
  EXPECT_FLOAT_EQ(50.0f, item->transform.x);
  EXPECT_TRUE(host.take().empty());
  step(12.0);
  EXPECT_FLOAT_EQ(100.0f, item->transform.x);
  EXPECT_EQ((Notes{"item onAction(x)"}), host.take());
  EXPECT_FALSE(item->effect.hasTweens());
  step(13.0);
  EXPECT_TRUE(host.take().empty());
  EXPECT_FLOAT_EQ(100.0f, item->transform.x);
}

TEST_F(StillFrameEffectTest, MarksShapeTheRun) {
  ASSERT_TRUE(host.opened);
  // With & the value goes out and back within the same 2 s, so 0.5 s is already half the way out:
  // 50. With ~ the course runs from the end to the start. With @ the tween restarts at 2 s, which
  // gives 0 and no onAction. &~ starts at 100, is at 0 after 1 s and returns.
  const struct {
    const char* field;
    // x at 0, 0.5, 1, 1.5 and 2 s after the start (from 0 to 100 in 2 s).
    float x[5];
    bool fires;  // onAction at 2 s
  } cases[] = {
      {"x", {0, 25, 50, 75, 100}, true},
      {"&x", {0, 50, 100, 50, 0}, true},
      {"~x", {100, 75, 50, 25, 0}, true},
      {"@&x", {0, 50, 100, 50, 0}, false},
      {"&~x", {100, 50, 0, 50, 100}, true},
  };
  for (const auto& c : cases) {
    // The looping case leaves its tween in the list, so the list is emptied before the next one. x
    // must go back to 0 as well, because the tween takes its start from the current x and the "x"
    // case ends at 100.
    item->effect.reset();
    item->transform.x = 0.0f;
    at(0.0);
    ASSERT_TRUE(tween(c.field, "Linear.EaseNone", 100.0f, 2.0f)) << c.field;
    for (int i = 0; i < 5; ++i) {
      step(0.5 * i);
      EXPECT_NEAR(c.x[i], item->transform.x, 1e-3f) << c.field << " at " << 0.5 * i;
    }
    // The notes of all five steps are read together, so an onAction fired too early or twice fails
    // here too.
    EXPECT_EQ(c.fires ? Notes{"item onAction(x)"} : Notes{}, host.take()) << c.field;
  }
}

TEST_F(StillFrameEffectTest, ALoopingPingPongKeepsOscillatingAndNeverFires) {
  ASSERT_TRUE(host.opened);
  at(0.0);
  ASSERT_TRUE(tween("@&x", "Linear.EaseNone", 100.0f, 2.0f));
  // Twenty steps of half a second make 10 s, five whole periods of 2 s. The index (i - 1) % 4
  // picks the place in the period: i = 4 is 2 s, the restart, where 0 is expected.
  for (int i = 1; i <= 20; ++i) {
    step(0.5 * i);
    // Restarted at every whole period: 50, 100, 50, then 0 at the restart.
    const float expected[4] = {50.0f, 100.0f, 50.0f, 0.0f};
    EXPECT_NEAR(expected[(i - 1) % 4], item->transform.x, 1e-3f) << i;
  }
  EXPECT_TRUE(host.take().empty());
  EXPECT_TRUE(item->effect.hasTween("x"));
}

TEST_F(StillFrameEffectTest, APhaseStartBeginsPartWayThrough) {
  at(0.0);
  // A phase of 0.25 counts as a quarter of the 2 s already run. x is 25 at once, and the end comes
  // after the other 1.5 s.
  ASSERT_TRUE(item->effect.setTween(0.0f, 0.25f, "?x", "Linear.EaseNone", TweenRange(100.0f),
                                    TweenRange(2.0f), nullptr));
  step(0.0);
  EXPECT_FLOAT_EQ(25.0f, item->transform.x);
  step(1.5);
  EXPECT_FLOAT_EQ(100.0f, item->transform.x);
  EXPECT_FALSE(item->effect.hasTweens());
}

TEST_F(StillFrameEffectTest, ALoopWithItsOwnRandomDurationDrawsWithinTheRange) {
  at(0.0);
  // Ten seconds are stepped below. Even if each run took the longest 3 s, at least three would end
  // in that time, so new durations are drawn. As the draws are random, the test asks just for the
  // range and for one value other than 1.
  ASSERT_TRUE(item->effect.setTween(0.0f, 0.0f, "#@x", "Linear.EaseNone", TweenRange(100.0f),
                                    TweenRange(1.0f, 3.0f, 1.0f), nullptr));
  std::vector<float> durations;
  for (int i = 1; i <= 40; ++i) {
    step(0.25 * i);
    durations.push_back(item->effect.tweens.at(0).duration.value);
  }
  bool changed = false;
  for (float d : durations) {
    EXPECT_GE(d, 1.0f);
    EXPECT_LE(d, 3.0f);
    if (d != 1.0f) changed = true;
  }
  EXPECT_TRUE(changed);
}

TEST_F(StillFrameEffectTest, ASecondTweenOnAFieldReplacesTheFirstMidway) {
  ASSERT_TRUE(host.opened);
  at(0.0);
  ASSERT_TRUE(tween("x", "Linear.EaseNone", 100.0f, 2.0f));
  step(1.0);
  ASSERT_FLOAT_EQ(50.0f, item->transform.x);
  // The replaced tween would have ended at 2 s, the same moment as the new one. The single
  // onAction note and the final 0 show that it is gone and not merely overruled.
  ASSERT_TRUE(tween("x", "Linear.EaseNone", 0.0f, 1.0f));  // from 50, now
  ASSERT_EQ(1u, item->effect.tweens.size());
  step(1.5);
  EXPECT_FLOAT_EQ(25.0f, item->transform.x);
  step(2.0);
  EXPECT_FLOAT_EQ(0.0f, item->transform.x);
  EXPECT_EQ((Notes{"item onAction(x)"}), host.take());
}

TEST_F(StillFrameEffectTest, TweensStaySortedByFieldWithOnePerField) {
  at(0.0);
  // The names come in no sorted order and y comes twice, so both the sorting and the replacement
  // are tested.
  for (const char* field : {"alpha", "y", "x", "add_x", "y"}) {
    ASSERT_TRUE(tween(field, "Linear.EaseNone", 1.0f, 5.0f)) << field;
  }
  std::vector<int> fields;
  for (const StillFrameTween& t : item->effect.tweens) fields.push_back(t.field);
  // Five calls leave four entries, since the second y replaced the first. 21 is the number of x,
  // as the adoption test below also shows.
  EXPECT_EQ((std::vector<int>{0, 21, 22, 37}), fields);
  EXPECT_NE(nullptr, item->effect.findTween("y"));
  EXPECT_EQ(nullptr, item->effect.findTween("angle"));
}

TEST_F(StillFrameEffectTest, AShortAngleTurnsTheShorterWayAndDropsTheAngleTween) {
  at(0.0);
  // `start` and `end` are the ends the tween is expected to store. From 350 to 10 the plain way is
  // 340 degrees; taking 350 as -10 leaves 20. From 10 to 350 it is the end that becomes -10. Whole
  // turns drop out: 720 starts as 0.
  const struct {
    float from, to;
    float start, end;
  } cases[] = {
      {350.0f, 10.0f, -10.0f, 10.0f},
      {10.0f, 350.0f, 10.0f, -10.0f},
      {-190.0f, 0.0f, 170.0f, 0.0f},  // -190 is 170 round the circle
      {720.0f, 90.0f, 0.0f, 90.0f},
  };
  for (const auto& c : cases) {
    item->effect.reset();
    item->transform.angle = c.from;
    // This tween is here to be displaced: both fields write the item's angle, and the size of 1
    // below shows that the short one removed it.
    ASSERT_TRUE(tween("angle", "Linear.EaseNone", 0.0f, 5.0f));
    ASSERT_TRUE(tween("short_angle", "Linear.EaseNone", c.to, 1.0f));
    ASSERT_EQ(1u, item->effect.tweens.size());
    const StillFrameTween& t = item->effect.tweens[0];
    EXPECT_EQ(kTweenFieldShortAngle, t.field);
    EXPECT_FLOAT_EQ(c.start, t.from.value) << c.from << " to " << c.to;
    EXPECT_FLOAT_EQ(c.end, t.to.value) << c.from << " to " << c.to;
  }
  // The first case, run: -10 through 0 to 10.
  item->effect.reset();
  // The angle must be set before the tween, whose start is taken from it. Half way from -10 to 10
  // is 0; the plain way from 350 to 10 would give 180 there.
  item->transform.angle = 350.0f;
  ASSERT_TRUE(tween("short_angle", "Linear.EaseNone", 10.0f, 1.0f));
  step(0.5);
  EXPECT_NEAR(0.0f, item->transform.angle, 1e-4f);
  step(1.0);
  EXPECT_FLOAT_EQ(10.0f, item->transform.angle);
}

TEST_F(StillFrameEffectTest, OrderTakesWholeValues) {
  at(0.0);
  // From 0 to 3 in 3 s the eased value equals the time, so each expected order can be read off the
  // step. The fraction is dropped, not rounded: 1.99 gives 1 and 2.5 gives 2.
  ASSERT_TRUE(tween("order", "Linear.EaseNone", 3.0f, 3.0f));
  std::vector<int> orders;
  for (double t : {0.0, 0.9, 1.2, 1.99, 2.5, 3.0}) {
    step(t);
    orders.push_back(item->link.order);
  }
  EXPECT_EQ((std::vector<int>{0, 0, 1, 1, 2, 3}), orders);
}

TEST_F(StillFrameEffectTest, BrightnessAndTextStartThroughTweens) {
  // An alpha unlike the other values, to show that brightness writes the three colour channels and
  // leaves the fourth alone.
  item->colour[3] = 0.75f;
  at(0.0);
  // The check is made at the end of the run, where the easing curve no longer matters and the
  // value is the end value.
  ASSERT_TRUE(tween("brightness", "Quadratic.EaseOut", 0.25f, 1.0f));
  ASSERT_TRUE(tween("text_start", "Linear.EaseNone", 1.5f, 1.0f));
  step(1.0);
  for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(0.25f, item->colour[i]) << i;
  EXPECT_FLOAT_EQ(0.75f, item->colour[3]);
  // The tween's end is 1.5, but the text start arrives as 1.
  EXPECT_FLOAT_EQ(1.0f, item->text.textStart);
}

TEST_F(StillFrameEffectTest, ADelayedTweenWithoutFromStartsFromTheValueWhenSet) {
  item->transform.x = 10.0f;
  at(0.0);
  // The start value 10 is stored at this call, although the run begins at 1 s and lasts until 3 s.
  // At 2 s it is half way from 10 to 110, which is 60, whatever x was set to during the wait.
  ASSERT_TRUE(tween("x", "Linear.EaseNone", 110.0f, 2.0f, 1.0f));
  item->transform.x = 40.0f;  // a script moves it meanwhile
  step(0.5);
  EXPECT_FLOAT_EQ(40.0f, item->transform.x);  // still waiting
  step(1.0);
  EXPECT_FLOAT_EQ(10.0f, item->transform.x);  // jumps back
  step(2.0);
  EXPECT_FLOAT_EQ(60.0f, item->transform.x);
  // With a from range the start is that one.
  const TweenRange from(-20.0f);
  // The clock still stands at 2 s from the last step, so this run ends at 4 s. At 3 s it is half
  // way from -20 to 20, which is 0.
  ASSERT_TRUE(tween("y", "Linear.EaseNone", 20.0f, 2.0f, 0.0f, &from));
  step(3.0);
  EXPECT_FLOAT_EQ(0.0f, item->transform.y);
}

TEST_F(StillFrameEffectTest, TheStoppedGameSpeedHoldsEveryTween) {
  at(5.0);
  ASSERT_TRUE(tween("x", "Linear.EaseNone", 100.0f, 2.0f));
  step(6.0);
  ASSERT_FLOAT_EQ(50.0f, item->transform.x);
  // The world clock at game speed stands still; the others run on.
  for (int i = 0; i < 3; ++i) step(6.0);
  EXPECT_FLOAT_EQ(50.0f, item->transform.x);
  EXPECT_TRUE(item->effect.hasTween("x"));
}

TEST_F(StillFrameEffectTest, ADurationOfZeroGivesTheEndValue) {
  ASSERT_TRUE(host.opened);
  // The tween is set and stepped at the same time, so elapsed time over duration would be 0 / 0.
  // Instead the value at the end of the course is expected at once: 100 for x, but 0 for ~x and
  // &x, whose courses end there. A looping tween has no end, so it holds 100, stays in the list
  // and never fires.
  const struct {
    const char* field;
    float x;
    bool stays;
  } cases[] = {
      {"x", 100.0f, false},
      {"~x", 0.0f, false},
      {"&x", 0.0f, false},
      {"@x", 100.0f, true},
  };
  for (const auto& c : cases) {
    item->effect.reset();
    item->transform.x = 0.0f;
    at(1.0);
    ASSERT_TRUE(tween(c.field, "Sine.EaseInOut", 100.0f, 0.0f));
    step(1.0);
    EXPECT_FLOAT_EQ(c.x, item->transform.x) << c.field;
    step(2.0);
    EXPECT_FLOAT_EQ(c.x, item->transform.x) << c.field;
    EXPECT_EQ(c.stays, item->effect.hasTweens()) << c.field;
    EXPECT_EQ(c.stays ? Notes{} : Notes{"item onAction(x)"}, host.take()) << c.field;
  }
}

TEST_F(StillFrameEffectTest, TheHandlerSeesTheFinalValueAndMaySetTheNextTween) {
  ASSERT_TRUE(host.opened);
  float seen = -1.0f;
  // This runs inside the registry's update, so setTween changes the list while expired tweens are
  // being reported. It is called for x and again for y; the second call replaces the tween set by
  // the first.
  host.onNote = [&](StillFrameScriptDataItem& target, const std::string&) {
    seen = target.transform.x;
    target.effect.setTween(0.0f, 0.0f, "x", "Linear.EaseNone", TweenRange(0.0f), TweenRange(1.0f),
                           nullptr);
  };
  at(0.0);
  ASSERT_TRUE(tween("x", "Linear.EaseNone", 100.0f, 1.0f));
  // Ends in the same step as x, so two handlers run in one update.
  ASSERT_TRUE(tween("y", "Linear.EaseNone", 100.0f, 1.0f));
  step(1.0);
  EXPECT_FLOAT_EQ(100.0f, seen);
  EXPECT_EQ((Notes{"item onAction(x)", "item onAction(y)"}), host.take());
  // Each handler set a new tween on "x"; it runs back from 100.
  ASSERT_EQ(1u, item->effect.tweens.size());
  // The callback refers to the local `seen`, and it would set yet another tween if called again.
  host.onNote = nullptr;
  step(1.5);
  EXPECT_FLOAT_EQ(50.0f, item->transform.x);
}

TEST_F(StillFrameEffectTest, UnknownNamesAreLoggedAndSetNothing) {
  at(0.0);
  // The field name is a valid one, so the failure comes from the easing name, which must match in
  // case.
  EXPECT_FALSE(tween("x", "linear.easein", 1.0f, 1.0f));
  EXPECT_TRUE(log.has("SF [item] Can't map tween function [linear.easein] - undefined"));
  // The marks & and @ are taken off before the lookup, so the message names just xx.
  EXPECT_FALSE(tween("&@xx", "Linear.EaseIn", 1.0f, 1.0f));
  EXPECT_TRUE(log.has("SF [item] Can't map tween field [xx] - undefined"));
  EXPECT_FALSE(tween("X", "Linear.EaseIn", 1.0f, 1.0f));
  EXPECT_FALSE(item->effect.hasTweens());
  log.clear();
  EXPECT_FALSE(item->effect.setTweenDuration("wide", 2.0f));
  EXPECT_TRUE(log.has("SF [item] Can't map tween field [wide] - undefined"));
}

TEST_F(StillFrameEffectTest, SetTweenDurationAndRemainingTimes) {
  at(0.0);
  // The field is known but no tween runs on it: the result is false and no tween is created.
  EXPECT_FALSE(item->effect.setTweenDuration("x", 4.0f));
  ASSERT_TRUE(tween("x", "Linear.EaseNone", 100.0f, 2.0f));
  // Waits until 3 s and ends at 4 s, the same moment as x once its duration is 4.
  ASSERT_TRUE(tween("y", "Linear.EaseNone", 100.0f, 1.0f, 3.0f));
  EXPECT_TRUE(item->effect.setTweenDuration("x", 4.0f));
  const StillFrameTween* t = item->effect.findTween("x");
  ASSERT_NE(nullptr, t);
  // Both ends of the range are set, so the duration no longer has any spread.
  EXPECT_FLOAT_EQ(4.0f, t->duration.min);
  EXPECT_FLOAT_EQ(4.0f, t->duration.max);
  step(1.0);
  // The start time stays at 0 when the duration changes: after 1 s of 4 a quarter is done, not
  // half.
  EXPECT_FLOAT_EQ(25.0f, item->transform.x);
  EXPECT_FLOAT_EQ(3.0f, item->effect.remainingTime("x", 1.0));
  // A field without a tween has no time left.
  EXPECT_FLOAT_EQ(0.0f, item->effect.remainingTime("angle", 1.0));
  EXPECT_FLOAT_EQ(3.0f, item->effect.maxRemainingTime(1.0));   // y: starts at 3, 1 s long
  EXPECT_FLOAT_EQ(3.5f, item->effect.maxRemainingTime(0.5));   // x: 4 - 0.5
}

TEST_F(StillFrameEffectTest, AdoptionMovesTheTweensAndFreesTheSourceList) {
  StillFrameScriptDataItem* other = data.create("other");
  at(0.0);
  ASSERT_TRUE(other->effect.setTween(0.0f, 0.0f, "x", "Linear.EaseNone", TweenRange(8.0f),
                                     TweenRange(1.0f), nullptr));
  // This tween is lost in the adoption: the taken list replaces the item's own and is not merged
  // with it.
  ASSERT_TRUE(tween("y", "Linear.EaseNone", 1.0f, 1.0f));
  item->effect.takeTweens(other->effect);
  ASSERT_EQ(1u, item->effect.tweens.size());
  EXPECT_EQ(21, item->effect.tweens[0].field);
  EXPECT_TRUE(other->effect.tweens.empty());
  // The source gives up its memory too; a mere clear() of a vector would keep the capacity.
  EXPECT_EQ(0u, other->effect.tweens.capacity());
  // The adopted tween drives this item now.
  step(1.0);
  EXPECT_FLOAT_EQ(8.0f, item->transform.x);
  EXPECT_FLOAT_EQ(0.0f, other->transform.x);
}

TEST_F(StillFrameEffectTest, ResetEmptiesTheListAndZeroesTheEffect) {
  at(0.0);
  ASSERT_TRUE(tween("x", "Linear.EaseNone", 1.0f, 1.0f));
  ASSERT_TRUE(item->effect.setPostEffect("bw"));
  item->effect.power = 0.5f;
  item->effect.blur = 2.0f;
  item->effect.tesselationWidth = 4;
  // The item's clear() is called here, not the effect's reset(), so the test also covers the way
  // from the item to its effect.
  item->clear();
  EXPECT_FALSE(item->effect.hasTweens());
  EXPECT_EQ(StillFrameEffect::kPostNone, item->effect.postEffect);
  EXPECT_EQ(0.0f, item->effect.power);
  EXPECT_EQ(0.0f, item->effect.blur);
  EXPECT_EQ(0, item->effect.tesselationWidth);
  // The link back to the item outlives the clearing, so the effect can be used again for the same
  // item.
  EXPECT_EQ(item, item->effect.owner());
}

TEST_F(StillFrameEffectTest, PostEffectNamesInAnyCase) {
  // The order of the cases matters: the refused name comes last and must leave the 2 set by the
  // case before it.
  const struct {
    const char* name;
    bool ok;
    int32_t effect;
  } cases[] = {
      {"none", true, 0},  {"BW", true, 1},    {"SEPIA", true, 2},
      {"Sepia", true, 2}, {"blur", false, 2},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.ok, item->effect.setPostEffect(c.name)) << c.name;
    EXPECT_EQ(c.effect, item->effect.postEffect) << c.name;
  }
  EXPECT_TRUE(
      log.has("Invalid post-effect name for sf [item]. POssible values: [none] [bw] [sepia]"));
}

// The records queued, as they were queued.
class BlurCapture : public StillFrameDrawQueue {
 public:
  bool queueDrawOrFlush(const StillFrameDrawRecord& record) override {
    // A copy is kept, since the record comes by reference and the tests read it after the draw
    // call has returned.
    records.push_back(record);
    return true;
  }
  void flushDrawQueue() override {}
  std::vector<StillFrameDrawRecord> records;
};

// Draws go into `capture` instead of a renderer, and the multiplier comes from a configuration of
// the test's own.
class StillFrameBlurTest : public StillFrameEffectTest {
 protected:
  StillFrameBlurTest() : savedConfig(g_config) {
    g_config = &config;
    connectStillFrameDrawQueue(&capture);
    item->setItemRect(100.0f, 100.0f, 20.0f, 20.0f);
  }
  ~StillFrameBlurTest() override {
    // The queue is disconnected before the member it points to goes away. The settings are read
    // again from the restored configuration, so a multiplier set here does not reach later tests.
    connectStillFrameDrawQueue(nullptr);
    g_config = savedConfig;
    readStillFrameSettings();
    readBlurOffsetMultiplier();
  }
  // Where each queued copy's centre lies, from the item's own centre.
  std::vector<std::pair<float, float>> offsets() const {
    // Needs drawPlain() first, which fills `base`; without it the offsets would be measured from a
    // default record.
    std::vector<std::pair<float, float>> out;
    for (const StillFrameDrawRecord& r : capture.records) {
      out.emplace_back(r.transform.t.x - base.transform.t.x, r.transform.t.y - base.transform.t.y);
    }
    return out;
  }
  // Draws the item once without blur and keeps that record as the centre, then empties the capture
  // so that the tests count blur copies only.
  void drawPlain() {
    StillFrameDrawRecord record;
    item->enqueueDraw(record, 0.0f, 0.0f, 1.0f);
    base = capture.records.at(0);
    capture.records.clear();
  }

  ConfigStore config;
  ConfigStore* savedConfig;
  BlurCapture capture;
  StillFrameDrawRecord base;
};

TEST_F(StillFrameBlurTest, RingsQueueThreeCopiesEachWithFallingAlpha) {
  readStillFrameSettings();  // the multiplier's default, 2.5
  drawPlain();
  // Rings are counted while k < blur + 1, so a blur of 2 gives k = 1 and 2, two rings of three
  // copies.
  item->effect.blur = 2.0f;
  item->effect.blurPower = 2.0f;
  StillFrameDrawRecord record;
  TimeFrame frame;
  item->effect.drawBlur(record, frame, 0.9f);
  ASSERT_EQ(6u, capture.records.size());
  const std::vector<std::pair<float, float>> got = offsets();
  // Offset 2 x 2.5 = 5 per ring: up-left, left, up.
  const float d = 5.0f * 0.7071f;
  // The diagonal copies lie at the same distance as the straight ones: 5 x 0.7071 is about 3.54
  // along both axes. The second ring doubles every offset.
  const std::pair<float, float> expected[6] = {{-d, -d},         {-5.0f, 0.0f},  {0.0f, -5.0f},
                                               {-2 * d, -2 * d}, {-10.0f, 0.0f}, {0.0f, -10.0f}};
  // Screen offsets become translations in the record's space: compare
  // directions and ratios through the first ring's left copy.
  const float scale = got[1].first / -5.0f;
  // A positive scale confirms that the second copy lies to the left, and it keeps the comparisons
  // below from holding trivially with a scale of 0.
  ASSERT_GT(scale, 0.0f);
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_NEAR(expected[i].first * scale, got[i].first, 1e-4f) << i;
    EXPECT_NEAR(expected[i].second * scale, got[i].second, 1e-4f) << i;
    // The alpha of ring k is the given one divided by 2k + 1: 0.9 gives 0.3 in the first ring and
    // 0.18 in the second.
    EXPECT_FLOAT_EQ(0.9f * (i < 3 ? 1.0f / 3.0f : 1.0f / 5.0f), capture.records[i].alpha)
        << i;
  }
}

TEST_F(StillFrameBlurTest, TheMultiplierSettingAndTheSpeedScaleTheOffset) {
  // The built-in configuration leaves the key out: the code default holds.
  ASSERT_TRUE(config.loadDefaults());
  readStillFrameSettings();
  EXPECT_FLOAT_EQ(2.5f, blurOffsetPowerMultiplier());
  config.parseText({"[stillframe]", "blur_offset_power_multiplier = 1"}, true, true);
  // The multiplier is kept from the last reading, so a changed configuration takes effect only
  // after this call.
  readStillFrameSettings();
  EXPECT_FLOAT_EQ(1.0f, blurOffsetPowerMultiplier());
  drawPlain();
  item->effect.blur = 0.5f;  // one ring: k = 1 < 1.5
  item->effect.blurPower = 4.0f;
  StillFrameDrawRecord record;
  TimeFrame frame;
  item->effect.drawBlur(record, frame, 1.0f);
  ASSERT_EQ(3u, capture.records.size());
  const float unscaled = offsets()[1].first;  // 4 x 1 to the left
  ASSERT_LT(unscaled, 0.0f);
  capture.records.clear();
  // With a speed, sin(sT + s/2) cos(sT) scales it: s = 1, T = 1 on the
  // world clock at game speed.
  item->effect.blurSpeed = 1.0f;
  // The formula gives sin(1.5) x cos(1), about 0.54, so the left copy moves in to about 54 percent
  // of its distance. The 77 on the other clock would give a different factor.
  frame.real().total = 1.0;
  frame.game().total = 77.0;
  item->effect.drawBlur(record, frame, 1.0f);
  ASSERT_EQ(3u, capture.records.size());
  EXPECT_NEAR(unscaled * float(std::sin(1.5) * std::cos(1.0)), offsets()[1].first, 1e-4f);
  capture.records.clear();
  // With a blur of 0 the first ring already fails the test 1 < 1, so nothing is queued although
  // power and speed are still set.
  item->effect.blur = 0.0f;
  item->effect.drawBlur(record, frame, 1.0f);
  EXPECT_TRUE(capture.records.empty());
}

}  // namespace
