// The path grid's body, its reading and writing, and the cell queries.
#include "characters/path_grid.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/data_stream.h"
#include "core/field_io.h"
#include "core/log.h"

namespace {

// Reads and writes the rows of cells and answers lookups on them by packed cell id. Reading checks
// counts, the cell size and links before the rows are kept, and the neighbour queries then follow
// those links and return 0 for a missing or locked target. World positions become row and column
// numbers through cellNumber, and each row must stay sorted by column because columnPlaces
// searches it by halves. The nearest-cell search either walks diamond rings or sorts the cells
// into the same ring order, with one set of rules for both.
bool linkInside(int16_t link, size_t count) {
  return link == -1 || (link >= 0 && size_t(link) < count);
}

// The places [first, end) of a column's cells in a row sorted by column.
void columnPlaces(const std::vector<PathGridCell>& cells, int32_t column, size_t& first,
                  size_t& end) {
  size_t low = 0;
  size_t high = cells.size();
  while (low < high) {
    const size_t mid = (low + high) / 2;
    if (cells[mid].column < column) {
      low = mid + 1;
    } else {
      high = mid;
    }
  }
  // Low is now the first place whose column is not smaller. For columns 1, 3, 3, 5 a search for 3
  // gives places 1 to 3, and a search for 4 gives 3 and 3, an empty range.
  first = low;
  end = low;
  while (end < cells.size() && cells[end].column == column) ++end;
}

}  // namespace

int32_t PathGridRow::read(DataStream& stream) {
  cells.clear();
  FieldReader r(stream);
  int32_t count = 0;
  r.i32(count);
  if (!r) return r.result();
  // The count is checked against the bytes left before anything is allocated: 3 cells need 30
  // bytes. The product is taken in 64 bits.
  if (count < 0 || count > PathGrid::kMaxCells ||
      int64_t(count) * PathGridCell::kBytes > int64_t(r.remaining())) {
    logError("Path grid row of %d cells can't be read", count);
    return -1;
  }
  cells.resize(size_t(count));
  for (PathGridCell& c : cells) {
    r.i16(c.column).u16(c.heightWord).i16(c.previousRow).i16(c.nextRow);
    r.u8(c.neighbourOffsets).u8(c.reserved);
  }
  if (!r) cells.clear();
  return r.result();
}

int32_t PathGridRow::write(DataStream& stream) const {
  FieldWriter w(stream);
  w.i32(int32_t(cells.size()));
  for (const PathGridCell& c : cells) {
    w.i16(c.column).u16(c.heightWord).i16(c.previousRow).i16(c.nextRow);
    w.u8(c.neighbourOffsets).u8(c.reserved);
  }
  return w.result();
}

PathGrid::PathGrid() = default;
PathGrid::~PathGrid() = default;

void PathGrid::clear() {
  // Assigning new vectors gives up the storage, which calling clear() on them would keep. The
  // header values, such as firstRow and cellSize, stay as they are.
  rows = std::vector<PathGridRow>();
  m_pool = std::vector<PathNode>();
  m_rowStart = std::vector<int32_t>();
  m_cellNode = std::vector<int32_t>();
  m_runFirst = std::vector<int32_t>();
  m_runLast = std::vector<int32_t>();
  m_openHead = m_openTail = -1;
}

int32_t PathGrid::read(DataStream& stream) {
  clear();
  FieldReader r(stream);
  int32_t rowCount = 0;
  // These go straight into the members, so a read that fails later leaves the new header values
  // beside empty rows.
  r.i16(firstRow).f32(heightBase).f32(heightRange).f32(cellSize).i32(rowCount);
  if (!r) return r.result();
  // The size divides every position, and the ring search steps by it.
  if (!(cellSize > 0.0f) || !std::isfinite(cellSize)) {
    logError("Path grid cell size %g can't be used", double(cellSize));
    return -1;
  }
  // Each row takes at least its 4-byte count, and the three kept values take 6 bytes, so 3 rows
  // need at least 18.
  if (rowCount < 0 || rowCount > kMaxRows ||
      int64_t(rowCount) * 4 + 6 > int64_t(r.remaining())) {
    logError("Path grid of %d rows can't be read", rowCount);
    return -1;
  }
  rows.resize(size_t(rowCount));
  for (PathGridRow& row : rows) {
    if (r) r.add(row.read(stream));
  }
  r.i16(kept[0]).i16(kept[1]).i16(kept[2]);
  if (!r) {
    rows.clear();
    return r.result();
  }
  // Links name places in the linked row; the queries index by them.
  for (size_t ri = 0; ri < rows.size(); ++ri) {
    const std::vector<PathGridCell>& cells = rows[ri].cells;
    const size_t before = ri > 0 ? rows[ri - 1].cells.size() : 0;
    const size_t after = ri + 1 < rows.size() ? rows[ri + 1].cells.size() : 0;
    for (size_t ci = 0; ci < cells.size(); ++ci) {
      const PathGridCell& c = cells[ci];
      // The first row's previousRow and the last row's nextRow are not checked: neighbourPrevRow
      // and neighbourNextRow return 0 there before using them.
      const bool ok = (ri == 0 || linkInside(c.previousRow, before)) &&
                      (ri + 1 == rows.size() || linkInside(c.nextRow, after));
      if (!ok) {
        logError("Path grid cell %d of row %d links outside its neighbour rows", int32_t(ci),
                 int32_t(ri));
        rows.clear();
        return -1;
      }
    }
  }
  searchLimit = kSearchLimitAfterRead;
  return r.result();
}

