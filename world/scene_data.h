// The scene data file (".ms4") in memory: the model and sprite instances,
// lights, volume poses and visibility areas of one scene, read as the
// header of the scene resource. Nothing in the engine writes the file.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/matrix34.h"
#include "geometry/model_property.h"
#include "render/world_data_kinds.h"
#include "world/pvs_areas.h"

class DataStream;
class ZelkLight;
class ZelkPose_Volume;

// The most an entry of a model's or sprite's placement may be either way
// once read: one that is not a number counts as 0, a larger one as the
// limit, so that no instance is drawn out of the device's reach.
constexpr float kScenePlacementLimit = 1e6f;

// One model instance of the scene.
struct SceneModelRecord {
  ModelProperty properties;
  std::string name;       // the instance name, at most 127 characters
  std::string modelName;  // the model data name, at most 127 characters
  Matrix34 placement{1.0f};
};

// One sprite instance of the scene.
struct SceneSpriteRecord {
  std::string name;
  std::string spriteName;
  Matrix34 placement{1.0f};
};

class SceneData : public SceneDataBase {
 public:
  static constexpr uint32_t kMagic = 0x9A70DE16u;
  // The fewest bytes a stored record of each list takes, for the count
  // checks: names empty, no property rules, a light without payload, a pose
  // with an empty outline.
  static constexpr int32_t kMinModelBytes = 1 + 1 + 48 + 4 + 4 + 4 + 4;
  static constexpr int32_t kMinSpriteBytes = 1 + 1 + 48;
  static constexpr int32_t kMinLightBytes = 4 + 4 + 12 + 4 + 60 + 1 + 1 + 48 + 4 + 4 + 4;
  static constexpr int32_t kMinVolumeBytes = 4 + 4 + 1 + 48 + 4;

  SceneData();
  ~SceneData() override;
  SceneData(const SceneData&) = delete;
  SceneData& operator=(const SceneData&) = delete;

  // Reads one data file in file order: the bytes read, or the first
  // negative result (-1 for another magic). Every count is checked against
  // the bytes left before its list is sized; a failure is logged.
  int32_t read(DataStream& stream);
  // Registers every light as the shared light resource "<scene>.<light>";
  // false when one could not be registered (reported, the rest go on).
  bool resolveLights(const char* sceneName);
  // Frees the records, lights, volumes and visibility areas.
  void clear();

  std::string name;  // the scene name stored in the file; read by nothing
  std::vector<SceneModelRecord> models;
  std::vector<SceneSpriteRecord> sprites;
  std::vector<std::unique_ptr<ZelkLight>> lights;
  std::vector<std::unique_ptr<ZelkPose_Volume>> volumes;
  PvsAreas pvs;
};

// The scene resource's header reader: creates a `SceneData` as the holder's
// resource, reads it and registers its lights under `name`. The bytes read,
// or the read's negative result, in which case no `SceneData` stays.
int32_t createSceneDataReader(const char* name, DataStream& stream,
                              ResourceHolder<SceneDataBase>& holder);

// Makes `createSceneDataReader` the scene kind's header reader, and takes it
// away again (only when it is still the installed one).
void installSceneDataReader();
void removeSceneDataReader();
