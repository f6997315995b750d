// The compiled quest records read from bytes written by hand from the field
// tables, the call-record writer, the bisections over a group and the
// 128-byte object name blocks.
#include "logic/quest_data.h"

#include <gtest/gtest.h>

#include <string>

#include "core/memory_stream.h"
#include "logic/quest_data_manager.h"
#include "tests/support/golden_bytes.h"
#include "tests/support/test_streams.h"
#include "tests/support/test_support.h"

namespace {

// A call record with only a function name (u16 length, no module, three
// absent arguments).
std::string qdBareCall(const std::string& function) {
  // The length's high byte is fixed at zero, so names up to 255 characters work. The eight zero
  // bytes are four empty lengths: the module and the three arguments. "opened" gives 2 + 6 + 8 =
  // 16 bytes.
  return std::string(1, char(function.size())) + std::string(1, '\0') + function +
         hex("00 00  00 00 00 00 00 00");
}

// The name may have at most 128 characters, or the subtraction wraps around. At exactly 128 no
// zero would follow it.
std::string qdBlock(const std::string& name) {
  return name + std::string(128 - name.size(), '\0');
}

// Quest "q": event "start" calling say/m with "one", absent, "x"; one group
// of "door" and "menu" with action "open", whose case "c" has the rule
// lines [is_closed and is_ready] or [is_forced] and the command "opened".
std::string qdGoldenPackage() {
  // Three widths of number are mixed here: counts take four bytes, the names of quests, events,
  // actions and cases have a one-byte length, and the texts of a call have a two-byte length.
  return hex("01 00 00 00")                       // quest count
         + hex("01") + "q"                        // quest name
         + hex("01 00 00 00")                     // event count
         + hex("05") + "start"                    // event name
         + hex("01 00 00 00")                     // call count
         + hex("03 00") + "say" + hex("01 00") + "m" + hex("03 00") + "one" + hex("00 00") +
         hex("01 00") + "x"                       // the call
         + hex("01 00 00 00")                     // group count
         + hex("02 00 00 00")                     // object count
         + qdBlock("door") + qdBlock("menu")      // object names
         + hex("01 00 00 00")                     // action count
         + hex("04") + "open"                     // action name
         + hex("01 00 00 00")                     // case count
         + hex("01") + "c"                        // case name
         + hex("02 00 00 00")                     // line count
         + hex("02 00 00 00") + qdBareCall("is_closed") + qdBareCall("is_ready")
         + hex("01 00 00 00") + qdBareCall("is_forced")
         + hex("01 00 00 00") + qdBareCall("opened");
}

constexpr ResourceKind kQdKind{"quest data", "quest", ".quest", "", "", ".xls", ""};

// The package pointer points into the fixture's holder, so it holds only until the next read. It
// is null when the holder has no resource.
struct QdRead {
  int32_t result = 0;
  const QuestPackage* package = nullptr;
};

class QuestDataTest : public ::testing::Test {
 protected:
  QdRead read(const std::string& bytes) {
    // The stream and the holder are shared by all reads of one test. The old bytes are dropped
    // here, but the holder keeps its package, so a second read meets the result of the first.
    stream.truncate();
    fillStream(stream, bytes);
    QdRead out;
    out.result = readQuestPackage(stream, holder);
    out.package = holder.resource ? &holder.resource->package : nullptr;
    return out;
  }

