// The rain map's height grid (the ".raindata" file): the scene's ground plan
// in cells of 10 x 10 units, each cell in 10 x 10 sub-cells of one unit, each
// stored sub-cell sampled n x n times with the height where falling rain
// first meets a surface. Sub-cells without any surface are not stored.
#pragma once

#include <cstdint>
#include <vector>

#include "core/vector3.h"

class DataStream;

// Answers the height of the first surface below a world point (x, z), or
// kRainNoSurface where there is none.
class RainHeightSource {
 public:
  virtual ~RainHeightSource() = default;
  virtual float heightAt(float x, float z) const = 0;
};

inline constexpr float kRainNoSurface = -1000.0f;
inline constexpr int16_t kRainNoSurfaceSample = -32000;

struct RainGrid {
  static constexpr int32_t kSubCellsPerCell = 100;
  static constexpr float kCellSize = 10.0f;
  // n x n x 100 quads per cell must keep 16-bit indices.
  static constexpr int32_t kMaxSamplesPerUnit = 12;

  int32_t samplesPerUnit = 0;  // n
  Vector3 origin;              // corner (x, z) and lowest height (y)
  int32_t cellsX = 0;
  int32_t cellsZ = 0;
  std::vector<int32_t> firstStored;  // per cell; -1 when it stores none
  std::vector<int32_t> validCount;   // per cell
  // 100 bytes a cell, [cell][z][x]: 0 none, else 1 + place in the cell's run.
  std::vector<uint8_t> subCells;
  // n x n per stored sub-cell, z major; height x 32.
  std::vector<int16_t> samples;

  int32_t cellCount() const { return cellsX * cellsZ; }
  int32_t storedSubCells() const;
  void clear();

  // The data file. Reading checks the counts against each other and against
  // n (0 to 12, equal to `expectedSamplesPerUnit`), logging what is wrong;
  // the bytes moved, or a negative error (the grid then empty).
  int32_t read(DataStream& stream, int32_t expectedSamplesPerUnit);
  int32_t write(DataStream& stream) const;

  // Samples `heights` over the box from `min` to `max` (only x, z and
  // min.y are used): ceil(extent / 10) cells a side centred on the box,
  // origin y = min.y. False (logged) when the box is empty, not finite,
  // too large or n is out of range.
  bool build(const Vector3& min, const Vector3& max, int32_t n, const RainHeightSource& heights);
};

// A height as stored: x 32, truncated, limited to the i16 range.
int16_t rainSampleOf(float height);
