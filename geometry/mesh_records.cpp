// The mesh record in both modes, its parts and bounding boxes.
#include "geometry/mesh_records.h"

#include <cstring>
#include <memory>
#include <vector>

#include "core/field_io.h"
#include "core/log.h"
#include "core/matrix_fields.h"
#include "core/text_fields.h"
#include "core/value_limits.h"
#include "geometry/vertex_layouts.h"
#include "geometry/zelk_mesh_stream.h"
#include "geometry/zelk_mesh.h"

namespace {

// The least a part can take: its range, the material header with four
// disabled slots, and its box.
constexpr int32_t kMinPartBytes = 6 * 4 + 116 + 4 + kMeshBoundingBoxBytes;
// Magic, layout id and vertex count.
constexpr int32_t kMinStreamRecordBytes = 12;
// The device buffer holds 16-bit indices.
constexpr uint32_t kIndexLimit = 65536;

// Parts are appended to the mesh's list, so the release has to come before them. The two flags at
// the end follow what the mesh holds by then and are settled even when a read failed.
int32_t readHeaderMode(ZelkMesh& mesh, DataStream& stream, bool hasBaked) {
  mesh.release(3);
  FieldReader r(stream);
  uint32_t magic = 0;
  uint32_t partCount = 0;
  r.u32(magic).check(magic == kZelkMeshMagic);
  // With the box at 64 bytes a part takes at least 24 + 116 + 4 + 64 = 208 bytes, so 1000 bytes
  // left admit a count of 4 but not 5. A damaged count fails here, before it can size the reserve.
  r.count(partCount, kMinPartBytes);
  if (r) {
    mesh.parts.reserve(partCount);
    for (uint32_t i = 0; i < partCount && r; ++i) {
      mesh.parts.push_back(std::make_unique<MeshPart>());
      r.add(readMeshPart(*mesh.parts.back(), stream));
    }
  }
  readMatrix34(r, mesh.transform);
  readMatrix34(r, mesh.skinBase);
  // The two record readers open their own reader on the stream and know nothing of a failure held
  // in r, so each call is guarded; add() then takes in the byte count or the error.
  if (r) r.add(readMeshBoundingBox(mesh.box, stream));
  if (r) r.add(readMeshSkinData(mesh, stream, hasBaked));

  if (mesh.parts.empty()) {
    mesh.flags |= ZelkMesh::kEmptyOrBad;
  } else {
    mesh.flags &= ~uint32_t(ZelkMesh::kEmptyOrBad);
  }
  // The flag follows the matrices rather than hasBaked: an element can be baked while this level
  // stores an empty block, and then the flag is cleared.
  if (mesh.baked.matrices.empty()) {
    mesh.flags &= ~uint32_t(ZelkMesh::kBakedAnimation);
  } else {
    mesh.flags |= ZelkMesh::kBakedAnimation;
  }
  return r.result();
}

// A damaged file must fail here rather than make the first draw read
// outside the device buffers.
bool partsFitData(const ZelkMesh& mesh, const char* modelName, const char* elementName) {
  const char* model = modelName ? modelName : "NULL";
  const char* element = elementName ? elementName : "";
  for (size_t i = 0; i < mesh.indices.size(); ++i) {
    if (mesh.indices[i] < kIndexLimit) continue;
    logError("Mesh [%s.%s]: index %u (%u) does not fit a 16-bit index buffer", model, element,
             unsigned(i), unsigned(mesh.indices[i]));
    return false;
  }
  for (size_t p = 0; p < mesh.parts.size(); ++p) {
    const MeshPartRange& range = mesh.parts[p]->range;
    const bool streamPresent = range.stream < mesh.streams.size() && mesh.streams[range.stream];
    // Summed in 64 bits: a first index of 4294967295 with 2 indices would wrap to 1 in 32 bits and
    // seem to lie inside the list.
    const uint64_t end = uint64_t(range.firstIndex) + range.indexCount;
    const uint32_t vertices = streamPresent ? uint32_t(mesh.streams[range.stream]->vertexCount()) : 0;
    // The product is 64-bit for the same reason: 1431655766 triangles times 3 would wrap to 2. The
    // triangles need not use up the indices, so 7 indices allow 2 triangles.
    bool fits = streamPresent && range.vertexCount <= vertices && end <= mesh.indices.size() &&
                uint64_t(range.triangleCount) * 3 <= range.indexCount;
    // The loop runs only once end is known to lie within the list, so the subscript holds. Indices
    // are compared with the stream's full vertex count, not with the part's own vertexCount.
    for (uint64_t i = range.firstIndex; fits && i < end; ++i) fits = mesh.indices[size_t(i)] < vertices;
    if (fits) continue;
    logError("Mesh [%s.%s]: part %u lies outside its stream %u or the index list", model, element,
             unsigned(p), unsigned(range.stream));
    return false;
  }
  return true;
}

bool reachable(float v) { return withinLimit(v, kMeshValueLimit); }
bool reachable(const Matrix34& m) { return matrixWithinLimit(m, kMeshValueLimit); }

// The float components of a layout and how many floats each holds.
constexpr struct {
  // Blend indices have no row: skinning takes them as four packed bytes, and those bits read as a
  // float would mean nothing.
  VertexComponent component;
  int floats;
} kFloatComponents[] = {{kVertexPosition, 3}, {kVertexNormal, 3},       {kVertexBinormal, 3},
                        {kVertexUv, 2},       {kVertexUv2, 2},          {kVertexLightmapUv, 2},
                        {kVertexBlendWeights, 4}};

// The first vertex of `s` with a float out of reach, or -1.
int32_t unreachableVertex(ZelkMeshStream& s) {
  // -1 also comes back when the layout id is unknown or no vertex bytes can be had, since there is
  // nothing to walk; it means no bad float was found, not that floats were looked at.
  if (!isVertexLayoutId(s.layoutId())) return -1;
  const VertexLayout& layout = vertexLayout(s.layoutId());
  const uint8_t* bytes = s.vertexData();
  if (!bytes) return -1;
  for (int32_t v = 0; v < s.vertexCount(); ++v) {
    const uint8_t* vertex = bytes + size_t(v) * size_t(layout.stride);
    for (const auto& c : kFloatComponents) {
      if (!layout.has(c.component)) continue;
      for (int k = 0; k < c.floats; ++k) {
        float value;
        std::memcpy(&value, vertex + layout.offset[c.component] + 4 * k, sizeof value);
        if (!reachable(value)) return v;
      }
    }
  }
  return -1;
}

// A damaged file must fail here rather than hand the device vertices or
// bone matrices that are not numbers or lie out of its reach.
bool valuesInReach(ZelkMesh& mesh, const char* modelName, const char* elementName) {
  const char* model = modelName ? modelName : "NULL";
  const char* element = elementName ? elementName : "";
  for (size_t i = 0; i < mesh.streams.size(); ++i) {
    if (!mesh.streams[i]) continue;
    const int32_t vertex = unreachableVertex(*mesh.streams[i]);
    if (vertex < 0) continue;
    logError("Mesh [%s.%s]: stream %u vertex %i holds a value out of reach", model, element,
             unsigned(i), int(vertex));
    return false;
  }
  // Bones, baked matrices and the two transforms were filled by the header read; they are tested
  // here, with the vertices, so that the data read settles the whole mesh.
  for (const MeshBone& bone : mesh.bones) {
    if (reachable(bone.offset) && reachable(bone.bind)) continue;
    logError("Mesh [%s.%s]: bone [%s] has a matrix out of reach", model, element,
             bone.name.c_str());
    return false;
  }
  for (const Matrix34& m : mesh.baked.matrices) {
    if (reachable(m)) continue;
    logError("Mesh [%s.%s]: its baked animation has a matrix out of reach", model, element);
    return false;
  }
  if (!reachable(mesh.transform) || !reachable(mesh.skinBase)) {
    logError("Mesh [%s.%s]: its transform is out of reach", model, element);
    return false;
  }
  return true;
}

// Needs the header read first, since the parts it checks come from there. kDataLoaded is set here
// only after the streams, the indices and both checks have succeeded.
int32_t readDataMode(ZelkMesh& mesh, DataStream& stream, const char* modelName,
                     const char* elementName) {
  FieldReader r(stream);
  uint32_t magic = 0;
  uint32_t streamCount = 0;
  r.u32(magic).check(magic == kZelkMeshMagic);
  r.count(streamCount, kMinStreamRecordBytes);
  if (!r) return r.result();
  if (streamCount != mesh.streams.size()) mesh.streams.resize(streamCount);
  for (auto& entry : mesh.streams) {
    if (entry) {
      r.add(entry->read(stream));
    } else {
      r.add(readMeshStream(stream, entry));
    }
    if (!r) return r.result();
  }

  uint32_t indexCount = 0;
  r.count(indexCount, 4);
  if (!r) return r.result();
  // Read into a local list so that a file cut short leaves the mesh's former indices alone; the
  // vertex streams above have been overwritten by then.
  std::vector<uint32_t> indices(indexCount);
  for (uint32_t& index : indices) r.u32(index);
  if (!r) return r.result();
  mesh.indices = std::move(indices);

  // The first check that fails ends the test, so a damaged mesh logs one error. All the bytes were
  // read by now, yet -1 is returned so that the caller's read fails too.
  if (!partsFitData(mesh, modelName, elementName) ||
      !valuesInReach(mesh, modelName, elementName)) {
    mesh.flags |= ZelkMesh::kEmptyOrBad;
    return -1;
  }
  mesh.flags |= ZelkMesh::kDataLoaded;
  return r.result();
}

}  // namespace

