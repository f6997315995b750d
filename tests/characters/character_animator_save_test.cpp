// The character animator's record: its fields byte for byte, a load that
// restores the walk and marks it loaded, states outside the table and
// damaged or truncated records refused, and a mutation loop over records.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "animation/animation_rules_state.h"
#include "characters/controller_target.h"
#include "core/memory_stream.h"
#include "tests/characters/character_animator_fixture.h"
#include "tests/characters/saved_bytes.h"
#include "tests/support/test_support.h"
#include "tests/world/scene_data_fixture.h"

namespace {

// Checks the character animator's save format by building records byte by byte, comparing them
// with what the animator saves and feeding them back through load. A record holds the state,
// flags, an optional target, state time, grid handle, a direction and the rules record, in that
// order. Loads go into the fixture's one live animator, so each starts from what earlier calls
// left. Cut or hand-damaged records must return a negative result and leave no target; randomly
// changed ones may load, but only with a state inside the table.
std::string f64Bytes(double v) {
  char raw[8];
  std::memcpy(raw, &v, 8);
  return std::string(raw, 8);
}

// Low byte first, as in the record: 4 becomes 04 00, and 60000, which is 0xEA60, becomes 60 EA.
std::string u16Bytes(uint16_t v) { return std::string{char(v & 0xFF), char(v >> 8)}; }

class CharacterAnimatorSaveTest : public CharacterAnimatorTest {
 protected:
  std::string saved() {
    MemoryStream stream;
    const int32_t n = animator().save(stream);
    EXPECT_EQ(int32_t(stream.size()), n);
    return streamBytes(stream);
  }
  // The rules part is copied from the live animator rather than spelt out, so the tests fix its
  // place in the record but not its content. It has to be taken while the rules are the same as at
  // the save it is compared with.
  std::string rulesRecord() {
    MemoryStream stream;
    EXPECT_GT(animator().rules().save(stream), 0);
    return streamBytes(stream);
  }
  int32_t load(const std::string& bytes) {
    MemoryStream stream(bytes.data(), int32_t(bytes.size()));
    return animator().load(stream);
  }
};

// Without a target the part before the rules takes 4 + 4 + 8 + 4 + 12 = 32 bytes. A target inserts
// 15 more between flags and state time: kind 4, name length 2, "door" 4, action 4 and pending 1.
TEST_F(CharacterAnimatorSaveTest, TheRecordHoldsItsFieldsInOrder) {
  ASSERT_NE(nullptr, character);
  // No target: no target bytes.
  const std::string idle = LeBytes()
                               .i32(0)
                               .u32(0)
                               .raw(f64Bytes(0.0))
                               .u32(0)
                               .f32(0)
                               .f32(0)
                               .f32(0)
                               .raw(rulesRecord())
                               .str();
  EXPECT_EQ(idle, saved());

  // A waypoint target not yet stepped: flag 0x400 and the target's kind
  // and payload (u16 name, i32 action, u8 pending).
  ASSERT_TRUE(animator().go(1, "door", 0.0f, 0.0f, false));
  const std::string walking = LeBytes()
                                  .i32(2)
                                  .u32(0x400)
                                  .i32(1)
                                  .raw(u16Bytes(4) + "door")
                                  .i32(0)
                                  .u8(1)
                                  .raw(f64Bytes(0.0))
                                  .u32(0)
                                  .f32(0)
                                  .f32(0)
                                  .f32(0)
                                  .raw(rulesRecord())
                                  .str();
  EXPECT_EQ(walking, saved());
}

TEST_F(CharacterAnimatorSaveTest, ALoadRestoresTheWalkAndMarksItLoaded) {
  ASSERT_NE(nullptr, character);
  world.addPoint("door", Vector3(8.5f, 0.0f, 4.5f));
  ASSERT_TRUE(animator().go(1, "door", 0.0f, 0.0f, false));
  // The action, pending mark, state time, grid handle and direction differ from what go has just
  // set, so finding them afterwards shows that they came from the record.
  const std::string record = LeBytes()
                                 .i32(CharacterAnimatorState_WALK_NEAR)
                                 .u32(0x400)
                                 .i32(1)
                                 .raw(u16Bytes(4) + "door")
                                 .i32(3)
                                 .u8(0)
                                 .raw(f64Bytes(1.25))
                                 .u32(77)
                                 .f32(1.0f)
                                 .f32(0.0f)
                                 .f32(-0.5f)
                                 .raw(rulesRecord())
                                 .str();
  EXPECT_EQ(int32_t(record.size()), load(record));
  EXPECT_EQ(CharacterAnimatorState_WALK_NEAR, animator().state());
  // The record's flags hold only 0x400; the loaded mark is added by load itself.
  EXPECT_EQ(CharacterAnimator::kHasTarget | CharacterAnimator::kLoaded, animator().flags());
  ASSERT_TRUE(animator().hasTarget());
  EXPECT_STREQ("door", animator().target()->getName());
  EXPECT_EQ(3, animator().target()->getAction());
  EXPECT_EQ(1.25, animator().stateTime());
  EXPECT_EQ(77u, animator().grid().value());
  EXPECT_FLOAT_EQ(-0.5f, animator().walkNearDirection().z);
  // Saved again: the same fields (the loaded mark rides along in the flags).
  std::string again = record;
  // The flags start at byte 4 with the low byte first, so byte 5 holds bits 8 to 15. Changing it
  // from 0x04 to 0x84 turns 0x400 into 0x8400, which adds the loaded mark 0x8000.
  again[5] = char(0x84);
  EXPECT_EQ(again, saved());

  // Flags without 0x400 carry no target even when one existed.
  const std::string bare = LeBytes()
                               .i32(CharacterAnimatorState_SKIP_WALKING)
                               .u32(0)
                               .raw(f64Bytes(0.0))
                               .u32(0)
                               .f32(0)
                               .f32(0)
                               .f32(0)
                               .raw(rulesRecord())
                               .str();
  // The animator still holds the "door" target from the load before, and this load has to drop it.
  EXPECT_EQ(int32_t(bare.size()), load(bare));
  EXPECT_FALSE(animator().hasTarget());
  EXPECT_EQ(CharacterAnimator::kLoaded, animator().flags());
}

TEST_F(CharacterAnimatorSaveTest, StatesOutsideTheTableAndDamagedRecordsFail) {
  ASSERT_NE(nullptr, character);
  // Everything after the state, in a form that loads, so that in the first loop only the state
  // number can be at fault.
  const std::string tail = LeBytes()
                               .u32(0)
                               .raw(f64Bytes(0.0))
                               .u32(0)
                               .f32(0)
                               .f32(0)
                               .f32(0)
                               .raw(rulesRecord())
                               .str();
  // 16 is one past the last state, 15, which is loaded below to show where the limit lies.
  for (int32_t state : {16, -1, 1000, INT32_MIN}) {
    SCOPED_TRACE(state);
    LogCapture log;
    EXPECT_EQ(-1, load(LeBytes().i32(state).raw(tail).str()));
    EXPECT_TRUE(log.contains("animator: saved state"));
    EXPECT_EQ(CharacterAnimatorState_DISABLED, animator().state());
  }
  // The last state of the table loads.
  EXPECT_GT(load(LeBytes().i32(15).raw(tail).str()), 0);
  EXPECT_EQ(15, animator().state());

  const std::string whole = LeBytes().i32(4).raw(tail).str();
  // Cuts run from the empty record up to one byte short, so they fall inside the fields as well as
  // between them.
  for (size_t cut = 0; cut < whole.size(); ++cut) {
    SCOPED_TRACE(cut);
    LogCapture log;
    EXPECT_LT(load(whole.substr(0, cut)), 0);
    EXPECT_FALSE(animator().hasTarget());
  }
  // The first two rows write their own start and take the rest from tail: substr(4) skips the
  // flags already written, substr(12) skips flags and state time. The last row claims 60000 name
  // bytes but supplies 4.
  const struct {
    const char* what;
    std::string bytes;
  } damaged[] = {
      {"a target of an unknown kind",
       LeBytes().i32(4).u32(0x400).i32(9).raw(tail.substr(4)).str()},
      {"a state time that is not a number",
       LeBytes().i32(4).u32(0).raw(f64Bytes(std::nan(""))).raw(tail.substr(12)).str()},
      {"a target name longer than the stream",
       LeBytes().i32(4).u32(0x400).i32(1).raw(u16Bytes(60000) + "door").str()},
  };
  for (const auto& d : damaged) {
    SCOPED_TRACE(d.what);
    LogCapture log;
    EXPECT_LT(load(d.bytes), 0);
    // This matters for the rows that announce a target with 0x400: a half-read target must not
    // stay behind.
    EXPECT_FALSE(animator().hasTarget());
  }
}

TEST_F(CharacterAnimatorSaveTest, MutatedRecordsLoadOrFailCleanly) {
  ASSERT_NE(nullptr, character);
  world.addPoint("door", Vector3(8.5f, 0.0f, 4.5f));
  ASSERT_TRUE(animator().go(1, "{door==open}", 0.0f, 0.0f, false));
  ASSERT_TRUE(animator().update(nextStep()));
  const std::string base = saved();
  ASSERT_GT(base.size(), 40u);
  // A fixed seed makes each run try the same changes. It must not be zero, because the shifts and
  // exclusive ors below would then yield zero for ever.
  uint32_t seed = 0x2545F491u;
  auto next = [&seed]() {
    seed ^= seed << 13;
    seed ^= seed >> 17;
    seed ^= seed << 5;
    return seed;
  };
  LogCapture log;
  for (int round = 0; round < 2000; ++round) {
    std::string bytes = base;
    const int edits = 1 + int(next() % 4);
    for (int e = 0; e < edits; ++e) {
      const size_t at = next() % bytes.size();
      switch (next() % 3) {
        case 0: bytes[at] = char(next()); break;
        case 1: bytes[at] = char(bytes[at] ^ (1 << (next() % 8))); break;
        default: bytes.resize(at); break;
      }
      // Cutting at position 0 empties the record, and a further edit would then take a remainder
      // by zero.
      if (bytes.empty()) break;
    }
    const int32_t result = load(bytes);
    // A change may leave a readable record, so success is allowed, but load must then not claim
    // more bytes than it was given.
    if (result >= 0) {
      EXPECT_LE(result, int32_t(bytes.size()));
      EXPECT_GE(animator().state(), 0);
      EXPECT_LT(animator().state(), CharacterAnimatorState_COUNT);
      // A loaded walk steps without harm, whatever its grid handle names.
      animator().update(nextStep());
    }
    // One capture serves all 2000 rounds, so its text is dropped after each to keep it from
    // growing.
    log.clear();
  }
}

}  // namespace
