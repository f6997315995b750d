// The route search of a path grid, next to a plain best-first search with a
// binary heap over the same grid, moves, costs and estimate:
//   BM_FindPathOpenField       `PathGrid::findPath` across a 256 x 256 open
//                              field, corner to corner
//   BM_FindPathMaze            the same through a 256 x 256 maze of walls
//                              with one gap each, at alternate ends, so the
//                              route winds through most of the cells
//   ..._Baseline_BinaryHeap    the baseline on the same grid and cells
// The "nodes" counter is the cells reached per second. Target: at least
// 5 M nodes a second, or within 1.5x of the baseline.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <queue>
#include <string>
#include <vector>

#include "characters/path_grid.h"
#include "characters/path_grid_builder.h"

namespace {

constexpr int kSide = 256;

PathGridLayout fieldLayout(bool maze) {
  PathGridLayout layout;
  layout.cellSize = 0.5f;
  layout.heightBase = -1.0f;
  layout.heightRange = 4.0f;
  for (int r = 0; r < kSide; ++r) {
    std::vector<PathGridLayoutCell> row;
    const bool wall = maze && r % 4 == 2;
    const int gap = (r / 4) % 2 == 0 ? kSide - 1 : 0;
    for (int c = 0; c < kSide; ++c) {
      if (wall && c != gap) continue;
      row.push_back({int16_t(c), 0.0f, false});
    }
    layout.rows.push_back(row);
  }
  return layout;
}

struct Field {
  explicit Field(bool maze) {
    std::string error;
    buildPathGrid(fieldLayout(maze), grid, error);
    start = pathCellId(0, 0);
    const int32_t last = grid.rowCount() - 1;
    goal = pathCellId(last, int32_t(grid.rows[size_t(last)].cells.size()) - 1);
  }
  PathGrid grid;
  uint32_t start = 0;
  uint32_t goal = 0;
};

Field& openField() {
  static Field field(false);
  return field;
}

Field& maze() {
  static Field field(true);
  return field;
}

// A plain best-first search: a binary heap of (f, order) entries with stale
// entries skipped, g and the parent in flat arrays by dense cell number.
class HeapSearch {
 public:
  explicit HeapSearch(const PathGrid& grid) : m_grid(grid) {
    int32_t total = 0;
    for (const PathGridRow& row : grid.rows) {
      m_rowStart.push_back(total);
      total += int32_t(row.cells.size());
    }
    m_g.assign(size_t(total), -1);
    m_f.assign(size_t(total), 0);
    m_parent.assign(size_t(total), 0);
    m_closed.assign(size_t(total), 0);
  }

  int32_t find(uint32_t start, uint32_t goal, std::vector<uint32_t>& out, int32_t& reached) {
    std::fill(m_g.begin(), m_g.end(), -1);
    std::fill(m_closed.begin(), m_closed.end(), 0);
    using Entry = std::pair<int64_t, uint32_t>;  // -(f << 32 | order), cell
    std::priority_queue<Entry> open;
    uint32_t order = 0;
    auto push = [&](uint32_t cell, int32_t g, uint32_t parent) {
      const size_t d = dense(cell);
      m_g[d] = g;
      m_f[d] = g + m_grid.estimate(cell, goal);
      m_parent[d] = parent;
      open.push({-((int64_t(m_f[d]) << 32) | order++), cell});
    };
    push(start, 0, 0);
    reached = 1;
    uint32_t end = start;
    while (!open.empty()) {
      const Entry top = open.top();
      open.pop();
      const uint32_t n = top.second;
      const size_t dn = dense(n);
      if (m_closed[dn] || -top.first >> 32 != m_f[dn]) continue;
      m_closed[dn] = 1;
      if (n == goal) {
        end = n;
        break;
      }
      const int32_t g = m_g[dn];
      uint32_t moves[12];
      int32_t costs[12];
      const int32_t count = m_grid.moves(n, moves, costs);
      for (int32_t i = 0; i < count; ++i) {
        const uint32_t m = moves[i];
        const int32_t cost = costs[i];
        const size_t dm = dense(m);
        if (m_g[dm] < 0) {
          ++reached;
          push(m, g + cost, n);
        } else if (m_g[dm] > g + cost) {
          m_closed[dm] = 0;
          push(m, g + cost, n);
        }
      }
    }
    out.clear();
    for (uint32_t at = end; at != 0; at = m_parent[dense(at)]) out.push_back(at);
    std::reverse(out.begin(), out.end());
    return int32_t(out.size());
  }

 private:
  size_t dense(uint32_t id) const {
    return size_t(m_rowStart[size_t(pathCellRow(id))] + pathCellPlace(id));
  }

  const PathGrid& m_grid;
  std::vector<int32_t> m_rowStart;
  std::vector<int32_t> m_g;
  std::vector<int32_t> m_f;
  std::vector<uint32_t> m_parent;
  std::vector<uint8_t> m_closed;
};

void runSearch(benchmark::State& state, Field& field) {
  std::vector<uint32_t> path;
  int64_t nodes = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(field.grid.findPath(field.start, field.goal, path, 0.0f));
    nodes += field.grid.searchNodeCount();
  }
  if (path.empty() || path.back() != field.goal) state.SkipWithError("the goal was not reached");
  state.counters["nodes"] = benchmark::Counter(double(nodes), benchmark::Counter::kIsRate);
  state.counters["path"] = double(path.size());
}

void runBaseline(benchmark::State& state, Field& field) {
  HeapSearch search(field.grid);
  std::vector<uint32_t> path;
  int64_t nodes = 0;
  for (auto _ : state) {
    int32_t reached = 0;
    benchmark::DoNotOptimize(search.find(field.start, field.goal, path, reached));
    nodes += reached;
  }
  if (path.empty() || path.back() != field.goal) state.SkipWithError("the goal was not reached");
  state.counters["nodes"] = benchmark::Counter(double(nodes), benchmark::Counter::kIsRate);
  state.counters["path"] = double(path.size());
}

void BM_FindPathOpenField(benchmark::State& state) { runSearch(state, openField()); }
void BM_FindPathOpenField_Baseline_BinaryHeap(benchmark::State& state) {
  runBaseline(state, openField());
}
void BM_FindPathMaze(benchmark::State& state) { runSearch(state, maze()); }
void BM_FindPathMaze_Baseline_BinaryHeap(benchmark::State& state) {
  runBaseline(state, maze());
}

}  // namespace

BENCHMARK(BM_FindPathOpenField);
BENCHMARK(BM_FindPathOpenField_Baseline_BinaryHeap);
BENCHMARK(BM_FindPathMaze);
BENCHMARK(BM_FindPathMaze_Baseline_BinaryHeap);
