// An animation instance in saved games: the record's bytes against the
// field table, what a restore leaves (not pushed, no pending events, the
// restored mark until the next step), the named form with its cut names
// and ignored animations, refused records, and a mutation loop over it.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>

#include "core/memory_stream.h"
#include "tests/animation/animation_instance_fixture.h"
#include "tests/animation/stream_bytes.h"

namespace {

// Little-endian bytes, one field after the other.
class Bytes {
 public:
  // Each writer appends the value's bytes as they lie in memory, with no padding between fields,
  // and returns the object so that calls chain in record order.
  Bytes& u8(uint8_t v) { return raw(&v, 1); }
  Bytes& u16(uint16_t v) { return raw(&v, 2); }
  Bytes& i32(int32_t v) { return raw(&v, 4); }
  Bytes& u32(uint32_t v) { return raw(&v, 4); }
  Bytes& u64(uint64_t v) { return raw(&v, 8); }
  Bytes& f32(float v) { return raw(&v, 4); }
  Bytes& f64(double v) { return raw(&v, 8); }
  Bytes& text(const std::string& s) {
    bytes += s;
    return *this;
  }
  std::string bytes;

 private:
  Bytes& raw(const void* v, size_t n) {
    bytes.append(static_cast<const char*>(v), n);
    return *this;
  }
};

// Copies the whole stream from offset 0, wherever writing has left the current position.
std::string instanceBytes(MemoryStream& s) {
  std::string out(size_t(s.size()), '\0');
  s.readAt(0, &out[0], s.size());
  return out;
}

class InstanceStreamTest : public AnimationInstanceTest {
 protected:
  // The track has 25 frames, numbered 0 to 24, which is where the sample's last frame of 24 comes
  // from.
  InstanceStreamTest() : crate(modelWithBones("crate_1", {"lid"})) {
    lid = &animation("crate.lid_open", movingTrack("lid", 25, {0.0f, 1.0f}));
  }

  // An instance with a distinct value in every stored field.
  std::unique_ptr<AnimationInstance> sampleInstance() {
    auto instance = AnimationInstance::create(*lid, &crate, 0x2001);
    AnimationTime& time = instance->time;
    // These values are set directly rather than reached by stepping, so they need not agree with
    // each other: t of 0.5 over 24 frames is frame 12.0, yet the fraction is 0.125. What counts is
    // that a swapped or dropped field shows up.
    time.previousTime = 0.25;
    time.t = 0.5;
    time.direction = -1.0f;
    time.speed = 1.5f;
    time.lastFrame = 24;
    time.inverseLastFrame = 1.0 / 24.0;
    time.frame0 = 12;
    time.frame1 = 13;
    time.fraction = 0.125;
    instance->envelope.setStart(0.5, 2.0);
    instance->envelope.run();
    instance->channel = 3;
    // Bits 0, 2 and 63 are set, so a record that kept only 32 bits would lose one.
    instance->inside = 0x8000000000000005ull;
    // Neither pending mask is part of the record. They are nonzero here so that zeros after a
    // restore prove they were not carried over.
    instance->pendingEnter = 2;
    instance->pendingLeave = 8;
    AnimationRootState& root = instance->root;
    root.valid = true;
    root.weight = 0.75f;
    root.cursor = AnimationCursor{4, 5, 0.5};
    // Rotation gets 1 to 4, position 10 to 12, scale 20 to 22 and the delta position 0 to -2, so
    // each group can be told apart in the bytes.
    for (int i = 0; i < 4; ++i) root.previous.rotation[i] = float(i + 1);
    for (int i = 0; i < 3; ++i) {
      root.previous.position[i] = float(i + 10);
      root.previous.scale[i] = float(i + 20);
      root.delta.position[i] = float(-i);
    }
    instance->entryWeight = 0.3f;
    return instance;
  }

