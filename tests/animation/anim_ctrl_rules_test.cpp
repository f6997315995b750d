// Animation-control rules: the enumerations' texts, the control state's
// setters and change bits, rule scoring, and the ".adb" form against bytes
// written from its field table, with broken files and a mutation loop.
#include "animation/anim_ctrl_rules.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/field_io.h"
#include "core/memory_stream.h"
#include "tests/support/golden_bytes.h"
#include "tests/support/stream_mutator.h"
#include "tests/support/test_streams.h"
#include "tests/support/test_support.h"

namespace {

using Key = AnimationControlKey;

// One stored sequence entry, field by field: u32 flags, the name in 128
// zero-filled bytes, four reserved bytes, then duration, blend period,
// start, length, speed and weight as f64.
std::string ruleEntryBytes(uint32_t flags, const std::string& name, double duration, double blend,
                           double length) {
  // The entry comes to 4 + 128 + 4 + 6 x 8 = 184 bytes, the length that sampleBytes passes when it
  // copies one.
  MemoryStream s;
  FieldWriter w(s);
  std::string field = name;
  field.resize(128, '\0');
  w.u32(flags).bytes(field.data(), 128).u32(0);
  w.f64(duration).f64(blend).f64(0.0).f64(length).f64(1.0).f64(1.0);
  return streamBytes(s);
}

// The in-memory counterpart of ruleEntryBytes. Start, speed and weight are fixed at the same 0, 1
// and 1 there, so both must be changed together.
AnimationSequenceEntry entry(uint32_t flags, const char* name, double duration, double blend,
                             double length) {
  AnimationSequenceEntry e;
  e.flags = flags;
  // strncpy adds the ending NUL itself only when the name is shorter than the limit, as the short
  // names used here are.
  std::strncpy(e.name, name, AnimationSequenceEntry::kNameMax);
  e.duration = duration;
  e.blendPeriod = blend;
  e.start = 0.0;
  e.length = length;
  e.speed = 1.0;
  e.weight = 1.0;
  return e;
}

AnimCtrlRule rule(std::vector<uint32_t> masks, std::vector<AnimationSequenceEntry> entries) {
  AnimCtrlRule r;
  // Masks beyond the fifth are dropped, and with fewer than five the remaining ones keep the
  // rule's defaults.
  for (size_t k = 0; k < masks.size() && k < 5; ++k) r.masks[k] = masks[k];
  for (const AnimationSequenceEntry& e : entries) r.sequence.entries.append(e);
  return r;
}

// Two rules in table 0 and one in table 3, named "npc".
AnimCtrlRulesData sampleRules() {
  AnimCtrlRulesData data;
  std::strcpy(data.name, "npc");
  // Five single bits: stand, idle, no direction, no action, middle look.
  data.tables[0].push_back(rule({0x2, 0x1, 0x1, 0x1, 0x2}, {entry(0, "idle", 1.0, 0.3, 1.0)}));
  // 0x6 is stand or stand_item (bits 1 and 2) and 0xc is walk or run (bits 2 and 3). The other
  // three masks have a bit for each of the 9 directions, 19 actions and 3 looks.
  data.tables[0].push_back(rule({0x6, 0xc, 0x1ff, 0x7ffff, 0x7}, {entry(2, "walk", 0.8, 0.5, 2.0)}));
  data.tables[3].push_back(rule({0x7, 0x7f, 0x1ff, 0x100, 0x7}, {entry(0, "talk", 2.0, 0.2, 1.0)}));
  return data;
}

// The same rules as sampleRules, written by hand so that reading and writing are checked against
// something independent of both. The two must be kept in step. The whole is 660 bytes: 4 of name,
// 5 x 4 of table counts and 3 rules of 212.
std::string sampleBytes() {
  MemoryStream s;
  FieldWriter w(s);
  w.u8(3).bytes("npc", 3);
  w.i32(2);
  w.u32(0x2).u32(0x1).u32(0x1).u32(0x1).u32(0x2);
  w.u32(0).u32(1).bytes(ruleEntryBytes(0, "idle", 1.0, 0.3, 1.0).data(), 184);
  w.u32(0x6).u32(0xc).u32(0x1ff).u32(0x7ffff).u32(0x7);
  w.u32(0).u32(1).bytes(ruleEntryBytes(2, "walk", 0.8, 0.5, 2.0).data(), 184);
  // Tables 1 and 2 are empty; the 1 announces the single rule of table 3.
  w.i32(0).i32(0).i32(1);
  w.u32(0x7).u32(0x7f).u32(0x1ff).u32(0x100).u32(0x7);
  w.u32(0).u32(1).bytes(ruleEntryBytes(0, "talk", 2.0, 0.2, 1.0).data(), 184);
  w.i32(0);
  return streamBytes(s);
}

// Returns what the read returned, the number of bytes consumed or a negative value, and leaves the
// outcome in `data`.
int32_t readRules(AnimCtrlRulesData& data, const std::string& bytes) {
  MemoryStream in;
  fillStream(in, bytes);
  return data.read(in);
}

}  // namespace

