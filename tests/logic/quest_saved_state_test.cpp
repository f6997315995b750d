// The quest section of a saved game: its fields in order against bytes
// written from the field tables, the restore's report lines and dumps, a
// quest the packages lack, the running and pop marks dropped on restore,
// names and counts beyond what their fields and the bytes left allow, and a
// mutation loop over the section.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/memory_stream.h"
#include "tests/logic/quest_fixture.h"
#include "tests/support/golden_bytes.h"
#include "tests/support/stream_mutator.h"
#include "tests/support/test_streams.h"

namespace {

using questtest::call;
using questtest::entry;

std::string questU8Text(const std::string& s) { return std::string(1, char(s.size())) + s; }
std::string questU16Text(const std::string& s) {
  return std::string(1, char(s.size() & 0xff)) + std::string(1, char(s.size() >> 8)) + s;
}

// The names of the section; the sizes of the fields' limits are tried
// through them.
struct QuestSectionNames {
  std::string quest = "main";
  std::string commandObject = "";
  std::string waitSource = "use";
  std::string backup = "b";
  std::string table = "main";
  std::string recordObject = "door";
  std::string mode = "open";
  std::string function = "say";
  std::string module = "hud";
};

// Runtime flags debug and global; the quest "main"; insert position -1,
// request 2, held 1, waiting; one command, one waiting command, the backup
// "b" of one entry, the current command, and the table "main" with the
// record "door" (mode "open", state 3, tag -2, action 0, numbers 1, 0.5, -2).
std::string questSection(const QuestSectionNames& n = QuestSectionNames(),
                         const char* stackFlags = "00 04 00 00") {
  return hex("0a 00 00 00") + questU8Text(n.quest) +  // runtime flags, quest name
         hex("ff ff ff ff 02 00 00 00 01 00 00 00") + hex(stackFlags) +
         // the command stack: say("one") of the event "start", position 1
         hex("01 00 00 00") +
         hex("01 00 00 00") + questU16Text(n.function) + hex("00 00") +
         hex("03 00") + "one" + hex("00 00 00 00") +
         questU8Text(n.commandObject) + hex("05") + "start" +
         // the wait stack: hud's go("", "b") for "door" and "use", pushed
         hex("01 00 00 00") +
         hex("00 00 00 00") + hex("02 00") + "go" + questU16Text(n.module) +
         hex("00 00 01 00") + "b" + hex("00 00") +
         hex("04") + "door" + questU8Text(n.waitSource) +
         // the backups: "b" holding x() of the event "e", position 2
         hex("01 00 00 00") + questU16Text(n.backup) + hex("01 00 00 00") +
         hex("02 00 00 00") + hex("01 00") + "x" + hex("00 00 00 00 00 00 00 00") +
         hex("00") + hex("01") + "e" +
         // the current command: the test t() for "door" and "use"
         hex("00 00 00 00") + hex("01 00") + "t" + hex("00 00 00 00 00 00 00 00") +
         hex("04") + "door" + hex("03") + "use" +
         // the state tables
         hex("01 00 00 00") + questU8Text(n.table) + hex("01 00 00 00") +
         questU16Text(n.recordObject) + questU16Text(n.mode) +
         hex("03 00 00 00 fe ff ff ff 00 00 00 00") +
         hex("00 00 80 3f 00 00 00 3f 00 00 00 c0");
}

// Where the u32 fields of the section above lie.
constexpr size_t kQuestStackFlagsAt = 4 + 5 + 12;
constexpr size_t kQuestCommandCountAt = kQuestStackFlagsAt + 4;

class QuestSavedStateTest : public QuestTest {
 protected:
  // The state that `questSection()` describes.
  void fill() {
    logic->flags = QuestLogic::kDebug | QuestLogic::kGlobal;
    logic->context.name = "main";
    QuestStack& s = logic->stack;
    s.insertPosition = -1;
    s.request = 2;
    s.held = 1;
    s.flags = QuestStack::kWaiting;
    s.commands = {entry(1, call("say", "one"), "", "start")};
    s.waitStack = {entry(0, call("go", "", "b", "", "hud"), "door", "use")};
    QuestBackup backup;
    backup.name = "b";
    backup.entries = {entry(2, call("x"), "", "e")};
    s.backups = {backup};
    s.current = entry(0, call("t"), "door", "use");
    QuestObjectState& record = logic->state("main", "door");
    record.mode = "open";
    record.state = 3;
    record.tag = -2;
    record.action = 0;
    record.numbers[0] = 1.0f;
    record.numbers[1] = 0.5f;
    record.numbers[2] = -2.0f;
  }
  int32_t restore(const std::string& bytes) {
    MemoryStream in(bytes.data(), int32_t(bytes.size()));
    return logic->read(in);
  }
  std::string saved() {
    MemoryStream out;
    EXPECT_GT(logic->write(out), 0);
    return streamBytes(out);
  }
};

TEST_F(QuestSavedStateTest, TheSectionIsWrittenFieldByField) {
  fill();
  MemoryStream out;
  const std::string golden = questSection();
  EXPECT_EQ(int32_t(golden.size()), logic->write(out));
  EXPECT_EQ(hexOf(golden), hexOf(streamBytes(out)));
}

TEST_F(QuestSavedStateTest, AnEmptyRuntimeWritesItsStartValues) {
  logic->context.name = "";
  const std::string golden = hex("00 00 00 00") + hex("00") +
                             hex("ff ff ff ff 00 00 00 00 00 00 00 00 00 00 00 00") +
                             hex("00 00 00 00 00 00 00 00 00 00 00 00") +  // three counts
                             hex("00 00 00 00") + hex("00 00 00 00 00 00 00 00 00 00") +
                             hex("00 00") +               // the current command
                             hex("00 00 00 00");          // no table
  EXPECT_EQ(hexOf(golden), hexOf(saved()));
}

TEST_F(QuestSavedStateTest, TheSectionRestoresEveryFieldAndWritesBackTheSameBytes) {
  const std::string golden = questSection();
  // No package holds "main": the restore keeps the selected name, which is
  // the saved one here.
  logic->context.name = "main";
  ASSERT_EQ(int32_t(golden.size()), restore(golden));
  EXPECT_EQ(QuestLogic::kDebug | QuestLogic::kGlobal, logic->flags);
  const QuestStack& s = logic->stack;
  EXPECT_EQ(-1, s.insertPosition);
  EXPECT_EQ(2, s.request);
  EXPECT_EQ(1, s.held);
  EXPECT_EQ(QuestStack::kWaiting, s.flags);
  ASSERT_EQ(1u, s.commands.size());
  EXPECT_EQ(1, s.commands[0].position);
  EXPECT_EQ("say", s.commands[0].call.function);
  EXPECT_EQ("one", s.commands[0].call.args[0]);
  EXPECT_EQ("start", s.commands[0].source);
  ASSERT_EQ(1u, s.waitStack.size());
  EXPECT_EQ("hud", s.waitStack[0].call.module);
  EXPECT_EQ("", s.waitStack[0].call.args[0]);
  EXPECT_EQ("b", s.waitStack[0].call.args[1]);
  EXPECT_EQ("door", s.waitStack[0].object);
  ASSERT_EQ(1u, s.backups.size());
  EXPECT_EQ("b", s.backups[0].name);
  ASSERT_EQ(1u, s.backups[0].entries.size());
  EXPECT_EQ(2, s.backups[0].entries[0].position);
  EXPECT_EQ("t", s.current.call.function);
  EXPECT_EQ("use", s.current.source);
  ASSERT_EQ(1u, logic->tables.size());
  ASSERT_EQ(1u, logic->tables[0].records.size());
  const QuestObjectState& record = logic->tables[0].records[0];
  EXPECT_EQ("door", record.object);
  EXPECT_EQ("open", record.mode);
  EXPECT_EQ(3, record.state);
  EXPECT_EQ(-2, record.tag);
  EXPECT_EQ(0, record.action);
  EXPECT_EQ(0.5f, record.numbers[1]);
  EXPECT_EQ(-2.0f, record.numbers[2]);
  EXPECT_EQ(hexOf(golden), hexOf(saved()));
}

TEST_F(QuestSavedStateTest, TheRestoreReportsTheStacksWithTheirDumps) {
  ASSERT_GT(restore(questSection()), 0);
  const std::vector<std::string> texts = log.texts();
  auto at = [&texts](const std::string& text) {
    for (size_t i = 0; i < texts.size(); ++i)
      if (texts[i] == text) return int(i);
    return -1;
  };
  const int stackLine = at(">>>>>>>READ quest stack (2)");
  const int stackDump = at("QStack=0[say(one,,)]->");
  const int waitLine = at(">>>>>>>READ quest wait stack (1)");
  const int waitDump = at("QStack=0[go(,b,)]->");
  ASSERT_GE(stackLine, 0);
  EXPECT_LT(stackLine, stackDump);
  EXPECT_LT(stackDump, waitLine);
  EXPECT_LT(waitLine, waitDump);
}

TEST_F(QuestSavedStateTest, AQuestThePackagesLackIsReportedAndTheStacksStay) {
  ASSERT_GT(restore(questSection()), 0);
  EXPECT_TRUE(log.has("Can't restore quest [main]: NOT FOUND"));
  EXPECT_EQ(1u, logic->stack.commands.size());
  EXPECT_EQ(1u, logic->stack.waitStack.size());
  EXPECT_EQ(1u, logic->tables.size());
  EXPECT_TRUE(logic->context.events.empty());
  EXPECT_TRUE(logic->context.groups.empty());
}

TEST_F(QuestSavedStateTest, TheRestoreReplacesWhatWasThereButKeepsTheTargets) {
  logic->stack.commands = {entry(0, call("old")), entry(0, call("older"))};
  QuestBackup other;
  other.name = "other";
  logic->stack.backups = {other};
  logic->state("elsewhere", "x");
  logic->context.events.resize(2);
  logic->stack.addTarget("rec");
  ASSERT_GT(restore(questSection()), 0);
  EXPECT_EQ("say", logic->stack.commands.at(0).call.function);
  EXPECT_EQ(1u, logic->stack.commands.size());
  EXPECT_FALSE(logic->stack.hasBackup("other"));
  EXPECT_FALSE(logic->isDefined("elsewhere", "x"));
  EXPECT_TRUE(logic->context.events.empty());
  EXPECT_EQ(std::vector<std::string>{"rec"}, logic->stack.targets);
}

TEST_F(QuestSavedStateTest, TheRestoreDropsTheRunningAndPopMarksAndKeepsWaiting) {
  struct Case {
    const char* saved;
    uint32_t restored;
  };
  const Case cases[] = {
      {"04 00 00 00", 0}, {"20 00 00 00", 0}, {"24 04 00 00", 0x400},
      {"00 04 00 00", 0x400}, {"00 00 00 00", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.saved);
    ASSERT_GT(restore(questSection(QuestSectionNames(), c.saved)), 0);
    EXPECT_EQ(c.restored, logic->stack.flags);
  }
}

TEST_F(QuestSavedStateTest, ASectionSavedWhileACommandRanRunsAfterLoading) {
  // The section's runtime is "global": commands go through quest_cmd.
  ASSERT_EQ("", host.run("function quest_cmd(name) note('cmd ' .. name) end"));
  ASSERT_GT(restore(questSection(QuestSectionNames(), "04 00 00 00")), 0);
  EXPECT_TRUE(logic->run());
  EXPECT_EQ("cmd quest_say;", trail());
  // A pop is allowed again too.
  EXPECT_TRUE(logic->stack.pop("p"));
}

TEST_F(QuestSavedStateTest, NamesAtTheirLimitsAreKeptAndLongerOnesFailTheRestore) {
  struct Case {
    const char* field;
    std::string QuestSectionNames::*name;
    size_t limit;
  };
  const Case cases[] = {
      {"quest name", &QuestSectionNames::quest, 127},
      {"entry object", &QuestSectionNames::commandObject, 127},
      {"entry source", &QuestSectionNames::waitSource, 127},
      {"backup name", &QuestSectionNames::backup, 127},
      {"table quest", &QuestSectionNames::table, 127},
      {"record object", &QuestSectionNames::recordObject, 127},
      {"record mode", &QuestSectionNames::mode, 63},
      {"call function", &QuestSectionNames::function, 63},
      {"call module", &QuestSectionNames::module, 127},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    QuestSectionNames names;
    names.*c.name = std::string(c.limit, 'n');
    const std::string kept = questSection(names);
    ASSERT_EQ(int32_t(kept.size()), restore(kept));
    // A quest the packages lack leaves the selected name as it was.
    if (c.name != &QuestSectionNames::quest) {
      EXPECT_EQ(hexOf(kept), hexOf(saved()));
    }
    names.*c.name = std::string(c.limit + 1, 'n');
    EXPECT_LT(restore(questSection(names)), 0);
  }
}

TEST_F(QuestSavedStateTest, CountsBeyondTheBytesLeftFailBeforeAnythingIsSized) {
  const std::string golden = questSection();
  // The offsets of the section's u32 counts.
  const size_t commandCount = kQuestCommandCountAt;
  const size_t waitCount = golden.find(hex("01 00 00 00 00 00 00 00 02 00") + "go");
  const size_t backupCount = golden.find(hex("01 00 00 00 01 00") + "b" + hex("01 00 00 00"));
  const size_t backupEntries = backupCount + 4 + 3;
  // The record is 36 bytes, the table's name 5.
  const size_t recordCount = golden.size() - 36 - 4;
  const size_t tableCount = recordCount - 5 - 4;
  ASSERT_NE(std::string::npos, waitCount);
  ASSERT_NE(std::string::npos, backupCount);
  ASSERT_EQ(hex("01 00 00 00"), golden.substr(tableCount, 4));
  ASSERT_EQ(hex("01 00 00 00"), golden.substr(recordCount, 4));
  for (size_t at : {commandCount, waitCount, backupCount, backupEntries, tableCount, recordCount}) {
    for (uint32_t count : {0xffffffffu, 0x7fffffffu, 0x10000000u, 1000u}) {
      SCOPED_TRACE(std::to_string(at) + ": " + std::to_string(count));
      std::string bad = golden;
      std::memcpy(&bad[at], &count, 4);
      EXPECT_LT(restore(bad), 0);
    }
  }
}

TEST_F(QuestSavedStateTest, ACutSectionFailsAtEveryLength) {
  const std::string golden = questSection();
  for (size_t length = 0; length < golden.size(); ++length) {
    SCOPED_TRACE(length);
    EXPECT_LT(restore(golden.substr(0, length)), 0);
  }
}

TEST_F(QuestSavedStateTest, MutatedSectionsFailCleanly) {
  const std::string golden = questSection();
  StreamMutator mutator(0x51ec7u);
  for (int i = 0; i < 3000; ++i) {
    const std::string bytes = mutator.mutate(golden, kQuestCommandCountAt);
    const int32_t result = restore(bytes);
    EXPECT_LE(result, int32_t(bytes.size()));
    if (result < 0) continue;
    // Whatever was restored writes again and reads back the same.
    const std::string again = saved();
    ASSERT_EQ(int32_t(again.size()), restore(again));
    ASSERT_EQ(hexOf(again), hexOf(saved()));
  }
}

}  // namespace
