// The animation core's managers and the passes the game core, the render
// core and the application run over them.
#include "animation/animation_data_managers.h"

#include "animation/head_tracker.h"
#include "core/log.h"
#include "files/file_database.h"
#include "render/world_data_managers.h"

// Set by the application while it owns the managers.
AnimationDataManagers* g_animation = nullptr;

// An item whose file is missing is entered as well, so later calls find it and neither look the
// file up nor report it again.
AnimationResource* AnimationDataManager::findOrCreate(const char* name) {
  char key[ResourceHolderBase::kNameMax + 1];
  worldDataItemName(name, key, true);
  if (Item* found = find(key)) return static_cast<AnimationResource*>(found);
  auto* item = new AnimationResource(key);
  // A missing file is reported here and leaves the item invalid for good.
  item->create(key, true);
  // The manager owns the item once it is entered; until then it belongs to this method, which
  // deletes it on refusal.
  if (!insert(item)) {
    delete item;
    return nullptr;
  }
  return item;
}

// Asks the file database only and creates no item, so a missing file is not reported.
bool AnimationDataManager::hasAnimationFile(const char* name) const {
  return g_fileDatabase && name &&
         g_fileDatabase->findFile(kAnimationResourceKind.headerExtension, name,
                                  kAnimationResourceKind.group) != 0;
}

// Loads the header on first use. An item that still has no header is tried again on the next call.
ZelkAnimData* AnimationDataManager::loadedAnimation(const char* name) {
  AnimationResource* item = findOrCreate(name);
  if (!item) return nullptr;
  ResourceHolder<ZelkAnimData>& holder = item->holder;
  if (!holder.headerLoaded() && !holder.loadHeader()) return nullptr;
  return item->data();
}

// Clears only the allocation and data marks, so the header state and the resource pointer survive
// and data() still works after a device loss.
void AnimationDataManager::unloadAll() {
  constexpr uint32_t kDeviceAndData = ResourceHolderBase::kAllocated |
                                      ResourceHolderBase::kSecondAllocation |
                                      ResourceHolderBase::kDataInMemory;
  for (Item* item : items) {
    // Animations have no device part and no separate data: the marks go,
    // the animation stays.
    if (item->holder.isAllocated()) item->holder.flags &= ~kDeviceAndData;
    // Runs for every item, allocated or not.
    resourceProgressStep(kProgressPumpOnly, 0.0f);
  }
  loaded = false;
  onReleasedAll();
}

// The allocation marks go first, then the animations are freed, and the items that hold them are
// destroyed last.
void AnimationDataManager::releaseAtShutdown() {
  unloadAll();
  for (Item* item : items) item->holder.release();
  destroyItems();
}

// Both messages are logged and the result is false, so the caller does not take the target as
// built.
bool AnimationTrackerMapManager::compileSource(const char* source, DataStream&, const char*) {
  logError("Animation map compiler not work in game mode");
  return logError("Can't compile animation map file [%s]", source ? source : "");
}

bool AnimationTrackerMapManager::hasMapFile(const char* name) const {
  return g_fileDatabase && name &&
         g_fileDatabase->findFile(kAnimationMapResourceKind.headerExtension, name,
                                  kAnimationMapResourceKind.group) != 0;
}

// The key must be formed with the map type's own case rule, because find() and the new item both
// use it.
AnimationMapResource* AnimationTrackerMapManager::findOrCreate(const char* name) {
  char key[ResourceHolderBase::kNameMax + 1];
  worldDataItemName(name, key, AnimationMapData::kKeepNameCase);
  if (auto* found = maps.find(key)) return static_cast<AnimationMapResource*>(found);
  auto* item = new AnimationMapResource(key);
  // A missing file is reported here and leaves the item unavailable.
  item->create(key, true);
  if (!maps.insert(item)) {
    delete item;
    return nullptr;
  }
  return item;
}

AnimationMapData* AnimationTrackerMapManager::loadedMap(const char* name) {
  AnimationMapResource* item = findOrCreate(name);
  if (!item) return nullptr;
  // The busy test below must come before loadHeader(), so that a holder in that state is not asked
  // to load again.
  ResourceHolder<AnimationMapData>& holder = item->holder;
  // A busy holder is loading or failed before: nothing, and nothing logged.
  if (!holder.headerLoaded() && (holder.isBusy() || !holder.loadHeader())) return nullptr;
  return item->data();
}

// Picks the name first and loads afterwards. An item already in the manager settles the choice
// without asking the file database, even if its own file was missing; the result is then null, not
// the default map.
AnimationMapData* AnimationTrackerMapManager::mapForModel(const char* modelName,
                                                          const char** usedName) {
  const char* name = modelName ? modelName : "";
  char key[ResourceHolderBase::kNameMax + 1];
  worldDataItemName(name, key, AnimationMapData::kKeepNameCase);
  if (!maps.find(key) && !hasMapFile(key)) name = "default";
  // Hands out the caller's own pointer, an empty literal or "default", not a copy, so it lives no
  // longer than modelName does.
  if (usedName) *usedName = name;
  return loadedMap(name);
}

bool AnimCtrlRulesManager::compileSource(const char* source, DataStream&, const char*) {
  logError("animation rules compilation NOT possible in game");
  // The refusal is a failure: the caller must not take the target as built.
  return logError("Can't compile animation rules file [%s]", source ? source : "");
}

// `report` matters only when the item is created; an item found again logs nothing. A null name is
// treated as an empty one.
AnimCtrlRulesResource* AnimCtrlRulesManager::findOrCreate(const char* name, bool report) {
  char key[ResourceHolderBase::kNameMax + 1];
  worldDataItemName(name ? name : "", key, AnimCtrlRulesData::kKeepNameCase);
  if (auto* found = entries.find(key)) return static_cast<AnimCtrlRulesResource*>(found);
  auto* item = new AnimCtrlRulesResource(key);
  item->create(key, report);
  if (!entries.insert(item)) {
    delete item;
    return nullptr;
  }
  return item;
}

AnimationDataManagers::AnimationDataManagers()
    : animations(std::make_unique<AnimationDataManager>()),
      morphs(std::make_unique<MorphDataManager>()),
      trackerMaps(std::make_unique<AnimationTrackerMapManager>()),
      rules(std::make_unique<AnimCtrlRulesManager>()) {}

// Destroys the managers but does not call release(), which has to be called separately for an
// ordered shutdown.
AnimationDataManagers::~AnimationDataManagers() = default;

// Both results are taken before they are combined, so a failure of the maps does not skip the
// rules, and the tracker settings are read in either case.
bool AnimationDataManagers::init() {
  const bool maps = trackerMaps->afterLoadInit();
  const bool compiledRules = rules->afterLoadInit();
  readTrackerSettings();
  return maps && compiledRules;
}

bool AnimationDataManagers::allocateAll() { return animations->allocateAll(true); }

// Touches animations and lip-sync tracks only; bone maps and rules stay until release().
void AnimationDataManagers::releaseUnused() {
  animations->releaseUnreferenced(true);
  morphs->tracks.releaseUnreferenced(false);
}

// Empties the managers but keeps the manager objects, so the pointers to them stay valid
// afterwards.
void AnimationDataManagers::release() {
  animations->releaseAtShutdown();
  morphs->releaseAll();
  trackerMaps->releaseAll();
  rules->releaseAll();
}

// Only the animations are unloaded; the other three managers are left as they are.
void AnimationDataRepository::unloadAll() {
  if (g_animation) g_animation->animations->unloadAll();
}
