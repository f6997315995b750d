// The sequence text compiler: the accepted forms with the entries they give,
// the refused forms with their messages, and the weights of partial entries.
#include "animation/animation_sequence.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/log.h"
#include "tests/support/test_support.h"

namespace {

using Entry = AnimationSequenceEntry;

struct Expected {
  std::string name;
  uint32_t flags;
  double blend, start, length, speed, weight;
};

struct AcceptedCase {
  const char* text;
  uint32_t sequenceFlags;
  std::vector<Expected> entries;
};

const AcceptedCase kAccepted[] = {
    {"[walk]", 0, {{"walk", Entry::kLengthRelative, 1.0, 0.0, 1.0, 1.0, 1.0}}},
    {"  \r\n ", 0, {}},
    {"[walk ,2.5]", 0, {{"walk", Entry::kLengthRelative, 1.0, 0.0, 1.0, 2.5, 1.0}}},
    {"0.3[x0.5 run x2 ,1.5]",
     0,
     {{"run", Entry::kStartRelative | Entry::kLengthRelative, 0.3, 0.5, 2.0, 1.5, 1.0}}},
    {"[idle 4]", 0, {{"idle", 0, 1.0, 0.0, 4.0, 1.0, 1.0}}},
    // A bare animation name is wrapped this way: random start, played on.
    {"[x* stand]",
     0,
     {{"stand", Entry::kStartRelative | Entry::kLengthRelative | Entry::kRandomStart, 1.0, 0.0,
       1.0, 1.0, 1.0}}},
    {"#[-sit_down]",
     0,
     {{"sit_down",
       Entry::kStartRelative | Entry::kLengthRelative | Entry::kBackwards | Entry::kNoBlend, 0.0,
       1.0, 1.0, 1.0, 1.0}}},
    {"[x0.25 -walk]",
     0,
     {{"walk", Entry::kStartRelative | Entry::kLengthRelative | Entry::kBackwards, 1.0, 0.25, 1.0,
       1.0, 1.0}}},
    {"[idle_a] &0.3[idle_b]",
     0,
     {{"idle_a", Entry::kLengthRelative, 1.0, 0.0, 1.0, 1.0, 0.7},
      {"idle_b", Entry::kLengthRelative | Entry::kPartial, 1.0, 0.0, 1.0, 1.0, 0.3}}},
    // "&" directly before "[": partial, weight the blend default.
    {"&[walk]", 0, {{"walk", Entry::kLengthRelative | Entry::kPartial, 0.0, 0.0, 1.0, 1.0, -1.0}}},
    {"#&[walk]", 0, {{"walk", Entry::kLengthRelative | Entry::kPartial | Entry::kNoBlend, 0.0, 0.0,
                      1.0, 1.0, 0.0}}},
    // The text ends right after the second "[": one entry.
    {"[walk] [", 0, {{"walk", Entry::kLengthRelative, 1.0, 0.0, 1.0, 1.0, 1.0}}},
    {" ^ *[a] [b]",
     AnimationSequence::kReportsEnd,
     {{"a", Entry::kLengthRelative | Entry::kRandomStart, 1.0, 0.0, 1.0, 1.0, 1.0},
      {"b", Entry::kLengthRelative, 1.0, 0.0, 1.0, 1.0, 1.0}}},
    {"[a] & [b]",
     AnimationSequence::kIdle,
     {{"a", Entry::kLengthRelative, 1.0, 0.0, 1.0, 1.0, 1.0},
      {"b", Entry::kLengthRelative, 1.0, 0.0, 1.0, 1.0, 1.0}}},
};

TEST(AnimationSequenceTest, AcceptedTextsGiveTheirEntries) {
  for (const AcceptedCase& c : kAccepted) {
    SCOPED_TRACE(c.text);
    LogCapture log;
    AnimationSequence sequence;
    ASSERT_TRUE(sequence.parse(c.text)) << ::testing::PrintToString(log.texts());
    EXPECT_EQ(c.sequenceFlags, sequence.flags);
    ASSERT_EQ(int32_t(c.entries.size()), sequence.entries.count());
    for (size_t i = 0; i < c.entries.size(); ++i) {
      const Expected& want = c.entries[i];
      const Entry& got = sequence.entries[int32_t(i)];
      EXPECT_EQ(want.name, got.name);
      EXPECT_EQ(want.flags, got.flags);
      // Numbers go through the engine's single-precision text parser.
      EXPECT_NEAR(want.blend, got.blendPeriod, 1e-6);
      EXPECT_NEAR(want.start, got.start, 1e-6);
      EXPECT_NEAR(want.length, got.length, 1e-6);
      EXPECT_NEAR(want.speed, got.speed, 1e-6);
      EXPECT_NEAR(want.weight, got.weight, 1e-6);
      EXPECT_DOUBLE_EQ(1.0, got.duration);
    }
  }
}

struct RefusedCase {
  const char* text;
  const char* message;
  int32_t entriesLeft;
};

const RefusedCase kRefused[] = {
    {"", "Expected animation sequence, but found empty string", 0},
    {"[walk", "Unexpected EOL : Await for text end", 0},
    {"[walk 2", "Unexpected EOL: Await for float end", 0},
    {"x2[walk]", "[x] prefix not supported for blending period", 0},
    {"[walk ,0]", "speed value must be more than 0", 0},
    {"[walk ,x2]", "[x] prefix not supported for animation speed", 0},
    {"walk", "Expected symbol '['", 0},
    {"[walk 2 3]", "Expected symbol ']'", 0},
    // The first entry stays when a later one is broken.
    {"[run] [walk ,0]", "speed value must be more than 0", 1},
    {"[a] &0.6[b] &0.6[c]", "Invalid blending weights SUM for animation [a], now=1.200000", 0},
};

TEST(AnimationSequenceTest, RefusedTextsLogWhyAndFail) {
  for (const RefusedCase& c : kRefused) {
    SCOPED_TRACE(c.text);
    LogCapture log;
    AnimationSequence sequence;
    EXPECT_FALSE(sequence.parse(c.text));
    EXPECT_TRUE(log.has(c.message)) << ::testing::PrintToString(log.texts());
    EXPECT_EQ(c.entriesLeft, sequence.entries.count());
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
  EXPECT_EQ("        ^", texts[2]);
}

TEST(AnimationSequenceTest, ASingleIdleEntryIsPlayedAsAPlainSequence) {
  LogCapture log;
  AnimationSequence sequence;
  EXPECT_TRUE(sequence.parse("& [walk]"));
  EXPECT_EQ(0u, sequence.flags & AnimationSequence::kIdle);
  EXPECT_EQ(1, sequence.entries.count());
  EXPECT_TRUE(log.has("IDLE NOT VALID FOR SINGLE ANIMATION: {& [walk]}"));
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

TEST(AnimationSequenceTest, ClearKeepsTheFlagsAndLongNamesAreCut) {
  AnimationSequence sequence;
  const std::string longName(200, 'n');
  ASSERT_TRUE(sequence.parse(("^[" + longName + "]").c_str()));
  EXPECT_EQ(std::string(127, 'n'), sequence.entries[0].name);
  sequence.clear();
  EXPECT_EQ(0, sequence.entries.count());
  EXPECT_EQ(AnimationSequence::kReportsEnd, sequence.flags);
}

TEST(AnimationSequenceTest, MutatedTextsNeverReadPastTheirEnd) {
  // Texts come from scripts, dialogs and model data: every mutation must
  // parse or fail cleanly within the text.
  const char* seeds[] = {"0.3[x0.5 run x2 ,1.5]", "^*[a] &0.3[b] & [c]", "#[-sit_down]",
                         "[x* stand 2 ,0.5]"};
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
      const bool ok = sequence.parse(exact.data());
      if (ok) {
        for (const AnimationSequenceEntry& entry : sequence.entries) {
          EXPECT_LT(std::strlen(entry.name), sizeof entry.name) << mutated;
          EXPECT_GT(entry.speed, 0.0) << mutated;
        }
      }
    }
  }
}

}  // namespace