TEST(AnimationControlNames, EveryValueHasItsTextAndBack) {
  const std::vector<std::pair<Key, std::vector<std::string>>> cases = {
      {Key::Stance, {"crouch", "stand", "stand_item"}},
      {Key::Movement, {"idle", "rotate", "walk", "run", "jump", "fall", "land"}},
      {Key::Direction,
       {"none", "fw", "bk", "left", "right", "fw+left", "fw+right", "bk+left", "bk+right"}},
      {Key::Action, {"none", "open", "knock", "glass", "pick", "greeting", "sign", "look", "speak",
                     "listen", "take_floor", "take_table", "take_wall", "take_up", "open_door",
                     "put_floor", "put_table", "put_wall", "put_up"}},
      {Key::Look, {"high", "middle", "low"}}};
  // A text's place in its list is its enumeration value. Those values are also the bit numbers of
  // rule masks, so reordering a list would change what stored rules match.
  for (const auto& c : cases) {
    ASSERT_EQ(int32_t(c.second.size()), animationControlValueCount(c.first));
    for (size_t v = 0; v < c.second.size(); ++v) {
      EXPECT_STREQ(c.second[v].c_str(), animationControlName(c.first, int32_t(v)));
      EXPECT_EQ(int32_t(v), animationControlValue(c.first, c.second[v].c_str()));
    }
    // The first value past the end and -1 give null instead of a neighbouring text.
    EXPECT_EQ(nullptr, animationControlName(c.first, int32_t(c.second.size())));
    EXPECT_EQ(nullptr, animationControlName(c.first, -1));
  }
  // The comparison is case-sensitive, and a null text is answered with -1 like an unknown one.
  EXPECT_EQ(-1, animationControlValue(Key::Stance, "Stand"));
  EXPECT_EQ(-1, animationControlValue(Key::Look, nullptr));
}

TEST(AnimationControlState, SettersRefuseValuesOutsideTheirEnumeration) {
  struct Case {
    // A pointer to member lets a single loop drive all five setters.
    bool (AnimationControlState::*setter)(int32_t);
    Key key;
    int32_t highest;
    const char* message;
  };
  const Case cases[] = {
      {&AnimationControlState::setStance, Key::Stance, 2, "invalid animation state AC_STANCE value"},
      {&AnimationControlState::setMovement, Key::Movement, 6,
       "invalid animation state AC_MOVEMENT value"},
      {&AnimationControlState::setDirection, Key::Direction, 8,
       "invalid animation state AC_DIRECTION value"},
      {&AnimationControlState::setAction, Key::Action, 18, "invalid animation state AC_ACTION value"},
      {&AnimationControlState::setLook, Key::Look, 2, "invalid animation state AC_LOOK value"}};
  for (const Case& c : cases) {
    AnimationControlState state;
    LogCapture log;
    EXPECT_TRUE((state.*c.setter)(c.highest));
    EXPECT_EQ(c.highest, state.value(c.key));
    EXPECT_TRUE(log.texts().empty());
    // The value just past the end, the one just below zero and one far below it.
    for (int32_t bad : {c.highest + 1, -1, -40}) {
      // The accepted value above has set the change bit, so it is cleared to show that a refusal
      // does not set it again.
      state.changeFlags = 0;
      EXPECT_FALSE((state.*c.setter)(bad)) << c.message << " " << bad;
      EXPECT_EQ(c.highest, state.value(c.key));
      EXPECT_EQ(0, state.changeFlags);
    }
    // One message for each of the three refused values; the accepted one logged nothing.
    EXPECT_EQ(3, log.count(c.message));
  }
}

