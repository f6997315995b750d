// The route search of a path grid: best first over the cells with steps of
// 10 straight and 11 diagonal, an estimate that weighs the larger of the row
// and column differences by 11, a cost bound and the fall-back to the
// explored cell nearest the goal at about its height. The open list keeps
// its documented order (ascending f; of equal f the earliest inserted
// first, then the others from the latest back), held as runs of equal f so
// that a node finds its place without a walk along the list.
#include <cmath>
#include <cstdlib>

#include "characters/path_grid.h"

namespace {

constexpr int32_t kStraightCost = 10;
constexpr int32_t kDiagonalCost = 11;
// A cell at least this far above or below the goal never becomes the
// fall-back end of a route.
constexpr float kBestHeightRange = 1.5f;

// Only one search runs at a time in the whole program.
bool g_searchRunning = false;

}  // namespace

int32_t PathGrid::denseIndex(uint32_t id) const {
  return m_rowStart[size_t(pathCellRow(id))] + pathCellPlace(id);
}

int32_t PathGrid::estimate(uint32_t from, uint32_t to) const {
  const int32_t dr = std::abs(int32_t(pathCellRow(to)) - int32_t(pathCellRow(from)));
  const int32_t dc = std::abs(int32_t(cell(to).column) - int32_t(cell(from).column));
  return dr > dc ? 11 * dr + dc : 11 * dc + dr;
}

const PathNode* PathGrid::searchNode(uint32_t id) const {
  if (!isValid(id) || m_rowStart.size() != rows.size() + 1) return nullptr;
  const int32_t dense = denseIndex(id);
  if (dense < 0 || size_t(dense) >= m_cellNode.size()) return nullptr;
  const int32_t node = m_cellNode[size_t(dense)];
  return node < 0 ? nullptr : &m_pool[size_t(node)];
}

void PathGrid::reserveSearch() {
  // The dense numbering follows the rows as they are now; when they changed
  // since the last search, the cell index starts afresh.
  bool changed = m_rowStart.size() != rows.size() + 1;
  if (changed) m_rowStart.assign(rows.size() + 1, 0);
  int32_t total = 0;
  for (size_t r = 0; r <= rows.size(); ++r) {
    if (m_rowStart[r] != total) {
      m_rowStart[r] = total;
      changed = true;
    }
    if (r < rows.size()) total += int32_t(rows[r].cells.size());
  }
  if (changed || m_cellNode.size() != size_t(total)) {
    m_cellNode.assign(size_t(total), -1);
    m_pool.clear();
  }
  if (m_pool.capacity() < size_t(total) + 1) {
    size_t capacity = 1;
    while (capacity < size_t(total) + 1) capacity *= 2;
    m_pool.reserve(capacity);
  }
}

void PathGrid::openInsert(int32_t index) {
  PathNode& x = m_pool[size_t(index)];
  x.next = x.previous = -1;
  x.open = true;
  const int32_t f = x.f;
  if (size_t(f) >= m_runFirst.size()) {
    size_t size = m_runFirst.empty() ? 64 : m_runFirst.size();
    while (size <= size_t(f)) size *= 2;
    m_runFirst.resize(size, -1);
    m_runLast.resize(size, -1);
  }
  int32_t after = -1;  // the node x goes after; -1: x becomes the head
  if (m_openHead < 0 || m_pool[size_t(m_openHead)].f > f) {
    after = -1;
  } else if (m_runFirst[size_t(f)] >= 0) {
    after = m_runFirst[size_t(f)];
  } else {
    // The last node of the nearest lower f; the head's f is lower, so the
    // walk down the f values ends there at the latest.
    for (int32_t lower = f - 1;; --lower) {
      if (m_runLast[size_t(lower)] >= 0) {
        after = m_runLast[size_t(lower)];
        break;
      }
    }
  }

  if (after < 0) {
    x.next = m_openHead;
    if (m_openHead >= 0) m_pool[size_t(m_openHead)].previous = index;
    m_openHead = index;
    if (m_openTail < 0) m_openTail = index;
  } else {
    PathNode& a = m_pool[size_t(after)];
    x.previous = after;
    x.next = a.next;
    if (a.next >= 0) {
      m_pool[size_t(a.next)].previous = index;
    } else {
      m_openTail = index;
    }
    a.next = index;
  }
  // Runs of equal f stay together: x joins its run or starts one.
  if (m_runFirst[size_t(f)] < 0) {
    m_runFirst[size_t(f)] = m_runLast[size_t(f)] = index;
  } else if (m_runLast[size_t(f)] == m_runFirst[size_t(f)]) {
    m_runLast[size_t(f)] = index;
  }
}

void PathGrid::openRemove(int32_t index) {
  PathNode& x = m_pool[size_t(index)];
  const size_t f = size_t(x.f);
  if (m_runFirst[f] == index) {
    m_runFirst[f] = m_runLast[f] == index ? -1 : x.next;
    if (m_runFirst[f] < 0) m_runLast[f] = -1;
  } else if (m_runLast[f] == index) {
    m_runLast[f] = x.previous;
  }
  if (x.previous >= 0) {
    m_pool[size_t(x.previous)].next = x.next;
  } else {
    m_openHead = x.next;
  }
  if (x.next >= 0) {
    m_pool[size_t(x.next)].previous = x.previous;
  } else {
    m_openTail = x.previous;
  }
  x.next = x.previous = -1;
  x.open = false;
}

