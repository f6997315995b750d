// An instancing group's members and its combined device data: every
// member's copy of the vertices in world space, one after the other, and
// the index list that draws each member's copy of a part together.
#include "geometry/mesh_instance.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "core/log.h"
#include "geometry/mesh_device.h"
#include "geometry/vertex_layouts.h"

namespace {

// Joins the copies of one mesh shown by several models into shared streams, so that a part of all
// members is drawn in one call. Adding or removing a member drops the device data, and the next
// `drawPart` rebuilds it through `allocate` and `build`. `build` collects one world transform per
// member, in member order, and both the vertices and the indices are laid out in that order. The
// draw multiplies the mesh's part ranges by the member count, so the buffers must match the
// current list.
float determinant(const Matrix33& m) {
  const Vector3& x = m.row[0];
  const Vector3& y = m.row[1];
  const Vector3& z = m.row[2];
  return x.x * (y.y * z.z - y.z * z.y) - x.y * (y.x * z.z - y.z * z.x) + x.z * (y.x * z.y - y.y * z.x);
}

// Copies bytes because a vertex field may lie at any offset, where reading through a `Vector3`
// pointer would not be allowed.
inline Vector3 load3(const uint8_t* at) {
  Vector3 v;
  std::memcpy(&v, at, sizeof v);
  return v;
}

inline void store3(uint8_t* at, const Vector3& v) { std::memcpy(at, &v, sizeof v); }

// Treats the vector as a row times the matrix, so (1, 0, 0) comes out as `row[0]`. The translation
// is left out, as directions need.
inline Vector3 rotated(const Matrix34& m, const Vector3& v) {
  const Vector3* r = m.axes.row;
  return Vector3(v.x * r[0].x + v.y * r[1].x + v.z * r[2].x, v.x * r[0].y + v.y * r[1].y + v.z * r[2].y,
                 v.x * r[0].z + v.y * r[1].z + v.z * r[2].z);
}

inline Vector3 transformed(const Matrix34& m, const Vector3& v) {
  Vector3 p = rotated(m, v);
  return p.addVector3(m.t);
}

}  // namespace

MeshInstance::MeshInstance(ZelkMesh& owner, MeshInstanceKey groupKey)
    : mesh(&owner), key(std::move(groupKey)) {}

// Leftovers are logged but still released by `discard`.
MeshInstance::~MeshInstance() {
  if (!streams.empty()) logError("Release mesh instance streams before destructor");
  if (indexBuffer.allocated()) logError("Release mesh instance index stream before destructor");
  if (!members.empty()) logError("Release mesh instance requests before destructor");
  discard();
}

bool MeshInstance::hasMember(const MeshInstanceMember* model) const {
  return std::find(members.begin(), members.end(), model) != members.end();
}

// The group keeps only the address, so a model has to be removed before it goes away.
bool MeshInstance::addModel(MeshInstanceMember& model, int32_t element) {
  if (hasMember(&model)) {
    return logError("Can't PUSH instance model [%s] element [%s]: Already instanced", model.memberName(),
                    model.elementName(element));
  }
  // Once full, one more member would carry the combined vertices past what
  // 16-bit indices reach.
  if (full()) return false;
  members.push_back(&model);
  model.setElementFlag(element, kElementFlagInstanced, true);
  // The combined buffers hold the old number of copies while `drawPart` multiplies by the new one,
  // so they have to go.
  if (allocated()) deallocate(0);
  // Looks one member ahead. With 20000 vertices, two members leave room, since 3 * 20000 is 60000;
  // the third sets the flag, since 4 * 20000 is 80000. The product is 64-bit so that it can't
  // overflow.
  if (int64_t(mesh->largestVertexCount()) * (int64_t(members.size()) + 1) > kMaxGroupVertices) flags |= kFull;
  return true;
}

// The last member takes the freed place, which changes the order. That does no harm, because the
// device data built in the old order is dropped below.
bool MeshInstance::removeModel(MeshInstanceMember& model, int32_t element) {
  auto at = std::find(members.begin(), members.end(), &model);
  if (at == members.end()) return false;
  *at = members.back();
  members.pop_back();
  if (members.empty()) members.shrink_to_fit();
  model.setElementFlag(element, kElementFlagInstanced, false);
  if (allocated()) deallocate(0);
  // Worked out afresh, since one member fewer may make room again.
  flags &= ~uint32_t(kFull);
  if (int64_t(mesh->largestVertexCount()) * (int64_t(members.size()) + 1) > kMaxGroupVertices) flags |= kFull;
  return true;
}

void MeshInstance::releaseStreams() {
  for (auto& stream : streams) {
    if (stream) stream->deviceBuffer.release();
  }
  streams.clear();
}

