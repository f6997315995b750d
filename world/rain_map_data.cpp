// The rain map resource object: its two file forms, the index buffer of the
// cell meshes, the header reader of the rain-map holders, and generation.
#include "world/rain_map_data.h"

#include <memory>

#include "core/folders.h"
#include "core/log.h"
#include "core/memory_stream.h"
#include "core/path_table.h"
#include "core/win_file_stream.h"
#include "files/file_database.h"
#include "geometry/mesh_device.h"
#include "platform/d3d9/d3d9_backend.h"
#include "platform/files.h"
#include "world/rain_map_tracer.h"
#include "world/rain_segment_renderer.h"
#include "world/scene.h"

// A null name becomes an empty one, as std::string must not be built from null. Longer names are
// cut to the header's limit.
RainMapData::RainMapData(const char* name) : m_name(name ? name : "") {
  if (m_name.size() > RainHeader::kNameMax) m_name.resize(RainHeader::kNameMax);
}

RainMapData::~RainMapData() {
  for (RainCellSlot& slot : cellSlots) slot.dropMesh();
  m_indices.release();
}

// Returns a reference to the static pointer, so assigning through it changes the renderer for
// later generate() calls. Only the pointer is kept: a replacement must outlive its use.
RainSegmentRenderer*& RainMapData::segmentRenderer() {
  static RainTargetRenderer target;
  static RainSegmentRenderer* renderer = &target;
  return renderer;
}

int32_t RainMapData::read(DataStream& stream, bool headerMode) {
  clear();
  int32_t result = 0;
  if (headerMode) {
    RainHeader header;
    result = header.read(stream);
    if (result >= 0) {
      // Name and set-up are taken over only after the whole header has been read, so a failed
      // header read leaves the old ones in place.
      m_name = header.name;
      m_setup = header.setup;
    }
  } else {
    // The grid must match the set-up's samples per unit, so the header form has to be read, or the
    // set-up filled in, before the data form.
    result = m_grid.read(stream, m_setup.samplesPerUnit);
  }
  if (result >= 0) m_flags |= kDataLoaded;
  return result;
}

int32_t RainMapData::write(DataStream& stream, bool headerMode) const {
  if (headerMode) {
    RainHeader header;
    header.name = m_name;
    header.setup = m_setup;
    return header.write(stream);
  }
  return m_grid.write(stream);
}

void RainMapData::clear() {
  // Runs while the slots still exist, since it walks them to release their device buffers. The
  // flag test avoids the error deallocateBuffers() logs when nothing is allocated.
  if (m_flags & kBuffersAllocated) deallocateBuffers();
  for (RainCellSlot& slot : cellSlots) slot.dropMesh();
  cellSlots.clear();
  wantedCells.clear();
  m_grid.clear();
  m_flags &= ~kDataLoaded;
}

std::vector<uint32_t> rainQuadIndices(int32_t quads) {
  std::vector<uint32_t> indices;
  if (quads <= 0) return indices;
  indices.reserve(size_t(quads) * 6);
  for (uint32_t q = 0; q < uint32_t(quads); ++q) {
    const uint32_t v = 4 * q;
    // Quad 2 gives 8, 9, 10 and 11, 8, 10: two triangles sharing the diagonal from 8 to 10.
    indices.insert(indices.end(), {v, v + 1, v + 2, v + 3, v, v + 2});
  }
  return indices;
}

bool RainMapData::allocateBuffers() {
  if (m_flags & kBuffersAllocated) {
    return logError("Can't twice allocate rain map [%s] buffer.", m_name.c_str());
  }
  platform::IDirect3DDevice9* device = meshDevice();
  if (!device) return false;
  const int32_t n = m_setup.samplesPerUnit;
  // The data's load keeps n within 0..12: n x n x 100 quads stay below
  // 65536 vertices a cell.
  if (n <= 0 || n > RainGrid::kMaxSamplesPerUnit) {
    return logError("Can't allocate rain map index buffer");
  }
  m_flags |= kBuffersAllocated;
  const int32_t quads = n * n * RainGrid::kSubCellsPerCell;
  const std::vector<uint32_t> indices = rainQuadIndices(quads);
  if (!m_indices.allocateIndices(device, int32_t(indices.size())) ||
      !m_indices.fillIndices(indices.data(), 0)) {
    m_indices.release();
    // Takes back the flag set above, otherwise the next attempt would be refused as a second
    // allocation.
    m_flags &= ~kBuffersAllocated;
    return logError("Can't allocate rain map index buffer");
  }
  return true;
}

