// The animation layer in saved games: its bytes against the field table,
// what a read restores and what it refuses, and a mutation loop over it.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>

#include "core/field_io.h"
#include "core/memory_stream.h"
#include "tests/animation/animation_layer_fixture.h"
#include "tests/animation/stream_bytes.h"

namespace {

// Reads from offset 0 rather than from wherever writing left off, so the whole record comes back;
// an empty stream gives an empty string without a read.
std::string layerBytes(MemoryStream& s) {
  std::string out(size_t(s.size()), '\0');
  if (s.size() > 0) s.readAt(0, &out[0], s.size());
  return out;
}

class LayerStreamTest : public AnimationLayerTest {
 protected:
  // A layer holding the idle "[a] [b]" on channel 2, a quarter second in.
  void holdTwo() {
    // Holding the sequence fills the pending entries and starts the hold timer, so each part of
    // the record has content, and channel 2 differs from a default of 0. A failed ASSERT here
    // leaves only this helper; the calling test goes on.
    ASSERT_TRUE(layer->addSequence(compile("[a] [b]"), 2, true, false, false));
    run(0.25);
    ASSERT_EQ(2, layer->instanceCount());
  }

  std::string written() {
    MemoryStream s;
    const int32_t result = layer->write(s);
    // The returned count must match the stream size, so each test that calls this checks it too.
    EXPECT_EQ(int32_t(s.size()), result);
    return layerBytes(s);
  }

