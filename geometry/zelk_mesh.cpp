// A mesh's life: allocation, deallocation, release and ageing of its device
// data and of its variants. Uploading and drawing are in zelk_mesh_draw.cpp,
// instancing membership in zelk_mesh_instances.cpp.
#include "geometry/zelk_mesh.h"

#include <algorithm>

#include "core/log.h"
#include "geometry/mesh_anim_instance.h"
#include "geometry/mesh_device.h"
#include "geometry/mesh_instance.h"
#include "render/render_cache_settings.h"

// Controls how long a mesh and its variants, the anim instances and instancing groups, keep their
// device data. With mesh caching off, allocate builds that data ahead of drawing; with caching on,
// the first draw builds it and releaseUnusedDeviceData drops it after an idle period. Dropping
// device buffers keeps the vertices and indices in memory, from which they can be built again.
// Only release(3) frees those too, and variants should be destroyed before it.
ZelkMesh::ZelkMesh() : morphChannels(createMeshMorphChannels()) {}

ZelkMesh::~ZelkMesh() {
  // An owner that forgot to release hears about its variants from release.
  release(3);
}

int32_t ZelkMesh::largestVertexCount() const {
  int32_t largest = 0;
  for (const auto& stream : streams) {
    if (stream) largest = std::max(largest, stream->vertexCount());
  }
  // Before the data is loaded the parts are all there is to go by.
  for (const auto& part : parts) {
    // The part count is unsigned, so it is capped before the cast: 3000000000 becomes 2147483647
    // instead of a negative number.
    largest = std::max(largest, int32_t(std::min<uint32_t>(part->range.vertexCount, INT32_MAX)));
  }
  return largest;
}

void ZelkMesh::releaseDeviceBuffers() {
  for (auto& stream : streams) {
    if (!stream) continue;
    stream->deviceBuffer.release();
    // Clearing this mark makes uploadStreams send the stream again, and clearing kPrepared below
    // makes the next draw call prepareDevice. kEmptyOrBad is left set, so a bad mesh is not
    // retried.
    stream->uploaded = false;
  }
  indexBuffer.release();
  flags &= ~uint32_t(kPrepared);
}

bool ZelkMesh::deallocate(int mode) {
  releaseDeviceBuffers();
  for (auto& instance : animInstances) {
    if (!instance->deallocate(mode)) logError("Fail to deallocate mesh anim_instance");
  }
  for (auto& group : instanceGroups) {
    if (!group->allocated()) continue;
    if (!group->deallocate(mode)) logError("Fail to deallocate mesh instance");
  }
  return true;
}

bool ZelkMesh::allocate(const char* modelName, const char* elementName) {
  if (renderCacheSettings().meshCaching) return true;
  if (!prepareDevice(modelName, elementName)) return false;
  // Variants that are already allocated are skipped, so a repeated call only fills gaps.
  for (auto& instance : animInstances) {
    if (instance->allocated()) continue;
    if (!instance->allocate(modelName, elementName)) logError("Fail to allocate mesh anim_instance");
  }
  for (auto& group : instanceGroups) {
    if (group->allocated()) continue;
    if (!group->allocate(modelName, elementName)) logError("Fail to allocate mesh instance");
  }
  return true;
}

void ZelkMesh::release(int mode) {
  if ((mode & 2) == 0) return;
  deallocate(mode);
  if (mode != 3) return;
  indices.clear();
  indices.shrink_to_fit();
  flags &= ~uint32_t(kDataLoaded);
  if (!pendingInstances.empty()) logError("Not all mesh instance requests deleted");
  pendingInstances.clear();
  if (!animInstances.empty()) {
    logError("ZelkMesh:release() -> first release mesh anim_instances");
    for (auto& instance : animInstances) instance->discardStreams();
    // Pointers handed out by createAnimInstance are dangling from here on.
    animInstances.clear();
  }
  if (!instanceGroups.empty()) {
    logError("ZelkMesh:release() -> first release mesh instances");
    for (auto& group : instanceGroups) group->discard();
    instanceGroups.clear();
  }
  if (prepared()) deallocate(mode);
  for (auto& stream : streams) {
    if (stream) stream->deviceBuffer.release();
  }
  streams.clear();
  indexBuffer.release();
  for (auto& part : parts) part->material.releaseTextures();
  parts.clear();
  bones.clear();
  if (morphChannels) morphChannels->clear();
  baked = MeshBakedAnimation();
  flags &= ~uint32_t(kDataLoaded);
}

bool ZelkMesh::validateTextures() {
  bool ok = true;
  for (auto& part : parts) {
    if (!part->material.validateTextures()) ok = false;
  }
  return ok;
}

MeshAnimInstance* ZelkMesh::createAnimInstance() {
  if (bones.empty()) return nullptr;
  animInstances.push_back(std::make_unique<MeshAnimInstance>(*this));
  // The mesh keeps ownership. The list may grow without moving the instance, since it holds
  // pointers, so the result stays valid until the instance is destroyed.
  return animInstances.back().get();
}

void ZelkMesh::destroyAnimInstance(MeshAnimInstance* instance) {
  for (size_t i = 0; i < animInstances.size(); ++i) {
    if (animInstances[i].get() != instance) continue;
    // Held in a local, the instance is destroyed only on return, when the list is whole again. The
    // last entry fills the gap, so order is not kept; an unknown pointer changes nothing.
    std::unique_ptr<MeshAnimInstance> gone = std::move(animInstances[i]);
    animInstances[i] = std::move(animInstances.back());
    animInstances.pop_back();
    return;
  }
}

void ZelkMesh::releaseUnusedDeviceData() {
  const RenderCacheSettings& cache = renderCacheSettings();
  if (!cache.meshCaching) return;
  const double now = meshClockNow();
  const double keep = double(cache.meshCacheTime);
  // A first visit only starts the clock of something never drawn.
  auto idle = [now, keep](double& lastUse) {
    // With a keep time of 30, something unstamped and visited at 100 is stamped 100 and has an
    // idle time of 0; it is dropped on the first visit after 130 unless drawn in between.
    if (lastUse <= 0.0) lastUse = now;
    return now - lastUse > keep;
  };
  if (prepared() && idle(lastUse)) releaseDeviceBuffers();
  for (auto& group : instanceGroups) {
    // Only device data goes; the group stays in the list with its members.
    if (group->allocated() && idle(group->lastUse)) group->deallocate(0);
  }
  for (auto& instance : animInstances) {
    if (instance->allocated() && idle(instance->lastUse)) instance->deallocate(0);
  }
}
