// Small path grids for the grid, search and fuzz tests, made through the
// layout builder: a text map, one character a cell ('.' walkable, '#'
// locked, anything else none), the first line row index 0, columns from 0.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "characters/path_grid.h"
#include "characters/path_grid_builder.h"

inline PathGridLayout layoutFromMap(const std::vector<std::string>& lines, float size = 1.0f,
                                    float height = 0.0f) {
  PathGridLayout layout;
  layout.cellSize = size;
  layout.heightBase = -8.0f;
  layout.heightRange = 16.0f;
  for (const std::string& line : lines) {
    std::vector<PathGridLayoutCell> row;
    for (size_t c = 0; c < line.size(); ++c) {
      if (line[c] != '.' && line[c] != '#') continue;
      PathGridLayoutCell cell;
      cell.column = int16_t(c);
      cell.height = height;
      cell.locked = line[c] == '#';
      row.push_back(cell);
    }
    layout.rows.push_back(row);
  }
  return layout;
}

inline void buildGrid(const PathGridLayout& layout, PathGrid& grid) {
  std::string error;
  ASSERT_TRUE(buildPathGrid(layout, grid, error)) << error;
}

// The id of the cell of that column in that row (the lowest of the column), or 0.
inline uint32_t cellOf(const PathGrid& grid, int32_t row, int32_t column) {
  if (row < 0 || row >= grid.rowCount()) return 0;
  const std::vector<PathGridCell>& cells = grid.rows[size_t(row)].cells;
  for (size_t i = 0; i < cells.size(); ++i) {
    if (cells[i].column == column) return pathCellId(row, int32_t(i));
  }
  return 0;
}
