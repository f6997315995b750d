// The lip-sync entries and the morph data manager.
#include "animation/lip_sync_resource.h"

#include <string>

#include "animation/animation_data_managers.h"
#include "animation/lip_sync_player.h"
#include "render/resource_repository.h"
#include "render/world_data_managers.h"
#include "world/scene_holders.h"

// Keeps one entry per track name and makes the players that refer to it. Both creating and loading
// a player go through findOrCreate and then createPlayer, while the keys themselves are read only
// when track() first needs them. A player holds a plain pointer to its entry, so the entry must
// outlive it.
bool LipSyncResource::create(const char* name, bool report) {
  delete holder.resource;
  holder.resource = nullptr;
  return initSceneHolder(holder, name, report);
}

std::unique_ptr<LipSyncPlayer> LipSyncResource::createPlayer(Model& model) {
  if (holder.isBusy() && !holder.headerLoaded()) {
    ResourceRepository::reportError(holder, "resource is invalid");
    return nullptr;
  }
  return std::make_unique<LipSyncPlayer>(*this, model);
}

// A busy entry without a header gives null at once, with no new load attempt.
ZelkMorphAnimationDataInstance* LipSyncResource::track() {
  if (!holder.headerLoaded() && (holder.isBusy() || !holder.loadHeader())) return nullptr;
  return holder.resource;
}

bool MorphDataManager::compileSource(const char* source, DataStream&, const char* name) {
  const std::string output = std::string(name ? name : "") + kLipSyncResourceKind.headerExtension;
  return importLipSyncTrack(source, output.c_str(), name);
}

LipSyncResource* MorphDataManager::findOrCreate(const char* name) {
  char key[ResourceHolderBase::kNameMax + 1];
  worldDataItemName(name ? name : "", key, ZelkMorphAnimationDataInstance::kKeepNameCase);
  if (auto* found = tracks.find(key)) return static_cast<LipSyncResource*>(found);
  auto* item = new LipSyncResource(key);
  // The result is ignored on purpose: an entry whose file is missing is listed too, so the next
  // request for that name finds it instead of repeating the lookup.
  item->create(key, true);
  if (!tracks.insert(item)) {
    // A refused entry is not owned by the list and has to be freed here.
    delete item;
    return nullptr;
  }
  return item;
}

std::unique_ptr<MorphPlayer> createLipSyncPlayer(const char* track, Model& model) {
  if (!g_animation || !g_animation->morphs) return nullptr;
  LipSyncResource* entry = g_animation->morphs->findOrCreate(track);
  if (!entry) return nullptr;
  return entry->createPlayer(model);
}

int32_t loadLipSyncPlayer(DataStream& stream, Model& model, std::unique_ptr<MorphPlayer>& out) {
  std::unique_ptr<LipSyncPlayer> player;
  const int32_t result = LipSyncPlayer::load(stream, model, player);
  out = std::move(player);
  return result;
}
