// The wanted cells, the slots, the cell mesh and the shares of the rain.
#include "world/rain_cells.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "core/random.h"
#include "objects/intersection_obbox.h"
#include "world/rain_grid.h"
#include "world/rain_setup.h"

void RainCellSlot::dropMesh() {
  if (mesh) mesh->deviceBuffer.release();
  mesh.reset();
}

int32_t clampRainField(int32_t cells) { return std::min(std::max(cells, 0), kRainFieldMax); }

int32_t rainCameraCell(float camera, float origin) {
  const float cell = (camera - origin) * 0.1f;
  // Far outside any grid: keep the cell number in range; such a camera
  // sees no cell of the grid anyway.
  if (!(std::fabs(cell) < 1.0e8f)) return cell < 0.0f ? -100000000 : 100000000;
  return int32_t(cell);
}

int32_t rainCellValidCount(const RainGrid& grid, int32_t cellX, int32_t cellZ) {
  if (cellX < 0 || cellZ < 0 || cellX >= grid.cellsX || cellZ >= grid.cellsZ) return 0;
  const size_t index = size_t(cellZ) * size_t(grid.cellsX) + size_t(cellX);
  return index < grid.validCount.size() ? grid.validCount[index] : 0;
}

void collectRainCells(const RainGrid& grid, int32_t cx, int32_t cz, int32_t fx, int32_t fz,
                      const Intersection* frustum, std::vector<RainWantedCell>& out) {
  out.clear();
  fx = clampRainField(fx);
  fz = clampRainField(fz);
  const float reach = std::sqrt(float(fx * fx + fz * fz));
  IntersectionOBBox box;
  for (int64_t x = int64_t(cx) - fx; x <= int64_t(cx) + fx; ++x) {
    if (x < 0 || x >= grid.cellsX) continue;
    for (int64_t z = int64_t(cz) - fz; z <= int64_t(cz) + fz; ++z) {
      if (z < 0 || z >= grid.cellsZ) continue;
      RainWantedCell cell;
      cell.cellX = int32_t(x);
      cell.cellZ = int32_t(z);
      const float dx = float(x - cx), dz = float(z - cz);
      cell.share = reach > 0.0f ? std::sqrt(dx * dx + dz * dz) / reach : 0.0f;
      if (frustum && rainCellValidCount(grid, cell.cellX, cell.cellZ) > 0) {
        Matrix34 at(1.0f);
        at.t = Vector3(grid.origin.x + 10.0f * float(x) + 5.0f, grid.origin.y + 50.0f,
                       grid.origin.z + 10.0f * float(z) + 5.0f);
        box.setupHalfSizes(at, Vector3(5.0f, 50.0f, 5.0f));
        cell.visible = frustum->intersects(&box);
      }
      out.push_back(cell);
    }
  }
}

void assignRainSlots(std::vector<RainCellSlot>& slots, int32_t count,
                     const std::vector<RainWantedCell>& wanted) {
  if (count < 0) count = 0;
  slots.resize(size_t(count));
  for (RainCellSlot& slot : slots) slot.flags &= ~RainCellSlot::kInUse;
  auto take = [](RainCellSlot& slot, const RainWantedCell& cell) {
    slot.share = cell.share;
    slot.flags = cell.visible ? (slot.flags | RainCellSlot::kVisible)
                              : (slot.flags & ~RainCellSlot::kVisible);
    slot.flags |= RainCellSlot::kInUse;
  };
  // The held cells first, so that a cell handed out below never takes the
  // slot (and mesh) of a cell wanted further on.
  std::vector<const RainWantedCell*> left;
  for (const RainWantedCell& cell : wanted) {
    auto held = std::find_if(slots.begin(), slots.end(), [&](const RainCellSlot& s) {
      return s.holdsCell && !s.inUse() && s.cellX == cell.cellX && s.cellZ == cell.cellZ;
    });
    if (held != slots.end()) {
      take(*held, cell);
    } else {
      left.push_back(&cell);
    }
  }
  auto free = slots.begin();
  for (const RainWantedCell* cell : left) {
    free = std::find_if(free, slots.end(), [](const RainCellSlot& s) { return !s.inUse(); });
    if (free == slots.end()) break;
    free->dropMesh();
    free->flags = 0;
    free->holdsCell = true;
    free->cellX = cell->cellX;
    free->cellZ = cell->cellZ;
    take(*free, *cell);
  }
}

namespace {

constexpr int kStride = 40;  // position, normal, uv, second uv
constexpr int kQuadBytes = 4 * kStride;
static_assert(sizeof(float) * 10 == kStride, "a vertex is ten floats");

// The stored sample of sub-cell (k, l) of a cell, x sample m, z sample r;
// false when the sub-cell is not stored or the table points outside the
// samples.
struct CellSamples {
  const RainGrid& grid;
  size_t cellIndex;
  int32_t n;
  int32_t first;
  size_t storedCount;

  const int16_t* subCell(int32_t k, int32_t l) const {
    const size_t at = cellIndex * size_t(RainGrid::kSubCellsPerCell) + size_t(l) * 10 + size_t(k);
    if (at >= grid.subCells.size() || first < 0) return nullptr;
    const uint8_t entry = grid.subCells[at];
    if (entry == 0) return nullptr;
    const size_t stored = size_t(first) + entry - 1;
    if (stored >= storedCount) return nullptr;
    return grid.samples.data() + stored * size_t(n) * size_t(n);
  }
};

inline bool hasSurface(int16_t sample) { return float(sample) / 32.0f > kRainNoSurface; }

}  // namespace

