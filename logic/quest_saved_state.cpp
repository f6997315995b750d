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

void writeQuestEntries(FieldWriter& w, const std::vector<QuestStackEntry>& entries) {
  w.u32(uint32_t(entries.size()));
  for (const QuestStackEntry& entry : entries) entry.write(w);
}

void readQuestEntries(FieldReader& r, std::vector<QuestStackEntry>& entries) {
  readCountedList(r, entries, kQuestEntryMinBytes,
                  [](FieldReader& reader, QuestStackEntry& entry) { entry.read(reader); });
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
  FieldReader r(stream);
  uint32_t savedFlags = 0;
  std::string name;
  QuestStack saved(*this);
  r.u32(savedFlags).text8(name, kQuestLongNameMax);
  r.i32(saved.insertPosition).i32(saved.request).i32(saved.held).u32(saved.flags);
  readQuestEntries(r, saved.commands);
  readQuestEntries(r, saved.waitStack);
  readCountedList(r, saved.backups, kQuestBackupMinBytes,
                  [](FieldReader& reader, QuestBackup& backup) {
                    reader.text16(backup.name, kQuestLongNameMax);
                    readQuestEntries(reader, backup.entries);
                  });
  if (r) saved.current.read(r);
  std::vector<QuestStateTable> savedTables;
  readCountedList(
      r, savedTables, kQuestTableMinBytes, [](FieldReader& reader, QuestStateTable& table) {
        reader.text8(table.quest, kQuestLongNameMax);
        readCountedList(reader, table.records, kQuestRecordMinBytes,
                        [](FieldReader& inner, QuestObjectState& record) { record.read(inner); });
      });
  if (!r) return r.result();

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