int32_t PathGrid::write(DataStream& stream) const {
  FieldWriter w(stream);
  w.i16(firstRow).f32(heightBase).f32(heightRange).f32(cellSize).i32(int32_t(rows.size()));
  // The order of fields here must match read.
  for (const PathGridRow& row : rows) {
    if (w) w.add(row.write(stream));
  }
  w.i16(kept[0]).i16(kept[1]).i16(kept[2]);
  return w.result();
}

const PathGridCell& PathGrid::cell(uint32_t id) const {
  // Undoes pathCellId: id 0x00030002 is row 1, place 2.
  return rows[size_t(pathCellRow(id))].cells[size_t(pathCellPlace(id))];
}

PathGridCell& PathGrid::cell(uint32_t id) {
  return rows[size_t(pathCellRow(id))].cells[size_t(pathCellPlace(id))];
}

bool PathGrid::isValid(uint32_t id) const {
  const int32_t row = pathCellRow(id);
  const int32_t place = pathCellPlace(id);
  // Both halves of an id are stored plus one, so a zero half reads back as -1 and is refused:
  // 0x00020000 has row -1.
  return id >= 0x10000u && row >= 0 && row < int32_t(rows.size()) && place >= 0 &&
         place < int32_t(rows[size_t(row)].cells.size());
}

bool PathGrid::cellPosition(uint32_t id, Vector3& out) const {
  if (!isValid(id)) return false;
  const PathGridCell& c = cell(id);
  // Half a cell is added to reach the centre: column 3 with cell size 2 gives x = 7, and
  // cellNumber(7) gives 3 again.
  out.x = (float(c.column) + 0.5f) * cellSize;
  out.y = cellHeight(c);
  out.z = (float(pathCellRow(id) + firstRow) + 0.5f) * cellSize;
  return true;
}

int32_t PathGrid::cellCount() const {
  int32_t total = 0;
  for (const PathGridRow& row : rows) total += int32_t(row.cells.size());
  return total;
}

uint32_t PathGrid::neighbourPrevRow(uint32_t id) const {
  if (!isValid(id)) return 0;
  const int32_t row = pathCellRow(id);
  const int32_t i = cell(id).previousRow;
  if (i < 0 || row == 0) return 0;
  const std::vector<PathGridCell>& cells = rows[size_t(row - 1)].cells;
  // The rows are public and can change after read has checked the links, so the place is tested
  // again.
  if (size_t(i) >= cells.size() || cells[size_t(i)].locked()) return 0;
  // The row before has index row - 1, and ids store the index plus one, so its low half is simply
  // row. From row 4 with link 2 the result names row 3, place 2.
  return uint32_t(row) | (uint32_t(i + 1) << 16);
}

uint32_t PathGrid::neighbourNextRow(uint32_t id) const {
  if (!isValid(id)) return 0;
  const int32_t row = pathCellRow(id);
  const int32_t i = cell(id).nextRow;
  if (i < 0 || row + 1 >= int32_t(rows.size())) return 0;
  const std::vector<PathGridCell>& cells = rows[size_t(row + 1)].cells;
  if (size_t(i) >= cells.size() || cells[size_t(i)].locked()) return 0;
  return uint32_t(row + 2) | (uint32_t(i + 1) << 16);
}

uint32_t PathGrid::neighbourLeft(uint32_t id) const {
  if (!isValid(id)) return 0;
  const int32_t n = cell(id).leftOffset();
  const int32_t place = pathCellPlace(id) - n;
  // An offset of 0 stands for no neighbour, since a cell is never its own.
  if (n == 0 || place < 0) return 0;
  if (rows[size_t(pathCellRow(id))].cells[size_t(place)].locked()) return 0;
  // The row half stays the same and only the place moves: 2 places back from 0x00050002 is
  // 0x00030002.
  return id - (uint32_t(n) << 16);
}

