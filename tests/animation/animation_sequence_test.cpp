// The sequence text compiler: one table of texts with the entries they give
// or the message they fail with, durations from the animation data, the
// marker line of syntax errors, the weights of partial entries, and a
// mutation loop over texts.
#include "animation/animation_sequence.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/log.h"
#include "tests/animation/animation_lookup_fixture.h"
#include "tests/support/test_support.h"

namespace {

using Entry = AnimationSequenceEntry;
constexpr uint32_t S = Entry::kStartRelative;
constexpr uint32_t L = Entry::kLengthRelative;
constexpr uint32_t B = Entry::kBackwards;
constexpr uint32_t Loop = Entry::kLooping;
constexpr uint32_t R = Entry::kRandomStart;
constexpr uint32_t P = Entry::kPartial;
constexpr uint32_t N = Entry::kNoBlend;

struct Expected {
  std::string name;
  uint32_t flags;
  double duration, blend, start, length, speed, weight;
};

struct TextCase {
  const char* text;
  bool tolerateMissing;
  bool ok;
  // A message the parse logs (nullptr: none of error level).
  const char* message;
  uint32_t sequenceFlags;
  // The entries compiled, or those left after a failure.
  std::vector<Expected> entries;
};

// Animations of the table: walk 51 frames (2 s) looping, run 26 (1 s),
// sit_down 11 (0.4 s), stand and idle_a looping, pose a single frame, broken
// a file whose data does not load; ghost has no file.
void addAnimations(TestAnimationLookup& lookup) {
  lookup.add("walk", 51, 1);
  lookup.add("run", 26);
  lookup.add("sit_down", 11);
  lookup.add("stand", 26, 1);
  lookup.add("idle_a", 26, 1);
  lookup.add("idle_b", 26);
  for (const char* name : {"a", "b", "c", "d"}) lookup.add(name, 26);
  lookup.add("pose", 1);
  lookup.add("broken", 26, 0, false);
}

const Expected kWalk{"walk", L | Loop, 2.0, 1.0, 0.0, 1.0, 1.0, 1.0};

const TextCase kTexts[] = {
    {"[walk]", false, true, nullptr, 0, {kWalk}},
    // Blanks only: nothing to play, and no fault.
    {"  \r\n ", false, true, nullptr, 0, {}},
    {"[walk ,2.5]", false, true, nullptr, 0, {{"walk", L | Loop, 2.0, 1.0, 0.0, 1.0, 2.5, 1.0}}},
    {"0.3[x0.5 run x2 ,1.5]", false, true, nullptr, 0,
     {{"run", S | L, 1.0, 0.3, 0.5, 2.0, 1.5, 1.0}}},
    {"[run 4]", false, true, nullptr, 0, {{"run", 0, 1.0, 1.0, 0.0, 4.0, 1.0, 1.0}}},
    // A bare animation name is wrapped this way: random start, played on.
    {"[x* stand]", false, true, nullptr, 0, {{"stand", S | L | R | Loop, 1.0, 1.0, 0.0, 1.0, 1.0,
                                               1.0}}},
    {"#[-sit_down]", false, true, nullptr, 0,
     {{"sit_down", S | L | B | N, 0.4, 0.0, 1.0, 1.0, 1.0, 1.0}}},
    // Backwards from the end, or from a quarter of the animation.
    {"[-walk]", false, true, nullptr, 0, {{"walk", S | L | B | Loop, 2.0, 1.0, 1.0, 1.0, 1.0, 1.0}}},
    {"[x0.25 -walk]", false, true, nullptr, 0,
     {{"walk", S | L | B | Loop, 2.0, 1.0, 0.25, 1.0, 1.0, 1.0}}},
    {"[idle_a] &0.3[idle_b]", false, true, nullptr, 0,
     {{"idle_a", L | Loop, 1.0, 1.0, 0.0, 1.0, 1.0, 0.7},
      {"idle_b", L | P, 1.0, 1.0, 0.0, 1.0, 1.0, 0.3}}},
    // "&" directly before "[": partial, weight the blend default.
    {"&[walk]", false, true, nullptr, 0, {{"walk", L | P | Loop, 2.0, 0.0, 0.0, 1.0, 1.0, -1.0}}},
    {"#&[walk]", false, true, nullptr, 0,
     {{"walk", L | P | N | Loop, 2.0, 0.0, 0.0, 1.0, 1.0, 0.0}}},
    // The text ends right after the second "[": one entry.
    {"[walk] [", false, true, nullptr, 0, {kWalk}},
    {" ^ *[a] [b]", false, true, nullptr, AnimationSequence::kReportsEnd,
     {{"a", L | R, 1.0, 1.0, 0.0, 1.0, 1.0, 1.0}, {"b", L, 1.0, 1.0, 0.0, 1.0, 1.0, 1.0}}},
    {"[a] & [b]", false, true, nullptr, AnimationSequence::kIdle,
     {{"a", L, 1.0, 1.0, 0.0, 1.0, 1.0, 1.0}, {"b", L, 1.0, 1.0, 0.0, 1.0, 1.0, 1.0}}},
    {"& [walk]", false, true, "IDLE NOT VALID FOR SINGLE ANIMATION: {& [walk]}", 0, {kWalk}},
    // A missing animation, when tolerated, plays one second.
    {"[ghost]", true, true, nullptr, 0, {{"ghost", L, 1.0, 1.0, 0.0, 1.0, 1.0, 1.0}}},

    {"", false, false, "Expected animation sequence, but found empty string", 0, {}},
    {"[walk", false, false, "Unexpected EOL : Await for text end", 0, {}},
    {"[walk ", false, false, "Unexpected EOL", 0, {}},
    {"[walk 2", false, false, "Unexpected EOL: Await for float end", 0, {}},
    {"[walk 2 ", false, false, "Unexpected EOL", 0, {}},
    {"x2[walk]", false, false, "[x] prefix not supported for blending period", 0, {}},
    {"[walk ,0]", false, false, "speed value must be more than 0", 0, {}},
    {"[walk ,x2]", false, false, "[x] prefix not supported for animation speed", 0, {}},
    {"walk", false, false, "Expected symbol '['", 0, {}},
    {"[walk 2 3]", false, false, "Expected symbol ']'", 0, {}},
    // A digit run beyond a float is refused rather than played as infinity.
    {"[walk ,99999999999999999999999999999999999999999]", false, false, "Number out of range", 0,
     {}},
    // The first entry stays when a later one is broken.
    {"[run] [walk ,0]", false, false, "speed value must be more than 0", 0,
     {{"run", L, 1.0, 1.0, 0.0, 1.0, 1.0, 1.0}}},
    {"[a] &0.6[b] &0.6[c]", false, false,
     "Invalid blending weights SUM for animation [a], now=1.200000", 0, {}},
    // An animation of one frame lasts 0 seconds and cannot be an entry.
    {"[pose]", false, false, nullptr, 0, {}},
    {"[walk] [pose]", false, false, nullptr, 0, {kWalk}},
    {"[ghost]", false, false, "Animation stack compiler: Can't load animation [ghost] data", 0, {}},
    // The file is there, so the tolerance does not apply.
    {"[broken]", true, false, "Animation stack compiler: Can't load animation [broken] data", 0,
     {}},
};

TEST(AnimationSequenceTest, TextsCompileToTheirEntriesOrFailWithTheirMessage) {
  for (const TextCase& c : kTexts) {
    SCOPED_TRACE(std::string("text \"") + c.text + "\"" + (c.tolerateMissing ? " tolerated" : ""));
    TestAnimationLookup lookup;
    addAnimations(lookup);
    LogCapture log;
    AnimationSequence sequence;
    EXPECT_EQ(c.ok, sequence.parse(c.text, c.tolerateMissing))
        << ::testing::PrintToString(log.texts());
    if (c.message) {
      EXPECT_TRUE(log.has(c.message)) << ::testing::PrintToString(log.texts());
    } else {
      for (const LogMessage& m : log.messages()) EXPECT_GT(m.level, LOG_ERROR) << m.text;
    }
    EXPECT_EQ(c.sequenceFlags, sequence.flags);
    ASSERT_EQ(int32_t(c.entries.size()), sequence.entries.count());
    for (size_t i = 0; i < c.entries.size(); ++i) {
      const Expected& want = c.entries[i];
      const Entry& got = sequence.entries[int32_t(i)];
      EXPECT_EQ(want.name, got.name);
      EXPECT_EQ(want.flags, got.flags);
      EXPECT_NEAR(want.duration, got.duration, 1e-9);
      // Numbers go through the engine's single-precision text parser.
      EXPECT_NEAR(want.blend, got.blendPeriod, 1e-6);
      EXPECT_NEAR(want.start, got.start, 1e-6);
      EXPECT_NEAR(want.length, got.length, 1e-6);
      EXPECT_NEAR(want.speed, got.speed, 1e-6);
      EXPECT_NEAR(want.weight, got.weight, 1e-6);
    }
  }
}

TEST(AnimationSequenceTest, ATolerantCompileLoadsNothingForAMissingAnimation) {
  TestAnimationLookup lookup;
  addAnimations(lookup);
  AnimationSequence sequence;
  ASSERT_TRUE(sequence.parse("[ghost] [run]", true));
  // Every animation named that has a file is loaded; the missing one is not.
  EXPECT_EQ(std::vector<std::string>{"run"}, lookup.loaded);
}

TEST(AnimationSequenceTest, WithoutAnimationDataEveryEntryLastsOneSecond) {
  ASSERT_EQ(nullptr, animationDataLookup());
  AnimationSequence sequence;
  ASSERT_TRUE(sequence.parse("[walk] [-run]"));
  ASSERT_EQ(2, sequence.entries.count());
  for (const Entry& entry : sequence.entries) {
    EXPECT_DOUBLE_EQ(1.0, entry.duration);
    EXPECT_EQ(0u, entry.flags & Entry::kLooping);
  }
}

TEST(AnimationSequenceTest, ASyntaxErrorShowsTheTextAndMarksThePosition) {
  LogCapture log;
  AnimationSequence sequence;
  EXPECT_FALSE(sequence.parse("^ [walk 2 3]"));
  // Positions count from the text after the prefixes.
  const std::vector<std::string> texts = log.texts();
  ASSERT_EQ(3u, texts.size()) << ::testing::PrintToString(texts);
  EXPECT_EQ("Expected symbol ']'", texts[0]);
  EXPECT_EQ(LOG_SYSERROR, log.messages()[0].level);
  EXPECT_EQ("[walk 2 3]", texts[1]);
  EXPECT_EQ(LOG_INFO, log.messages()[1].level);
  EXPECT_EQ("        ^", texts[2]);
}

TEST(AnimationSequenceTest, AnErrorAtTheEndOfTheTextHasAnEmptyMarkerLine) {
  LogCapture log;
  AnimationSequence sequence;
  EXPECT_FALSE(sequence.parse("[walk"));
  const std::vector<std::string> texts = log.texts();
  ASSERT_EQ(3u, texts.size()) << ::testing::PrintToString(texts);
  EXPECT_EQ("[walk", texts[1]);
  EXPECT_EQ("", texts[2]);
}

TEST(AnimationSequenceTest, PartialEntriesTakeTheBlendOfTheirFullEntry) {
  AnimationSequence sequence;
  ASSERT_TRUE(sequence.parse("0.5[a] &0.25[b] &0.25[c] 2[d]"));
  ASSERT_EQ(4, sequence.entries.count());
  EXPECT_DOUBLE_EQ(0.5, sequence.entries[0].weight);
  EXPECT_DOUBLE_EQ(0.5, sequence.entries[1].blendPeriod);
  EXPECT_DOUBLE_EQ(0.5, sequence.entries[2].blendPeriod);
  // A full entry with no partial one after it is left alone.
  EXPECT_DOUBLE_EQ(1.0, sequence.entries[3].weight);
  EXPECT_DOUBLE_EQ(2.0, sequence.entries[3].blendPeriod);
}

TEST(AnimationSequenceTest, PartialEntriesBeforeTheFirstFullOneKeepTheirWeights) {
  AnimationSequence sequence;
  ASSERT_TRUE(sequence.parse("&0.25[a] [b] &0.5[c]"));
  ASSERT_EQ(3, sequence.entries.count());
  EXPECT_DOUBLE_EQ(0.25, sequence.entries[0].weight);
  EXPECT_DOUBLE_EQ(0.5, sequence.entries[1].weight);
  EXPECT_DOUBLE_EQ(0.5, sequence.entries[2].weight);
}

TEST(AnimationSequenceTest, SetFillsAnEntryFromItsArguments) {
  TestAnimationLookup lookup;
  lookup.add("walk", 51, 1);
  Entry entry;
  // A negative start is a random one, stored as 0.
  ASSERT_TRUE(entry.set("walk", 0.5, 2.0, 3.0, false, -1.0, true, false, 0.4, true, false));
  EXPECT_EQ(S | R | Loop | P | N, entry.flags);
  EXPECT_DOUBLE_EQ(0.0, entry.start);
  EXPECT_DOUBLE_EQ(2.0, entry.duration);
  EXPECT_DOUBLE_EQ(0.5, entry.blendPeriod);
  EXPECT_DOUBLE_EQ(2.0, entry.speed);
  EXPECT_DOUBLE_EQ(3.0, entry.length);
  EXPECT_DOUBLE_EQ(0.4, entry.weight);

  // Set again on an animation that does not loop: the looping flag goes.
  lookup.add("walk", 51, 0);
  ASSERT_TRUE(entry.set("walk", 1.0, 1.0, 1.0, true, 0.0, false, false, 1.0, false, false));
  EXPECT_EQ(L, entry.flags);
}

TEST(AnimationSequenceTest, ClearKeepsTheFlagsAndLongNamesAreCut) {
  AnimationSequence sequence;
  const std::string longName(200, 'n');
  ASSERT_TRUE(sequence.parse(("^[" + longName + "]").c_str()));
  EXPECT_EQ(std::string(127, 'n'), sequence.entries[0].name);
  sequence.clear();
  EXPECT_EQ(0, sequence.entries.count());
  EXPECT_EQ(0, sequence.entries.capacity());
  EXPECT_EQ(nullptr, sequence.entries.data());
  EXPECT_EQ(AnimationSequence::kReportsEnd, sequence.flags);
}

TEST(AnimationSequenceTest, MutatedTextsNeverReadPastTheirEnd) {
  // Texts come from scripts, dialogs and model data: every mutation must
  // parse or fail cleanly within the text.
  TestAnimationLookup lookup;
  lookup.add("a", 26, 1);
  lookup.add("b", 1);
  lookup.add("run", 26);
  lookup.add("stand", 26);
  const char* seeds[] = {"0.3[x0.5 run x2 ,1.5]", "^*[a] &0.3[b] & [c]", "#[-sit_down]",
                         "[x* stand 2 ,0.5]", "[a] &0.6[b] &0.6[c]", "[run] [a 9999999999]"};
  const char alphabet[] = "[]x*&#^,-. 0123456789ab\r\n";
  uint32_t seed = 12345;
  auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) & 0x7FFF;
  };
  LogCapture quiet;
  for (const char* text : seeds) {
    for (int round = 0; round < 400; ++round) {
      std::string mutated = text;
      const int edits = 1 + int(next() % 4);
      for (int e = 0; e < edits; ++e) {
        const size_t at = next() % (mutated.size() + 1);
        const char c = alphabet[next() % (sizeof alphabet - 1)];
        switch (next() % 3) {
          case 0: if (at < mutated.size()) mutated[at] = c; break;
          case 1: mutated.insert(mutated.begin() + long(at), c); break;
          default: if (at < mutated.size()) mutated.erase(at, 1); break;
        }
      }
      // The parser reads up to the terminator only: no byte after it.
      std::vector<char> exact(mutated.begin(), mutated.end());
      exact.push_back('\0');
      AnimationSequence sequence;
      const bool ok = sequence.parse(exact.data(), round % 2 == 0);
      if (ok) {
        for (const AnimationSequenceEntry& entry : sequence.entries) {
          EXPECT_LT(std::strlen(entry.name), sizeof entry.name) << mutated;
          EXPECT_GT(entry.speed, 0.0) << mutated;
          EXPECT_GT(entry.duration, 0.0) << mutated;
        }
      }
    }
  }
}

}  // namespace