// 12 bytes of half size, 48 of transform and 4 of bone index make up kMeshBoundingBoxBytes. The
// smallest part and mesh sizes are built on that constant, so a change of fields must change it
// too.
int32_t readMeshBoundingBox(MeshBoundingBox& box, DataStream& stream) {
  FieldReader r(stream);
  readVector3(r, box.halfSize);
  readMatrix34(r, box.transform);
  r.i32(box.boneIndex);
  return r.result();
}

int32_t writeMeshBoundingBox(const MeshBoundingBox& box, DataStream& stream) {
  FieldWriter w(stream);
  writeVector3(w, box.halfSize);
  writeMatrix34(w, box.transform);
  w.i32(box.boneIndex);
  return w.result();
}

int32_t readMeshPart(MeshPart& part, DataStream& stream) {
  FieldReader r(stream);
  MeshPartRange& range = part.range;
  r.u32(range.stream).u32(range.carried).u32(range.vertexCount);
  r.u32(range.firstIndex).u32(range.indexCount).u32(range.triangleCount);
  if (r) r.add(part.material.read(stream));
  if (r) r.add(readMeshBoundingBox(part.box, stream));
  return r.result();
}

int32_t writeMeshPart(const MeshPart& part, DataStream& stream) {
  FieldWriter w(stream);
  const MeshPartRange& range = part.range;
  w.u32(range.stream).u32(range.carried).u32(range.vertexCount);
  w.u32(range.firstIndex).u32(range.indexCount).u32(range.triangleCount);
  if (w) w.add(part.material.write(stream));
  if (w) w.add(writeMeshBoundingBox(part.box, stream));
  return w.result();
}

