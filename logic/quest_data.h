// The compiled quest packages (".quest"): quests with their events (lists of
// calls) and action groups (actions for named objects, each a list of cases
// guarded by rule lines of test calls), and the call record that saved games
// share. This program only reads packages; the call record is also written.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class DataStream;

// Fields hold at most these many characters.
inline constexpr size_t kQuestShortNameMax = 63;  // event, action, case, function, mode
inline constexpr size_t kQuestLongNameMax = 127;  // quest, module, object names
// A group's object names are stored in blocks of this size.
inline constexpr int32_t kQuestObjectNameBlock = 128;

struct QuestCall {
  std::string function;  // without the "quest_" prefix
  std::string module;
  std::string args[3];   // empty = absent

  // u16 length + bytes for the function, the module and the three
  // arguments (0 = absent). A failed read names the field it stopped at in
  // `field` when one is given.
  int32_t read(DataStream& stream, const char** field = nullptr);
};

// The call record: each text's length as it stands, then its bytes.
int32_t writeQuestCall(const QuestCall& call, DataStream& stream);

struct QuestEvent {
  std::string name;
  std::vector<QuestCall> calls;

  int32_t read(DataStream& stream);
};

struct QuestCase {
  std::string name;
  // Alternatives (OR) of conditions (AND).
  std::vector<std::vector<QuestCall>> lines;
  std::vector<QuestCall> calls;

  int32_t read(DataStream& stream);
};

struct QuestAction {
  std::string name;
  std::vector<QuestCase> cases;

  int32_t read(DataStream& stream);
};

struct QuestActionGroup {
  // Both sorted byte-wise in the file (they are searched by bisection; the
  // reader does not sort).
  std::vector<std::string> objects;
  std::vector<QuestAction> actions;

  int32_t read(DataStream& stream);
  bool hasObject(const std::string& object) const;
  // The action of exactly that name, or null.
  const QuestAction* findAction(const std::string& name) const;
};

struct QuestRecord {
  std::string name;
  std::vector<QuestEvent> events;
  std::vector<QuestActionGroup> groups;

  int32_t read(DataStream& stream);
};

struct QuestPackage {
  std::vector<QuestRecord> quests;

  int32_t read(DataStream& stream);
};