uint32_t PathGrid::neighbourRight(uint32_t id) const {
  if (!isValid(id)) return 0;
  const int32_t n = cell(id).rightOffset();
  const std::vector<PathGridCell>& cells = rows[size_t(pathCellRow(id))].cells;
  const int32_t place = pathCellPlace(id) + n;
  if (n == 0 || place >= int32_t(cells.size())) return 0;
  if (cells[size_t(place)].locked()) return 0;
  return id + (uint32_t(n) << 16);
}

void PathGrid::setCellsLocked(const std::vector<uint32_t>& ids, bool lock) {
  for (uint32_t id : ids) {
    if (!isValid(id)) continue;
    PathGridCell& c = cell(id);
    if (lock) {
      // Lock and height share one word, so only the top bit may change: 0x1234 becomes 0x9234 and
      // unlocking restores it.
      c.heightWord = uint16_t(c.heightWord | PathGridCell::kLockBit);
    } else {
      c.heightWord = uint16_t(c.heightWord & ~PathGridCell::kLockBit);
    }
  }
}

int16_t PathGrid::cellNumber(float coordinate) const {
  const float cells = coordinate / cellSize;
  // Far outside any grid: any number no row or column can have.
  if (!(std::fabs(cells) < 32767.0f)) return cells < 0.0f ? INT16_MIN : INT16_MAX;
  int32_t n = int32_t(cells);
  // The cast cuts toward zero, which would put both sides of 0 in cell 0. With cell size 2, 1
  // gives 0 while -1 gives -1 and -3 gives -2.
  if (coordinate < 0.0f) --n;
  return int16_t(n);
}

uint32_t PathGrid::findCellAt(const Vector3& point, bool skipLocked, float heightLimit) const {
  const int32_t column = cellNumber(point.x);
  const int32_t z = cellNumber(point.z);
  // The half unit lets a cell slightly above the point still count. For y = 10 a cell at 10.4 can
  // be found and one at 10.5 cannot; a height limit of 2 then leaves heights from 8.5 up.
  const float reference = point.y + 0.5f;
  if (z < firstRow || z >= int32_t(firstRow) + int32_t(rows.size())) return 0;
  const int32_t row = z - firstRow;
  const std::vector<PathGridCell>& cells = rows[size_t(row)].cells;
  size_t low = 0;
  size_t end = 0;
  columnPlaces(cells, column, low, end);
  // The column's cells are stored lower first: the last suitable is the highest.
  for (size_t i = end; i > low; --i) {
    const PathGridCell& c = cells[i - 1];
    if (skipLocked && c.locked()) continue;
    const float v = cellHeight(c);
    if (!(v < reference)) continue;
    if (heightLimit > 0.0f && std::fabs(v - reference) > heightLimit) continue;
    return pathCellId(row, int32_t(i - 1));
  }
  return 0;
}