// Unlike `deallocate`, this also empties the member list, and it does not clear the members'
// instanced flags.
void MeshInstance::discard() {
  releaseStreams();
  indexBuffer.release();
  members.clear();
  flags &= ~uint32_t(kAllocated);
}

// Each part gets one block that starts at n times its first index, with the members' copies one
// after the other in it. For 3 members and a part with first index 6 and 6 indices, the block
// starts at 18 and the copies at 18, 24 and 30. This lets `drawPart` cover all members with one
// range.
std::vector<uint32_t> MeshInstance::buildIndices(const std::vector<Matrix34>& transforms) const {
  const size_t n = members.size();
  const std::vector<uint32_t>& source = mesh->indices;
  std::vector<uint32_t> out(n * source.size(), 0u);
  for (const auto& part : mesh->parts) {
    const MeshPartRange& range = part->range;
    const size_t first = range.firstIndex;
    // Compared by subtraction, so a large start and count can't wrap around; the first test keeps
    // the difference from going below zero.
    const size_t count = range.indexCount;
    // A range outside the index list draws nothing of its own.
    if (first > source.size() || count > source.size() - first) continue;
    const ZelkMeshStream* stream =
        range.stream < mesh->streams.size() ? mesh->streams[range.stream].get() : nullptr;
    const uint32_t vertices = stream ? uint32_t(stream->vertexCount()) : 0u;
    for (size_t h = 0; h < n; ++h) {
      uint32_t* target = out.data() + n * first + h * count;
      // Member h's vertices start at h times the stream's vertex count, as `fillStreams` lays them
      // out. With 100 vertices, index 7 of member 2 becomes 207.
      const uint32_t shift = uint32_t(h) * vertices;
      for (size_t j = 0; j < count; ++j) target[j] = source[first + j] + shift;
      // Moving into world space with a positive determinant turns the
      // stored winding around.
      if (determinant(transforms[h].axes) > 0.0f) {
        // Swapping the outer corners turns (0, 1, 2) into (2, 1, 0), which reverses the winding.
        // It is decided per member, since a mirrored one has a negative determinant and keeps the
        // stored order.
        for (size_t t = 0; t + 2 < count; t += 3) std::swap(target[t], target[t + 2]);
      }
    }
  }
  return out;
}

// Writes the members' vertices in the order of `transforms`, each field moved from its source
// offset to its target offset, as the two layouts may differ.
void MeshInstance::fillStreams(const std::vector<Matrix34>& transforms) {
  for (size_t i = 0; i < streams.size(); ++i) {
    ZelkMeshStream* target = streams[i].get();
    ZelkMeshStream* source = mesh->streams[i].get();
    if (!target || !source) continue;
    const VertexLayout& from = vertexLayout(source->layoutId());
    const VertexLayout& to = vertexLayout(target->layoutId());
    const int32_t vertices = source->vertexCount();
    // The target must have room for every member's copy, or the loop below would write past its
    // end.
    if (int64_t(vertices) * int64_t(transforms.size()) > target->vertexCount()) continue;
    // Offsets in locals, and -1 for what either side lacks: the vertex
    // stores would otherwise make the compiler read the layouts again for
    // every vertex.
    const int inStride = from.stride;
    const int outStride = to.stride;
    const int inPosition = from.offset[kVertexPosition];
    const int outPosition = to.offset[kVertexPosition];
    // A field is copied only when both layouts have it.
    const bool normal = from.has(kVertexNormal) && to.has(kVertexNormal);
    const bool binormal = from.has(kVertexBinormal) && to.has(kVertexBinormal);
    const bool uv = from.has(kVertexUv) && to.has(kVertexUv);
    const bool lightmap = from.has(kVertexLightmapUv) && to.has(kVertexLightmapUv);
    const bool colour = from.has(kVertexColor) && to.has(kVertexColor);
    const int inNormal = from.offset[kVertexNormal], outNormal = to.offset[kVertexNormal];
    const int inBinormal = from.offset[kVertexBinormal], outBinormal = to.offset[kVertexBinormal];
    const int inUv = from.offset[kVertexUv], outUv = to.offset[kVertexUv];
    const int inLightmap = from.offset[kVertexLightmapUv], outLightmap = to.offset[kVertexLightmapUv];
    const int inColour = from.offset[kVertexColor], outColour = to.offset[kVertexColor];
    uint8_t* out = target->vertexData();
    for (const Matrix34& member : transforms) {
      const Matrix34 m = member;  // a local no vertex store can alias
      const uint8_t* in = source->vertexData();
      // `in` starts over for each member while `out` runs on, which puts the copies end to end.
      for (int32_t k = 0; k < vertices; ++k, in += inStride, out += outStride) {
        store3(out + outPosition, transformed(m, load3(in + inPosition)));
        // Normals and binormals are turned but not renormalised, so a scaling transform changes
        // their length.
        if (normal) store3(out + outNormal, rotated(m, load3(in + inNormal)));
        if (binormal) store3(out + outBinormal, rotated(m, load3(in + inBinormal)));
        if (uv) std::memcpy(out + outUv, in + inUv, 8);
        if (lightmap) std::memcpy(out + outLightmap, in + inLightmap, 8);
        if (colour) std::memcpy(out + outColour, in + inColour, 4);
      }
    }
  }
}