  // The layer's fields in the order of its record table; the instances in
  // their own named form.
  std::string expectedBytes() {
    MemoryStream s;
    FieldWriter w(s);
    w.f64(layer->queueEnd());
    const BlenderHeader& e = layer->holdTimer();
    // The timer takes 81 bytes: two fades of 20 each, 29 for the value, running byte and three
    // times, and 12 for the last three floats.
    for (const BlenderFade* fade : {&e.fadeIn, &e.fadeOut}) {
      w.f64(fade->rate).f32(fade->shape).f32(fade->from).f32(fade->to);
    }
    w.f32(e.value).u8(e.running ? 1 : 0).f64(e.start).f64(e.end).f64(e.time);
    w.f32(e.low).f32(e.high).f32(e.coefficient);
    w.u32(layer->pendingChannel());
    const AnimationSequence& pending = layer->pendingSequence();
    w.u32(pending.flags).u32(uint32_t(pending.entries.count()));
    for (const AnimationSequenceEntry& entry : pending.entries) {
      // The name goes out as its full 128-byte array, so bytes after the terminator are compared
      // as well. With the flags, the zero word and six doubles an entry is 4 + 128 + 4 + 48 = 184
      // bytes.
      w.u32(entry.flags).bytes(entry.name, 128).u32(0);
      w.f64(entry.duration).f64(entry.blendPeriod).f64(entry.start).f64(entry.length);
      w.f64(entry.speed).f64(entry.weight);
    }
    w.u32(uint32_t(layer->instanceCount()));
    for (int32_t i = 0; i < layer->instanceCount(); ++i) {
      const AnimationInstance& instance = *layer->instance(i);
      const int32_t length = int32_t(std::strlen(instance.name));
      w.u16(uint16_t(length)).bytes(instance.name, length);
      // The instance writes straight into the stream that w also uses, so it has to come after its
      // name; add takes the byte count it returns.
      w.add(instance.write(s));
    }
    return layerBytes(s);
  }
};

TEST_F(LayerStreamTest, TheRecordFollowsTheFieldTable) {
  holdTwo();
  const std::string expected = expectedBytes();
  // Queue end, timer, channel, two 184-byte entries, two named instances.
  const int32_t instanceBytes = 56 + 81 + 4 + 4 + 8 + 104 + 4;
  // An instance is 261 bytes, or 264 with its length and one-letter name, so the total is 8 + 81 +
  // 4 + 8 + 368 + 4 + 528 = 1001.
  ASSERT_EQ(8 + 81 + 4 + 8 + 2 * 184 + 4 + 2 * (2 + 1 + instanceBytes), int32_t(expected.size()));
  EXPECT_EQ(expected, written());

  // An empty layer: no entries, no instances.
  layer->stop();
  // Both counts are still written as zeros, which makes 105 bytes.
  EXPECT_EQ(8 + 81 + 4 + 8 + 4, int32_t(written().size()));
  EXPECT_EQ(expectedBytes(), written());
}

TEST_F(LayerStreamTest, AReadLayerTakesOverTheSavedPlay) {
  holdTwo();
  const std::string saved = written();
  Model& other = modelWithBones("n", {"bone"});
  AnimationLayer restored(other);
  // What it held before goes.
  ASSERT_TRUE(restored.addSequence(compile("[c]"), 0, false, false, false));
  MemoryStream s;
  assignBytes(s, saved);
  ASSERT_EQ(int32_t(saved.size()), restored.read(s));

  EXPECT_DOUBLE_EQ(layer->queueEnd(), restored.queueEnd());
  EXPECT_EQ(2u, restored.pendingChannel());
  ASSERT_EQ(2, restored.pendingSequence().entries.count());
  EXPECT_STREQ("b", restored.pendingSequence().entries[1].name);
  EXPECT_TRUE(restored.holdTimer().running);
  ASSERT_EQ(2, restored.instanceCount());
  for (int32_t i = 0; i < 2; ++i) {
    const AnimationInstance& instance = *restored.instance(i);
    EXPECT_STREQ(layer->instance(i)->name, instance.name);
    EXPECT_DOUBLE_EQ(layer->instance(i)->time.t, instance.time.t);
    EXPECT_EQ(2u, instance.channel);
    EXPECT_FALSE(instance.pushed());
    EXPECT_TRUE(instance.flags & AnimationInstance::kRestored);
  }
  // It plays on, and writes a record of the same size (the instances now
  // carry their restored mark).
  MemoryStream again;
  EXPECT_EQ(int32_t(saved.size()), restored.write(again));
  // Only the restored layer steps, so its first instance must be exactly this step ahead of the
  // saved one.
  restored.update(step(0.125), false);
  EXPECT_NEAR(layer->instance(0)->time.t + 0.125, restored.instance(0)->time.t, 1e-9);
  restored.stop();
}

TEST_F(LayerStreamTest, InstancesWithoutANameAreDroppedAndTheOthersKeepTheirOrder) {
  ASSERT_TRUE(play("[a] [b] [c]"));
  run(0.125);
  // Instance b's record is replaced by an empty name.
  MemoryStream s;
  FieldWriter w(s);
  // The timer and the sequence write into s themselves while the chain is evaluated. The byte
  // order holds because each call runs before the argument of the next one is evaluated, which C++
  // guarantees from C++17 on.
  w.f64(layer->queueEnd()).add(layer->holdTimer().write(s)).u32(0).add(
      layer->pendingSequence().write(s));
  // The count stays 3 although two instances survive: a zero name length is a whole record, with
  // no instance bytes after it.
  w.u32(3).add(layer->instance(0)->writeNamed(s)).u16(0).add(layer->instance(2)->writeNamed(s));
  const std::string edited = layerBytes(s);
  Model& other = modelWithBones("n", {"bone"});
  AnimationLayer restored(other);
  MemoryStream in;
  assignBytes(in, edited);
  ASSERT_EQ(int32_t(edited.size()), restored.read(in));
  ASSERT_EQ(2, restored.instanceCount());
  EXPECT_STREQ("a", restored.instance(0)->name);
  EXPECT_STREQ("c", restored.instance(1)->name);
  restored.stop();
}

TEST_F(LayerStreamTest, UnsoundRecordsAreRefusedAndLeaveTheLayerEmpty) {
  holdTwo();
  const std::string good = written();
  // Offsets of the fields in the record.
  const size_t channelAt = 8 + 81;
  // Counted back from the end, past two named instances of 264 bytes and the count itself: 1001 -
  // 528 - 4 = 469. A change to the instance record's size must be carried over here.
  const size_t countAt = good.size() - 2 * (2 + 1 + 261) - 4;
  // Copies the value bytewise because the fields are not aligned; the channel, for one, sits at
  // offset 89.
  auto patched = [&good](size_t at, uint32_t value) {
    std::string bytes = good;
    std::memcpy(&bytes[at], &value, 4);
    return bytes;
  };
  std::string notANumber = good;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  std::memcpy(&notANumber[0], &nan, 8);
  // Each patched record differs from the good one in a single field. 5 is the first channel past
  // 0..4, and 0x7FFFFFFF is still positive as a signed count, so a sign check alone would let it
  // through.
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"channel 5", patched(channelAt, 5)},
      {"a count the bytes cannot hold", patched(countAt, 0x7FFFFFFF)},
      {"one instance too many", patched(countAt, 3)},
      {"a queue end that is not a number", notANumber},
      {"nothing", std::string()},
  };
  for (const auto& c : cases) {
    Model& other = modelWithBones("n", {"bone"});
    AnimationLayer restored(other);
    // The held sequence gives the layer an instance, a pending entry and a running timer, so the
    // checks below show that a refused read clears all three.
    ASSERT_TRUE(restored.addSequence(compile("[c]"), 0, true, false, false));
    MemoryStream s;
    assignBytes(s, c.bytes);
    LogCapture log;
    EXPECT_LT(restored.read(s), 0) << c.what;
    EXPECT_EQ(0, restored.instanceCount()) << c.what;
    EXPECT_TRUE(restored.pendingSequence().entries.empty()) << c.what;
    EXPECT_FALSE(restored.holdTimer().running) << c.what;
  }
  // Every cut is refused.
  for (size_t length = 0; length < good.size(); length += 7) {
    Model& other = modelWithBones("n", {"bone"});
    AnimationLayer restored(other);
    MemoryStream s;
    // The lengths run 0, 7, ... 994; the full 1001 bytes are never reached, so a refusal is right
    // for each one.
    assignBytes(s, good.substr(0, length));
    LogCapture log;
    EXPECT_LT(restored.read(s), 0) << length;
    EXPECT_EQ(0, restored.instanceCount()) << length;
  }
}