bool RainMapData::deallocateBuffers() {
  if (!(m_flags & kBuffersAllocated)) {
    return logResourceError("Can't deallocate rain map [%s]: Allocate first", m_name.c_str());
  }
  for (RainCellSlot& slot : cellSlots) {
    if (!slot.mesh) continue;
    // The mesh object stays in its slot; only its device buffer goes, and uploaded is reset to
    // match.
    slot.mesh->deviceBuffer.release();
    slot.mesh->uploaded = false;
  }
  m_indices.release();
  m_flags &= ~kBuffersAllocated;
  return true;
}

bool RainMapData::generate(Scene& scene) {
  // A device that only records draws would trace no surface at all: the
  // grid would hold nothing where the scene has ground.
  if (!renderDeviceDrawsPixels()) {
    return logError("Can't generate rain map [%s]: the render device draws no pixels",
                    m_name.c_str());
  }
  Vector3 min, max;
  scene.modelBounds(min, max);
  const std::string folder = g_paths ? g_paths->get(PATH_RAIN_SETUP_FOLDER) : std::string();
  return generateOver(min, max, segmentRenderer(), folder);
}

bool RainMapData::generateOver(const Vector3& sceneMin, const Vector3& sceneMax,
                               RainSegmentRenderer* renderer, const std::string& folder) {
  // Drops the old grid, cell meshes and index buffer before anything can fail, so a failed
  // generation leaves the object empty. After a success the buffers have to be allocated again.
  clear();
  RainTracePlan plan;
  if (!plan.make(sceneMin, sceneMax, m_setup.userMin, m_setup.userMax, m_setup.samplesPerUnit)) {
    return false;
  }
  RainMapTracer tracer;
  if (!tracer.init(plan.pixelWidth, plan.pixelHeight, renderer)) return false;
  if (!tracer.trace(plan.centreX, plan.centreZ, plan.width, plan.depth, plan.top, plan.bottom)) {
    tracer.release();
    return logError("Can't render rain for scene [%s]", m_name.c_str());
  }
  // The tracer is the height source build() samples, so it may be released only after the grid is
  // complete.
  bool ok = m_grid.build(plan.min, plan.max, m_setup.samplesPerUnit, tracer);
  tracer.release();
  MemoryStream bytes;
  if (ok && m_grid.write(bytes) < 0) ok = logError("Can't save rain map data to  RAM file");
  // The grid now lives on only in the serialized bytes; the object stays empty until the saved
  // file is read back below.
  clear();
  if (!ok) return false;

  const std::string path = joinPath(folder, m_name + ".raindata");
  if (!saveGenerated(bytes, path)) return false;
  // The rain of this run falls on what was traced: the packages keep the
  // old grid, so the written file is read back in its place.
  std::unique_ptr<WinFileStream> file = WinFileStream::openFileForRead(path);
  // This takes the normal data path with all its count checks. The set-up has not changed since
  // the build, so the samples per unit agree.
  if (!file || read(*file, false) < 0) {
    clear();
    return logError("Can't read rain data [%s] file [%s]", m_name.c_str(), path.c_str());
  }
  return true;
}

bool RainMapData::saveGenerated(MemoryStream& bytes, const std::string& path) const {
  createFoldersForFile(path);
  // A new file in place of the old one, the bytes as they are.
  std::unique_ptr<WinFileStream> file = WinFileStream::openFileForWrite(path);
  if (!file) return logError("Can't open rain data [%s] file [%s]", m_name.c_str(), path.c_str());
  if (bytes.writeBlock(*file, false, 9) < 0) {
    return logError("Can't save rain data [%s] to file [%s]", m_name.c_str(), path.c_str());
  }
  return true;
}

bool renderDeviceDrawsPixels() { return platform::deviceDrawsPixels(meshDevice()); }

namespace {

class RainMapHeaderReader final : public WorldDataReader<ZelkRainMapData> {
 public:
  int32_t readHeader(const char* name, DataStream& stream,
                     ResourceHolder<ZelkRainMapData>& holder) override {
    auto data = std::make_unique<RainMapData>(name);
    const int32_t result = data->read(stream, true);
    // On failure the unique_ptr deletes the object and the holder is left untouched. On success
    // release() hands ownership to the holder.
    if (result < 0) return result;
    holder.resource = data.release();
    return result;
  }
};

}  // namespace

void installRainMapReader() {
  // The reader is static because only its address is installed and must stay valid after this
  // returns. Calling this again installs the same object.
  static RainMapHeaderReader reader;
  WorldDataReader<ZelkRainMapData>::installed() = &reader;
}
