// The scenes' waypoint sets over their resources, and the waypoint data
// manager's text side: importing a source into ".wp", exporting a resource
// as text.
#include <cstring>
#include <memory>
#include <string>

#include "core/folders.h"
#include "core/log.h"
#include "core/memory_stream.h"
#include "core/win_file_stream.h"
#include "files/file_database.h"
#include "files/stream_file_save.h"
#include "geometry/zelk_pose.h"
#include "objects/model.h"
#include "objects/model_settings.h"
#include "objects/object_repository.h"
#include "platform/files.h"
#include "render/render_list_services.h"
#include "render/world_data_managers.h"
#include "world/pose_objects.h"
#include "world/scene_waypoints.h"
#include "world/waypoint_list.h"

namespace {

// "street#01.txt": a "#", two characters, a "." and three characters end
// the path.
bool waypointVariantSource(const std::string& path) {
  // For "street#01.txt" n is 13, so the test reads index 6, the "#", and index 9, the ".". The
  // length is tested first because n is unsigned: for a shorter path n - 7 would wrap round to a
  // huge index.
  const size_t n = path.size();
  return n >= 7 && path[n - 7] == '#' && path[n - 4] == '.';
}

// The path as the file functions take it: quotes removed, "/" as "\\".
std::string waypointSourcePath(const char* path) {
  // A null path comes out as an empty one.
  std::string out;
  for (const char* p = path ? path : ""; *p; ++p) {
    if (*p != '"') out += *p == '/' ? '\\' : *p;
  }
  return out;
}

struct WaypointRanges {
  // In order: maxRange3d, minRange3d, minRange2d, maxRange2d, minSize2d. The 3d pair has its
  // maximum first and the 2d pair its minimum, and the saving and restoring functions must agree
  // on this.
  float value[5];
};

WaypointRanges waypointActionRanges(const Model& model) {
  WaypointRanges kept;
  const float* defaults = modelActionSettings().ranges;
  // The defaults go in first, so a model without action points still yields a full set of values.
  // Only the first action point is read; further ones are not kept.
  for (int i = 0; i < 5; ++i) kept.value[i] = defaults[i];
  const auto& entries = model.actionPoints.entries;
  if (!entries.empty()) {
    const ModelActionPoint& first = entries.front();
    kept.value[0] = first.maxRange3d;
    kept.value[1] = first.minRange3d;
    kept.value[2] = first.minRange2d;
    kept.value[3] = first.maxRange2d;
    kept.value[4] = first.minSize2d;
  }
  return kept;
}

void waypointRestoreRanges(Model& model, const WaypointRanges& kept) {
  auto& entries = model.actionPoints.entries;
  // A model made without action points has nowhere to put the ranges, so they are dropped.
  if (entries.empty()) return;
  ModelActionPoint& first = entries.front();
  first.maxRange3d = kept.value[0];
  first.minRange3d = kept.value[1];
  first.minRange2d = kept.value[2];
  first.maxRange2d = kept.value[3];
  first.minSize2d = kept.value[4];
}

// Resolves the handle afresh at each call, so it also serves to fetch the new model after a pose
// was re-created. Null when the object is missing or is not a model.
Model* waypointModel(uint32_t handle) {
  GameObject* object = resolvePoseObject(handle);
  return object && object->objectType() == GameObjectType_MODEL ? dynamic_cast<Model*>(object)
                                                                : nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------
// The set

SceneWaypoints::SceneWaypoints(WaypointResource& resource, Scene* scene)
    : m_resource(resource), m_scene(scene) {}

SceneWaypoints::~SceneWaypoints() = default;

const char* SceneWaypoints::referrerName() const { return m_resource.holder.name(); }

WaypointList* SceneWaypoints::data() {
  ResourceHolder<WaypointDataInstance>& holder = m_resource.holder;
  // A busy holder is not asked to load and gives null just as a failed load does, so callers must
  // be ready for null even when the file exists.
  if (!holder.headerLoaded() && (holder.isBusy() || !holder.loadHeader())) return nullptr;
  return dynamic_cast<WaypointList*>(holder.resource);
}

bool SceneWaypoints::load() {
  const char* name = m_resource.holder.name();
  WaypointList* list = data();
  bool ok = list != nullptr;
  // The mark sits in the list, which belongs to the resource and not to this set, so a second set
  // over the same resource is refused here too. Creating the objects again would replace the ones
  // the poses already have.
  if (list && list->allocated) {
    logError("Can't allocate waypoints data: Already allocated");
    ok = false;
  } else if (list) {
    for (const std::unique_ptr<ZelkPose>& pose : list->poses) {
      if (!pose->create(0)) {
        logError("Can't initialize waypoint %s", pose->name());
        ok = false;
      }
    }
    // Marked even after a failed pose, so that the deallocation releases
    // the objects the others made.
    list->allocated = true;
    // The holder's flag goes with the list's mark; deallocate takes it off again.
    m_resource.holder.flags |= ResourceHolderBase::kAllocated;
  }
  if (!ok) return logError("Waypoints initialize: Can't load WP [%s] data", name);
  return true;
}

bool SceneWaypoints::adoptRestoredObjects() {
  WaypointList* list = data();
  if (!list) {
    return logError("Waypoints initialize: Can't load WP [%s] data", m_resource.holder.name());
  }
  list->allocated = true;
  m_resource.holder.flags |= ResourceHolderBase::kAllocated;
  return true;
}

bool SceneWaypoints::available() const {
  const ResourceHolder<WaypointDataInstance>& holder = m_resource.holder;
  if (holder.headerLoaded()) return true;
  // Only asks whether the file is known, without loading it. With no file database, a set has data
  // only if its header is already loaded.
  return g_fileDatabase && g_fileDatabase->findFile(holder.kind().headerExtension, holder.name(),
                                                    holder.kind().group) != 0;
}

void SceneWaypoints::deallocate() {
  ResourceHolder<WaypointDataInstance>& holder = m_resource.holder;
  // Looks at the holder directly because data() would load the resource just to release it.
  auto* list = holder.headerLoaded() ? dynamic_cast<WaypointList*>(holder.resource) : nullptr;
  if (!list) return;
  if (!list->allocated) {
    logError("Can't deallocate waypoints data: Allocate first");
    return;
  }
  list->releaseAllocation(0);
  holder.flags &= ~ResourceHolderBase::kAllocated;
}

bool SceneWaypoints::push() {
  // The set registers with the resource before its poses are pushed. That result is returned only
  // if the data was there and each pose was pushed; otherwise the answer is false whatever the
  // registration said.
  const bool registered = m_resource.pushSet(*this, flags);
  WaypointList* list = data();
  bool ok = list != nullptr;
  if (list) {
    for (const std::unique_ptr<ZelkPose>& pose : list->poses) {
      // A pose that refuses does not keep the later ones from being pushed.
      if (!pose->push()) ok = false;
    }
  }
  if (!ok) return logError("Waypoints PUSH: Can't load WP [%s] data", m_resource.holder.name());
  return registered;
}

bool SceneWaypoints::pop() {
  // Unregistering comes before the data is fetched, so it takes place even when the list can't be
  // had.
  const bool unregistered = m_resource.popSet(*this, flags);
  WaypointList* list = data();
  bool ok = list != nullptr;
  if (list) {
    for (const std::unique_ptr<ZelkPose>& pose : list->poses) {
      if (!pose->pop(0)) ok = false;
    }
  }
  if (!ok) return logError("Waypoints POP: Can't load WP [%s] data", m_resource.holder.name());
  return unregistered;
}

void SceneWaypoints::releaseCheck() {
  if (!pushed()) return;
  logError("Found unreleased waypoint data [%s]", m_resource.holder.name());
  pop();
}

ZelkPose* SceneWaypoints::find(int32_t kind, const char* name, bool report) {
  WaypointList* list = data();
  ZelkPose* pose = list ? list->find(name) : nullptr;
  if (!pose && report) {
    const char* type = poseTypeName(kind);
    logError("Can't find [%s] with name [%s]", type ? type : "", name ? name : "");
  }
  return pose;
}

ZelkPose* SceneWaypoints::findCamera(const char* name, bool report) {
  ZelkPose* pose = find(PoseType_CAMERA, name, report);
  // find matches by name alone, so the type is checked here. A Point pose of that name gives null
  // without a message, even with report set.
  return pose && pose->poseType() == PoseType_CAMERA ? pose : nullptr;
}

ZelkPose* SceneWaypoints::findNearest(const char* prefix, const Vector3& point) {
  const size_t length = prefix ? std::strlen(prefix) : 0;
  // No pose name is long enough to begin with such a prefix, so the search ends before the data is
  // loaded.
  if (length > ZelkPose::kNameMax) return nullptr;
  WaypointList* list = data();
  if (!list) return nullptr;
  ZelkPose* nearest = nullptr;
  float best = 0.0f;
  for (const std::unique_ptr<ZelkPose>& pose : list->poses) {
    const PoseType type = pose->poseType();
    if (type != PoseType_POINT && type != PoseType_MODEL) continue;
    if (prefix && std::strncmp(pose->name(), prefix, length) != 0) continue;
    Vector3 offset = pose->transform.t;
    offset.subtract(point);
    // The squared distance orders poses just as the distance would, without a root: an offset of
    // (3, 4, 0) gives 25 and beats (0, 6, 0) with 36.
    const float distance = dot(offset, offset);
    // best starts at 0, which no distance could beat, so the first candidate is let in by the null
    // test. The strict comparison keeps the earlier pose in the list when two are equally near.
    if (!nearest || distance < best) {
      nearest = pose.get();
      best = distance;
    }
  }
  return nearest;
}

bool SceneWaypoints::updateModelLinks(bool allowVisible, bool force) {
  WaypointList* list = data();
  // The only case that returns false; a model that could not be made again does not change the
  // result.
  if (!list) return false;
  for (const std::unique_ptr<ZelkPose>& entry : list->poses) {
    if (entry->poseType() != PoseType_MODEL) continue;
    auto& pose = static_cast<ZelkPose_Model&>(*entry);
    if (pose.modelName[0] != '$') continue;
    Model* old = waypointModel(pose.object);
    // A pose whose model is gone skips these tests and simply gets a new one, with no index to ask
    // for and no ranges to restore.
    if (old) {
      // Holds under force as well: a model that is not shown or not present is left alone.
      if (!old->shownAndPresent()) continue;
      // allowVisible lifts this test only, while force lifts this one and the next.
      if (!force && !allowVisible && (old->flags & Model::kInView)) continue;
      // Not yet seen since it was placed: no need for another variant.
      if (!force && (old->flags & Model::kPlacedUnseen)) continue;
    }
    // Taken for one pose at a time and dropped at the end of each round, so poses that are passed
    // over never take the lock.
    SoundSectionLock lock;
    WaypointRanges kept{};
    if (old) {
      // The ranges and the handle's index must be read before the release, after which old may no
      // longer point to a live model. Requesting that index lets the new model take the old one's
      // place, so handles held elsewhere still find it.
      kept = waypointActionRanges(*old);
      if (g_objects) g_objects->setRequestedIndex(int32_t(old->handle().index()));
      pose.release();
    }
    pose.create(0);
    // A creation that registered nothing leaves no request for a later one.
    if (old && g_objects) g_objects->setRequestedIndex(0);
    if (old) {
      // From here old serves only as a sign that there was a model. The new one is fetched through
      // the pose, and if none was made the kept ranges are dropped.
      if (Model* made = waypointModel(pose.object)) waypointRestoreRanges(*made, kept);
    }
  }
  return true;
}

// ---------------------------------------------------------------------------
// The manager's waypoint operations

void WaypointDataManager::releaseAll() {
  for (ResourceItem<WaypointDataInstance>* item : items) item->holder.release();
}

SceneWaypoints* WaypointDataManager::createSceneWaypoints(WaypointResource& resource,
                                                          Scene& scene) {
  if (resource.holder.isBusy()) {
    logError("Can't crate waypoint resources [%s]", resource.holder.name());
  }
  // The caller owns the returned set and has to delete it.
  return new SceneWaypoints(resource, &scene);
}

namespace {

// Steps 1 to 4 of an import: the source read into `bytes` in the ".wp"
// layout; `skipped` for a variant source, which is left alone.
bool waypointBuild(const char* source, const char* name, MemoryStream& bytes, bool& skipped) {
  const std::string path = waypointSourcePath(source);
  skipped = waypointVariantSource(path);
  // Success with nothing in bytes, so callers must look at skipped before they use the buffer.
  if (skipped) return true;
  if (g_fileDatabase && !g_fileDatabase->isReady()) g_fileDatabase->init(false);
  std::unique_ptr<WinFileStream> file = WinFileStream::openFileForRead(path);
  if (!file) return logError("Can't open waypoint source file [%s]", path.c_str());
  WaypointList list;
  const int32_t read = list.readText(*file, path.c_str());
  file.reset();
  // Only a negative count is a failure; a source that yields zero is still written out.
  if (read < 0) return logError("Can't import waypoint data [%s]", path.c_str());
  if (list.write(bytes) < 0) {
    return logResourceError("Can't save waypoints[%s] data to RAM file", name ? name : "");
  }
  return true;
}

}  // namespace

bool WaypointDataManager::compileSource(const char* source, DataStream& destination,
                                        const char* name) {
  MemoryStream bytes;
  bool skipped = false;
  if (!waypointBuild(source, name, bytes, skipped)) return false;
  // A variant source counts as success and leaves the destination untouched.
  if (skipped) return true;
  if (!g_fileDatabase || !g_fileDatabase->refuseStreamSave(bytes, &destination, 1)) {
    return logError("Failed while write waypoints to file [%s]", name ? name : "");
  }
  return true;
}

bool WaypointDataManager::importText(const char* source, const char* destination,
                                     const char* name) {
  MemoryStream bytes;
  bool skipped = false;
  if (!waypointBuild(source, name, bytes, skipped)) return false;
  if (skipped) return true;
  // The destination gets the same treatment as the source: quotes go and "out/town.wp" becomes
  // "out\town.wp". It is opened only after the build has succeeded, so a source that can't be read
  // does not touch it.
  const std::string target = waypointSourcePath(destination);
  // A destination that existed keeps its content when the stream save refuses.
  const StreamFileSave saved = streamSaveToFile(bytes, target);
  if (saved == StreamFileSave::kOpenFailed) {
    return logError("Can't open waypoint destination file [%s]", target.c_str());
  }
  if (saved == StreamFileSave::kRefused) {
    return logError("Failed while write waypoints to file [%s]", target.c_str());
  }
  return true;
}

int32_t WaypointDataManager::exportText(DataStream& stream, const char* name) {
  WaypointResource* resource = request(name);
  WaypointList* list = nullptr;
  if (resource) {
    ResourceHolder<WaypointDataInstance>& holder = resource->holder;
    // The same rule as in SceneWaypoints::data: a loaded header is used as it is, and a busy
    // holder is not asked to load.
    if (holder.headerLoaded() || (!holder.isBusy() && holder.loadHeader())) {
      list = dynamic_cast<WaypointList*>(holder.resource);
    }
  }
  if (!list) {
    logError("Can't export to file waypoint resource [%s]", name ? name : "");
    return -1;
  }
  return list->writeText(stream);
}