TEST_F(LayerStreamTest, MutatedRecordsNeverBreakTheLayer) {
  holdTwo();
  const std::string good = written();
  Model& other = modelWithBones("n", {"bone"});
  uint32_t state = 0x9E3779B9u;
  auto next = [&state]() {
    // A xorshift generator: the fixed seed repeats the same mutations on each run, and it must not
    // be zero, since zero would only yield zero.
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
  };
  LogCapture log;
  for (int round = 0; round < 2000; ++round) {
    std::string bytes = good;
    const int changes = 1 + int(next() % 8);
    // A position can be drawn twice and a byte can draw its old value, so some rounds change less
    // than planned, and a mutated record may still be accepted.
    for (int i = 0; i < changes; ++i) bytes[next() % bytes.size()] = char(next());
    // About one round in four is also cut, to between 0 and size - 1 bytes.
    if (next() % 4 == 0) bytes.resize(next() % bytes.size());
    MemoryStream s;
    assignBytes(s, bytes);
    AnimationLayer restored(other);
    const int32_t result = restored.read(s);
    // An accepted read may stop short of the end but must not claim more bytes than it was given.
    EXPECT_LE(result, int32_t(bytes.size()));
    if (result < 0) {
      EXPECT_EQ(0, restored.instanceCount());
      continue;
    }
    // What was read steps, blends and starts sequences without harm.
    for (int i = 0; i < 3; ++i) restored.update(step(0.5), false);
    PoseTransform out;
    PoseTransform accumulator;
    const PoseTransform reference;
    restored.blend(out, accumulator, reference, 0, -1, kUnitWeights, 0,
                   AnimationLayer::kBlendRelative | AnimationLayer::kBlendRootMotion);
    restored.collectChanged();
    restored.isBusy();
    // Append and reuse are both set, so the new sequence has to deal with the instances that came
    // out of the mutated record.
    restored.addSequence(compile("[a]"), 0, false, true, true);
    restored.update(step(0.5), false);
    log.clear();
  }
}

}  // namespace
