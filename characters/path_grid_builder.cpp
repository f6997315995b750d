// Sorting, quantising and linking the cells of a path grid layout.
#include "characters/path_grid_builder.h"

#include <algorithm>
#include <cmath>

#include "characters/path_grid.h"

namespace {

// Turns a loose layout of cells into a linked grid. Heights are quantised first and decoded again,
// then each row is sorted, and only then are links computed, because a link is a place in a sorted
// row. buildPathGrid makes all its checks and sorts in its own copy before it touches the grid, so
// a refused layout changes nothing there.
struct Placed {
  PathGridLayoutCell cell;
  float height = 0.0f;  // the quantised height back in world units
};

// The place of the cell of `column` in `cells` nearest in height to
// `height` and within `step` of it, or -1.
int32_t nearestInColumn(const std::vector<Placed>& cells, int32_t column, float height,
                        float step) {
  int32_t found = -1;
  float distance = 0.0f;
  for (size_t i = 0; i < cells.size(); ++i) {
    if (cells[i].cell.column != column) continue;
    const float d = std::fabs(cells[i].height - height);
    if (d > step) continue;
    // On equal distance the earlier cell stays, which in a sorted row is the lower one: from
    // height 1.5, a cell at 1 wins over one at 2.
    if (found < 0 || d < distance) {
      found = int32_t(i);
      distance = d;
    }
  }
  return found;
}

}  // namespace

uint16_t quantisePathHeight(float height, float base, float range) {
  // With no range every height is the base, which word 0 decodes to.
  if (!(range > 0.0f)) return 0;
  // Rounds to the nearest step: with base 0 and range 10, height 1 is 3276.7 steps and becomes
  // 3277.
  const double steps = std::round(double(height - base) / (double(range) * PathGrid::kHeightStep));
  // Catches heights below the base and also NaN, which must not reach the cast.
  if (!(steps > 0.0)) return 0;
  // Heights above the range are held at 32767, which keeps bit 15 free for the lock.
  return uint16_t(std::min(steps, double(PathGridCell::kHeightMask)));
}

bool buildPathGrid(const PathGridLayout& layout, PathGrid& grid, std::string& error) {
  if (!(layout.cellSize > 0.0f) || !std::isfinite(layout.cellSize)) {
    error = "the cell size must be positive";
    return false;
  }
  if (layout.rows.size() > size_t(PathGrid::kMaxRows)) {
    error = "too many rows";
    return false;
  }
  std::vector<std::vector<Placed>> rows(layout.rows.size());
  for (size_t r = 0; r < layout.rows.size(); ++r) {
    if (layout.rows[r].size() > size_t(PathGrid::kMaxCells)) {
      error = "too many cells in row " + std::to_string(r);
      return false;
    }
    for (const PathGridLayoutCell& c : layout.rows[r]) {
      Placed p;
      p.cell = c;
      const uint16_t word = quantisePathHeight(c.height, layout.heightBase, layout.heightRange);
      // The same formula as PathGrid::cellHeight, so step heights are judged on the heights the
      // finished grid will report.
      p.height = float(word) * layout.heightRange * PathGrid::kHeightStep + layout.heightBase;
      rows[r].push_back(p);
    }
    std::stable_sort(rows[r].begin(), rows[r].end(), [](const Placed& a, const Placed& b) {
      if (a.cell.column != b.cell.column) return a.cell.column < b.cell.column;
      return a.height < b.height;
    });
  }

  grid.clear();
  grid.firstRow = layout.firstRow;
  grid.cellSize = layout.cellSize;
  grid.heightBase = layout.heightBase;
  grid.heightRange = layout.heightRange;
  grid.searchLimit = PathGrid::kSearchLimitAfterRead;
  grid.rows.resize(rows.size());
  const float step = layout.stepHeight;
  for (size_t r = 0; r < rows.size(); ++r) {
    std::vector<PathGridCell>& out = grid.rows[r].cells;
    out.resize(rows[r].size());
    for (size_t i = 0; i < rows[r].size(); ++i) {
      const Placed& p = rows[r][i];
      PathGridCell& c = out[i];
      c.column = p.cell.column;
      c.heightWord = quantisePathHeight(p.cell.height, layout.heightBase, layout.heightRange);
      if (p.cell.locked) c.heightWord = uint16_t(c.heightWord | PathGridCell::kLockBit);
      c.previousRow = r > 0 ? int16_t(nearestInColumn(rows[r - 1], c.column, p.height, step)) : -1;
      c.nextRow = r + 1 < rows.size()
                      ? int16_t(nearestInColumn(rows[r + 1], c.column, p.height, step))
                      : -1;
      // The column is widened to int before the subtraction, so it does not wrap at the lowest
      // column.
      const int32_t left = nearestInColumn(rows[r], c.column - 1, p.height, step);
      const int32_t right = nearestInColumn(rows[r], c.column + 1, p.height, step);
      const int32_t back = left >= 0 ? int32_t(i) - left : 0;
      const int32_t forward = right >= 0 ? right - int32_t(i) : 0;
      // A neighbour more than 15 places away is stored as 0, no link, since cutting it to a nibble
      // would name a wrong cell. Back 2 and forward 1 give 0x21.
      c.neighbourOffsets = uint8_t(((back > 0 && back <= 15 ? back : 0) << 4) |
                                   (forward > 0 && forward <= 15 ? forward : 0));
    }
  }
  return true;
}