uint32_t PathGrid::findNearestFreeCell(const Vector3& point, const Vector3& direction, float,
                                       float distanceLimit) const {
  if (rows.empty() || rows.front().cells.empty()) return 0;
  const int32_t c0 = cellNumber(point.x);
  const int32_t z0 = cellNumber(point.z);
  const bool directed = direction.x != 0.0f || direction.y != 0.0f || direction.z != 0.0f;
  float best = -1.0f;
  uint32_t bestId = 0;

  // A cell behind the point (along a direction) or more than 0.25 above it
  // counts as far; a later candidate wins a tie.
  auto consider = [&](uint32_t id) {
    Vector3 e;
    cellPosition(id, e);
    e.subtract(point);
    float distance = std::sqrt(e.x * e.x + e.y * e.y + e.z * e.z);
    if (directed && e.x * direction.x + e.y * direction.y + e.z * direction.z < 0.0f) {
      // A far cell is still a candidate, so it is returned when nothing better turns up.
      distance = 1e10f;
    }
    if (e.y > 0.25f) distance = 1e10f;
    // Because a tie goes to the later candidate, the order of the calls decides the result, and
    // both searches below must offer cells in the same order.
    if (best < 0.0f || distance <= best) {
      best = distance;
      bestId = id;
    }
  };
  // Nothing in ring b can be nearer than b cells, nor lie within the limit.
  auto ringEnds = [&](int32_t b) {
    // With cell size 2 and a limit of 5, rings 0, 1 and 2 are searched (reach 0, 2 and 4) and ring
    // 3 at 6 is not. A limit of 0 ends the search before ring 0.
    const float reach = float(b) * cellSize;
    return (best >= 0.0f && reach >= best) || (distanceLimit >= 0.0f && !(reach < distanceLimit));
  };

  // Rings beyond the farthest corner of the grid's rows and columns meet
  // nothing: the search ends there also without a limit.
  int32_t minColumn = INT16_MAX;
  int32_t maxColumn = INT16_MIN;
  int32_t cells = 0;
  for (const PathGridRow& row : rows) {
    cells += int32_t(row.cells.size());
    if (row.cells.empty()) continue;
    // Front and back are the lowest and highest column only because the row is sorted.
    if (row.cells.front().column < minColumn) minColumn = row.cells.front().column;
    if (row.cells.back().column > maxColumn) maxColumn = row.cells.back().column;
  }
  const int32_t rowCount = int32_t(rows.size());
  const int32_t lastRow = int32_t(firstRow) + rowCount - 1;
  // A cell's ring is its row distance plus its column distance, so the two largest distances are
  // added. With rows 0 to 9, columns 0 to 4 and the point at row 2, column 6, that is 7 + 6 = 13.
  int32_t lastRing = std::max(std::abs(z0 - firstRow), std::abs(z0 - lastRow)) +
                     std::max(std::abs(c0 - minColumn), std::abs(c0 - maxColumn));
  if (distanceLimit >= 0.0f) {
    const float limitRings = std::ceil(distanceLimit / cellSize);
    // Compared as floats first, so a huge limit is never cast to an integer it does not fit.
    if (limitRings < float(lastRing)) lastRing = int32_t(limitRings);
  }

  // Few rings: walk them position by position.
  const int64_t ringWork = int64_t(lastRing) * std::min<int64_t>(4 * int64_t(lastRing), 4 * rowCount);
  if (ringWork <= 4 * int64_t(cells) + 1024) {
    auto visit = [&](int32_t z, int32_t column) {
      if (z < firstRow || z > lastRow) return;
      const int32_t row = z - firstRow;
      const std::vector<PathGridCell>& list = rows[size_t(row)].cells;
      size_t first = 0;
      size_t end = 0;
      columnPlaces(list, column, first, end);
      for (size_t i = first; i < end; ++i) {
        if (!list[i].locked()) consider(pathCellId(row, int32_t(i)));
      }
    };
    for (int32_t b = 0; b <= lastRing && !ringEnds(b); ++b) {
      if (b == 0) {
        visit(z0, c0);
        continue;
      }
      // Each k gives one position on each of the four sides, so none is visited twice. For b = 2,
      // k = 0 gives the four corners and k = 1 the four diagonal positions between them. Ring 0 is
      // handled above because this loop would not run for it.
      for (int32_t k = 0; k < b; ++k) {
        visit(z0 - k, c0 + k - b);
        visit(z0 + k - b, c0 + k);
        visit(z0 + k, c0 + b - k);
        visit(z0 + b - k, c0 - k);
      }
    }
    return bestId;
  }

  // A wide, sparse grid: take its unlocked cells in the order the rings
  // would meet them (ring, then k and the side within the ring, then the
  // stored order) and apply the same rules.
  struct Met {
    uint64_t order;
    uint32_t id;
  };
  std::vector<Met> met;
  for (int32_t r = 0; r < rowCount; ++r) {
    const std::vector<PathGridCell>& list = rows[size_t(r)].cells;
    const int32_t dz = int32_t(firstRow) + r - z0;
    for (size_t i = 0; i < list.size(); ++i) {
      if (list[i].locked()) continue;
      const int32_t dc = int32_t(list[i].column) - c0;
      const int32_t b = std::abs(dz) + std::abs(dc);
      if (b > lastRing) continue;
      int32_t side = 0;
      int32_t k = 0;
      if (b == 0) {
        side = 0;
      } else if (dc < 0 && dz <= 0) {
        side = 0, k = -dz;
      } else if (dz < 0) {
        side = 1, k = dc;
      } else if (dc > 0) {
        side = 2, k = dz;
      } else {
        side = 3, k = -dc;
      }
      // The ring starts at bit 40, k and side at bit 16, and the place fills the low 16 bits, so
      // comparing keys compares ring, then position, then place. Ring 2, k 1, side 1 puts 2 and 5
      // in the upper fields.
      const uint64_t order = (uint64_t(b) << 40) | (uint64_t(k * 4 + side) << 16) | uint64_t(i);
      met.push_back({order, pathCellId(r, int32_t(i))});
    }
  }
  // No two keys are equal, as cells at one position share a row and differ in place, so an
  // unstable sort is enough.
  std::sort(met.begin(), met.end(), [](const Met& a, const Met& b) { return a.order < b.order; });
  int32_t ring = -1;
  for (const Met& m : met) {
    const int32_t b = int32_t(m.order >> 40);
    if (b != ring) {
      // Tested only on entering a ring, as in the walk above: a ring once begun is finished, even
      // when best drops within it.
      if (ringEnds(b)) break;
      ring = b;
    }
    consider(m.id);
  }
  return bestId;
}