  // The same record from the field table.
  static std::string expectedRecord(const AnimationInstance& in) {
    // Written out by hand from the fields, independently of write(), so that a change in the
    // stored layout fails the comparison.
    Bytes b;
    const AnimationTime& t = in.time;
    // The zero word fills the gap after lastFrame and puts the next double at offset 32. The time
    // block is 56 bytes in all.
    b.f64(t.previousTime).f64(t.t).f32(t.direction).f32(t.speed).i32(t.lastFrame).u32(0);
    b.f64(t.inverseLastFrame).i32(t.frame0).i32(t.frame1).f64(t.fraction);
    const BlenderHeader& e = in.envelope;
    // Each fade takes 8 + 3 * 4 = 20 bytes. Two fades, then 29 bytes of value, running byte and
    // three doubles, then three floats make 40 + 29 + 12 = 81.
    for (const BlenderFade* fade : {&e.fadeIn, &e.fadeOut}) {
      b.f64(fade->rate).f32(fade->shape).f32(fade->from).f32(fade->to);
    }
    b.f32(e.value).u8(e.running ? 1 : 0).f64(e.start).f64(e.end).f64(e.time);
    b.f32(e.low).f32(e.high).f32(e.coefficient);
    b.u32(in.channel).u32(in.flags).u64(in.inside);
    const AnimationRootState& r = in.root;
    // The valid byte is followed by three zero bytes, so the weight lies 4 bytes into the root
    // block. With the 16-byte cursor and two poses of ten floats the block is 4 + 4 + 16 + 80 =
    // 104 bytes.
    b.u8(r.valid ? 1 : 0).u8(0).u8(0).u8(0).f32(r.weight);
    b.i32(r.cursor.frame0).i32(r.cursor.frame1).f64(r.cursor.fraction);
    for (const PoseTransform* pose : {&r.previous, &r.delta}) {
      for (float v : pose->rotation) b.f32(v);
      for (float v : pose->position) b.f32(v);
      for (float v : pose->scale) b.f32(v);
    }
    b.f32(in.entryWeight);
    return b.bytes;
  }

