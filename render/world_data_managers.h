// The resource managers of the world data. Scene data belongs to the render
// core; screen actions, rain maps, skies and waypoint sets are at the same
// time the data managers of their databases (descriptors, kind code and
// title), made by the application (the rain maps by their owner). All use
// the generic steps with the kind's resource bound in.
#pragma once

#include "files/listed_data_manager.h"
#include "render/resource_manager.h"
#include "render/world_data_items.h"

class SceneDataManager : public ZelkResourceManager<SceneDataBase> {};

template <typename T>
class WorldDataManager : public ZelkResourceManager<T>, public ListedDataManager {
 public:
  // The device release of the render passes, which the data manager's
  // `releaseAll` hides: `static_cast<Manager::Resources&>(m).releaseAll()`.
  using Resources = ZelkResourceManager<T>;

  // The descriptors; items are read by name through their holders, not by
  // the loading loop, and the source import comes with the kind's own
  // subsystem.
  explicit WorldDataManager(const DataManagerDescriptors& descriptors)
      : ListedDataManager(descriptors) {}

  // Shutdown: every item released and deleted.
  void releaseAll() override { Resources::destroyItems(); }

 protected:
  // The item of `name` (lower-cased unless the kind keeps the case, as its
  // holders keep it) of the kind `Item`,
  // made and entered when there is none; null when the name is taken by an
  // item of another kind or it cannot be entered.
  template <typename Item>
  Item* requestItem(const char* name);
};

// Scene names are the rain maps' names.
class RainMapDataManager : public WorldDataManager<ZelkRainMapData> {
 public:
  RainMapDataManager() : WorldDataManager({".xls", ".rain", 52, "Rain map database", "", ""}) {}
  RainMapResource* request(const char* name) { return requestItem<RainMapResource>(name); }
};

// Skies carry their scenes' names, case and all.
class SkyDataManager : public WorldDataManager<ZelkSkyDataInstance> {
 public:
  SkyDataManager() : WorldDataManager({".txt", ".sky", 48, "Sky colors DB", "", ""}) {}
  // The sky of that name; a new one looks up its ".sky" at once and, when
  // the file is missing, is marked failed with "Fail while create sky data
  // [%s]: Resource file [%s.sky] not found".
  SkyResource* request(const char* name);

  // Compiles the sky text `source` into the compiled sky `target`, named
  // `name` in messages. The engine's stream save refuses, so the import
  // ends with its failure after building the data; an existing target is
  // left as it was and no new one is left behind.
  bool importSky(const char* source, const char* target, const char* name);
  // The compile step with the target already open.
  bool compileSource(const char* source, DataStream& destination, const char* name) override;

 private:
  // Reads and parses the source and writes the 16 records into `bytes`.
  bool buildSky(const char* source, const char* name, MemoryStream& bytes);
};

class SceneActionDataManager : public WorldDataManager<ZelkSceneActionData> {
 public:
  SceneActionDataManager() : WorldDataManager({".txt", ".as", 51, "Screen actions data", "", ""}) {}
  ScreenActionResource* request(const char* name) {
    return requestItem<ScreenActionResource>(name);
  }
  // Shutdown: every item's resource released; the items stay until the
  // manager goes.
  void releaseAll() override;

  // Compiles the text `source` into the ".as" file `destination`, named
  // `name` in messages. The engine's stream save refuses, so the import
  // ends with "Failed while write actions to file [%s]" after building the
  // data; an existing destination is left as it was and no new one is left
  // behind.
  bool importText(const char* source, const char* destination, const char* name);
  bool compileSource(const char* source, DataStream& destination, const char* name) override;
  // The item of that name (found or made) loaded and its ".as" layout
  // written: bytes, or -1 with "Can't export to file screen actions
  // resource [%s]".
  int32_t exportData(DataStream& stream, const char* name);
  int32_t exportItem(DataStream& stream, const char* name) override {
    return exportData(stream, name);
  }

 private:
  // The source read and written in the ".as" layout into `bytes`.
  bool buildActions(const char* source, const char* name, MemoryStream& bytes);
};

// The text side and the scenes' sets of the waypoint kind come with the
// waypoint code (world/scene_waypoints.h), which defines them.
class Scene;
class SceneWaypoints;

class WaypointDataManager : public WorldDataManager<WaypointDataInstance> {
 public:
  WaypointDataManager() : WorldDataManager({".txt", ".wp", 50, "Game waypoints data", "", ""}) {}
  WaypointResource* request(const char* name) { return requestItem<WaypointResource>(name); }
  // As the screen actions' release.
  void releaseAll() override;

  // Compiles the text source into a ".wp" at `destination`. The engine's
  // stream save refuses, so it ends with "Failed while write waypoints to
  // file [%s]" and false; an existing destination is left as it was and no
  // new one is left behind. A source named like "street#01.txt" is skipped
  // and reported done.
  bool importText(const char* source, const char* destination, const char* name);
  bool compileSource(const char* source, DataStream& destination, const char* name) override;
  // Writes the text form of the resource `name` (found or made, loaded);
  // the bytes written, or -1 when its data can't be loaded.
  int32_t exportText(DataStream& stream, const char* name);
  int32_t exportItem(DataStream& stream, const char* name) override {
    return exportText(stream, name);
  }
  // The scene's set over the resource (made even when the resource is
  // invalid, which is reported).
  SceneWaypoints* createSceneWaypoints(WaypointResource& resource, Scene& scene);
};

// Lower-cased (unless `keepCase`) and cut as a holder keeps its name.
void worldDataItemName(const char* name, char (&out)[ResourceHolderBase::kNameMax + 1],
                       bool keepCase = false);

template <typename T>
template <typename Item>
Item* WorldDataManager<T>::requestItem(const char* name) {
  char key[ResourceHolderBase::kNameMax + 1];
  worldDataItemName(name, key, T::kKeepNameCase);
  if (typename Resources::Item* found = Resources::find(key)) return dynamic_cast<Item*>(found);
  Item* item = new Item(key);
  if (!Resources::insert(item)) {
    delete item;
    return nullptr;
  }
  return item;
}

extern SkyDataManager* g_skyData;
extern SceneActionDataManager* g_sceneActions;
extern WaypointDataManager* g_waypointData;
