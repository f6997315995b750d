// The quest data manager: one resource per ".quest" package file, each
// loaded whole, and the quest context that the runtime builds from them: a
// merged copy of every quest of a name and every quest named "shared".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "files/data_manager.h"
#include "logic/quest_data.h"
#include "render/resource_holder.h"
#include "render/resource_manager.h"
#include "render/resource_object.h"

inline constexpr ResourceKind kQuestResourceKind{"quest data", "quest", ".quest", "", "",
                                                 ".xls",       ""};

// What a quest resource loads: one package.
class ZelkQuestData : public ResourceObject {
 public:
  QuestPackage package;

  // Quest names are compared exactly.
  static constexpr bool kKeepNameCase = true;
  static int32_t readHeader(const char* name, DataStream& stream,
                            ResourceHolder<ZelkQuestData>& holder);
};

// Replaces the holder's content by a package read from the stream: the
// bytes read, or the first negative result (the package freed, the content
// null).
int32_t readQuestPackage(DataStream& stream, ResourceHolder<ZelkQuestData>& holder);

class QuestDataManager : public DataManager, public ZelkResourceManager<ZelkQuestData> {
 public:
  QuestDataManager() = default;

  // -- DataManager --
  const char* sourceExtension() const override { return ".xls"; }
  const char* packageExtension() const override { return ".quest"; }
  int kindNumber() const override { return 42; }
  const char* title() const override { return "Game quests data"; }
  // Both groups: "logic" (".text\quests") and "shared" (".text\globals").
  const char* group() const override { return ""; }
  const char* namePrefix() const override { return ""; }
  // The package of that name found or made (its file looked up) and loaded
  // from the stream: 0, or -1 when it could not be loaded.
  int32_t readItem(MemoryStream& stream, const char* name, int mode) override;
  bool compileSource(const char* source, DataStream& destination, const char* name) override {
    return false;
  }
  // Loads every package; one that fails is marked failed and the others
  // are used, so this is true.
  bool afterLoadInit() override;
  void releaseAll() override { destroyItems(); }

  // The resource of that name, or a new one (its file looked up, a missing
  // file reported) entered at its sorted place; null when it can't be.
  Item* findOrCreate(const char* name);
  // The package, loaded now when it is not yet and the holder has not
  // failed; null when there is none.
  static QuestPackage* package(Item& item);
};

extern QuestDataManager* g_questData;

// The merged quest the runtime works on.
class QuestContext {
 public:
  QuestContext() = default;
  ~QuestContext() { clear(); }

  // Merges every quest of that name and every "shared" quest of the loaded
  // packages (in resource order, then file order); true when any took part.
  // Logs "Build quest [%s]", and "Can't create quest context with name
  // [%s]: NOT found" when none did (the context then holds nothing and
  // keeps its old name).
  bool build(const char* name);
  // Frees the events and the groups; the name stays.
  void clear();

  // The first event of that name, or null.
  const QuestEvent* findEvent(const std::string& name) const;

  std::string name;
  std::vector<QuestEvent> events;
  std::vector<QuestActionGroup> groups;
};
