// The soft shadows' atlas: the square cells of the shadow target, in size
// classes from half the target's height down to the smallest cell size,
// handed out one per shadow record each step.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct ShadowAtlasCell {
  bool used = false;
  int32_t size = 0;    // texels
  int32_t number = 0;  // within its size class
  // Fractions of the atlas width and height.
  float left = 0.0f;
  float top = 0.0f;
  float width = 0.0f;
  float height = 0.0f;
};

class ShadowAtlas {
 public:
  // Discards the cells and lays out a W x H target: the largest class (H/2)
  // in the left half, each smaller class in half of what is left, the
  // smallest (`minItem`, taken as 1 when below) filling the rest. Columns
  // run left to right, cells top to bottom.
  void build(int32_t width, int32_t height, int32_t minItem);
  void clear() {
    cells.clear();
    m_next = 0;
  }
  void freeAll();
  // The first free cell in atlas order, marked used; null when none is left.
  ShadowAtlasCell* take();

  int32_t width = 0;
  int32_t height = 0;
  std::vector<ShadowAtlasCell> cells;

 private:
  // Cells before it are used; cells are freed all at once.
  size_t m_next = 0;
};