int32_t PathGrid::openPop() {
  const int32_t head = m_openHead;
  if (head >= 0) openRemove(head);
  return head;
}

int32_t PathGrid::moves(uint32_t cell, uint32_t out[12], int32_t costs[12]) const {
  const uint32_t nextRow = neighbourNextRow(cell);
  const uint32_t prevRow = neighbourPrevRow(cell);
  const uint32_t left = neighbourLeft(cell);
  const uint32_t right = neighbourRight(cell);
  const uint32_t nl = nextRow && left ? neighbourLeft(nextRow) : 0;
  const uint32_t nr = nextRow && right ? neighbourRight(nextRow) : 0;
  const uint32_t pl = prevRow && left ? neighbourLeft(prevRow) : 0;
  const uint32_t pr = prevRow && right ? neighbourRight(prevRow) : 0;
  int32_t count = 0;
  auto offer = [&](uint32_t m, int32_t cost) {
    if (m == 0) return;
    out[count] = m;
    costs[count] = cost;
    ++count;
  };
  offer(nextRow, kStraightCost);
  offer(nl, kDiagonalCost);
  offer(nr, kDiagonalCost);
  offer(prevRow, kStraightCost);
  offer(pl, kDiagonalCost);
  offer(pr, kDiagonalCost);
  offer(left, kStraightCost);
  if (left && nextRow) {
    const uint32_t ln = neighbourNextRow(left);
    if (ln != nl) offer(ln, kDiagonalCost);
  }
  if (left && prevRow) {
    const uint32_t lp = neighbourPrevRow(left);
    if (lp != pl) offer(lp, kDiagonalCost);
  }
  offer(right, kStraightCost);
  if (right && nextRow) {
    const uint32_t rn = neighbourNextRow(right);
    if (rn != nr) offer(rn, kDiagonalCost);
  }
  if (right && prevRow) {
    const uint32_t rp = neighbourPrevRow(right);
    if (rp != pr) offer(rp, kDiagonalCost);
  }
  return count;
}

int32_t PathGrid::findPath(uint32_t start, uint32_t goal, std::vector<uint32_t>& out,
                           float distanceBound) {
  out.clear();
  out.shrink_to_fit();
  if (g_searchRunning || !isValid(start) || !isValid(goal)) return 0;
  g_searchRunning = true;

  // Whole cells of the bound, toward zero; below one cell the search is
  // unbounded. A bound too large to count stands for no bound either.
  const float steps = distanceBound / cellSize;
  const int32_t stepCount = std::fabs(steps) < 2.0e8f ? int32_t(steps) : 0;
  searchLimit = 10 * stepCount;

  // What the previous search left: the open list's runs, then (when the
  // rows are as they were) its nodes' cells.
  for (const PathNode& node : m_pool) {
    if (node.open) m_runFirst[size_t(node.f)] = m_runLast[size_t(node.f)] = -1;
  }
  reserveSearch();
  for (const PathNode& node : m_pool) m_cellNode[size_t(denseIndex(node.cell))] = -1;
  m_pool.clear();
  m_openHead = m_openTail = -1;

  const float goalHeight = cellHeight(cell(goal));
  m_pool.emplace_back();
  m_pool[0].init(start, estimate(start, goal));
  m_cellNode[size_t(denseIndex(start))] = 0;
  openInsert(0);

  int32_t best = -1;
  int32_t result = -1;
  // The cells offered by one expansion, in the order of the moves.
  uint32_t offered[12];
  int32_t costs[12];
  while (m_openHead >= 0) {
    const int32_t n = openPop();
    const PathNode node = m_pool[size_t(n)];
    if (node.cell == goal) {
      result = n;
      break;
    }
    if (best < 0) {
      best = n;
    } else {
      const PathNode& b = m_pool[size_t(best)];
      if (node.f - node.g < b.f - b.g &&
          std::fabs(cellHeight(cell(node.cell)) - goalHeight) < kBestHeightRange) {
        best = n;
      }
    }
    if (stepCount > 0 && node.g > searchLimit) {
      result = best;
      break;
    }

    const int32_t count = moves(node.cell, offered, costs);
    for (int32_t i = 0; i < count; ++i) {
      const uint32_t m = offered[i];
      const int32_t g = node.g + costs[i];
      const int32_t f = g + estimate(m, goal);
      int32_t& slot = m_cellNode[size_t(denseIndex(m))];
      if (slot < 0) {
        // One node per cell: the pool reserved for every cell never moves.
        slot = int32_t(m_pool.size());
        m_pool.emplace_back();
        PathNode& fresh = m_pool.back();
        fresh.cell = m;
        fresh.pathParent = n;
        fresh.g = g;
        fresh.f = f;
        openInsert(slot);
      } else {
        PathNode& known = m_pool[size_t(slot)];
        if (known.f > f) {
          if (known.open) openRemove(slot);
          known.f = f;
          known.g = g;
          known.pathParent = n;
          openInsert(slot);
        }
      }
    }
  }
  if (result < 0) result = best;

  int32_t length = 0;
  for (int32_t at = result; at >= 0; at = m_pool[size_t(at)].pathParent) ++length;
  out.resize(size_t(length));
  int32_t place = length;
  for (int32_t at = result; at >= 0; at = m_pool[size_t(at)].pathParent) {
    out[size_t(--place)] = m_pool[size_t(at)].cell;
  }
  g_searchRunning = false;
  return length;
}
