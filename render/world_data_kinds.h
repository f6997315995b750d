// The resource types of the world data (scene data, screen actions, rain
// maps, skies, waypoint sets) and their descriptors. The sky data reads its
// own file (render/sky_data.h); the other types' header readers are seams:
// the scene code (scene data, rain maps) and the dialog code (screen
// actions, waypoint sets) install their readers; until then a header read
// answers -1, the load fails with "Fail read ..." and the holder stays
// invalid.
#pragma once

#include <cstdint>

#include "render/resource_holder.h"
#include "render/resource_object.h"
#include "render/sky_data.h"

// The header reader of one world-data kind: creates the resource object in
// `holder.resource` and reads the header from `stream`; the bytes read, or a
// negative error. A rain map's resource object reads its data part and
// allocates its device part through its own `ResourceObject` operations.
template <typename T>
class WorldDataReader {
 public:
  virtual ~WorldDataReader() = default;
  virtual int32_t readHeader(const char* name, DataStream& stream, ResourceHolder<T>& holder) = 0;

  // The kind's installed reader, or none.
  static WorldDataReader*& installed() {
    static WorldDataReader* reader = nullptr;
    return reader;
  }
};

template <typename T>
class WorldDataResource : public ResourceObject {
 public:
  static int32_t readHeader(const char* name, DataStream& stream, ResourceHolder<T>& holder) {
    WorldDataReader<T>* reader = WorldDataReader<T>::installed();
    return reader ? reader->readHeader(name, stream, holder) : -1;
  }
};

// The scene data of one scene file (the scene code's `SceneData` derives
// from it). Scene names are kept case and all: "Harbor" and "harbor" are
// two scenes.
class SceneDataBase : public WorldDataResource<SceneDataBase> {
 public:
  static constexpr bool kKeepNameCase = true;
};
// The screen-actions content is the dialog code's: it installs a maker with
// its reader, and its content writes the ".as" layout and reads the text.
class ZelkSceneActionData : public WorldDataResource<ZelkSceneActionData> {
 public:
  using Maker = ZelkSceneActionData* (*)();
  // The installed maker of empty content, or none.
  static Maker& maker() {
    static Maker made = nullptr;
    return made;
  }
  // The ".as" layout: bytes written or negative (the bare kind: -1).
  virtual int32_t write(DataStream& stream) const {
    (void)stream;
    return -1;
  }
  // The text form read in: 0 or more, or negative (the bare kind: -1).
  virtual int32_t readText(DataStream& stream, const char* label) {
    (void)stream, (void)label;
    return -1;
  }
};
class Scene;
class ZelkRainMapData : public WorldDataResource<ZelkRainMapData> {
 public:
  // Traces the scene from above into a new rain map (the world's rain map
  // data overrides it); the bare kind has nothing to trace with.
  virtual bool generate(Scene&) { return false; }
};
class WaypointDataInstance : public WorldDataResource<WaypointDataInstance> {};

// Kind label, item label, header extension, -, data extension, source extension.
inline constexpr ResourceKind kSceneResourceKind{"scene data", "scene", ".ms4", "", "", "", ""};
inline constexpr ResourceKind kSceneActionResourceKind{
    "actions data", "actions", ".as", "", "", ".txt", ""};
inline constexpr ResourceKind kRainMapResourceKind{
    "rain data", "rain", ".rain", "", ".raindata", ".xls", ""};
inline constexpr ResourceKind kSkyResourceKind{"sky data", "sky", ".sky", "", "", ".txt", ""};
inline constexpr ResourceKind kWaypointResourceKind{
    "waypoints data", "waypoints", ".wp", "", "", ".txt", ""};
