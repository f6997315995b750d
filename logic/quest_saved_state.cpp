// The quest runtime's section of a saved game: flags, the selected quest's
// name, the stack with its budget, the wait stack, the backups, the current
// command and every object-state table.
#include <string>
#include <vector>

#include "core/field_io.h"
#include "core/log.h"
#include "logic/quest_logic.h"
#include "script/script_errors.h"

namespace {

// The smallest stored forms, for the counts' checks against the bytes left.
constexpr int32_t kQuestEntryMinBytes = 4 + 10 + 1 + 1;
constexpr int32_t kQuestBackupMinBytes = 2 + 4;
constexpr int32_t kQuestTableMinBytes = 1 + 4;
constexpr int32_t kQuestRecordMinBytes = 2 + 2 + 12 + 12;

// Where the reading of the section stands (up to two nested list elements
// and the field), for the one line that a refused section logs.
struct QuestSectionPlace {
  struct Level {
    const char* name = nullptr;
    int64_t index = -1;
  };
  Level levels[2];
  const char* field = "";
  // A value read whole but outside its range.
  bool outOfRange = false;
  int64_t value = 0;

  std::string describe() const {
    std::string text;
    for (const Level& level : levels) {
      if (!level.name) continue;
      text += level.name;
      if (level.index >= 0) text += " " + std::to_string(level.index);
      text += ", ";
    }
    text += field;
    if (outOfRange) {
      text += " [" + std::to_string(value) + "] out of range " +
              std::to_string(-QuestStack::kBudgetMax) + ".." +
              std::to_string(QuestStack::kBudgetMax);
    }
    return text;
  }
};

class QuestSectionReader {
 public:
  explicit QuestSectionReader(DataStream& stream) : r(stream) {}

  // The next field, at the depth given (0 = the section's own fields).
  void at(const char* field, int depth = 0) {
    if (!r) return;
    for (int i = depth; i < 2; ++i) place.levels[i] = QuestSectionPlace::Level();
    place.field = field;
  }
  void enter(int depth, const char* name, int64_t index) {
    if (!r) return;
    for (int i = depth; i < 2; ++i) place.levels[i] = QuestSectionPlace::Level();
    place.levels[depth].name = name;
    place.levels[depth].index = index;
  }
  // A budget read whole but outside its range fails the section.
  void budget(const char* field, int32_t& out) {
    at(field);
    r.i32(out);
    if (r && !QuestStack::inBudget(out)) {
      place.outOfRange = true;
      place.value = out;
      r.fail();
    }
  }
  // A counted list of entries at the depth given, named `entry`.
  void entries(std::vector<QuestStackEntry>& out, int depth, const char* count,
               const char* entry) {
    at(count, depth);
    int64_t index = 0;
    readCountedList(r, out, kQuestEntryMinBytes, [&](FieldReader& reader, QuestStackEntry& e) {
      enter(depth, entry, index++);
      e.read(reader, &place.field);
    });
  }

  FieldReader r;
  QuestSectionPlace place;
};

void writeQuestEntries(FieldWriter& w, const std::vector<QuestStackEntry>& entries) {
  w.u32(uint32_t(entries.size()));
  for (const QuestStackEntry& entry : entries) entry.write(w);
}

}  // namespace

int32_t QuestLogic::write(DataStream& stream) const {
  FieldWriter w(stream);
  w.u32(flags).text8(context.name);
  w.i32(stack.insertPosition).i32(stack.request).i32(stack.held).u32(stack.flags);
  writeQuestEntries(w, stack.commands);
  writeQuestEntries(w, stack.waitStack);
  w.u32(uint32_t(stack.backups.size()));
  for (const QuestBackup& backup : stack.backups) {
    w.text16(backup.name);
    writeQuestEntries(w, backup.entries);
  }
  stack.current.write(w);
  w.u32(uint32_t(tables.size()));
  for (const QuestStateTable& table : tables) {
    w.text8(table.quest).u32(uint32_t(table.records.size()));
    for (const QuestObjectState& record : table.records) record.write(w);
  }
  return w.result();
}

int32_t QuestLogic::read(DataStream& stream) {
  QuestSectionReader in(stream);
  FieldReader& r = in.r;
  uint32_t savedFlags = 0;
  std::string name;
  QuestStack saved(*this);
  in.at("runtime flags");
  r.u32(savedFlags);
  in.at("quest name");
  r.text8(name, kQuestLongNameMax);
  in.at("insert position");
  r.i32(saved.insertPosition);
  in.budget("request", saved.request);
  in.budget("held", saved.held);
  in.at("stack flags");
  r.u32(saved.flags);
  in.entries(saved.commands, 0, "command stack count", "command stack entry");
  in.entries(saved.waitStack, 0, "wait stack count", "wait stack entry");
  in.at("backup count");
  int64_t backupIndex = 0;
  readCountedList(r, saved.backups, kQuestBackupMinBytes,
                  [&](FieldReader& reader, QuestBackup& backup) {
                    in.enter(0, "backup", backupIndex++);
                    in.at("name", 1);
                    reader.text16(backup.name, kQuestLongNameMax);
                    in.entries(backup.entries, 1, "entry count", "entry");
                  });
  in.enter(0, "current command", -1);
  if (r) saved.current.read(r, &in.place.field);
  std::vector<QuestStateTable> savedTables;
  in.at("state table count");
  int64_t tableIndex = 0;
  readCountedList(r, savedTables, kQuestTableMinBytes,
                  [&](FieldReader& reader, QuestStateTable& table) {
                    in.enter(0, "state table", tableIndex++);
                    in.at("quest name", 1);
                    reader.text8(table.quest, kQuestLongNameMax);
                    in.at("record count", 1);
                    int64_t recordIndex = 0;
                    readCountedList(reader, table.records, kQuestRecordMinBytes,
                                    [&](FieldReader& inner, QuestObjectState& record) {
                                      in.enter(1, "record", recordIndex++);
                                      record.read(inner, &in.place.field);
                                    });
                  });
  if (!r) {
    logError("Can't load the quest section of the saved game: %s", in.place.describe().c_str());
    return r.result();
  }

  flags = savedFlags;
  context.clear();
  stack.insertPosition = saved.insertPosition;
  stack.request = saved.request;
  stack.held = saved.held;
  // A game saved inside a quest command holds the running (and a pop's)
  // mark, which would refuse every later run and pop: only waiting stays.
  stack.flags = saved.flags & ~(QuestStack::kRunning | QuestStack::kPopping);
  stack.commands = std::move(saved.commands);
  stack.waitStack = std::move(saved.waitStack);
  stack.backups = std::move(saved.backups);
  stack.current = std::move(saved.current);
  tables = std::move(savedTables);
  reportScriptMessage(">>>>>>>READ quest stack (%i)", int(stack.request));
  logInfo("QStack=%s", QuestStack::dump(stack.commands).c_str());
  reportScriptMessage(">>>>>>>READ quest wait stack (%i)", int(stack.held));
  logInfo("QStack=%s", QuestStack::dump(stack.waitStack).c_str());
  if (!context.build(name.c_str())) {
    logQuestError("Can't restore quest [%s]: NOT FOUND", name.c_str());
  }
  return r.result();
}
