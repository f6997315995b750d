// The effect block of the item record: a tween record's bytes as the field
// table lays them out, the whole block round trip, the records that fail,
// and a mutation loop over stored blocks.
#include "ui/still_frame_effect.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/game_time.h"
#include "core/memory_stream.h"
#include "tests/support/golden_bytes.h"
#include "tests/support/stream_mutator.h"
#include "tests/support/test_streams.h"
#include "tests/support/test_support.h"
#include "ui/still_frame_easing.h"
#include "ui/still_frame_script_data_item.h"
#include "ui/still_frame_tween_fields.h"

namespace {

// One record: ping-pong and loop, "x", "Linear.EaseNone", from (1, 2, 1.5),
// to 100, 2 s, started at 10.5 s.
const char* const kTweenRecordHex =
    "03 00 00 00  15 00 00 00  16 00 00 00"  // flags 3, field 21, easing 22
    "00 00 80 3f  00 00 00 40  00 00 c0 3f"  // from 1, 2, 1.5
    "00 00 c8 42  00 00 c8 42  00 00 c8 42"  // to 100, 100, 100
    "00 00 00 40  00 00 00 40  00 00 00 40"  // duration 2, 2, 2
    "00 00 00 00  00 00 25 40";              // start 10.5 (f64)

// After the records: post effect 2 (sepia), power 0.5, blur 3, speed 0.25,
// blur power 1, tesselation flags 5, 4 x 6.
const char* const kEffectTailHex =
    "02 00 00 00  00 00 00 3f  00 00 40 40  00 00 80 3e  00 00 80 3f"
    "05 00 00 00  04 00 00 00  06 00 00 00";

class StillFrameEffectBlockTest : public ::testing::Test {
 protected:
  StillFrameEffectBlockTest() : savedTime(g_gameTime), item("item"), other("other") {
    g_gameTime = &clock;
  }
  ~StillFrameEffectBlockTest() override { g_gameTime = savedTime; }

  // The effect the two hex constants describe.
  void fill(StillFrameEffect& effect) {
    clock.real1.total = 10.5;
    const TweenRange from(1.0f, 2.0f, 1.5f);
    ASSERT_TRUE(effect.insertTween(0.0f, 0.0f, 3, 21, 22, TweenRange(100.0f), TweenRange(2.0f),
                                   &from));
    ASSERT_TRUE(effect.setPostEffect("sepia"));
    effect.power = 0.5f;
    effect.blur = 3.0f;
    effect.blurSpeed = 0.25f;
    effect.blurPower = 1.0f;
    effect.tesselationFlags = 5;
    effect.tesselationWidth = 4;
    effect.tesselationHeight = 6;
  }
  static std::string written(const StillFrameEffect& effect, int32_t& result) {
    MemoryStream s;
    result = effect.write(s);
    return streamBytes(s);
  }
  static int32_t readInto(StillFrameEffect& effect, const std::string& bytes) {
    MemoryStream s;
    fillStream(s, bytes);
    return effect.read(s);
  }
  static std::string u32(uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }

