// The animation core: the resource managers of the animation subsystem, made
// by the application object and reached through `g_animation`. Animations
// are items of the animation data manager (named, sorted byte-wise, case
// kept); bone-weight maps are items of the tracker-map manager, named after
// the model; lip-sync tracks and compiled rules have their data managers'
// descriptors here, and their items come with their own readers.
// The game core allocates the animations after a scene load and releases
// the unused ones after scene and game loads; the render core unloads them
// on device loss; the application releases everything at shutdown.
#pragma once

#include <memory>

#include "animation/anim_ctrl_rules.h"
#include "animation/animation_resource.h"
#include "animation/bone_map.h"
#include "animation/lip_sync_resource.h"
#include "files/listed_data_manager.h"
#include "render/resource_manager.h"

// Releases go with stage 4, allocations with stage 10.
class AnimationDataManager : public ZelkResourceManager<ZelkAnimData, 4, 10> {
 public:
  // The item of that name (case kept, cut at 255 characters), or a new one
  // set up with its file lookup (reporting a missing file) and entered at
  // its sorted place. Null only when the item cannot be entered.
  AnimationResource* findOrCreate(const char* name);
  // Whether the file database holds an ".ani4" of that name.
  bool hasAnimationFile(const char* name) const;
  // The animation of that name with its header loaded (found or created,
  // loaded on first use); null when its file is missing or broken.
  ZelkAnimData* loadedAnimation(const char* name);

  // Device loss: every allocated item goes back to its header, the
  // animations themselves stay in memory.
  void unloadAll();
  // Shutdown: unloaded, every animation freed, every item destroyed (items
  // with registered instances report them as lost references).
  void releaseAtShutdown();
};

// The bone-weight maps (".amap"), one item per model resource name, with
// "default" for the models that have none of their own.
class AnimationTrackerMapManager : public ListedDataManager {
 public:
  AnimationTrackerMapManager()
      : ListedDataManager({".xls", ".amap", 44, "Game animation bones map DB", "", ""}) {}
  // Maps are not compiled in the game: logged, false.
  bool compileSource(const char* source, DataStream& destination, const char* name) override;
  // Every map released and every item destroyed.
  void releaseAll() override { maps.destroyItems(); }

  // Whether the file database holds an ".amap" of that name.
  bool hasMapFile(const char* name) const;
  // The item of that name, or a new one set up with its file lookup
  // (reporting a missing file) and entered at its sorted place. Null only
  // when the item cannot be entered.
  AnimationMapResource* findOrCreate(const char* name);
  // The map of that name, loaded on first use; null when its file is
  // missing or broken (each logged once by the holder).
  AnimationMapData* loadedMap(const char* name);
  // The map a model uses: its own when the manager has an item of that
  // name or the file database has its file, else "default". `usedName`
  // receives the name tried. Null when that map cannot be had.
  AnimationMapData* mapForModel(const char* modelName, const char** usedName = nullptr);

  ZelkResourceManager<AnimationMapData> maps;
};

// The compiled animation-control rules (".adb"), one item per rules name.
class AnimCtrlRulesManager : public ListedDataManager {
 public:
  AnimCtrlRulesManager()
      : ListedDataManager({".xls", ".adb", 45, "Game animation rules DB", "", ""}) {}
  // Rules are not compiled in the game: logged, false.
  bool compileSource(const char* source, DataStream& destination, const char* name) override;
  // Every rules set released and every item destroyed.
  void releaseAll() override { entries.destroyItems(); }

  // The item of that name (lower-cased, cut at 255 characters), or a new
  // one set up with its file lookup (a missing file logged when `report`)
  // and entered at its sorted place. Null only when the item cannot be
  // entered.
  AnimCtrlRulesResource* findOrCreate(const char* name, bool report);

  ZelkResourceManager<AnimCtrlRulesData> entries;
};

class AnimationDataManagers {
 public:
  AnimationDataManagers();
  ~AnimationDataManagers();
  AnimationDataManagers(const AnimationDataManagers&) = delete;
  AnimationDataManagers& operator=(const AnimationDataManagers&) = delete;

  // The animation core's start: the bone maps' and the rules' after-load
  // initialisation; false when either fails.
  bool init();
  // After a scene load: every animation with registered instances loaded
  // and allocated, with the loading progress of stage 10. False when any
  // failed (each is logged).
  bool allocateAll();
  // After scene and game loads: the allocated animations without instances
  // released (stage 4).
  void releaseUnused();
  // Shutdown: the animations released and destroyed, then the items of the
  // other three managers.
  void release();

  // In this order.
  std::unique_ptr<AnimationDataManager> animations;
  std::unique_ptr<MorphDataManager> morphs;
  std::unique_ptr<AnimationTrackerMapManager> trackerMaps;
  void* reserved = nullptr;
  std::unique_ptr<AnimCtrlRulesManager> rules;
};

// The device-loss entry of the render core, connected by the application.
class AnimationDataRepository {
 public:
  // The animation core's animations unloaded (nothing without a core).
  static void unloadAll();
};

extern AnimationDataManagers* g_animation;
