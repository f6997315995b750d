// Reading the scene data file, registering its lights as shared light
// resources, and the scene kind's header reader.
#include "world/scene_data.h"

#include <memory>
#include <string>

#include "core/data_stream.h"
#include "core/field_io.h"
#include "core/log.h"
#include "core/matrix_fields.h"
#include "core/text_fields.h"
#include "core/value_limits.h"
#include "geometry/light_resource.h"
#include "geometry/zelk_light.h"
#include "geometry/zelk_pose.h"
#include "render/render_core.h"
#include "render/resource_repository.h"

namespace {

// The light resource's own copy of a scene light: unlike a model's light,
// which stays the model's, the copy belongs to the resource and outlives
// the scene data it came from.
class SceneLightData : public ModelLightData {
 public:
  // The base is built on the light before `m_owned` takes it over, so the caller must pass a
  // non-null light and give up its ownership.
  explicit SceneLightData(ZelkLight* light) : ModelLightData(*light), m_owned(light) {}
  ~SceneLightData() override {
    // A destructor's body runs before its members go, so the light is still there to be
    // deallocated before `m_owned` deletes it.
    if (m_owned->flags & ZelkLight::kAllocated) m_owned->deallocate();
  }

 private:
  std::unique_ptr<ZelkLight> m_owned;
};

// A u32 count that the bytes left can hold at `minBytes` a record; a larger
// one fails the reader, logged.
FieldReader& readCount(FieldReader& r, uint32_t& count, int32_t minBytes, const char* what,
                       const std::string& scene) {
  // On failure `count` keeps its old value, so callers test the reader before they size a list by
  // it.
  if (!r) return r;
  uint32_t n = 0;
  r.u32(n);
  if (!r) {
    logError("Can't read scene data [%s]: the file breaks off before the %s count", scene.c_str(),
             what);
    return r;
  }
  const int32_t left = r.remaining();
  // Dividing the bytes left, instead of multiplying the count, cannot overflow. With 120 bytes
  // left and 50 a sprite, 120 / 50 gives 2, so a count of 3 is refused.
  if (left < 0 || n > uint32_t(left / minBytes)) {
    logError("Can't read scene data [%s]: %s count %u is more than the file holds",
             scene.c_str(), what, n);
    return r.fail();
  }
  count = n;
  return r;
}

void readModel(FieldReader& r, SceneModelRecord& record) {
  readCutText(r, 1, record.name);
  readCutText(r, 1, record.modelName);
  readMatrix34(r, record.placement);
  boundMatrix(record.placement, kScenePlacementLimit);
  record.properties.clearEntries();
  // The property reader works on the stream itself and would not notice a failed `r`, hence the
  // test. `add` brings its result, bytes or error, into the reader's.
  if (r) r.add(readModelProperty(record.properties, r.stream()));
}

void readSprite(FieldReader& r, SceneSpriteRecord& record) {
  readCutText(r, 1, record.name);
  readCutText(r, 1, record.spriteName);
  readMatrix34(r, record.placement);
  boundMatrix(record.placement, kScenePlacementLimit);
}

// Called after each record and silent while the reader is good. The loops stop at the first
// failure, so one broken record gives one message.
void reportBroken(FieldReader& r, const std::string& scene, const char* what, uint32_t index) {
  if (r) return;
  logError("Can't read scene data [%s]: %s %u breaks off at byte %i", scene.c_str(), what, index,
           int(r.stream().tell()));
}

// Gives the light resource `key` its own copy of `light` when it has no
// header yet; a resource marked allocated is allocated again at once.
bool registerSceneLight(LightDataManager& manager, const std::string& key, ZelkLight& light) {
  LightResource* item = requestLightResource(manager, key.c_str());
  if (!item) return false;
  ResourceHolder<ZelkLightData>& holder = item->holder;
  bool allocationFailed = false;
  // A header that is already there is kept, so the first light registered under a key stays and a
  // later one of the same key is not copied.
  if (!holder.headerLoaded()) {
    ZelkLight* copy = light.clone();
    installLightHeader(holder, copy ? new SceneLightData(copy) : nullptr, allocationFailed);
  }
  // A failed allocation is reported but does not decide the result; that depends on the header
  // alone.
  if (allocationFailed) ResourceRepository::reportError(holder, "Allocation failed");
  if (!holder.headerLoaded()) return ResourceRepository::reportError(holder, "Load failed");
  return true;
}

class SceneDataReader : public WorldDataReader<SceneDataBase> {
 public:
  int32_t readHeader(const char* name, DataStream& stream,
                     ResourceHolder<SceneDataBase>& holder) override {
    return createSceneDataReader(name, stream, holder);
  }
};

SceneDataReader& sceneDataReader() {
  // One static instance gives a fixed address, which `removeSceneDataReader` compares to tell
  // whether this reader is still the installed one.
  static SceneDataReader reader;
  return reader;
}

}  // namespace

SceneData::SceneData() = default;

SceneData::~SceneData() { clear(); }

