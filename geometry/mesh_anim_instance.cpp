// A skinned object's own streams: their allocation in the layout the device
// draws, the palette the skinning reads, their refresh and their draw. The
// per-vertex skinning is in mesh_skinning.cpp.
#include "geometry/mesh_anim_instance.h"

#include <algorithm>

#include "core/log.h"
#include "geometry/mesh_device.h"

// Gives one object its own copies of the mesh's weighted streams, skins them on the CPU and draws
// them with the mesh's index buffer. The stream list runs parallel to the mesh's, and a null entry
// means that the mesh's own stream is drawn. The first draw or update allocates; `kFromUpdate`
// keeps those two methods from calling each other in a circle. `update` works on the vertices in
// memory, and `uploadAll` then brings them to the device.
MeshAnimInstance::MeshAnimInstance(ZelkMesh& owner) : mesh(&owner) {}

MeshAnimInstance::~MeshAnimInstance() {
  if (!streams.empty()) logError("Vertex stream in mesh anim_instance is allocated, deallocate first");
  if (allocated()) deallocate(0);
  discardStreams();
}

void MeshAnimInstance::discardStreams() {
  for (auto& stream : streams) {
    if (stream) stream->deviceBuffer.release();
  }
  streams.clear();
}

// True does not promise streams: an empty mesh also gives true, without `kAllocated`. That is why
// callers test `allocated()` again.
bool MeshAnimInstance::allocate(const char* modelName, const char* elementName) {
  if (allocated()) {
    logError("Mesh anim_instance already allocated. Deallocate first");
    return true;
  }
  flags |= kAllocating;
  // Leaves with `kAllocating` still set, which is what makes `drawPart` refuse from then on.
  if (mesh->emptyOrBad() || mesh->streams.empty()) return true;
  // Only an empty mesh refuses the instance for good; anything else is
  // tried again at the next draw.
  if ((!mesh->prepared() && !mesh->prepareDevice(modelName, elementName)) || !meshDevice()) {
    flags &= ~uint32_t(kAllocating);
    return false;
  }
  const bool fixedFunction = meshDeviceFixedFunction();
  discardStreams();
  // Same length as the mesh's list, so one index serves both; entries for streams without weights
  // stay null.
  streams.resize(mesh->streams.size());
  bool any = false;
  for (size_t i = 0; i < mesh->streams.size(); ++i) {
    ZelkMeshStream* source = mesh->streams[i].get();
    if (!source || !source->hasBlendWeights()) continue;
    const int layout = fixedFunction ? vertexLayoutFallback(source->layoutId()) : source->layoutId();
    streams[i] = createMeshStream(uint32_t(layout), source->vertexCount());
    any = any || streams[i] != nullptr;
  }
  if (!any) {
    streams.clear();
    flags &= ~uint32_t(kAllocating);
    return false;
  }
  flags = (flags & ~uint32_t(kAllocating)) | kAllocated;
  // `kAllocated` has to be set before this call, or `update` would start another allocation. The
  // plain copy comes before the upload so that the device gets filled vertices.
  if ((flags & kFromUpdate) == 0) update(nullptr, 0);
  mesh->uploadStreams(streams, kDynamicStream, modelName);
  return true;
}

// Also returns true when there was nothing to allocate or the allocation failed, so the result
// does not tell whether vertices were written.
bool MeshAnimInstance::update(const Matrix34* boneMatrices, int32_t count) {
  if (!allocated()) {
    flags |= kFromUpdate;
    const bool ok = allocate(nullptr, nullptr);
    flags &= ~uint32_t(kFromUpdate);
    if (!ok || !allocated()) return true;
  }
  const size_t shared = std::min(streams.size(), mesh->streams.size());
  if (!boneMatrices || count <= 0) {
    for (size_t i = 0; i < shared; ++i) {
      if (streams[i] && mesh->streams[i]) streams[i]->copyVerticesFrom(*mesh->streams[i]);
    }
    return true;
  }
  // Bones that move no vertex, and slots past the palette, leave their
  // palette entries zero.
  const int32_t bones = int32_t(mesh->bones.size());
  std::vector<Matrix34> palette(size_t(bones), Matrix34(0.0f));
  // Reorders from bone order to palette order: if bone 5 has palette slot 2, `boneMatrices[5]`
  // lands in `palette[2]`. With fewer matrices than bones, the slots of the remaining bones stay
  // zero too.
  for (int32_t i = 0; i < bones && i < count; ++i) {
    const int32_t slot = mesh->bones[size_t(i)].palette();
    if (slot >= 0 && slot < bones) palette[size_t(slot)] = boneMatrices[i];
  }
  for (size_t i = 0; i < shared; ++i) {
    ZelkMeshStream* own = streams[i].get();
    ZelkMeshStream* source = mesh->streams[i].get();
    if (!own || !source || own->vertexCount() == 0) continue;
    skinMeshStream(*source, *own, palette.data(), bones);
  }
  return true;
}

// Goes on after a failed stream, so the others are still refreshed.
bool MeshAnimInstance::uploadAll() {
  bool ok = true;
  for (auto& stream : streams) {
    if (stream && !stream->writeToDevice(platform::D3DLOCK_DISCARD)) ok = false;
  }
  return ok;
}

bool MeshAnimInstance::drawPart(int32_t part, const char* modelName, const char* elementName) {
  if ((flags & kAllocating) != 0) return false;
  if (!allocated() && (!allocate(modelName, elementName) || !allocated())) return false;
  if (part < 0 || part >= mesh->partCount()) return false;
  const MeshPartRange& range = mesh->parts[size_t(part)]->range;
  if (range.stream >= streams.size() || !meshDevice()) return false;
  const double now = meshClockNow();
  lastUse = now;
  // The mesh is stamped as well, because its index buffer is used even when the vertices are the
  // instance's own.
  mesh->lastUse = now;
  // The mesh's index buffer (and its unskinned streams) may have aged out
  // while this instance kept its own streams.
  if (!mesh->prepared() && !mesh->prepareDevice(modelName, elementName)) return false;
  // An own stream has the vertex count of its source, so the mesh's indices fit either one.
  ZelkMeshStream* stream = streams[range.stream].get();
  if (!stream && range.stream < mesh->streams.size()) stream = mesh->streams[range.stream].get();
  if (!stream) return false;
  return drawMeshRange(stream->deviceBuffer, mesh->indexBuffer, range.vertexCount, range.firstIndex,
                       range.triangleCount);
}

bool MeshAnimInstance::deallocate(int) {
  if (!allocated()) return logError("Can't deallocate mesh anim_instance: allocate first");
  discardStreams();
  flags &= ~uint32_t(kAllocated);
  return true;
}
