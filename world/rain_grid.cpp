// Reading, writing and building the rain map's height grid.
#include "world/rain_grid.h"

#include <cmath>

#include "core/field_io.h"
#include "core/log.h"

namespace {

// A grid of more cells than this is not a scene's ground plan (a 10 km
// square); it bounds what a malformed box or file makes us allocate.
constexpr int64_t kMaxCells = 1000 * 1000;

// Empties the grid before logging, so no failed read leaves half-filled lists behind. Callers drop
// the bool through a comma expression and return their own error code.
bool gridFailed(RainGrid& grid, const char* what) {
  grid.clear();
  return logError("Rain map data: %s", what);
}

}  // namespace

int16_t rainSampleOf(float height) {
  const float scaled = height * 32.0f;
  // The negated test also catches NaN, which ends up as -32768, since converting it to an integer
  // would be undefined. Otherwise the cast truncates: 12.34 scales to 394.88 and is stored as 394,
  // while -1000 gives exactly -32000, the no-surface sample.
  if (!(scaled > -32768.0f)) return -32768;
  if (scaled > 32767.0f) return 32767;
  return int16_t(scaled);
}

int32_t RainGrid::storedSubCells() const {
  int32_t stored = 0;
  // Every stored sub-cell has one nonzero table byte, so this count is also the number of n x n
  // blocks in samples.
  for (uint8_t entry : subCells) stored += entry != 0;
  return stored;
}

// Leaves samplesPerUnit as it was; read() and build() set it themselves afterwards.
void RainGrid::clear() {
  origin = Vector3();
  cellsX = cellsZ = 0;
  firstStored.clear();
  validCount.clear();
  subCells.clear();
  samples.clear();
}

int32_t RainGrid::read(DataStream& stream, int32_t expectedSamplesPerUnit) {
  clear();
  FieldReader r(stream);
  r.i32(samplesPerUnit).f32(origin.x).f32(origin.y).f32(origin.z).i32(cellsX).i32(cellsZ);
  if (!r) return gridFailed(*this, "truncated"), r.result();
  if (samplesPerUnit < 0 || samplesPerUnit > kMaxSamplesPerUnit) {
    gridFailed(*this, "samples per unit out of range");
    return -1;
  }
  if (samplesPerUnit != expectedSamplesPerUnit) {
    gridFailed(*this, "samples per unit differ from the setup");
    return -1;
  }
  // The product is taken in 64 bits because two large counts from a file could overflow 32.
  // Passing this test also keeps cells x 100 at 100 million or less, which fits the 32-bit counts
  // below.
  if (cellsX < 0 || cellsZ < 0 || int64_t(cellsX) * cellsZ > kMaxCells) {
    gridFailed(*this, "invalid cell count");
    return -1;
  }
  const uint32_t cells = uint32_t(cellsX) * uint32_t(cellsZ);
  uint32_t count = 0;
  r.count(count, 4).check(count == cells);
  if (r) firstStored.resize(count);
  // Testing r on each pass ends the loop at the first failed read instead of running through the
  // remaining entries.
  for (uint32_t i = 0; r && i < count; ++i) r.i32(firstStored[i]);
  r.count(count, 4).check(count == cells);
  if (r) validCount.resize(count);
  for (uint32_t i = 0; r && i < count; ++i) r.i32(validCount[i]);
  r.count(count, 1).check(count == cells * kSubCellsPerCell);
  if (r) {
    subCells.resize(count);
    r.bytes(subCells.data(), int32_t(count));
  }
  if (!r) return gridFailed(*this, "invalid cell lists"), r.result();
  const int32_t stored = storedSubCells();
  const uint32_t perSubCell = uint32_t(samplesPerUnit * samplesPerUnit);
  r.count(count, 2).check(count == uint32_t(stored) * perSubCell);
  if (r) samples.resize(count);
  for (uint32_t i = 0; r && i < count; ++i) r.i16(samples[i]);
  if (!r) return gridFailed(*this, "invalid sample count"), r.result();
  // Every stored sub-cell a table entry points at must exist.
  for (uint32_t cell = 0; cell < cells; ++cell) {
    const int32_t first = firstStored[cell];
    if (first < -1 || first >= stored) return gridFailed(*this, "invalid first sub-cell"), -1;
    for (int32_t s = 0; s < kSubCellsPerCell; ++s) {
      const uint8_t entry = subCells[cell * kSubCellsPerCell + s];
      // An entry is 1 + the place in the cell's run, so its block is first + entry - 1. With first
      // 7 and entry 3 that is block 9, which needs at least 10 stored blocks. A cell whose first
      // is -1 may have no entries.
      if (entry && (first < 0 || first + entry - 1 >= stored)) {
        return gridFailed(*this, "invalid sub-cell table"), -1;
      }
    }
  }
  return r.result();
}

