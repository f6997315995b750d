// The quest resources, their manager and the building of a quest context.
#include "logic/quest_data_manager.h"

#include <cstring>
#include <memory>

#include "core/log.h"
#include "files/file_database.h"
#include "world/scene_holders.h"

// Set by the application while it owns the manager.
QuestDataManager* g_questData = nullptr;

namespace {

// Every quest of this name takes part in every context.
constexpr const char* kQuestSharedName = "shared";

}  // namespace

int32_t ZelkQuestData::readHeader(const char* name, DataStream& stream,
                                  ResourceHolder<ZelkQuestData>& holder) {
  (void)name;
  return readQuestPackage(stream, holder);
}

int32_t readQuestPackage(DataStream& stream, ResourceHolder<ZelkQuestData>& holder) {
  return readHolderResource<ZelkQuestData>(
      holder, [&](ZelkQuestData& data) { return data.package.read(stream); });
}

int32_t QuestDataManager::readItem(MemoryStream& stream, const char* name, int mode) {
  (void)mode;
  Item* item = findOrCreate(name);
  if (!item) return -1;
  return item->holder.loadHeader(&stream) ? 0 : -1;
}

bool QuestDataManager::afterLoadInit() {
  // A package that fails is marked failed by its holder (and logged); the
  // quests are built from the others.
  if (g_fileDatabase) loadFromDatabase(0);
  return true;
}

QuestDataManager::Item* QuestDataManager::findOrCreate(const char* name) {
  const char* text = name ? name : "";
  const ResourceHolderBase key(kQuestResourceKind, text, ZelkQuestData::kKeepNameCase);
  if (Item* found = find(key.name())) return found;
  auto* item = new Item(kQuestResourceKind, text);
  // A missing file is reported and leaves the holder failed.
  initSceneHolder(item->holder, text, true);
  if (!insert(item)) {
    delete item;
    return nullptr;
  }
  return item;
}

QuestPackage* QuestDataManager::package(Item& item) {
  ResourceHolder<ZelkQuestData>& holder = item.holder;
  if (!holder.headerLoaded() && (holder.isBusy() || !holder.loadHeader())) return nullptr;
  return holder.resource ? &holder.resource->package : nullptr;
}

bool QuestContext::build(const char* name) {
  const std::string wanted = name ? name : "";
  clear();
  logQuest("Build quest [%s]", wanted.c_str());
  bool merged = false;
  if (g_questData) {
    for (int32_t i = 0; i < g_questData->items.count(); ++i) {
      const QuestPackage* package = QuestDataManager::package(*g_questData->items[i]);
      if (!package) continue;
      for (const QuestRecord& record : package->quests) {
        if (record.name != wanted && record.name != kQuestSharedName) continue;
        merged = true;
        this->name = wanted.substr(0, kQuestLongNameMax);
        events.insert(events.end(), record.events.begin(), record.events.end());
        groups.insert(groups.end(), record.groups.begin(), record.groups.end());
      }
    }
  }
  if (merged) return true;
  return logQuestError("Can't create quest context with name [%s]: NOT found", wanted.c_str());
}

void QuestContext::clear() {
  events.clear();
  groups.clear();
}

const QuestEvent* QuestContext::findEvent(const std::string& eventName) const {
  for (const QuestEvent& event : events) {
    if (event.name == eventName) return &event;
  }
  return nullptr;
}