std::unique_ptr<ZelkMeshStream> buildRainCellMesh(const RainGrid& grid, const RainSetup& setup,
                                                  int32_t cellX, int32_t cellZ,
                                                  MersenneTwister& random) {
  const int32_t n = grid.samplesPerUnit;
  if (n <= 0 || n > RainGrid::kMaxSamplesPerUnit) return nullptr;
  if (rainCellValidCount(grid, cellX, cellZ) <= 0) return nullptr;
  const size_t cellIndex = size_t(cellZ) * size_t(grid.cellsX) + size_t(cellX);
  if (cellIndex >= grid.firstStored.size()) return nullptr;
  const CellSamples cell{grid, cellIndex, n, grid.firstStored[cellIndex],
                         grid.samples.size() / (size_t(n) * size_t(n))};

  // The quads are those found, not the stored count: a file whose count
  // disagrees with its samples still gives a mesh within 16-bit indices.
  int32_t quads = 0;
  for (int32_t k = 0; k < 10; ++k) {
    for (int32_t l = 0; l < 10; ++l) {
      const int16_t* s = cell.subCell(k, l);
      if (!s) continue;
      for (int32_t i = 0; i < n * n; ++i) quads += hasSurface(s[i]) ? 1 : 0;
    }
  }
  if (quads == 0) return nullptr;
  std::unique_ptr<ZelkMeshStream> mesh = createMeshStream(kRainCellLayout, 4 * quads);
  if (!mesh || mesh->vertexCount() != 4 * quads || mesh->stride() != kStride) return nullptr;

  const float inverseN = 1.0f / float(n);
  const float low = setup.dropRandomLow, high = setup.dropRandomHigh;
  const float scale = float(setup.dropValueScale), base = float(setup.dropValueBase);
  // A set-up without frames draws frame 0 of a one-frame texture.
  const uint32_t frames = setup.dropFrames > 0 ? uint32_t(setup.dropFrames) : 1u;
  const float across = setup.dropFramesAcross > 0 ? float(setup.dropFramesAcross) : 1.0f;
  const float cornerX = grid.origin.x + 10.0f * float(cellX);
  const float cornerZ = grid.origin.z + 10.0f * float(cellZ);

  // What a quad's four vertices share, drawn in sample order.
  struct Quad {
    float x, h, z, p, u0, u1, v;
  };
  std::vector<Quad> made;
  made.reserve(size_t(quads));
  for (int32_t m = 0; m < n; ++m) {
    for (int32_t r = 0; r < n; ++r) {
      for (int32_t k = 0; k < 10; ++k) {
        for (int32_t l = 0; l < 10; ++l) {
          const int16_t* s = cell.subCell(k, l);
          if (!s) continue;
          const int16_t sample = s[r * n + m];
          if (!hasSurface(sample)) continue;
          Quad q;
          q.h = float(sample) / 32.0f;
          const float jx = (float(random.nextUnit()) - 0.5f) * inverseN;
          const float jz = (float(random.nextUnit()) - 0.5f) * inverseN;
          const float r1 = float(random.nextUnit());
          const float r2 = float(random.nextUnit());
          q.v = (low + r1 * (high - low)) * scale + base;
          q.p = r2 * q.v;
          const uint32_t frame = random.nextWord() % frames;
          q.u0 = float(frame) / across;
          q.u1 = float(frame + 1) / across;
          q.x = cornerX + float(k) + float(m) * inverseN + jx;
          q.z = cornerZ + float(l) + float(r) * inverseN + jz;
          made.push_back(q);
        }
      }
    }
  }

  // The quads are drawn from the front of the stream by share; the swaps
  // spread the thinning over the whole cell. As many swaps as quads (the
  // valid count of consistent data), so that a stored count out of line
  // with the samples cannot make this loop long. The swaps move quad
  // numbers; the vertices are written once, in the swapped order.
  std::vector<uint32_t> order(made.size());
  for (uint32_t i = 0; i < uint32_t(order.size()); ++i) order[i] = i;
  for (int32_t i = 0; i < quads; ++i) {
    const uint32_t g = random.nextWord() % uint32_t(quads);
    const uint32_t s = random.nextWord() % uint32_t(quads);
    if (g != s) std::swap(order[g], order[s]);
  }
  uint8_t* out = mesh->vertexData();
  for (uint32_t index : order) {
    const Quad& q = made[index];
    const float vertices[4 * 10] = {q.x, q.h, q.z, q.p, 1.0f, 0.0f, -0.5f, 1.0f, q.u0, q.v,  //
                                    q.x, q.h, q.z, q.p, 1.0f, 0.0f, -0.5f, 0.0f, q.u0, q.v,  //
                                    q.x, q.h, q.z, q.p, 1.0f, 0.0f, 0.5f,  0.0f, q.u1, q.v,  //
                                    q.x, q.h, q.z, q.p, 1.0f, 0.0f, 0.5f,  1.0f, q.u1, q.v};
    std::memcpy(out, vertices, sizeof vertices);
    out += kQuadBytes;
  }
  return mesh;
}

float rainDropShare(float density, float power, float t) {
  return density * (power - t) * (power - t);
}

float rainRippleShare(float density, float power, float t) { return density * (power - t * t); }

int32_t rainTriangleCount(int32_t quads, float share) {
  if (quads <= 0 || !(share > 0.0f)) return 0;
  const double wanted = double(quads) * double(share);
  if (wanted >= double(quads)) return quads;
  const int32_t c = int32_t(wanted);
  return c > 0 ? c : 0;
}