  Model& crate;
  AnimationResource* lid = nullptr;
  LogCapture log;
};

TEST_F(InstanceStreamTest, TheRecordFollowsTheFieldTable) {
  auto instance = sampleInstance();
  MemoryStream s;
  const int32_t written = instance->write(s);
  const std::string expected = expectedRecord(*instance);
  // The terms are time, envelope, channel, flags, inside mask, root state and entry weight, 261
  // bytes together.
  ASSERT_EQ(56 + 81 + 4 + 4 + 8 + 104 + 4, int32_t(expected.size()));
  EXPECT_EQ(int32_t(expected.size()), written);
  EXPECT_EQ(expected, instanceBytes(s));

  MemoryStream named;
  // The named form puts a 16-bit length and the 14 characters of the name, without a terminator,
  // before the same record.
  ASSERT_EQ(2 + 14 + written, instance->writeNamed(named));
  EXPECT_EQ(Bytes().u16(14).text("crate.lid_open").bytes + expected, instanceBytes(named));
}

TEST_F(InstanceStreamTest, ARestoredInstanceIsNotPushedAndHasNoPendingEvents) {
  auto saved = sampleInstance();
  // Pushing sets kPushed in the saved flags, so the checks below can show that the restore drops
  // that bit.
  ASSERT_TRUE(saved->push());
  MemoryStream s;
  ASSERT_GT(saved->writeNamed(s), 0);
  s.seek(0, 0);

  std::unique_ptr<AnimationInstance> restored;
  // The result is the number of bytes consumed, here the whole stream.
  ASSERT_EQ(s.size(), AnimationInstance::readNamed(s, &crate, restored));
  ASSERT_NE(nullptr, restored);
  EXPECT_STREQ("crate.lid_open", restored->name);
  EXPECT_EQ(lid, restored->resource());
  EXPECT_EQ(&crate, restored->model());
  EXPECT_FALSE(restored->pushed());
  EXPECT_TRUE(restored->flags & AnimationInstance::kRestored);
  // Apart from losing the pushed bit and gaining the restored one, the flags come back unchanged.
  EXPECT_EQ((saved->flags & ~AnimationInstance::kPushed) | AnimationInstance::kRestored,
            restored->flags);
  EXPECT_EQ(0u, restored->pendingEnter);
  EXPECT_EQ(0u, restored->pendingLeave);
  EXPECT_EQ(saved->inside, restored->inside);
  EXPECT_EQ(saved->time.t, restored->time.t);
  EXPECT_EQ(saved->envelope.start, restored->envelope.start);
  EXPECT_EQ(0.75f, restored->root.weight);
  EXPECT_EQ(-2.0f, restored->root.delta.position[2]);
  EXPECT_EQ(0.3f, restored->entryWeight);
  EXPECT_EQ(3u, restored->channel);
  EXPECT_EQ(1, lid->referrerCount());  // only the saved one

  // Its first step clears the restored mark.
  restored->envelope.setStart(0.0, 0.0);
  restored->update(step(0.04), false);
  EXPECT_FALSE(restored->flags & AnimationInstance::kRestored);
  finish(saved);
  finish(restored);
}

TEST_F(InstanceStreamTest, ReadingOverARegisteredInstanceUnregistersIt) {
  auto saved = sampleInstance();
  MemoryStream s;
  ASSERT_GT(saved->write(s), 0);
  s.seek(0, 0);
  auto live = AnimationInstance::create(*lid, &crate, 0);
  ASSERT_TRUE(live->push());
  // The live instance is registered with the same animation. Reading has to take it off the item's
  // list as well as clear the flag, or the count would stay at 1.
  ASSERT_GT(live->read(s), 0);
  EXPECT_FALSE(live->pushed());
  EXPECT_EQ(0, lid->referrerCount());
  finish(live);
}

TEST_F(InstanceStreamTest, AnEmptyNameIsNoInstance) {
  MemoryStream s;
  assignBytes(s, Bytes().u16(0).bytes);
  // The output starts out holding an instance, so the null below shows that an empty name clears
  // it. Only the two length bytes are consumed.
  std::unique_ptr<AnimationInstance> out = sampleInstance();
  EXPECT_EQ(2, AnimationInstance::readNamed(s, &crate, out));
  EXPECT_EQ(nullptr, out);
}

TEST_F(InstanceStreamTest, ALongNameIsCutAndTheRestSkipped) {
  const std::string name(200, 'n');
  auto saved = sampleInstance();
  MemoryStream record;
  saved->write(record);
  const std::string bytes = Bytes().u16(200).text(name).bytes + instanceBytes(record);
  MemoryStream s;
  assignBytes(s, bytes);
  std::unique_ptr<AnimationInstance> restored;
  // All 200 name characters are consumed although 127 are kept. Stopping at the cut would read the
  // record from the middle of the name, and the time and weight below would not match.
  EXPECT_EQ(int32_t(bytes.size()), AnimationInstance::readNamed(s, &crate, restored));
  ASSERT_NE(nullptr, restored);
  EXPECT_EQ(name.substr(0, 127), restored->name);
  EXPECT_EQ(saved->time.t, restored->time.t);
  EXPECT_EQ(0.3f, restored->entryWeight);
  finish(saved);
  finish(restored);

  // A name running past the end of the stream fails.
  MemoryStream cut;
  assignBytes(cut, Bytes().u16(300).text(std::string(200, 'n')).bytes);
  // The length announces 300 characters but 200 follow. The failure must also empty the output,
  // which still holds the instance from above.
  EXPECT_LT(AnimationInstance::readNamed(cut, &crate, restored), 0);
  EXPECT_EQ(nullptr, restored);
}

TEST_F(InstanceStreamTest, WithoutTheAnimationCoreTheRecordIsReadAndIgnored) {
  auto saved = sampleInstance();
  MemoryStream s;
  const int32_t written = saved->writeNamed(s);
  s.seek(0, 0);
  // The core is a global, so it is put back below before the saved instance is finished. The
  // checks in between are expectations, which do not leave the test early.
  g_animation = nullptr;
  std::unique_ptr<AnimationInstance> restored;
  // The full length is returned even though no instance results, so a caller can go on with
  // whatever follows in the stream.
  EXPECT_EQ(written, AnimationInstance::readNamed(s, &crate, restored));
  EXPECT_EQ(nullptr, restored);
  EXPECT_TRUE(log.has("Can't load animation crate.lid_open. Ignored"));
  EXPECT_EQ(0, s.remaining());
  g_animation = &managers;
  finish(saved);
}

TEST_F(InstanceStreamTest, UnsoundRecordsAreRefused) {
  auto saved = sampleInstance();
  const std::string good = expectedRecord(*saved);
  // Byte offsets of single fields in the record.
  const size_t tOffset = 8;
  const size_t channelOffset = 56 + 81;
  // Skips channel, flags and inside mask (4 + 4 + 8) and then the valid byte with its padding: 137
  // + 16 + 4 = 157.
  const size_t rootWeightOffset = channelOffset + 16 + 4;
  const size_t entryWeightOffset = good.size() - 4;
  const double badT = 2.0;
  // Channels run from 0 to 4, so 5 is the first value out of range.
  const uint32_t badChannel = 5;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const struct {
    const char* what;
    size_t offset;
    const void* value;
    size_t size;
  } cases[] = {
      {"t beyond the end", tOffset, &badT, 8},
      {"a sixth channel", channelOffset, &badChannel, 4},
      {"a root weight that is not a number", rootWeightOffset, &nan, 4},
      {"an entry weight that is not a number", entryWeightOffset, &nan, 4},
  };
  for (const auto& c : cases) {
    std::string bytes = good;
    std::memcpy(&bytes[c.offset], c.value, c.size);
    MemoryStream s;
    assignBytes(s, bytes);
    // A fresh target per case starts with channel 0 and time 0, so the zeros below show that a
    // refused record leaves these fields untouched.
    auto target = AnimationInstance::create(*lid, &crate, 0);
    EXPECT_LT(target->read(s), 0) << c.what;
    EXPECT_EQ(0u, target->channel) << c.what;
    EXPECT_EQ(0.0, target->time.t) << c.what;
  }
  // Lengths run 0, 13, 26 and so on up to 260, so the last cut is a single byte short of the
  // 261-byte record.
  for (size_t length = 0; length < good.size(); length += 13) {
    MemoryStream s;
    assignBytes(s, good.substr(0, length));
    auto target = AnimationInstance::create(*lid, &crate, 0);
    EXPECT_LT(target->read(s), 0) << length;
  }
}

TEST_F(InstanceStreamTest, MutatedNamedRecordsNeverBreakTheReader) {
  auto saved = sampleInstance();
  MemoryStream s;
  saved->writeNamed(s);
  const std::string good = instanceBytes(s);
  // The fixed seed makes each run repeat the same mutations, so a failing round can be reproduced.
  // It must not be zero, since shifts and xors would then yield zero for good.
  uint32_t state = 0x2545F491u;
  auto next = [&state]() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
  };
  for (int round = 0; round < 3000; ++round) {
    std::string bytes = good;
    const int changes = 1 + int(next() % 6);
    // Positions may repeat and a new byte may equal the old one, so fewer than the drawn 1 to 6
    // bytes can differ.
    for (int i = 0; i < changes; ++i) bytes[next() % bytes.size()] = char(next());
    // About one round in four is also cut, to between 0 and size - 1 bytes.
    if (next() % 4 == 0) bytes.resize(next() % bytes.size());
    MemoryStream m;
    assignBytes(m, bytes);
    std::unique_ptr<AnimationInstance> restored;
    const int32_t result = AnimationInstance::readNamed(m, &crate, restored);
    if (result < 0) {
      EXPECT_EQ(nullptr, restored);
      continue;
    }
    EXPECT_LE(result, int32_t(bytes.size()));
    // Success without an instance is legitimate: a low length byte changed from 14 to 0, for
    // example, makes the name empty.
    if (!restored) continue;
    // A restored instance steps and samples without harm.
    const float weights[5] = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
    restored->update(step(0.04), false);
    restored->weight(weights);
    PoseTransform out;
    restored->sample(out, 0, 1.0f, AnimationInstance::kSampleRoot);
    finish(restored);
  }
  finish(saved);
}

}  // namespace
