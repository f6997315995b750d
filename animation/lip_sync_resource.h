// The lip-sync tracks as resources: one item per track name, with the players
// pushed on it, and the morph data manager that holds the items and imports
// ".trk" texts.
#pragma once

#include <memory>

#include "animation/lip_sync_track.h"
#include "files/listed_data_manager.h"
#include "objects/model_services.h"
#include "render/resource_item.h"
#include "render/resource_manager.h"

class LipSyncPlayer;
class Model;

inline constexpr ResourceKind kLipSyncResourceKind{
    "leap morpher", "model morph", ".lip", "", "", ".trk", ""};

class LipSyncResource : public ResourceItem<ZelkMorphAnimationDataInstance> {
 public:
  explicit LipSyncResource(const char* name) : ResourceItem(kLipSyncResourceKind, name) {}

  // Names the holder and looks its ".lip" up: a missing file marks the entry
  // missing for good, logged as "Fail while create ..." when `report`.
  bool create(const char* name, bool report);

  // A new player of this track for the model (flags 0, start 0); null, with
  // "resource is invalid" reported, while the entry is marked missing.
  std::unique_ptr<LipSyncPlayer> createPlayer(Model& model);

  // The track, its header loaded when needed; null when it cannot be had
  // (a missing or broken file, each reported once by the holder).
  ZelkMorphAnimationDataInstance* track();
};

class MorphDataManager : public ListedDataManager {
 public:
  MorphDataManager() : ListedDataManager({".trk", ".lip", 34, "Leap synchronization DB", "", ""}) {}
  int valueFlag() const override { return 1; }
  // The ".trk" import; the game cannot store its result, so always false.
  bool compileSource(const char* source, DataStream& destination, const char* name) override;
  // Every track released and every entry destroyed; entries that still have
  // players report them as lost references.
  void releaseAll() override { tracks.destroyItems(); }

  // The entry of that name (lower-cased, cut at 255 characters), or a new
  // one set up with its file lookup (reporting a missing file) and entered
  // at its sorted place. Null only when it cannot be entered.
  LipSyncResource* findOrCreate(const char* name);

  ZelkResourceManager<ZelkMorphAnimationDataInstance> tracks;
};

// The player factory the application connects (setMorphPlayerFactory): the
// track's entry found or made in the animation core's morph manager, then
// its player for the model. Null when there is no core or no player.
std::unique_ptr<MorphPlayer> createLipSyncPlayer(const char* track, Model& model);
// The player loader the application connects (setMorphPlayerLoader).
int32_t loadLipSyncPlayer(DataStream& stream, Model& model, std::unique_ptr<MorphPlayer>& out);