  GameTime clock;
  GameTime* savedTime;
  StillFrameScriptDataItem item;
  StillFrameScriptDataItem other;
  LogCapture log;
};

TEST_F(StillFrameEffectBlockTest, ATweenRecordIsItsFieldsInTableOrder) {
  clock.real1.total = 10.5;
  const TweenRange from(1.0f, 2.0f, 1.5f);
  ASSERT_TRUE(item.effect.insertTween(0.0f, 0.0f, 3, 21, 22, TweenRange(100.0f), TweenRange(2.0f),
                                      &from));
  MemoryStream s;
  EXPECT_EQ(StillFrameTween::kBytes, item.effect.tweens.at(0).write(s));
  EXPECT_EQ(hexOf(hex(kTweenRecordHex)), hexOf(streamBytes(s)));
}

TEST_F(StillFrameEffectBlockTest, TheBlockIsTheCountTheRecordsAndTheEffectValues) {
  fill(item.effect);
  int32_t result = 0;
  const std::string bytes = written(item.effect, result);
  const std::string expected = hex("01 00 00 00") + hex(kTweenRecordHex) + hex(kEffectTailHex);
  EXPECT_EQ(int32_t(expected.size()), result);
  EXPECT_EQ(hexOf(expected), hexOf(bytes));
  // An empty part is the count and the tail: 36 bytes.
  const std::string empty = written(other.effect, result);
  EXPECT_EQ(36, result);
  EXPECT_EQ(hexOf(hex("00 00 00 00") + std::string(32, '\0')), hexOf(empty));
}

TEST_F(StillFrameEffectBlockTest, BlocksRoundTrip) {
  fill(item.effect);
  clock.real1.total = 20.0;
  ASSERT_TRUE(item.effect.setTween(0.5f, 0.0f, "~alpha", "Bounce.EaseOut", TweenRange(0.0f),
                                   TweenRange(1.0f, 4.0f, 3.0f), nullptr));
  ASSERT_TRUE(item.effect.setTween(0.0f, 0.0f, "add_x", "Quintic.EaseInOut", TweenRange(7.0f),
                                   TweenRange(1.0f), nullptr));
  int32_t result = 0;
  const std::string bytes = written(item.effect, result);
  ASSERT_EQ(36 + 3 * StillFrameTween::kBytes, result);
  ASSERT_EQ(result, readInto(other.effect, bytes));
  ASSERT_EQ(3u, other.effect.tweens.size());
  for (size_t i = 0; i < 3; ++i) {
    const StillFrameTween& a = item.effect.tweens[i];
    const StillFrameTween& b = other.effect.tweens[i];
    EXPECT_EQ(a.flags, b.flags);
    EXPECT_EQ(a.field, b.field);
    EXPECT_EQ(a.easing, b.easing);
    EXPECT_EQ(a.from.min, b.from.min);
    EXPECT_EQ(a.from.value, b.from.value);
    EXPECT_EQ(a.to.max, b.to.max);
    EXPECT_EQ(a.duration.min, b.duration.min);
    EXPECT_EQ(a.duration.max, b.duration.max);
    EXPECT_EQ(a.start, b.start);
  }
  EXPECT_EQ(20.5, other.effect.findTween("alpha")->start);
  EXPECT_EQ(StillFrameEffect::kPostSepia, other.effect.postEffect);
  EXPECT_EQ(0.25f, other.effect.blurSpeed);
  EXPECT_EQ(6, other.effect.tesselationHeight);
  // And it writes the same bytes again.
  EXPECT_EQ(hexOf(bytes), hexOf(written(other.effect, result)));
}

TEST_F(StillFrameEffectBlockTest, RecordsOutOfOrderComeBackSortedWithOnePerField) {
  std::string record = hex(kTweenRecordHex);
  std::string alphaRecord = record;
  alphaRecord[4] = 37;  // "alpha"
  std::string laterX = record;
  laterX[8] = 35;  // "Sine.EaseIn"
  const std::string bytes = u32(3) + alphaRecord + record + laterX + hex(kEffectTailHex);
  ASSERT_EQ(int32_t(bytes.size()), readInto(other.effect, bytes));
  ASSERT_EQ(2u, other.effect.tweens.size());
  EXPECT_EQ(21, other.effect.tweens[0].field);
  EXPECT_EQ(35, other.effect.tweens[0].easing);  // the later record wins
  EXPECT_EQ(37, other.effect.tweens[1].field);
}

TEST_F(StillFrameEffectBlockTest, BadRecordsFailTheReadAndChangeNothing) {
  const std::string record = hex(kTweenRecordHex);
  const std::string tail = hex(kEffectTailHex);
  const struct {
    const char* what;
    size_t at;  // where in the record, npos for the tail's post effect
    std::string bytes;
  } cases[] = {
      {"field 73", 4, u32(73)},
      {"field -1", 4, u32(0xffffffffu)},
      {"easing 38", 8, u32(38)},
      {"easing 39", 8, u32(39)},
      {"a start that is no number", 48, hex("00 00 00 00 00 00 f8 7f")},
      {"a duration that is infinite", 44, hex("00 00 80 7f")},
      {"post effect 3", std::string::npos, u32(3)},
  };
  for (const auto& c : cases) {
    fill(item.effect);
    std::string r = record;
    std::string t = tail;
    if (c.at == std::string::npos) {
      t.replace(0, 4, c.bytes);
    } else {
      r.replace(c.at, c.bytes.size(), c.bytes);
    }
    EXPECT_LT(readInto(item.effect, u32(1) + r + t), 0) << c.what;
    ASSERT_EQ(1u, item.effect.tweens.size()) << c.what;
    EXPECT_EQ(21, item.effect.tweens[0].field) << c.what;
    EXPECT_EQ(StillFrameEffect::kPostSepia, item.effect.postEffect) << c.what;
  }
  // Counts the bytes cannot hold, and a cut block.
  EXPECT_LT(readInto(item.effect, u32(2) + record + tail), 0);
  EXPECT_LT(readInto(item.effect, u32(74) + std::string(74 * 56, '\0') + tail), 0);
  EXPECT_LT(readInto(item.effect, u32(1) + record + tail.substr(0, 31)), 0);
  EXPECT_EQ(1u, item.effect.tweens.size());
}

TEST_F(StillFrameEffectBlockTest, MutatedBlocksReadCleanly) {
  fill(item.effect);
  clock.real1.total = 3.0;
  ASSERT_TRUE(item.effect.setTween(0.0f, 0.0f, "@&module_alpha", "Elastic.EaseInOut",
                                   TweenRange(1.0f), TweenRange(0.5f, 2.0f, 1.0f), nullptr));
  ASSERT_TRUE(item.effect.setTween(1.0f, 0.5f, "?short_angle", "Back.EaseInOut",
                                   TweenRange(90.0f), TweenRange(0.0f), nullptr));
  int32_t result = 0;
  const std::string seed = written(item.effect, result);
  ASSERT_GT(result, 0);
  StreamMutator mutator(78);
  int accepted = 0;
  for (int i = 0; i < 3000; ++i) {
    const std::string bytes = mutator.mutate(seed, 0);
    StillFrameEffect& effect = other.effect;
    if (readInto(effect, bytes) < 0) continue;
    ++accepted;
    int32_t previous = -1;
    for (const StillFrameTween& t : effect.tweens) {
      ASSERT_GT(t.field, previous);
      ASSERT_LT(t.field, kTweenFieldCount);
      ASSERT_GE(t.easing, 0);
      ASSERT_LT(t.easing, kEasingCount);
      previous = t.field;
    }
    // What was read drives the item and expires without harm.
    TimeFrame frame;
    frame.real().total = 4.0;
    effect.updateTweens(frame);
    effect.expireTweens(frame);
    effect.reset();
  }
  EXPECT_GT(accepted, 0);
}

}  // namespace
