// The rain map of one scene as its resource holder owns it: the set-up read
// from the ".rain" header, the height grid read from ".raindata", the shared
// index buffer of the cell meshes, and the generation that traces the scene
// and stores a new ".raindata".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "geometry/dx_index_buffer.h"
#include "render/world_data_kinds.h"
#include "world/rain_cells.h"
#include "world/rain_grid.h"
#include "world/rain_setup.h"

class MemoryStream;
class RainSegmentRenderer;

class RainMapData final : public ZelkRainMapData {
 public:
  static constexpr uint32_t kDataLoaded = 0x2;
  static constexpr uint32_t kBuffersAllocated = 0x4;

  explicit RainMapData(const char* name);
  ~RainMapData() override;

  const char* name() const { return m_name.c_str(); }
  uint32_t flags() const { return m_flags; }
  RainSetup& setup() { return m_setup; }
  const RainGrid& grid() const { return m_grid; }
  RainGrid& grid() { return m_grid; }
  DxIndexBuffer& indexBuffer() { return m_indices; }

  // The header form (name and set-up) or the data form (the grid). Reading
  // clears the grid first; a successful read sets the loaded flag.
  int32_t read(DataStream& stream, bool headerMode);
  int32_t write(DataStream& stream, bool headerMode) const;
  // Device buffers released, the grid and the cell slots freed (their
  // meshes deleted), not loaded; set-up and name stay.
  void clear();

  // The index buffer for n x n x 100 quads.
  bool allocateBuffers();
  // The index buffer and the device buffer of every cell mesh.
  bool deallocateBuffers();

  // Traces `scene` and saves the grid as the scene's ".raindata"; the object
  // is left empty.
  bool generate(Scene& scene) override;
  // The generation over given scene bounds with the given renderer, saving
  // into `folder`; the written file is then read back, so the object holds
  // the new grid (loaded) when this succeeds.
  bool generateOver(const Vector3& sceneMin, const Vector3& sceneMax,
                    RainSegmentRenderer* renderer, const std::string& folder);

  // ResourceObject
  int32_t readData(DataStream& stream, const char* name) override { return read(stream, false); }
  void freeData() override { clear(); }
  bool allocate(const char* name) override { return allocateBuffers(); }
  void releaseAllocation(int flag) override { deallocateBuffers(); }

  // The renderer generation traces with: the render core's "ProcRainMap"
  // target unless another is put in its place.
  static RainSegmentRenderer*& segmentRenderer();

  // What the scene's rain draws with: the slots that keep the cells' meshes
  // and the cells wanted this frame.
  std::vector<RainCellSlot> cellSlots;
  std::vector<RainWantedCell> wantedCells;

 private:
  // Writes the data form into a new file at `path`, its folders made.
  bool saveGenerated(MemoryStream& bytes, const std::string& path) const;

  std::string m_name;
  uint32_t m_flags = 0;
  RainSetup m_setup;
  RainGrid m_grid;
  DxIndexBuffer m_indices;
};

// The six indices of every quad q: 4q, 4q+1, 4q+2, 4q+3, 4q, 4q+2.
std::vector<uint32_t> rainQuadIndices(int32_t quads);

// Whether the render device rasterises: the software device only records
// its draws, so a trace through it finds no surface.
bool renderDeviceDrawsPixels();

// Installs the ".rain" header reader into the rain-map holders.
void installRainMapReader();