int32_t SceneData::read(DataStream& stream) {
  // Starting from empty lists lets the same object be read again without keeping records of an
  // earlier file.
  clear();
  FieldReader r(stream);
  uint32_t magic = 0;
  r.u32(magic);
  if (!r || magic != kMagic) {
    if (!r) {
      logError("Can't read scene data: the file is shorter than its magic");
    } else {
      logError("Can't read scene data: wrong magic 0x%08X", magic);
    }
    return -1;
  }
  readCutText(r, 1, name);
  if (!r) {
    logError("Can't read scene data: the file breaks off in the scene name");
    return r.result();
  }

  uint32_t count = 0;
  readCount(r, count, kMinModelBytes, "model", name);
  if (!r) return r.result();
  // The list gets its full size first and is filled in place, so after a failure its tail holds
  // default records.
  models.resize(count);
  for (uint32_t i = 0; i < count && r; ++i) {
    readModel(r, models[i]);
    reportBroken(r, name, "model", i);
  }

  readCount(r, count, kMinSpriteBytes, "sprite", name);
  if (!r) return r.result();
  sprites.resize(count);
  for (uint32_t i = 0; i < count && r; ++i) {
    readSprite(r, sprites[i]);
    reportBroken(r, name, "sprite", i);
  }

  readCount(r, count, kMinLightBytes, "light", name);
  if (!r) return r.result();
  lights.resize(count);
  for (uint32_t i = 0; i < count && r; ++i) {
    ZelkLight* light = nullptr;
    // The light is read from `stream` directly, the one that `r` wraps, so its byte count has to
    // be added to `r` by hand.
    const int32_t n = readZelkLight(stream, light);
    // The list takes the light before the result is looked at, so one handed out by a failed read
    // is still freed.
    lights[i].reset(light);
    r.add(n);
    reportBroken(r, name, "light", i);
  }

  readCount(r, count, kMinVolumeBytes, "volume", name);
  if (!r) return r.result();
  volumes.resize(count);
  for (uint32_t i = 0; i < count && r; ++i) {
    ZelkPose* pose = nullptr;
    const int32_t n = loadPoseBinary(stream, pose);
    // Owns the pose until its kind is known, so a failed read or a wrong kind frees it on the way
    // out.
    std::unique_ptr<ZelkPose> owned(pose);
    r.add(n);
    reportBroken(r, name, "volume", i);
    // Leaves before `pose` is used, since after a failed read it may still be null.
    if (!r) break;
    if (pose->poseType() != PoseType_VOLUME) {
      logError("Can't read scene data [%s]: volume %u is a %s pose", name.c_str(), i,
               poseTypeName(pose->poseType()));
      return -1;
    }
    // The cast relies on the kind test above; ownership passes from `owned` to the list without a
    // gap.
    volumes[i].reset(static_cast<ZelkPose_Volume*>(owned.release()));
  }
  if (!r) return r.result();

  // The visibility areas come last in the file, and their result joins the total that is returned.
  r.add(pvs.read(stream));
  return r.result();
}

bool SceneData::resolveLights(const char* sceneName) {
  // Without a renderer nothing can be registered, which counts as success only for a scene without
  // lights.
  if (!g_renderCore || !g_renderCore->resources) return lights.empty();
  LightDataManager& manager = g_renderCore->lightData();
  bool ok = true;
  for (size_t i = 0; i < lights.size(); ++i) {
    if (!lights[i]) continue;
    // The scene part keeps equal light names apart: "lamp" in scene "dock" becomes "dock.lamp".
    const std::string key = std::string(sceneName ? sceneName : "") + "." + lights[i]->name;
    if (registerSceneLight(manager, key, *lights[i])) continue;
    logError("Can't load scene [%s] light [%i:%s]", key.c_str(), int(i), lights[i]->name.c_str());
    ok = false;
  }
  return ok;
}

void SceneData::clear() {
  for (SceneModelRecord& record : models) record.properties.clearEntries();
  models.clear();
  // `clear` alone keeps a vector's capacity; this asks for the memory back as well.
  models.shrink_to_fit();
  sprites.clear();
  sprites.shrink_to_fit();
  lights.clear();
  lights.shrink_to_fit();
  volumes.clear();
  volumes.shrink_to_fit();
  pvs.free();
}

int32_t createSceneDataReader(const char* name, DataStream& stream,
                              ResourceHolder<SceneDataBase>& holder) {
  auto* data = new SceneData();
  // An earlier resource is deleted before the new one takes its place, so pointers into the old
  // scene data end here.
  delete holder.resource;
  holder.resource = data;
  const int32_t result = data->read(stream);
  if (result < 0) {
    delete data;
    // The holder must not keep the pointer just deleted.
    holder.resource = nullptr;
    return result;
  }
  // The result is not used: a light that cannot be registered is logged, and the scene data still
  // counts as loaded. The key takes the resource's `name`, not the name stored in the file.
  data->resolveLights(name);
  return result;
}

void installSceneDataReader() { WorldDataReader<SceneDataBase>::installed() = &sceneDataReader(); }

void removeSceneDataReader() {
  // A reference to the installed pointer itself, so that setting it to null below takes the reader
  // away.
  WorldDataReader<SceneDataBase>*& installed = WorldDataReader<SceneDataBase>::installed();
  if (installed == &sceneDataReader()) installed = nullptr;
}