int32_t RainGrid::write(DataStream& stream) const {
  FieldWriter w(stream);
  w.i32(samplesPerUnit).f32(origin.x).f32(origin.y).f32(origin.z).i32(cellsX).i32(cellsZ);
  w.u32(uint32_t(firstStored.size()));
  for (int32_t v : firstStored) w.i32(v);
  w.u32(uint32_t(validCount.size()));
  for (int32_t v : validCount) w.i32(v);
  w.u32(uint32_t(subCells.size())).bytes(subCells.data(), int32_t(subCells.size()));
  w.u32(uint32_t(samples.size()));
  for (int16_t v : samples) w.i16(v);
  return w.result();
}

bool RainGrid::build(const Vector3& min, const Vector3& max, int32_t n,
                     const RainHeightSource& heights) {
  clear();
  if (n < 0 || n > kMaxSamplesPerUnit) {
    return logError("Can't build rain map: %i samples per unit out of range", n);
  }
  const float extentX = max.x - min.x, extentZ = max.z - min.z;
  if (!std::isfinite(extentX) || !std::isfinite(extentZ) || !std::isfinite(min.y) ||
      !(extentX > 0.0f) || !(extentZ > 0.0f)) {
    return logError("Can't build rain map: empty bounds");
  }
  // The cell counts stay in double until the limit is checked, because converting a huge extent to
  // int32_t first would be undefined.
  const double cellsAlongX = std::ceil(double(extentX) * 0.1);
  const double cellsAlongZ = std::ceil(double(extentZ) * 0.1);
  if (cellsAlongX * cellsAlongZ > double(kMaxCells)) {
    return logError("Can't build rain map: bounds too large");
  }
  samplesPerUnit = n;
  cellsX = int32_t(cellsAlongX);
  cellsZ = int32_t(cellsAlongZ);
  const float cx = (min.x + max.x) * 0.5f, cz = (min.z + max.z) * 0.5f;
  // Rounding up makes the grid wider than the box, and the excess is split between both sides. A
  // box from x = 0 to 25 gets 3 cells, centre 12.5 and origin -2.5, covering -2.5 to 27.5.
  origin = Vector3(cx - 5.0f * float(cellsX), min.y, cz - 5.0f * float(cellsZ));
  const int32_t cells = cellCount();
  firstStored.assign(size_t(cells), 0);
  validCount.assign(size_t(cells), 0);
  subCells.assign(size_t(cells) * kSubCellsPerCell, 0);
  const size_t perSubCell = size_t(n) * size_t(n);
  samples.clear();
  int32_t stored = 0;
  std::vector<int16_t> slot(perSubCell);
  // With n = 0 the sample loops never run, so every cell keeps first = -1 and no samples are
  // stored; only the division needs guarding.
  const float step = n > 0 ? 1.0f / float(n) : 0.0f;
  for (int32_t x = 0; x < cellsX; ++x) {
    for (int32_t z = 0; z < cellsZ; ++z) {
      // Cells are indexed z major although x is the outer loop, so runs do not lie in samples in
      // index order. Always find a run through firstStored.
      const int32_t cell = z * cellsX + x;
      int32_t& valid = validCount[size_t(cell)];
      int32_t& first = firstStored[size_t(cell)];
      valid = 0;
      first = -1;
      for (int32_t k = 0; k < 10; ++k) {
        for (int32_t l = 0; l < 10; ++l) {
          int32_t hits = 0;
          const float baseX = origin.x + 10.0f * float(x) + float(k);
          const float baseZ = origin.z + 10.0f * float(z) + float(l);
          for (int32_t m = 0; m < n; ++m) {
            for (int32_t r = 0; r < n; ++r) {
              const float height =
                  heights.heightAt(baseX + float(m) * step, baseZ + float(r) * step);
              // Points without a surface are written too, so a sub-cell with a single hit still
              // stores a full n x n block. This also overwrites everything the previous sub-cell
              // left in slot.
              slot[size_t(r) * size_t(n) + size_t(m)] = rainSampleOf(height);
              hits += height > kRainNoSurface;
            }
          }
          if (hits == 0) continue;
          valid += hits;
          if (first == -1) first = stored;
          // All sub-cells of a cell are appended before the next cell starts, so its run is
          // contiguous. If the run starts at block 7 and stored is 9, the entry is 3. The largest
          // possible entry is 100, which fits the byte.
          subCells[size_t(cell) * kSubCellsPerCell + size_t(l) * 10 + size_t(k)] =
              uint8_t(stored - first + 1);
          samples.insert(samples.end(), slot.begin(), slot.end());
          ++stored;
        }
      }
    }
  }
  return true;
}
