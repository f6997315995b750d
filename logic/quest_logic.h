// The quest runtime (the scripts' global "quest"): the selected quest's
// context, the quest stack with its current command, and the object-state
// tables of every quest. Events and object actions push the calls of quest
// data onto the stack; the stack runs them from the main loop's drain, each
// as the script function "quest_" + its name.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "logic/quest_data_manager.h"
#include "logic/quest_stack.h"
#include "logic/quest_states.h"

class DataStream;

class QuestLogic {
 public:
  static constexpr uint32_t kDebug = 2;
  static constexpr uint32_t kDebugTraceRun = 4;
  static constexpr uint32_t kGlobal = 8;

  QuestLogic() : stack(*this) {}

  // One drain round of the stack; true when it did work.
  bool run() { return stack.run((flags & kGlobal) != 0); }
  // The context's call lists and actions cleared (the game core releases
  // its scenes; the application at shutdown). The stacks with their
  // pending commands, the backups and the object states stay.
  void release() { context.clear(); }

  // Runs "quest_" + the call's function: as a test (its boolean result), as
  // a command, or through "quest_cmd" when `global`.
  bool callScript(const QuestCall& call, bool test, bool global);
  bool event(const char* name);
  bool callObjectAction(const QuestActionGroup& group, const std::string& action,
                        const std::string* object, bool report);
  bool action(const char* object, const char* action);
  bool tryAction(const char* object, const char* action);
  bool recallAll(const char* action);
  bool initAll(const char* action);
  bool doAction(const QuestAction& action, const std::string& object);
  bool testRules(const QuestCase& questCase, int32_t caseIndex, const std::string& object,
                 const QuestAction& action);
  bool runCase(const QuestCase& questCase, const std::string& object, const QuestAction& action);

  // Script "begin": builds the context, applies the quest's states to the
  // scene and deletes the backups; the build's result.
  bool begin(const char* name);

  // The table of the quest, made at its sorted place when missing; the
  // record of the object in it likewise.
  QuestStateTable& table(const std::string& quest);
  QuestObjectState& state(const char* quest, const char* object);
  // The record of the object in the selected quest's table, made when
  // missing (the screen actions and the modules' quest calls use it).
  QuestObjectState& selectedRecord(const char* object);
  // The table of the selected quest, or null; nothing is made.
  const QuestStateTable* selectedTable() const;
  bool isDefined(const char* quest, const char* object) const;
  void setAction(const char* quest, const char* object, int32_t value);
  // Index 0..2; any other logs its error and changes nothing (the get
  // answers 0).
  void setNumber(const char* quest, const char* object, int32_t index, float value);
  float getNumber(const char* quest, const char* object, int32_t index);
  // The selected quest's states on a model a pose has just made.
  void applyToModel(const char* modelName) const;

  // Trace lines: "debug" set and the quest_log switch on.
  bool tracing() const;

  // The saved section (quest_saved_state.cpp).
  int32_t write(DataStream& stream) const;
  int32_t read(DataStream& stream);

  uint32_t flags = 0;
  QuestContext context;
  QuestStack stack;
  std::vector<QuestStateTable> tables;  // sorted by quest name
};

extern QuestLogic* g_questLogic;
