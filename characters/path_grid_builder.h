// Making a path grid from a plain layout of cells: each row's cells with
// their column, height and lock, from which the builder sorts the rows,
// quantises the heights and computes the links between neighbours. The
// content tool, the tests and the benchmarks make their grids this way.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class PathGrid;

struct PathGridLayoutCell {
  int16_t column = 0;
  float height = 0.0f;
  bool locked = false;
};

struct PathGridLayout {
  int16_t firstRow = 0;
  float cellSize = 1.0f;
  float heightBase = 0.0f;
  float heightRange = 1.0f;
  // Cells whose heights differ by more than this are not linked.
  float stepHeight = 0.75f;
  // Row index 0 first; the cells of a row in any order.
  std::vector<std::vector<PathGridLayoutCell>> rows;
};

// Fills `grid` from the layout: cells sorted by column (lower first within a
// column), heights quantised into base .. base + range, each cell linked to
// the nearest-height cell of the next and previous column in its row (at
// most 15 places away) and of its column in the rows before and after, when
// within the step height. False, with `error` set and the grid untouched,
// for a layout the file cannot hold (too many rows or cells, a size that is
// not positive).
bool buildPathGrid(const PathGridLayout& layout, PathGrid& grid, std::string& error);

// The quantised height word (lock bit clear) of a height.
uint16_t quantisePathHeight(float height, float base, float range);