TEST(AnimationControlState, ChangesSetTheChangeBitAndWalkRunChangesTheirOwn) {
  AnimationControlState state;
  EXPECT_EQ(AC_STANCE_STAND, state.stance);
  EXPECT_EQ(AC_LOOK_MIDDLE, state.look);
  // The same value changes nothing.
  EXPECT_TRUE(state.setStance(AC_STANCE_STAND));
  EXPECT_EQ(0, state.changeFlags);
  EXPECT_TRUE(state.setMovement(AC_MOVEMENT_WALK));
  EXPECT_EQ(AnimationControlState::kChanged, state.changeFlags);
  EXPECT_TRUE(state.setMovement(AC_MOVEMENT_RUN));
  EXPECT_EQ(AnimationControlState::kChanged | AnimationControlState::kWalkToRun, state.changeFlags);
  EXPECT_TRUE(state.setMovement(AC_MOVEMENT_WALK));
  // The new walk/run bit replaces the earlier one, so the two are not set together even when no
  // choice came between the changes.
  EXPECT_EQ(AnimationControlState::kChanged | AnimationControlState::kRunToWalk, state.changeFlags);
  // Any other change clears both walk/run bits.
  EXPECT_TRUE(state.setDirection(AC_DIRECTION_FW));
  EXPECT_EQ(AnimationControlState::kChanged, state.changeFlags);
  // The movement is already walk, so setting it again is no change: the planted bit survives and
  // kChanged is not added.
  state.changeFlags = AnimationControlState::kWalkToRun;
  EXPECT_TRUE(state.setMovement(AC_MOVEMENT_WALK));
  EXPECT_EQ(AnimationControlState::kWalkToRun, state.changeFlags);
}

TEST(AnimCtrlRule, ScoresTenPerSingleValueMaskOnePerBroaderOneAndRefusesAMiss) {
  AnimationControlState state;  // stand, idle, none, none, middle
  struct Case {
    std::vector<uint32_t> masks;
    int32_t score;
  };
  // A mask with one bit gives 10 when it matches, one with more bits gives 1. The third case is 10
  // + 1 + 10 + 10 + 1 = 32. A single mask that misses refuses the whole rule: the fifth would have
  // 40 points from its other masks and still gets -1.
  const Case cases[] = {
      {{0x2, 0x1, 0x1, 0x1, 0x2}, 50},
      {{0x7, 0x7f, 0x1ff, 0x7ffff, 0x7}, 5},
      {{0x2, 0x3, 0x1, 0x1, 0x6}, 32},
      {{0x0, 0x0, 0x0, 0x0, 0x0}, -1},
      {{0x1, 0x1, 0x1, 0x1, 0x2}, -1},
      {{0x2, 0x1, 0x1, 0x1, 0x0}, -1},
      {{0xffffffffu, 0xffffffffu, 0xffffffffu, 0xffffffffu, 0xffffffffu}, 5},
  };
  for (const Case& c : cases) {
    // The rules carry no sequence entries, as the score comes from the masks alone.
    EXPECT_EQ(c.score, rule(c.masks, {}).score(state)) << c.masks[0] << "," << c.masks[4];
  }
}

TEST(AnimCtrlRulesData, WritesTheNameTablesMasksAndSequencesAsTheFieldTableSays) {
  const AnimCtrlRulesData data = sampleRules();
  MemoryStream out;
  const std::string expected = sampleBytes();
  // The result of write is the number of bytes written.
  ASSERT_EQ(int32_t(expected.size()), data.write(out));
  EXPECT_EQ(hexOf(expected), hexOf(streamBytes(out)));

  AnimCtrlRulesData back;
  // Reading starts from the hand-written bytes and not from the output above, so a mistake shared
  // by writer and reader would still show.
  ASSERT_EQ(int32_t(expected.size()), readRules(back, expected));
  EXPECT_STREQ("npc", back.name);
  ASSERT_EQ(2u, back.tables[0].size());
  ASSERT_EQ(1u, back.tables[3].size());
  for (int t : {1, 2, 4}) EXPECT_TRUE(back.tables[t].empty());
  EXPECT_EQ(0x7ffffu, back.tables[0][1].masks[3]);
  ASSERT_EQ(1, back.tables[0][1].sequence.entries.count());
  EXPECT_STREQ("walk", back.tables[0][1].sequence.entries[0].name);
  // The value is stored as a 64-bit double and comes back unchanged, so exact comparison holds.
  EXPECT_EQ(2.0, back.tables[0][1].sequence.entries[0].length);
  EXPECT_STREQ("talk", back.tables[3][0].sequence.entries[0].name);
}

