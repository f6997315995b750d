// The quest section of a saved game: its fields in order against bytes
// written from the field tables, the restore's report lines and dumps, a
// quest the packages lack, the running and pop marks dropped on restore,
// names and counts beyond what their fields and the bytes left allow, and a
// mutation loop over the section.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "core/memory_stream.h"
#include "tests/logic/quest_fixture.h"
#include "tests/support/golden_bytes.h"
#include "tests/support/stream_mutator.h"
#include "tests/support/test_streams.h"

namespace {

using questtest::call;
using questtest::entry;

// One length byte goes in front and no terminator behind. A size above 255 would wrap in that byte
// and no longer match the text; the longest name the tests build is 128 characters.
std::string questU8Text(const std::string& s) { return std::string(1, char(s.size())) + s; }
// Two length bytes, low byte first, so 64 characters start with 40 00. Calls, backup names and
// state records use this width, while quest names and an entry's object and source have a single
// length byte. Mixing up the two shifts every later field.
std::string questU16Text(const std::string& s) {
  return std::string(1, char(s.size() & 0xff)) + std::string(1, char(s.size() >> 8)) + s;
}

// The names of the section; the sizes of the fields' limits are tried
// through them.
struct QuestSectionNames {
  // The defaults give the section its standard 191 bytes. A test that changes a name also moves
  // every field behind it, so the fixed offsets below hold only while the quest is "main". The
  // command's object is empty because an event pushed it, not an action on an object.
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
  // Numbers are little-endian, so 0a 00 00 00 is 10, debug (2) plus global (8). An entry is its
  // position, then function, module and three arguments with two length bytes each, then object
  // and source with one each. An entry with all its texts empty therefore still takes 4 + 10 + 2 =
  // 16 bytes.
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
constexpr size_t kQuestInsertAt = 4 + 5;
// Each offset builds on the one before: 4 bytes of runtime flags and 5 for "main" with its length
// byte put the insert position at 9, the request at 13 and the held budget at 17.
constexpr size_t kQuestRequestAt = kQuestInsertAt + 4;
constexpr size_t kQuestHeldAt = kQuestRequestAt + 4;
// The 12 bytes are the insert position, request and held budget. The stack flags start at 21 and
// the command count at 25.
constexpr size_t kQuestStackFlagsAt = 4 + 5 + 12;
constexpr size_t kQuestCommandCountAt = kQuestStackFlagsAt + 4;

constexpr char kQuestRefusal[] = "Can't load the quest section of the saved game: ";

// `bytes` with the little-endian u32 at `at` replaced by `value`.
std::string questPatched(std::string bytes, size_t at, uint32_t value) {
  // The size is compared first because the subtraction is unsigned: with `at` past the end it
  // would wrap to a huge number and let the write through. An offset of npos, from a search that
  // found nothing, also ends here as a test failure.
  if (at > bytes.size() || bytes.size() - at < 4) {
    ADD_FAILURE() << "no u32 field at " << at << " in " << bytes.size() << " bytes";
    return bytes;
  }
  // Writing byte by byte gives the file's order on any host: 0x7fffffff becomes ff ff ff 7f. The
  // length never changes, so patches can be nested and the other offsets still hold.
  for (size_t i = 0; i < 4; ++i) bytes[at + i] = char((value >> (8 * i)) & 0xFF);
  return bytes;
}

// Every u32 count and i32 range field of `questSection()`, and its position
// numbers, with the values at and past the ends that matter.
std::vector<size_t> questWordFields(const std::string& golden) {
  // The order of this list matters, since the refusal test picks its counts by index: 4 commands,
  // 6 wait stack, 8 backups, 9 backup entries, 11 tables, 12 records. A new field belongs at the
  // end, or those indexes must change too.
  std::vector<size_t> at = {kQuestInsertAt, kQuestRequestAt, kQuestHeldAt, kQuestStackFlagsAt,
                            kQuestCommandCountAt, kQuestCommandCountAt + 4};
  // The pattern runs from the count 1 over the position 0 and the length 2 to "go". A bare 01 00
  // 00 00 occurs several times in the section, so the name is needed to find the right one.
  const size_t waitCount = golden.find(hex("01 00 00 00 00 00 00 00 02 00") + "go");
  const size_t backupCount = golden.find(hex("01 00 00 00 01 00") + "b" + hex("01 00 00 00"));
  at.push_back(waitCount);
  at.push_back(waitCount + 4);
  at.push_back(backupCount);
  // Past the count (4 bytes) and the name "b" with its two length bytes (3) comes the number of
  // entries in the backup. The entry's position follows 4 bytes later.
  at.push_back(backupCount + 4 + 3);
  at.push_back(backupCount + 4 + 3 + 4);
  // Counted from the end: the only record is 6 bytes for "door", 6 for "open", 12 for three
  // integers and 12 for three floats, 36 together. In the 191 bytes this puts the record count at
  // 151 and the table count, before the name "main", at 142.
  const size_t recordCount = golden.size() - 36 - 4;
  at.push_back(recordCount - 5 - 4);
  at.push_back(recordCount);
  return at;
}
// Read as signed numbers, 0x3fffffff and 0xc0000001 are the ends of the budget range, plus and
// minus 1073741823, and 0x40000000 and 0xc0000000 lie one step outside it. The mutation loop draws
// an index below 10, the length of this array, so the two must change together.
constexpr uint32_t kQuestExtremes[] = {0u,          1u,          0x3fffffffu, 0x40000000u,
                                       0x70000000u, 0x7fffffffu, 0x80000000u, 0xc0000001u,
                                       0xc0000000u, 0xffffffffu};

class QuestSavedStateTest : public QuestTest {
 protected:
  // The state that `questSection()` describes.
  void fill() {
    // Each value here must match the bytes of `questSection()`. Change one side and the
    // field-by-field test shows the difference in hex.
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
    // `state()` makes the table and the record when they aren't there yet. A fresh record has
    // action -1, so the 0 set below does count.
    QuestObjectState& record = logic->state("main", "door");
    record.mode = "open";
    record.state = 3;
    record.tag = -2;
    record.action = 0;
    record.numbers[0] = 1.0f;
    record.numbers[1] = 0.5f;
    record.numbers[2] = -2.0f;
  }
  // The result is the number of bytes read, or a negative number when the section is refused. The
  // tests compare it with the whole length to show that nothing was left over.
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
  // The fixture selects "main", so the name is cleared to get an empty one. The current command is
  // written even when there is none: its position, five empty texts with two length bytes and two
  // with one.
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
  // Nothing was filled in by hand here, so equal bytes mean that each field went through the
  // restore, including the ones not checked above.
  EXPECT_EQ(hexOf(golden), hexOf(saved()));
}

TEST_F(QuestSavedStateTest, TheRestoreReportsTheStacksWithTheirDumps) {
  ASSERT_GT(restore(questSection()), 0);
  const std::vector<std::string> texts = log.texts();
  // Gives the index of the first log line with exactly this text, or -1 when there is none.
  auto at = [&texts](const std::string& text) {
    for (size_t i = 0; i < texts.size(); ++i)
      if (texts[i] == text) return int(i);
    return -1;
  };
  // The 2 can't be the number of commands, as the section has one; it equals the saved request.
  const int stackLine = at(">>>>>>>READ quest stack (2)");
  const int stackDump = at("QStack=0[say(one,,)]->");
  const int waitLine = at(">>>>>>>READ quest wait stack (1)");
  const int waitDump = at("QStack=0[go(,b,)]->");
  // Only the first line needs its own check against -1. If a later one were missing, its -1 would
  // break the chain of comparisons below.
  ASSERT_GE(stackLine, 0);
  EXPECT_LT(stackLine, stackDump);
  EXPECT_LT(stackDump, waitLine);
  EXPECT_LT(waitLine, waitDump);
}

TEST_F(QuestSavedStateTest, AQuestThePackagesLackIsReportedAndTheStacksStay) {
  ASSERT_GT(restore(questSection()), 0);
  EXPECT_TRUE(log.has("Can't restore quest [main]: NOT FOUND"));
  // A missing quest doesn't fail the restore: the result is positive, and stacks and tables come
  // from the section itself. Only the events and groups, which the section doesn't hold, stay
  // empty.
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
  // Called only for its side effect of making the record, which the restore must then remove.
  logic->state("elsewhere", "x");
  logic->context.events.resize(2);
  logic->stack.addTarget("rec");
  ASSERT_GT(restore(questSection()), 0);
  EXPECT_EQ("say", logic->stack.commands.at(0).call.function);
  EXPECT_EQ(1u, logic->stack.commands.size());
  EXPECT_FALSE(logic->stack.hasBackup("other"));
  EXPECT_FALSE(logic->isDefined("elsewhere", "x"));
  EXPECT_TRUE(logic->context.events.empty());
  // The recording targets have no field in the section, so a restore has nothing to replace them
  // with and leaves them alone.
  EXPECT_EQ(std::vector<std::string>{"rec"}, logic->stack.targets);
}

TEST_F(QuestSavedStateTest, TheRestoreDropsTheRunningAndPopMarksAndKeepsWaiting) {
  struct Case {
    const char* saved;
    uint32_t restored;
  };
  // The bytes are little-endian: 24 04 00 00 is 0x424, which is waiting (0x400) with the running
  // mark (0x4) and the pop mark (0x20). The restore leaves 0x400. Both marks describe a call in
  // progress, and after loading there is none that could clear them.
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
  // The flags hold the running mark alone, without waiting, and the section's request of 2 gives
  // the run its budget. The command "say" reaches the script as "quest_say".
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
  // Each field is tried at its limit and one above it. The longer name, 64 or 128 characters,
  // still fits its length prefix, so it is the limit that refuses it and not a broken prefix.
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
  // The section is 191 bytes long and each element takes at least one, so even 1000 can't fit. The
  // larger counts would ask for huge lists if the size were set before the check, and 0xffffffff
  // would be -1 in a signed comparison.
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
  // No field at the end is optional: at 190 bytes just the last byte of the record's third number
  // is missing, and that must fail as well.
  for (size_t length = 0; length < golden.size(); ++length) {
    SCOPED_TRACE(length);
    EXPECT_LT(restore(golden.substr(0, length)), 0);
  }
}

TEST_F(QuestSavedStateTest, MutatedSectionsFailCleanly) {
  const std::string golden = questSection();
  // The fixed seed makes each run try the same bytes, so a failure comes back. The hex dump in the
  // message lets a section be tried alone.
  StreamMutator mutator(0x51ec7u);
  for (int i = 0; i < 3000; ++i) {
    const std::string bytes = mutator.mutate(golden, kQuestCommandCountAt);
    log.clear();
    const int32_t result = restore(bytes);
    EXPECT_LE(result, int32_t(bytes.size()));
    if (result < 0) {
      // One line says why.
      ASSERT_EQ(1u, log.messages().size()) << hexOf(bytes);
      ASSERT_EQ(0u, log.messages()[0].text.rfind(kQuestRefusal, 0)) << hexOf(bytes);
      continue;
    }
    // Whatever was restored writes again and reads back the same.
    const std::string again = saved();
    ASSERT_EQ(int32_t(again.size()), restore(again));
    ASSERT_EQ(hexOf(again), hexOf(saved()));
  }
}

TEST_F(QuestSavedStateTest, BudgetsOutsideTheirRangeAreRefusedWithOneLine) {
  // The bound is 1073741823, so two budgets at the bound add up to 2147483646, which still fits an
  // int32_t. In the first case both values are too large and only the request is named: it is
  // checked first, and the first fault ends the restore.
  constexpr int32_t kMax = QuestStack::kBudgetMax;
  struct Case {
    int32_t request;
    int32_t held;
    const char* stackFlags;
    const char* refusal;  // null: the section loads
  };
  const Case cases[] = {
      {0x70000000, 0x70000000, "00 04 00 00",
       "request [1879048192] out of range -1073741823..1073741823"},
      {1, INT32_MAX, "00 00 00 00", "held [2147483647] out of range -1073741823..1073741823"},
      {INT32_MAX, 0, "00 00 00 00", "request [2147483647] out of range -1073741823..1073741823"},
      {INT32_MIN, 0, "00 00 00 00",
       "request [-2147483648] out of range -1073741823..1073741823"},
      {kMax + 1, 0, "00 00 00 00", "request [1073741824] out of range -1073741823..1073741823"},
      {0, -kMax - 1, "00 04 00 00", "held [-1073741824] out of range -1073741823..1073741823"},
      {kMax, kMax, "00 04 00 00", nullptr},
      {-kMax, -kMax, "00 00 00 00", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.request) + ", " + std::to_string(c.held));
    // A request of 4 and an empty stack differ from what the section holds, so a refusal that had
    // already stored something would show below.
    logic->stack.request = 4;
    logic->stack.held = 0;
    logic->stack.flags = 0;
    logic->stack.commands.clear();
    const std::string bytes = questPatched(
        questPatched(questSection(QuestSectionNames(), c.stackFlags), kQuestRequestAt,
                     uint32_t(c.request)),
        kQuestHeldAt, uint32_t(c.held));
    log.clear();
    const int32_t result = restore(bytes);
    if (c.refusal) {
      EXPECT_LT(result, 0);
      ASSERT_EQ(1u, log.messages().size());
      EXPECT_EQ(std::string(kQuestRefusal) + c.refusal, log.messages()[0].text);
      EXPECT_EQ(LOG_ERROR, log.messages()[0].level);
      // A refused section changes nothing.
      EXPECT_EQ(4, logic->stack.request);
      EXPECT_TRUE(logic->stack.commands.empty());
      continue;
    }
    ASSERT_EQ(int32_t(bytes.size()), result);
    EXPECT_EQ(c.request, logic->stack.request);
    EXPECT_EQ(c.held, logic->stack.held);
    EXPECT_EQ(hexOf(bytes), hexOf(saved()));
  }
}

TEST_F(QuestSavedStateTest, ARestoredBudgetAtTheTopRunsAndWaitsWithinItsRange) {
  constexpr int32_t kMax = QuestStack::kBudgetMax;
  // Waiting, with the whole budget held and the whole budget granted.
  const std::string bytes = questPatched(
      questPatched(questSection(), kQuestRequestAt, uint32_t(kMax)), kQuestHeldAt,
      uint32_t(kMax));
  ASSERT_EQ(int32_t(bytes.size()), restore(bytes));
  // Stepping while waiting takes the request to 0, and the held budget stays at its bound. A plain
  // sum would be 2147483646, far out of range. Ending the wait then hands the held budget back as
  // the request.
  logic->stack.step();
  EXPECT_EQ(0, logic->stack.request);
  EXPECT_EQ(kMax, logic->stack.held);
  logic->stack.setWait(false);
  EXPECT_EQ(kMax, logic->stack.request);
  EXPECT_EQ(0, logic->stack.held);
  // The section's runtime is "global": its commands go through quest_cmd,
  // which fails here, so none uses the budget up.
  EXPECT_TRUE(logic->run());
  EXPECT_TRUE(logic->stack.commands.empty());
  EXPECT_EQ(0, logic->stack.request);
}

TEST_F(QuestSavedStateTest, EachRefusalNamesItsFieldInOneLine) {
  struct Case {
    const char* why;
    QuestSectionNames names;
    size_t cut;  // the section cut to this many bytes (0 = whole)
    const char* field;
  };
  auto named = [](std::string QuestSectionNames::*name, size_t length) {
    QuestSectionNames n;
    n.*name = std::string(length, 'n');
    return n;
  };
  const QuestSectionNames plain;
  const size_t whole = questSection().size();
  // The cuts follow the offsets. At 36 the count 1 has been read and 7 bytes are left, fewer than
  // the 16 of the smallest entry, so the count is blamed. At 46 there are 17, so the entry is
  // started and fails inside the length of its second argument. Entries, tables and records are
  // numbered from 0 in the messages, arguments from 1.
  const Case cases[] = {
      {"cut in the flags", plain, 3, "runtime flags"},
      {"cut in the quest name", plain, 7, "quest name"},
      {"cut in the insert position", plain, 11, "insert position"},
      {"cut in the stack flags", plain, 23, "stack flags"},
      {"cut in the command count", plain, 27, "command stack count"},
      {"too few bytes for one entry", plain, 36, "command stack count"},
      {"cut in an entry's call", plain, 46, "command stack entry 0, call argument 2"},
      {"cut in an entry's source", plain, 52, "command stack entry 0, event or action name"},
      {"cut in the last state record", plain, whole - 1,
       "state table 0, record 0, numbers"},
      {"a quest name of 128", named(&QuestSectionNames::quest, 128), 0, "quest name"},
      {"a function of 64", named(&QuestSectionNames::function, 64), 0,
       "command stack entry 0, call function"},
      {"a module of 128", named(&QuestSectionNames::module, 128), 0,
       "wait stack entry 0, call module"},
      {"an entry source of 128", named(&QuestSectionNames::waitSource, 128), 0,
       "wait stack entry 0, event or action name"},
      {"an entry object of 128", named(&QuestSectionNames::commandObject, 128), 0,
       "command stack entry 0, object name"},
      {"a backup name of 128", named(&QuestSectionNames::backup, 128), 0, "backup 0, name"},
      {"a table name of 128", named(&QuestSectionNames::table, 128), 0,
       "state table 0, quest name"},
      {"a record object of 128", named(&QuestSectionNames::recordObject, 128), 0,
       "state table 0, record 0, object name"},
      {"a mode of 64", named(&QuestSectionNames::mode, 64), 0, "state table 0, record 0, mode"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    std::string bytes = questSection(c.names);
    if (c.cut) bytes.resize(c.cut);
    log.clear();
    EXPECT_LT(restore(bytes), 0);
    ASSERT_EQ(1u, log.messages().size());
    EXPECT_EQ(std::string(kQuestRefusal) + c.field, log.messages()[0].text);
  }
  // Counts the bytes left can't hold, in the nested lists too.
  const std::string golden = questSection();
  const std::vector<size_t> words = questWordFields(golden);
  struct CountCase {
    size_t at;
    const char* field;
  };
  const CountCase counts[] = {
      {words[4], "command stack count"}, {words[6], "wait stack count"},
      {words[8], "backup count"},        {words[9], "backup 0, entry count"},
      {words[11], "state table count"},  {words[12], "state table 0, record count"},
  };
  for (const CountCase& c : counts) {
    SCOPED_TRACE(c.field);
    log.clear();
    EXPECT_LT(restore(questPatched(golden, c.at, 0x7fffffffu)), 0);
    ASSERT_EQ(1u, log.messages().size());
    EXPECT_EQ(std::string(kQuestRefusal) + c.field, log.messages()[0].text);
  }
}

// The mutation loop with every count and range field set to the values at
// and past its ends: a section either loads, and then runs, waits and saves
// within its ranges, or is refused with its one line.
TEST_F(QuestSavedStateTest, SectionsWithExtremeCountsAndBudgetsLoadAndRunOrAreRefused) {
  const std::string golden = questSection();
  const std::vector<size_t> fields = questWordFields(golden);
  StreamMutator mutator(0x7a11u);
  int loads = 0;
  int refusals = 0;
  for (int i = 0; i < 4000; ++i) {
    std::string bytes = golden;
    // One or two fields at their extremes, then perhaps the usual damage.
    for (int k = 0; k < 1 + int(mutator.next(2)); ++k) {
      const size_t at = fields[mutator.next(uint32_t(fields.size()))];
      bytes = questPatched(bytes, at, kQuestExtremes[mutator.next(10)]);
    }
    if (mutator.next(3) == 0) bytes = mutator.mutate(bytes, fields[mutator.next(uint32_t(fields.size()))]);
    log.clear();
    const int32_t result = restore(bytes);
    if (result < 0) {
      ++refusals;
      ASSERT_EQ(1u, log.messages().size()) << hexOf(bytes);
      ASSERT_EQ(0u, log.messages()[0].text.rfind(kQuestRefusal, 0)) << hexOf(bytes);
      continue;
    }
    ++loads;
    QuestStack& s = logic->stack;
    ASSERT_TRUE(QuestStack::inBudget(s.request)) << hexOf(bytes);
    ASSERT_TRUE(QuestStack::inBudget(s.held)) << hexOf(bytes);
    s.step();
    // Switching twice goes through both directions, whichever state was loaded, and ends in that
    // state again. Budgets move between request and held on the way, so the range is checked once
    // more afterwards.
    s.setWait(!s.waiting());
    s.setWait(!s.waiting());
    logic->run();
    s.pushCommand("p", "a", nullptr, nullptr);
    ASSERT_TRUE(QuestStack::inBudget(s.request)) << hexOf(bytes);
    ASSERT_TRUE(QuestStack::inBudget(s.held)) << hexOf(bytes);
    const std::string again = saved();
    ASSERT_EQ(int32_t(again.size()), restore(again)) << hexOf(bytes);
  }
  // Both outcomes must turn up often. Otherwise the loop could pass while every section was
  // refused, and nothing after a load would be tested.
  EXPECT_GT(loads, 100);
  EXPECT_GT(refusals, 100);
}

}  // namespace