int32_t readZelkMesh(ZelkMesh& mesh, DataStream& stream, bool headerMode, bool hasBaked,
                     const char* modelName, const char* elementName) {
  return headerMode ? readHeaderMode(mesh, stream, hasBaked)
                    : readDataMode(mesh, stream, modelName, elementName);
}

int32_t writeZelkMesh(ZelkMesh& mesh, DataStream& stream, bool headerMode, bool hasBaked) {
  FieldWriter w(stream);
  w.u32(kZelkMeshMagic);
  if (headerMode) {
    // Rounds down, so 8 indices give 2 triangles, and keeps the rule the data read tests:
    // triangles times 3 within the index count. The mesh in memory is changed, not just the
    // record.
    for (auto& part : mesh.parts) part->range.triangleCount = part->range.indexCount / 3;
    w.u32(uint32_t(mesh.parts.size()));
    for (const auto& part : mesh.parts) {
      if (w) w.add(writeMeshPart(*part, stream));
    }
    writeMatrix34(w, mesh.transform);
    writeMatrix34(w, mesh.skinBase);
    if (w) w.add(writeMeshBoundingBox(mesh.box, stream));
    if (w) w.add(writeMeshSkinData(mesh, stream, hasBaked));
    return w.result();
  }
  w.u32(uint32_t(mesh.streams.size()));
  for (auto& entry : mesh.streams) {
    // A stream dropped by a failed upload has nothing left to write.
    w.check(entry != nullptr);
    // The check has already failed the writer for a null entry, so this test also keeps the null
    // from being dereferenced.
    if (w) w.add(entry->write(stream));
  }
  w.u32(uint32_t(mesh.indices.size()));
  for (uint32_t index : mesh.indices) w.u32(index);
  return w.result();
}
