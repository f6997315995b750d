// The route search: the documented cases as a table, the moves a locked
// cell takes away, the fall-back on the goal's floor, the reuse of the node
// pool, and random grids checked against a slow reference that keeps the
// open list literally (a list walked from its head) and the nodes in a map.
#include <gtest/gtest.h>

#include <list>
#include <map>
#include <random>

#include "characters/path_grid.h"
#include "tests/characters/path_grid_fixtures.h"

namespace {

// The search as its rules read, with no shortcut.
std::vector<uint32_t> referencePath(const PathGrid& grid, uint32_t start, uint32_t goal,
                                    float bound) {
  // f is g plus the estimate to the goal, so f - g gives the estimate back; parent is an index
  // into nodes, -1 for the start.
  struct Node {
    uint32_t cell;
    int parent;
    int g;
    int f;
  };
  std::vector<Node> nodes;
  std::map<uint32_t, int> tree;
  // Indices into nodes, kept with f rising from the head; an index stays valid when nodes grows, a
  // pointer might not.
  std::list<int> open;
  auto insert = [&](int x) {
    const int f = nodes[size_t(x)].f;
    if (open.empty() || nodes[size_t(open.front())].f > f) {
      open.push_front(x);
      return;
    }
    // A tie goes right behind the first entry of the same f, not behind the last: with a and b at
    // 20 in the list, c at 20 gives a, c, b. This order decides which of two equal routes is
    // found, so findPath must break ties the same way.
    for (auto it = open.begin(); it != open.end(); ++it) {
      if (nodes[size_t(*it)].f == f) {
        open.insert(std::next(it), x);
        return;
      }
    }
    for (auto it = open.begin(); it != open.end(); ++it) {
      if (nodes[size_t(*it)].f > f) {
        open.insert(it, x);
        return;
      }
    }
    open.push_back(x);
  };
  // The bound counts in whole cells, ten to a straight move: 1.5 over cells of 0.5 gives 3 steps
  // and a limit of 30, while 0.4 gives 0 steps, which switches the limit off below.
  const int steps = int(bound / grid.cellSize);
  const int limit = 10 * steps;
  const float goalHeight = grid.cellHeight(grid.cell(goal));
  nodes.push_back({start, -1, 0, grid.estimate(start, goal)});
  tree[start] = 0;
  insert(0);
  int best = -1;
  int result = -1;
  while (!open.empty()) {
    const int n = open.front();
    open.pop_front();
    // A copy, since the push_back below may move the vector's storage while this node is still in
    // use.
    const Node node = nodes[size_t(n)];
    if (node.cell == goal) {
      result = n;
      break;
    }
    // The first node taken, the start, is best whatever its height; a later one needs a strictly
    // smaller estimate and a height within 1.5 of the goal's, so the floor under a raised goal
    // does not win.
    if (best < 0 || (node.f - node.g < nodes[size_t(best)].f - nodes[size_t(best)].g &&
                     std::fabs(grid.cellHeight(grid.cell(node.cell)) - goalHeight) < 1.5f)) {
      best = n;
    }
    // Tested after best is updated, so the node that breaks the limit can still end the route:
    // with a limit of 30 in a straight corridor, the fifth cell, at g 40, is the last.
    if (steps > 0 && node.g > limit) {
      result = best;
      break;
    }
    const uint32_t id = node.cell;
    const uint32_t N = grid.neighbourNextRow(id), P = grid.neighbourPrevRow(id);
    const uint32_t L = grid.neighbourLeft(id), R = grid.neighbourRight(id);
    // A diagonal needs both straight cells beside it open, as the queries give 0 for a locked one.
    // It is looked up row first (NL) and side first (LN), since the two can end on different
    // cells.
    const uint32_t NL = N && L ? grid.neighbourLeft(N) : 0;
    const uint32_t NR = N && R ? grid.neighbourRight(N) : 0;
    const uint32_t PL = P && L ? grid.neighbourLeft(P) : 0;
    const uint32_t PR = P && R ? grid.neighbourRight(P) : 0;
    const uint32_t LN = L && N ? grid.neighbourNextRow(L) : 0;
    const uint32_t LP = L && P ? grid.neighbourPrevRow(L) : 0;
    const uint32_t RN = R && N ? grid.neighbourNextRow(R) : 0;
    const uint32_t RP = R && P ? grid.neighbourPrevRow(R) : 0;
    // The order matters, since it settles ties in the open list; a diagonal on which both lookups
    // agree is tried once, its second copy set to 0 and skipped.
    const std::pair<uint32_t, int> moves[12] = {
        {N, 10}, {NL, 11}, {NR, 11}, {P, 10},  {PL, 11}, {PR, 11},
        {L, 10}, {LN == NL ? 0 : LN, 11}, {LP == PL ? 0 : LP, 11},
        {R, 10}, {RN == NR ? 0 : RN, 11}, {RP == PR ? 0 : RP, 11}};
    for (const auto& move : moves) {
      const uint32_t m = move.first;
      if (m == 0) continue;
      const int g = node.g + move.second;
      const int f = g + grid.estimate(m, goal);
      auto known = tree.find(m);
      if (known == tree.end()) {
        nodes.push_back({m, n, g, f});
        tree[m] = int(nodes.size() - 1);
        insert(int(nodes.size() - 1));
      } else if (nodes[size_t(known->second)].f > f) {
        Node& k = nodes[size_t(known->second)];
        k.f = f;
        k.g = g;
        k.parent = n;
        // A node already taken from the list is not found here, and the insert opens it again so
        // that the lower g reaches its neighbours.
        open.remove(known->second);
        insert(known->second);
      }
    }
  }
  // Without the goal the route ends at best, which is set by then because the start is taken
  // first, so the path has at least one cell.
  if (result < 0) result = best;
  std::vector<uint32_t> path;
  for (int at = result; at >= 0; at = nodes[size_t(at)].parent) {
    path.insert(path.begin(), nodes[size_t(at)].cell);
  }
  return path;
}

std::vector<uint32_t> rowPath(const PathGrid& grid, int32_t row, int32_t from, int32_t to) {
  std::vector<uint32_t> ids;
  for (int32_t c = from; c <= to; ++c) ids.push_back(cellOf(grid, row, c));
  return ids;
}

TEST(PathSearchTest, CorridorCases) {
  PathGrid grid;
  buildGrid(layoutFromMap({".........."}, 0.5f), grid);
  const struct {
    const char* name;
    int32_t goalColumn;
    float bound;
    std::vector<uint32_t> path;
    // The searchLimit left after the search: -5.0 over 0.5 gives -10 steps and so -100, yet a
    // negative limit does not cut the route and all ten cells come back.
    int32_t limit;
  } cases[] = {
      {"start is the goal", 0, 0.0f, rowPath(grid, 0, 0, 0), 0},
      {"five cells", 4, 0.0f, rowPath(grid, 0, 0, 4), 0},
      {"a bound of three cells", 9, 1.5f, rowPath(grid, 0, 0, 4), 30},
      {"a bound below one cell", 9, 0.4f, rowPath(grid, 0, 0, 9), 0},
      {"a negative bound", 9, -5.0f, rowPath(grid, 0, 0, 9), -100},
      {"a bound beyond counting", 9, 1e30f, rowPath(grid, 0, 0, 9), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint32_t> out = {77, 78};
    const uint32_t goal = cellOf(grid, 0, c.goalColumn);
    EXPECT_EQ(int32_t(c.path.size()), grid.findPath(cellOf(grid, 0, 0), goal, out, c.bound));
    EXPECT_EQ(c.path, out);
    EXPECT_EQ(c.limit, grid.searchLimit);
  }
  std::vector<uint32_t> out;
  grid.findPath(cellOf(grid, 0, 0), cellOf(grid, 0, 4), out, 0.0f);
  ASSERT_NE(nullptr, grid.searchNode(cellOf(grid, 0, 4)));
  EXPECT_EQ(40, grid.searchNode(cellOf(grid, 0, 4))->g);
  // Five columns are estimated at 55 though five straight moves cost 50, so the estimate can
  // exceed the true cost and the route found need not be the cheapest.
  EXPECT_EQ(55, grid.estimate(cellOf(grid, 0, 0), cellOf(grid, 0, 5)));
}

TEST(PathSearchTest, ALockedNextRowCellTakesAwayEveryMoveIntoTheNextRow) {
  PathGrid grid;
  buildGrid(layoutFromMap({"...", "...", "..."}), grid);
  const uint32_t start = cellOf(grid, 0, 1);
  const uint32_t goal = cellOf(grid, 2, 1);
  std::vector<uint32_t> out;
  grid.findPath(start, goal, out, 0.0f);
  ASSERT_EQ(3u, out.size());
  EXPECT_EQ(cellOf(grid, 1, 1), out[1]);  // straight on while it is open

  // The way round now takes four straight moves through an outer column, as each diagonal past the
  // locked centre needs that centre open.
  grid.setCellsLocked({cellOf(grid, 1, 1)}, true);
  grid.findPath(start, goal, out, 0.0f);
  ASSERT_GE(out.size(), 2u);
  EXPECT_EQ(0, pathCellRow(out[1]));  // the route steps sideways first
  EXPECT_EQ(goal, out.back());
  // Neither N nor NL, NR, LN or RN was reached from the start.
  for (int32_t column = 0; column < 3; ++column) {
    const PathNode* node = grid.searchNode(cellOf(grid, 1, column));
    if (column == 1) {
      EXPECT_EQ(nullptr, node);
    } else if (node) {
      EXPECT_NE(0, node->pathParent) << column;
    }
  }
  EXPECT_EQ(referencePath(grid, start, goal, 0.0f), out);
}

TEST(PathSearchTest, AFailedSearchEndsOnTheGoalsFloorNotUnderIt) {
  PathGrid grid;
  PathGridLayout layout = layoutFromMap({"", ".....", "....."});
  // Row 0: a stair up to 1.8; row 1 column 4: the unreachable goal at 3.0
  // over the walkable floor.
  layout.rows[0] = {{0, 0.0f, false}, {1, 0.6f, false}, {2, 1.2f, false}, {3, 1.8f, false}};
  layout.rows[1].push_back({4, 3.0f, false});
  buildGrid(layout, grid);
  uint32_t goal = 0;
  for (size_t i = 0; i < grid.rows[1].cells.size(); ++i) {
    if (grid.cellHeight(grid.rows[1].cells[i]) > 2.0f) goal = pathCellId(1, int32_t(i));
  }
  ASSERT_NE(0u, goal);
  const uint32_t start = cellOf(grid, 1, 0);
  std::vector<uint32_t> out;
  grid.findPath(start, goal, out, 0.0f);
  ASSERT_FALSE(out.empty());
  // Of the cells reached only the stair top is within 1.5 of the goal, at 1.8 against 3.0; the
  // step at 1.2 is 1.8 away and the floor 3.0.
  EXPECT_EQ(cellOf(grid, 0, 3), out.back());
  EXPECT_EQ(referencePath(grid, start, goal, 0.0f), out);

  // Without the stair no explored cell lies near the goal's height: the start alone.
  layout.rows[0].clear();
  buildGrid(layout, grid);
  goal = pathCellId(1, 5);
  ASSERT_GT(grid.cellHeight(grid.cell(goal)), 2.0f);
  EXPECT_EQ(1, grid.findPath(cellOf(grid, 1, 0), goal, out, 0.0f));
  EXPECT_EQ(std::vector<uint32_t>{cellOf(grid, 1, 0)}, out);
}

TEST(PathSearchTest, TheSecondSearchDoesNotDependOnTheFirst) {
  const std::vector<std::string> map = {"........", ".##.....", "...#..#.", "........",
                                        ".#####..", "........"};
  PathGrid used;
  PathGrid fresh;
  buildGrid(layoutFromMap(map), used);
  buildGrid(layoutFromMap(map), fresh);
  std::vector<uint32_t> first;
  used.findPath(cellOf(used, 0, 0), cellOf(used, 5, 7), first, 0.0f);
  const size_t capacity = used.poolCapacity();
  EXPECT_EQ(64u, capacity);  // 48 cells and one: the next power of two

  std::vector<uint32_t> again;
  std::vector<uint32_t> once;
  // Cells of 1.0 make the bound 4 steps, a limit of 40; the goal is seven columns off, so this
  // search ends on the limit and must fall back on its own best node, not one left by the first
  // search.
  used.findPath(cellOf(used, 5, 0), cellOf(used, 0, 7), again, 4.0f);
  fresh.findPath(cellOf(fresh, 5, 0), cellOf(fresh, 0, 7), once, 4.0f);
  EXPECT_EQ(once, again);
  EXPECT_EQ(fresh.searchNodeCount(), used.searchNodeCount());
  for (uint32_t id : once) {
    ASSERT_NE(nullptr, used.searchNode(id));
    EXPECT_EQ(fresh.searchNode(id)->g, used.searchNode(id)->g);
  }
  EXPECT_EQ(capacity, used.poolCapacity());
}

TEST(PathSearchTest, RandomGridsFollowTheListRules) {
  std::mt19937 random(1234);
  const float heights[] = {0.0f, 0.0f, 0.0f, 0.5f, 1.0f, 3.0f};
  for (int round = 0; round < 60; ++round) {
    SCOPED_TRACE(round);
    PathGridLayout layout;
    layout.cellSize = 0.5f;
    layout.heightBase = -4.0f;
    layout.heightRange = 12.0f;
    const int rows = 3 + int(random() % 10);
    const int columns = 3 + int(random() % 12);
    for (int r = 0; r < rows; ++r) {
      std::vector<PathGridLayoutCell> row;
      for (int c = 0; c < columns; ++c) {
        const uint32_t roll = random() % 20;
        // Of the twenty rolls, 0 to 2 leave a gap, 3 and 4 lock the cell and the rest leave it
        // free.
        if (roll < 3) continue;
        row.push_back({int16_t(c), heights[random() % 6], roll < 5});
        if (random() % 10 == 0) row.push_back({int16_t(c), 2.5f, false});  // a bridge
      }
      layout.rows.push_back(row);
    }
    PathGrid grid;
    buildGrid(layout, grid);
    std::vector<uint32_t> ids;
    for (int32_t r = 0; r < grid.rowCount(); ++r) {
      for (size_t i = 0; i < grid.rows[size_t(r)].cells.size(); ++i) {
        ids.push_back(pathCellId(r, int32_t(i)));
      }
    }
    if (ids.empty()) continue;
    const float bounds[] = {0.0f, 2.0f, 4.5f, 100.0f};
    for (int search = 0; search < 5; ++search) {
      // Start and goal may be locked or the same cell; a locked start can still be left, as the
      // neighbour queries ignore the cell's own lock.
      const uint32_t start = ids[random() % ids.size()];
      const uint32_t goal = ids[random() % ids.size()];
      const float bound = bounds[random() % 4];
      std::vector<uint32_t> out;
      const int32_t count = grid.findPath(start, goal, out, bound);
      EXPECT_EQ(int32_t(out.size()), count);
      ASSERT_EQ(referencePath(grid, start, goal, bound), out)
          << "from " << std::hex << start << " to " << goal << " bound " << bound;
      ASSERT_FALSE(out.empty());
      EXPECT_EQ(start, out.front());
    }
  }
}

TEST(PathSearchTest, InvalidIdsWriteNothing) {
  PathGrid grid;
  buildGrid(layoutFromMap({"..."}), grid);
  // A stale entry, which must be gone even though the search is refused.
  std::vector<uint32_t> out = {5};
  EXPECT_EQ(0, grid.findPath(0, cellOf(grid, 0, 1), out, 0.0f));
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(0, grid.findPath(cellOf(grid, 0, 1), pathCellId(3, 0), out, 0.0f));
}

}  // namespace
