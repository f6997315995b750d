// The quest stack: the commands that quest events and actions push, run one
// at a time from the main loop's drain as far as the scripts' budget
// ("request") allows; the wait stack that holds them back; named backups
// that set pending commands aside and bring them back; recording targets;
// and the current command that quest functions read.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "logic/quest_data.h"

class FieldReader;
class FieldWriter;
class QuestLogic;

struct QuestStackEntry {
  int32_t position = 0;  // k for the k-th call of an event or case; 0 pushed by a script
  QuestCall call;
  std::string object;  // empty for events
  std::string source;  // the event's or action's name

  // i32 position, the call record, u8 + object, u8 + source. A failed read
  // names the field it stopped at in `field` when one is given.
  void write(FieldWriter& w) const;
  void read(FieldReader& r, const char** field = nullptr);
};

struct QuestBackup {
  std::string name;
  std::vector<QuestStackEntry> entries;  // the former top first
};

class QuestStack {
 public:
  static constexpr uint32_t kRunning = 4;
  static constexpr uint32_t kPopping = 32;
  static constexpr uint32_t kWaiting = 1024;
  // The run budget and the budget held while waiting stay within this many
  // commands either way, so that adding one to the other never overflows;
  // a saved game holding a value beyond it is refused.
  static constexpr int32_t kBudgetMax = 0x3FFFFFFF;
  // a + b, kept within the budget's range.
  static int32_t budgetSum(int32_t a, int32_t b);
  static bool inBudget(int32_t value) { return value >= -kBudgetMax && value <= kBudgetMax; }

  explicit QuestStack(QuestLogic& logic) : m_logic(logic) {}

  // One drain round: runs commands while the budget lasts; true when one
  // was taken off the stack.
  bool run(bool global);
  // Script "run": one more command; false.
  bool step();
  void setWait(bool on);
  bool waiting() const { return (flags & kWaiting) != 0; }
  // Script "request": the budget, kept within its range.
  void setRequest(int32_t value) { request = budgetSum(value, 0); }
  // A script's command: on top, or at the insert position ("top") when one
  // is set (a position past the stack puts it on top); true. `module` names
  // the interface module that pushed it (empty for the quest class).
  bool pushCommand(const char* function, const char* arg1, const char* arg2, const char* arg3,
                   const char* module = "");
  // Pushes entries so that the first one ends on top.
  void pushList(const std::vector<QuestCall>& calls, const std::string& object,
                const std::string& source);
  bool pop(const char* name);
  bool push(const char* name);
  bool hasBackup(const char* name) const;
  bool isEmpty() const { return commands.empty(); }
  bool addTarget(const char* name);
  void clearTargets() { targets.clear(); }
  // Deletes every backup.
  void clearBackups() { backups.clear(); }

  // "QStack=..." for the entries, first to last.
  static std::string dump(const std::vector<QuestStackEntry>& entries);

  int32_t insertPosition = -1;
  int32_t request = 0;
  int32_t held = 0;
  uint32_t flags = 0;
  std::vector<QuestStackEntry> commands;  // the last is the top
  std::vector<QuestStackEntry> waitStack;
  std::vector<QuestBackup> backups;  // sorted by name
  std::vector<std::string> targets;  // sorted, unique; not saved
  QuestStackEntry current;

 private:
  QuestBackup* findBackup(const std::string& name);
  QuestBackup& findOrCreateBackup(const std::string& name);
  void moveToWaitStack();
  void moveBackFromWaitStack();

  QuestLogic& m_logic;
};