  MemoryStream stream;
  ResourceHolder<ZelkQuestData> holder{kQdKind, "Main"};
};

TEST_F(QuestDataTest, AQuestCountOfZeroLoadsAnEmptyPackage) {
  const QdRead r = read(hex("00 00 00 00"));
  // The result of a good read is the number of bytes taken, here just the four of the quest count.
  EXPECT_EQ(4, r.result);
  ASSERT_NE(nullptr, r.package);
  EXPECT_TRUE(r.package->quests.empty());
  // Quest names keep their case.
  EXPECT_STREQ("Main", holder.name());
}

TEST_F(QuestDataTest, TheGoldenPackageReadsFieldByField) {
  const std::string bytes = qdGoldenPackage();
  const QdRead r = read(bytes);
  // The whole input must be used up; a field read with the wrong width would change this number or
  // fail.
  ASSERT_EQ(int32_t(bytes.size()), r.result);
  ASSERT_NE(nullptr, r.package);
  ASSERT_EQ(1u, r.package->quests.size());
  const QuestRecord& quest = r.package->quests[0];
  EXPECT_EQ("q", quest.name);

  ASSERT_EQ(1u, quest.events.size());
  EXPECT_EQ("start", quest.events[0].name);
  ASSERT_EQ(1u, quest.events[0].calls.size());
  const QuestCall& say = quest.events[0].calls[0];
  EXPECT_EQ("say", say.function);
  EXPECT_EQ("m", say.module);
  EXPECT_EQ("one", say.args[0]);
  EXPECT_EQ("", say.args[1]);  // length 0: absent
  EXPECT_EQ("x", say.args[2]);

  ASSERT_EQ(1u, quest.groups.size());
  const QuestActionGroup& group = quest.groups[0];
  ASSERT_EQ(2u, group.objects.size());
  EXPECT_EQ("door", group.objects[0]);
  EXPECT_EQ("menu", group.objects[1]);
  ASSERT_EQ(1u, group.actions.size());
  const QuestAction& open = group.actions[0];
  EXPECT_EQ("open", open.name);
  ASSERT_EQ(1u, open.cases.size());
  const QuestCase& c = open.cases[0];
  EXPECT_EQ("c", c.name);
  // Each rule line keeps its own list of conditions: the first has two and the second one, in
  // stored order.
  ASSERT_EQ(2u, c.lines.size());
  ASSERT_EQ(2u, c.lines[0].size());
  EXPECT_EQ("is_closed", c.lines[0][0].function);
  EXPECT_EQ("is_ready", c.lines[0][1].function);
  ASSERT_EQ(1u, c.lines[1].size());
  EXPECT_EQ("is_forced", c.lines[1][0].function);
  ASSERT_EQ(1u, c.calls.size());
  EXPECT_EQ("opened", c.calls[0].function);
  // These four calls were stored with nothing but a function name, so their module and arguments
  // have to come back empty.
  for (const QuestCall* call : {&c.lines[0][0], &c.lines[0][1], &c.lines[1][0], &c.calls[0]}) {
    EXPECT_EQ("", call->module);
    for (const std::string& arg : call->args) EXPECT_EQ("", arg);
  }
  EXPECT_EQ(0, stream.remaining());
}

TEST_F(QuestDataTest, ANamedHolderReplacesItsPackage) {
  ASSERT_GE(read(qdGoldenPackage()).result, 0);
  const QdRead again = read(hex("00 00 00 00"));
  ASSERT_NE(nullptr, again.package);
  EXPECT_TRUE(again.package->quests.empty());
  // A failed read leaves no package at all.
  const QdRead failed = read(hex("01 00 00"));
  EXPECT_LT(failed.result, 0);
  EXPECT_EQ(nullptr, failed.package);
}

TEST(QuestCallWriter, WritesEachTextWithItsLength) {
  struct Case {
    const char* name;
    QuestCall call;
    std::string bytes;  // empty: refused
  };
  QuestCall full;
  full.function = "say";
  full.module = "menu";
  full.args[0] = "one";
  // The second argument is left empty on purpose. It is written as a zero length, so the third
  // keeps its place.
  full.args[2] = "three";
  QuestCall empty;
  QuestCall longFunction;
  // The limits are tested from both sides: a function name of 63 characters and a module name of
  // 127 are written, while 64 and 128 are refused.
  longFunction.function = std::string(64, 'f');
  QuestCall longModule;
  longModule.module = std::string(128, 'm');
  QuestCall widest;
  widest.function = std::string(63, 'f');
  widest.module = std::string(127, 'm');
  // An empty call is still five lengths of two bytes, 10 bytes in all. For the widest names the
  // lengths are 3f for 63 and 7f for 127, and the record takes 65 + 129 + 6 = 200 bytes.
  const Case cases[] = {
      {"full", full,
       hex("03 00") + "say" + hex("04 00") + "menu" + hex("03 00") + "one" + hex("00 00") +
           hex("05 00") + "three"},
      {"empty", empty, hex("00 00 00 00 00 00 00 00 00 00")},
      {"widest names", widest,
       hex("3f 00") + std::string(63, 'f') + hex("7f 00") + std::string(127, 'm') +
           hex("00 00 00 00 00 00")},
      {"function of 64", longFunction, ""},
      {"module of 128", longModule, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryStream stream;
    LogCapture log;
    const int32_t written = writeQuestCall(c.call, stream);
    if (c.bytes.empty()) {
      EXPECT_LT(written, 0);
      // A refused call leaves nothing in the stream, so no half-written record can end up there.
      EXPECT_EQ(0, stream.size());
      EXPECT_TRUE(log.contains("Can't write quest call"));
      continue;
    }
    EXPECT_EQ(int32_t(c.bytes.size()), written);
    EXPECT_EQ(c.bytes, streamBytes(stream));
    // And it reads back as the same call.
    stream.seekTo(0);
    QuestCall back;
    EXPECT_EQ(written, back.read(stream));
    EXPECT_EQ(c.call.function, back.function);
    EXPECT_EQ(c.call.module, back.module);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(c.call.args[i], back.args[i]);
  }
}

TEST(QuestCallReader, TextsEndAtTheirFirstZeroByte) {
  MemoryStream stream;
  // The sizes are given to std::string because a plain literal would end at the zero inside it.
  fillStream(stream, hex("04 00") + std::string("ab\0c", 4) + hex("00 00") + hex("02 00") +
                         std::string("\0z", 2) + hex("00 00 00 00"));
  QuestCall call;
  // The full stored lengths are consumed even where the text ends early: 6 + 2 + 4 + 2 + 2 = 16
  // bytes. Stopping at the zero would shift each field after it.
  EXPECT_EQ(16, call.read(stream));
  EXPECT_EQ("ab", call.function);
  EXPECT_EQ("", call.args[0]);  // a zero first: absent
}

TEST(QuestActionGroupLookup, BisectsTheSortedNamesByteWise) {
  QuestActionGroup group;
  // Ascending unsigned bytes: "A" < "a" < "ab" < "b\xe9" < "\xe9".
  group.objects = {"A", "a", "ab", "b\xe9", "\xe9"};
  // The actions get the same names in the same order, since findAction searches its own list by
  // halves and needs it sorted too.
  for (const char* name : {"A", "a", "ab", "b\xe9", "\xe9"}) {
    group.actions.emplace_back();
    group.actions.back().name = name;
  }
  struct Case {
    const char* name;
    bool found;
  };
  // The misses cover both ends and the gaps: "" lies before the first name and "\xe9\xe9" after
  // the last, while "B", "b", "abc" and "\x7f" fall between neighbours.
  const Case cases[] = {
      {"A", true},   {"a", true},   {"ab", true},  {"b\xe9", true}, {"\xe9", true},
      {"", false},   {"B", false},  {"b", false},  {"abc", false},  {"\xe9\xe9", false},
      {"\x7f", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.found, group.hasObject(c.name));
    const QuestAction* action = group.findAction(c.name);
    EXPECT_EQ(c.found, action != nullptr);
    if (action) {
      EXPECT_EQ(c.name, action->name);
    }
  }
  // A group without objects or actions gives the search an empty range, which must answer "not
  // found".
  EXPECT_FALSE(QuestActionGroup().hasObject("A"));
  EXPECT_EQ(nullptr, QuestActionGroup().findAction("A"));
}

TEST(QuestActionGroupReader, ObjectNamesEndWithinTheirBlock) {
  struct Case {
    const char* name;
    std::string block;
    std::string object;
  };
  // A name holds at most 127 characters. In a block without any zero the last byte is therefore
  // dropped, and 128 times 'y' reads as 127. Bytes behind the first zero are ignored.
  const Case cases[] = {
      {"zero-terminated", qdBlock("lamp"), "lamp"},
      {"127 characters", qdBlock(std::string(127, 'x')), std::string(127, 'x')},
      {"no zero at all", std::string(128, 'y'), std::string(127, 'y')},
      {"bytes after the zero", std::string("ab\0cd", 5) + std::string(123, 'z'), "ab"},
      {"empty", std::string(128, '\0'), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryStream stream;
    // The block stands between an object count of one and an action count of zero.
    fillStream(stream, hex("01 00 00 00") + c.block + hex("00 00 00 00"));
    QuestActionGroup group;
    // The block takes its full 128 bytes however short the name is, so the action count after it
    // is found at the right place.
    EXPECT_EQ(4 + 128 + 4, group.read(stream));
    ASSERT_EQ(1u, group.objects.size());
    EXPECT_EQ(c.object, group.objects[0]);
    EXPECT_TRUE(group.actions.empty());
  }
}

}  // namespace
