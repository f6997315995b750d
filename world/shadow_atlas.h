// The soft shadows' atlas: the square cells of the shadow target, in size
// classes from half the target's height down to the smallest cell size,
// handed out one per shadow record each step.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Whether a cell is used is kept by the atlas (see `used`).
struct ShadowAtlasCell {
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
  // Marks every cell free.
  void freeAll() { m_next = 0; }
  // Up to `count` free cells in atlas order, marked used: `count` receives
  // how many there were (fewer when the atlas runs out), and the first is
  // returned. Inline: the soft shadows take cells for every caster of every
  // step.
  ShadowAtlasCell* take(size_t& count) {
    const size_t left = cells.size() > m_next ? cells.size() - m_next : 0;
    if (count > left) count = left;
    ShadowAtlasCell* first = cells.data() + m_next;
    m_next += count;
    return first;
  }
  // Cells are taken in atlas order and freed all at once, so the used ones
  // are those before the cursor.
  bool used(size_t cell) const { return cell < m_next && cell < cells.size(); }

  int32_t width = 0;
  int32_t height = 0;
  std::vector<ShadowAtlasCell> cells;

 private:
  // The first free cell.
  size_t m_next = 0;
};
