// The path grid of a scene: rows of square cells along z, each cell with its
// column along x, a quantised height, a lock bit and links to its
// neighbours; the ".grid" body, the cell queries and the route search
// (path_search.cpp). Several cells of a row may share a column at different
// heights (a floor and a bridge above it), so a cell is addressed by its row
// and its place in the row: the cell id (row + 1) | (place + 1) << 16.
#pragma once

#include <cstdint>
#include <vector>

#include "core/vector3.h"

class DataStream;

// 0 means no cell. Row and place are read back as signed 16-bit values.
inline uint32_t pathCellId(int32_t row, int32_t place) {
  return uint32_t(row + 1) | (uint32_t(place + 1) << 16);
}
inline int16_t pathCellRow(uint32_t id) { return int16_t(uint16_t(id - 1)); }
inline int16_t pathCellPlace(uint32_t id) { return int16_t(uint16_t((id >> 16) - 1)); }

// The stored record, 10 bytes.
struct PathGridCell {
  static constexpr int32_t kBytes = 10;
  static constexpr uint16_t kLockBit = 0x8000;
  static constexpr uint16_t kHeightMask = 0x7FFF;

  int16_t column = 0;
  uint16_t heightWord = 0;      // bits 0..14 the height, bit 15 the lock
  int16_t previousRow = -1;     // place of the linked cell in the row before
  int16_t nextRow = -1;         // place of the linked cell in the row after
  uint8_t neighbourOffsets = 0; // high nibble: places back to the left one;
                                // low nibble: places forward to the right one
  uint8_t reserved = 0;         // kept as read

  bool locked() const { return (heightWord & kLockBit) != 0; }
  int32_t leftOffset() const { return neighbourOffsets >> 4; }
  int32_t rightOffset() const { return neighbourOffsets & 0x0F; }
};

// The cells of one row, sorted by column, the cells of one column lower first.
struct PathGridRow {
  std::vector<PathGridCell> cells;

  // The count and the cells; the bytes or a negative error.
  int32_t read(DataStream& stream);
  int32_t write(DataStream& stream) const;
};

// One cell reached by the running search. Nodes live in the grid's pool and
// refer to each other by their place in it (-1: none).
struct PathNode {
  uint32_t cell = 0;
  int32_t pathParent = -1;
  int32_t g = 0;  // cost from the start
  int32_t f = 0;  // g plus the estimate
  int32_t next = -1;  // the open list
  int32_t previous = -1;
  bool open = false;

  void init(uint32_t id, int32_t estimate) {
    *this = PathNode();
    cell = id;
    f = estimate;
  }
};

class PathGrid {
 public:
  // The single-precision value nearest to 1/32767.
  static constexpr float kHeightStep = 3.0518509e-05f;
  static constexpr int32_t kSearchLimitAfterRead = 2000;
  // Ids hold 16 bits of row and place.
  static constexpr int32_t kMaxRows = 65535;
  static constexpr int32_t kMaxCells = 65535;

  PathGrid();
  ~PathGrid();
  PathGrid(const PathGrid&) = delete;
  PathGrid& operator=(const PathGrid&) = delete;

  // The body of a ".grid" after its model header: first row, height base
  // and range, cell size, the rows, the three kept values. The bytes read,
  // or a negative error (logged) for counts, sizes and links the grid cannot
  // hold; the grid is then empty.
  int32_t read(DataStream& stream);
  int32_t write(DataStream& stream) const;
  // Frees the rows and the node pool.
  void clear();

  // --- cells ---
  // No checks: for ids the grid gave.
  const PathGridCell& cell(uint32_t id) const;
  PathGridCell& cell(uint32_t id);
  // The id names a cell of this grid.
  bool isValid(uint32_t id) const;
  // The centre of the cell at its height; false for an invalid id.
  bool cellPosition(uint32_t id, Vector3& out) const;
  // World height of a cell record.
  float cellHeight(const PathGridCell& c) const {
    return float(c.heightWord & PathGridCell::kHeightMask) * heightRange * kHeightStep + heightBase;
  }
  int32_t cellCount() const;
  int32_t rowCount() const { return int32_t(rows.size()); }

  // The linked unlocked cell, or 0 (also for an invalid id).
  uint32_t neighbourPrevRow(uint32_t id) const;
  uint32_t neighbourNextRow(uint32_t id) const;
  uint32_t neighbourLeft(uint32_t id) const;
  uint32_t neighbourRight(uint32_t id) const;

  // Sets or clears the lock bit of every listed cell; invalid ids are passed over.
  void setCellsLocked(const std::vector<uint32_t>& ids, bool lock);
  // The column and row number of a world coordinate (toward zero, one
  // less for a negative value).
  int16_t cellNumber(float coordinate) const;
  // The highest cell of the point's column below y + 0.5, locked cells left
  // out when `skipLocked`; a height limit above 0 also leaves out cells
  // further than the limit from y + 0.5. 0 when none.
  uint32_t findCellAt(const Vector3& point, bool skipLocked, float heightLimit) const;
  // The nearest unlocked cell in diamond rings around the point's cell;
  // with a direction, cells behind the point and cells more than 0.25 above
  // it count as far. `unused` is not read; a negative limit means none.
  uint32_t findNearestFreeCell(const Vector3& point, const Vector3& direction, float unused,
                               float distanceLimit) const;

  // --- the search (path_search.cpp) ---
  // The route from `start` to `goal` (both valid ids), start first, into
  // `out`; a bound of at least one cell stops the search past 10 per cell
  // of it, and a goal not reached gives the route to the explored cell the
  // estimate puts nearest to the goal at about its height. The number of
  // ids written (at least 1). One search runs at a time.
  int32_t findPath(uint32_t start, uint32_t goal, std::vector<uint32_t>& out,
                   float distanceBound);
  // The estimate between two cells: 11 x the larger difference of row and
  // column plus the smaller.
  int32_t estimate(uint32_t from, uint32_t to) const;
  // The moves from a cell in the search's order (next row, its left and
  // right, previous row, its left and right, left with its row neighbours,
  // right with its row neighbours; a corner reached both ways once) with
  // their costs, 10 straight and 11 diagonal. The number of moves.
  int32_t moves(uint32_t cell, uint32_t out[12], int32_t costs[12]) const;
  // The node of a cell in the latest search, or null.
  const PathNode* searchNode(uint32_t id) const;
  // The nodes the latest search made (the start first).
  int32_t searchNodeCount() const { return int32_t(m_pool.size()); }
  size_t poolCapacity() const { return m_pool.capacity(); }

  std::vector<PathGridRow> rows;
  int32_t searchLimit = 0;
  float heightBase = 0.0f;
  float heightRange = 0.0f;
  int16_t firstRow = 0;
  int16_t kept[3] = {};
  float cellSize = 1.0f;

 private:
  // Dense number of a valid cell: the cells of the rows before it, then its place.
  int32_t denseIndex(uint32_t id) const;
  void reserveSearch();
  void openInsert(int32_t node);
  void openRemove(int32_t node);
  int32_t openPop();

  std::vector<PathNode> m_pool;
  std::vector<int32_t> m_rowStart;   // dense number of each row's first cell
  std::vector<int32_t> m_cellNode;   // node of each dense cell, -1 none
  // The open list, sorted by f, as runs of equal f: each f value's first
  // and last node (-1 when no node has it).
  std::vector<int32_t> m_runFirst;
  std::vector<int32_t> m_runLast;
  int32_t m_openHead = -1;
  int32_t m_openTail = -1;
};
