// A mesh on the device: the upload of its streams and indices (shared with
// its variants) and the draw of one part or of one stream's run of parts.
#include <algorithm>

#include "core/log.h"
#include "geometry/mesh_device.h"
#include "geometry/zelk_mesh.h"

// Uploads vertex streams and indices to the Direct3D 9 device and draws ranges of them. A draw on
// an unprepared mesh runs prepareDevice, which uploads streams, then indices, and sets kPrepared
// only when both steps succeed. The upload steps also serve variants with their own lists and
// buffers, but the material lookup and the bad mark always belong to this mesh.
bool ZelkMesh::streamVertexAnimated(size_t i) const {
  for (const auto& part : parts) {
    if (part->range.stream == i && part->material.vertexAnimation() > 0) return true;
  }
  return false;
}

bool ZelkMesh::uploadStreams(MeshStreamList& list, int uploadFlags, const char* modelName) {
  platform::IDirect3DDevice9* device = meshDevice();
  if (!device) return false;
  for (size_t i = 0; i < list.size(); ++i) {
    if (!list[i]) continue;
    // Once a vertex-animated stream is met, the streams after it upload the
    // same way.
    if (streamVertexAnimated(i)) uploadFlags |= kUploadVertexAnimated;
    // This test comes after the flag is set, so an already uploaded stream still passes it on. If
    // only stream 1 is vertex-animated, stream 0 uploads without the flag and streams 1 and 2 with
    // it.
    if (list[i]->uploaded) continue;
    if (list[i]->uploadToDevice(device, uploadFlags)) continue;
    // The entry is emptied, not erased, because parts refer to streams by position.
    list[i].reset();
    logError("Can't allocate mesh stream [%s:%i] : Removed", modelName ? modelName : "NULL", int(i));
  }
  return true;
}

bool ZelkMesh::uploadIndices(DxIndexBuffer& buffer, const std::vector<uint32_t>& source,
                             const char* modelName, const char* elementName) {
  platform::IDirect3DDevice9* device = meshDevice();
  if (!device) return false;
  if (buffer.allocated()) return true;
  if (buffer.allocateIndices(device, int32_t(source.size())) && buffer.fillIndices(source.data(), 0)) {
    return true;
  }
  buffer.release();
  logSystemError("Create BAD mesh [%s.%s]", modelName ? modelName : "NULL", elementName ? elementName : "");
  // The mark lands on the mesh even when the buffer is a variant's, and stops further draws
  // through drawPart. The streams uploaded so far are then dropped as well.
  flags |= kEmptyOrBad;
  deallocate(0);
  return false;
}

bool ZelkMesh::prepareDevice(const char* modelName, const char* elementName) {
  if (emptyOrBad() || streams.empty()) return false;
  // A missing device fails without marking the mesh bad, so a later draw tries again.
  if (!uploadStreams(streams, 0, modelName)) return false;
  if (!uploadIndices(indexBuffer, indices, modelName, elementName)) return false;
  flags |= kPrepared;
  return true;
}

bool ZelkMesh::drawPart(int32_t index, const char* modelName, const char* elementName) {
  if (emptyOrBad()) return false;
  if (!prepared() && !prepareDevice(modelName, elementName)) return false;
  lastUse = meshClockNow();

  uint32_t stream = 0;
  uint32_t vertices = 0;
  uint32_t firstIndex = 0;
  uint32_t triangles = 0;
  if (index >= 0) {
    if (index >= partCount()) return false;
    const MeshPartRange& range = parts[size_t(index)]->range;
    stream = range.stream;
    vertices = range.vertexCount;
    firstIndex = range.firstIndex;
    triangles = range.triangleCount;
  } else {
    // -1 - index, computed without overflowing at the lowest index.
    stream = uint32_t(-(index + 1));
    // Index -1 selects stream 0 and index -3 selects stream 2.
    if (stream >= streams.size()) return false;
    size_t first = 0;
    while (first < parts.size() && parts[first]->range.stream != stream) ++first;
    if (first == parts.size()) return false;
    firstIndex = parts[first]->range.firstIndex;
    // Triangles add up because the run is drawn as one index range, so its parts' indices must be
    // adjacent. Parts with streams 0, 0, 1, 0 and 10, 20, 5, 8 triangles draw 30 for index -1; the
    // last part is outside the run. Vertices take the maximum, as the parts share one stream.
    for (size_t i = first; i < parts.size() && parts[i]->range.stream == stream; ++i) {
      triangles += parts[i]->range.triangleCount;
      vertices = std::max(vertices, parts[i]->range.vertexCount);
    }
  }
  // Catches streams whose upload failed, which leave the mesh prepared but their entry null.
  if (stream >= streams.size() || !streams[stream]) return false;
  return drawMeshRange(streams[stream]->deviceBuffer, indexBuffer, vertices, firstIndex, triangles);
}