// The size is checked before the old streams are released, so a refused build leaves them as they
// were.
bool MeshInstance::build(std::vector<uint32_t>& combinedIndices) {
  const int64_t n = int64_t(members.size());
  int32_t largest = 0;
  for (const auto& stream : mesh->streams) {
    if (stream) largest = std::max(largest, stream->vertexCount());
  }
  // The parts may have promised fewer vertices than the streams brought.
  if (n * largest > kMaxGroupVertices + 1) {
    return logError("Mesh instance [%s] of %i models is too large: %lld vertices", key.name.c_str(), int(n),
                    static_cast<long long>(n * largest));
  }
  const bool fixedFunction = meshDeviceFixedFunction();
  releaseStreams();
  streams.resize(mesh->streams.size());
  for (size_t i = 0; i < mesh->streams.size(); ++i) {
    const ZelkMeshStream* source = mesh->streams[i].get();
    if (!source) continue;
    const int layout = fixedFunction ? vertexLayoutFallback(source->layoutId()) : source->layoutId();
    streams[i] = createMeshStream(uint32_t(layout), int32_t(n) * source->vertexCount());
  }
  std::vector<Matrix34> transforms;
  transforms.reserve(members.size());
  for (MeshInstanceMember* member : members) {
    // The transform is baked into the vertices here, so a member that moves later shows it only
    // after a rebuild.
    transforms.push_back(member->meshWorldTransform(mesh->transform));
  }
  combinedIndices = buildIndices(transforms);
  fillStreams(transforms);
  return true;
}

// An empty mesh gives true without `kAllocated`, so `drawPart` tests the flag again. The mesh data
// must be loaded, since `build` reads its vertices and indices from memory.
bool MeshInstance::allocate(const char* modelName, const char* elementName) {
  if (allocated()) {
    logError("Mesh instance already allocated. Deallocate first");
    return true;
  }
  if (mesh->emptyOrBad() || mesh->streams.empty()) return true;
  if (!mesh->dataLoaded() || !meshDevice() || members.empty()) return false;
  std::vector<uint32_t> combined;
  if (!build(combined)) return false;
  mesh->uploadStreams(streams, kDynamicStream, modelName);
  if (!mesh->uploadIndices(indexBuffer, combined, modelName, elementName)) {
    // Without indices the streams are of no use; releasing them leaves the group plainly
    // unallocated for the next try.
    releaseStreams();
    return false;
  }
  flags |= kAllocated;
  return true;
}

// The members stay, which is what lets the next draw rebuild the buffers.
bool MeshInstance::deallocate(int) {
  if (!allocated()) return logError("Can't deallocate mesh instance: allocate first");
  releaseStreams();
  indexBuffer.release();
  flags &= ~uint32_t(kAllocated);
  return true;
}

bool MeshInstance::drawPart(int32_t part, const char* modelName, const char* elementName) {
  if (!allocated() && (!allocate(modelName, elementName) || !allocated())) return false;
  lastUse = meshClockNow();
  if (part < 0 || part >= mesh->partCount()) return false;
  const MeshPartRange& range = mesh->parts[size_t(part)]->range;
  if (range.stream >= streams.size() || !streams[range.stream] || !meshDevice()) return false;
  const uint64_t n = members.size();
  // Scales the part's range to the whole group: 3 members and a range of 100 vertices, first index
  // 6 and 2 triangles give 300, 18 and 6. The products are 64-bit so that the test below sees an
  // overflow before they are narrowed.
  const uint64_t vertices = n * range.vertexCount;
  const uint64_t first = n * range.firstIndex;
  const uint64_t triangles = n * range.triangleCount;
  if (vertices > UINT32_MAX || first > UINT32_MAX || triangles > UINT32_MAX) return false;
  return drawMeshRange(streams[range.stream]->deviceBuffer, indexBuffer, uint32_t(vertices), uint32_t(first),
                       uint32_t(triangles));
}