TEST(AnimCtrlRulesData, ALongNameKeeps127Characters) {
  // 200 does not fit a signed char, so this also checks that the length byte is taken as unsigned.
  std::string bytes = std::string(1, char(200)) + std::string(200, 'r');
  for (int t = 0; t < 5; ++t) bytes += hex("00 00 00 00");
  AnimCtrlRulesData data;
  // The full 1 + 200 + 5 x 4 = 221 bytes are consumed. If the reader stopped at the 127 characters
  // it keeps, the table counts would be read from the middle of the name.
  ASSERT_EQ(int32_t(bytes.size()), readRules(data, bytes));
  EXPECT_EQ(std::string(127, 'r'), data.name);
}

TEST(AnimCtrlRulesData, BrokenFilesFailAndLeaveNoRules) {
  const std::string good = sampleBytes();
  const size_t firstCount = 4;  // after the name's length and "npc"
  // Each call patches a fresh copy, so the cases don't affect each other.
  auto withCount = [&](uint32_t count) {
    std::string b = good;
    std::memcpy(&b[firstCount], &count, 4);
    return b;
  };
  // The cuts fall in different fields: 6 bytes end halfway through the first count, and 30 end two
  // bytes after the masks of the first rule. With a count of 3 the third rule is read from the
  // bytes of the later tables, where 0x100 lands in the place of the entry count: 256 entries of
  // 184 bytes, with 200 bytes left.
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"empty", ""},
      {"name cut", good.substr(0, 2)},
      {"count cut", good.substr(0, 6)},
      {"rule cut", good.substr(0, 30)},
      {"last table count missing", good.substr(0, good.size() - 4)},
      {"negative count", withCount(0xffffffffu)},
      {"count beyond the bytes", withCount(0x7fffffffu)},
      {"count one too many", withCount(3)},
  };
  for (const auto& c : cases) {
    AnimCtrlRulesData data;
    EXPECT_LT(readRules(data, c.second), 0) << c.first;
    // With the last count missing, all three rules have been read before the failure, and even
    // those must be gone.
    for (const auto& table : data.tables) EXPECT_TRUE(table.empty()) << c.first;
  }
}

TEST(AnimCtrlRulesData, TheHeaderReaderLogsABrokenFileAndKeepsNothing) {
  ResourceHolder<AnimCtrlRulesData> holder(kAnimCtrlRulesResourceKind, "npc");
  MemoryStream in;
  // 40 bytes hold the name, the count and the first rule up to 4 bytes into its entry.
  fillStream(in, sampleBytes().substr(0, 40));
  LogCapture log;
  EXPECT_LT(AnimCtrlRulesData::readHeader("npc", in, holder), 0);
  EXPECT_EQ(nullptr, holder.resource);
  EXPECT_TRUE(log.has("Failed read animation rules [npc] data"));
  MemoryStream good;
  fillStream(good, sampleBytes());
  // The same holder is used again, so a failed read must not keep a later one from filling it.
  EXPECT_GT(AnimCtrlRulesData::readHeader("npc", good, holder), 0);
  ASSERT_NE(nullptr, holder.resource);
  EXPECT_EQ(2u, holder.resource->tables[0].size());
}

TEST(AnimCtrlRulesData, MutatedFilesNeverReadOutOfBounds) {
  const std::string seed = sampleBytes();
  StreamMutator mutator(44);
  for (int i = 0; i < 3000; ++i) {
    // Byte 4 is where the first table's count starts.
    const std::string bytes = mutator.mutate(seed, 4);
    AnimCtrlRulesData data;
    const int32_t result = readRules(data, bytes);
    if (result < 0) {
      // A failed read leaves no partial table, the same rule as for the hand-made broken files.
      for (const auto& table : data.tables) ASSERT_TRUE(table.empty());
    } else {
      // An accepted file can't have consumed more bytes than it has, and its name must be
      // terminated within 128.
      ASSERT_LE(result, int32_t(bytes.size()));
      ASSERT_LT(std::strlen(data.name), 128u);
    }
  }
}
