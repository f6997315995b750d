// Path following on a grid object: the smoothed path and its weights, the
// cells near a walker and under a goal, the search's distance limit, the
// aim at the path's end, the progress, the cut before a locked cell, the
// steering, the pathfind switch and a missing grid.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/config_store.h"
#include "tests/characters/grid_object_fixture.h"
#include "tests/support/test_support.h"
#include "world/scene_services.h"

namespace {

using grid_fixture::GridTest;

void expectVector(const Vector3& expected, const Vector3& actual, const std::string& what,
                  float tolerance = 1e-4f) {
  EXPECT_NEAR(expected.x, actual.x, tolerance) << what;
  EXPECT_NEAR(expected.y, actual.y, tolerance) << what;
  EXPECT_NEAR(expected.z, actual.z, tolerance) << what;
}

class GridPathTest : public GridTest {
 protected:
  // One row of `cells` unit cells from column 0 at row number 0.
  void corridor(int32_t cells) {
    resource = grid_fixture::loadedResource("grid_test", grid_fixture::field(1, cells, 1.0f));
    grid = resource->createGrid(nullptr, "walker", false);
    ASSERT_NE(nullptr, grid);
  }
  void openField(int32_t rows, int32_t columns, PathGridLayout layout = PathGridLayout()) {
    if (layout.rows.empty()) layout = grid_fixture::field(rows, columns, 1.0f);
    resource = grid_fixture::loadedResource("grid_test", layout);
    grid = resource->createGrid(nullptr, "walker", false);
    ASSERT_NE(nullptr, grid);
  }
  ~GridPathTest() override { delete grid; }
  // The corridor path from its first cell to `last`, started at a pose at
  // `aim` facing +x.
  void walkCorridor(int32_t last, const Vector3& aim) {
    ASSERT_TRUE(grid->findPath(pathCellId(0, 0), pathCellId(0, last), 100.0f));
    Matrix34 pose(1.0f);
    pose.t = aim;
    grid->startPath(pose);
  }

  std::unique_ptr<GridResource> resource;
  Grid* grid = nullptr;
};

TEST_F(GridPathTest, WeightsFollowTheCoefficientOverLengthTimesDetails) {
  const std::vector<float>& w = pathfindSettings().weights;
  ASSERT_EQ(5u, w.size());
  const float expected[] = {1.0f, 0.9f, 0.81f, 0.729f, 0.6561f};
  for (size_t i = 0; i < 5; ++i) EXPECT_NEAR(expected[i], w[i], 1e-6f) << i;

  PathfindSettings& s = pathfindSettings();
  s.pathWeightLength = 2;
  s.pathDetails = 3;
  s.pathWeightCoeff = 0.5f;
  rebuildPathWeights(s);
  EXPECT_EQ((std::vector<float>{1.0f, 0.5f, 0.25f, 0.125f, 0.0625f, 0.03125f}), s.weights);
  s.pathWeightLength = 0;
  rebuildPathWeights(s);
  EXPECT_TRUE(s.weights.empty());
  // A kernel beyond the ceiling is cut, with a message.
  LogCapture log;
  s.pathWeightLength = 100000;
  s.pathDetails = 100000;
  rebuildPathWeights(s);
  EXPECT_EQ(size_t(kMaxPathWeights), s.weights.size());
  EXPECT_TRUE(log.contains("is too long"));
}

TEST_F(GridPathTest, SettingsReaderTakesTheSectionAndClampsCounts) {
  ConfigStore config;
  ConfigStore* previous = g_config;
  g_config = &config;
  LogCapture log;
  readPathfindSettings();
  // No keys: the code defaults.
  EXPECT_EQ(5, pathfindSettings().pathDetails);
  EXPECT_EQ(3, pathfindSettings().pathObstaclesLookup);
  EXPECT_FALSE(pathfindSettings().disablePathfind);
  EXPECT_EQ(5u, pathfindSettings().weights.size());

  config.parseText({"[pathfind]", "path_details = 0", "path_weight_length = 2",
                    "path_eye_lookup = -4", "path_obtacles_lookup = 7",
                    "debug_disable_pathfind = true", "path_weight_coeff = 0.5"},
                   true, true);
  readPathfindSettings();
  g_config = previous;
  const PathfindSettings& s = pathfindSettings();
  EXPECT_EQ(1, s.pathDetails);
  EXPECT_EQ(0, s.pathEyeLookup);
  EXPECT_EQ(7, s.pathObstaclesLookup);
  EXPECT_TRUE(s.disablePathfind);
  EXPECT_EQ((std::vector<float>{1.0f, 0.5f}), s.weights);
  EXPECT_TRUE(log.contains("[path_details] = 0"));
  EXPECT_TRUE(log.contains("[path_eye_lookup] = -4"));
}

TEST_F(GridPathTest, TwoPointsAUnitApartGiveElevenPointsJustAboveTheLine) {
  corridor(4);
  grid->setPathPoints({Vector3(0, 0, 0), Vector3(1, 0, 0)}, 0.5f);
  const std::vector<Vector3>& path = grid->smoothedPath();
  ASSERT_EQ(11u, path.size());
  for (size_t i = 0; i < path.size(); ++i) {
    EXPECT_NEAR(0.05f, path[i].y, 1e-6f) << i;
    EXPECT_EQ(0.0f, path[i].z) << i;
    if (i > 0) {
      EXPECT_GT(path[i].x, path[i - 1].x) << i;
    }
  }
  // The kernel 1, 0.9, 0.81, 0.729, 0.6561: the first point averages the
  // dense points 0 to 4 (0.1 apart); the middle one has both sides.
  const double w[] = {1.0, 0.9, 0.81, 0.729, 0.6561};
  double sum = 0.0, weights = 0.0;
  for (int k = 0; k < 5; ++k) sum += w[k] * 0.1 * k, weights += w[k];
  EXPECT_NEAR(sum / weights, path[0].x, 1e-5);
  EXPECT_NEAR(0.5f, path[5].x, 1e-5f);
  EXPECT_NEAR(1.0 - sum / weights, path[10].x, 1e-5);
  EXPECT_EQ(Grid::kShown | Grid::kPathBuilt, grid->flags);
}

TEST_F(GridPathTest, DensifyingLeavesShortSegmentsOutAndSinglePointsStand) {
  corridor(4);
  // Without weights the dense points stand, raised.
  pathfindSettings().pathWeightLength = 0;
  rebuildPathWeights(pathfindSettings());
  grid->setPathPoints({Vector3(0, 0, 0), Vector3(0.0625f, 0, 0), Vector3(1.0625f, 0, 0)}, 0.5f);
  const std::vector<Vector3>& path = grid->smoothedPath();
  ASSERT_EQ(11u, path.size());
  expectVector(Vector3(0.0625f, 0.05f, 0), path[0], "starts at the second point");
  expectVector(Vector3(0.1625f, 0.05f, 0), path[1], "a tenth further");
  expectVector(Vector3(1.0625f, 0.05f, 0), path[10], "ends at the last point");

  grid->setPathPoints({Vector3(2, 1, 3)}, -1.0f);
  ASSERT_EQ(1u, grid->smoothedPath().size());
  expectVector(Vector3(2, 1.05f, 3), grid->smoothedPath()[0], "single point");
  EXPECT_FALSE(grid->isHidden());

  grid->setPathPoints({}, -1.0f);
  EXPECT_TRUE(grid->smoothedPath().empty());
  EXPECT_TRUE(grid->isHidden());
  EXPECT_EQ(Grid::kPathBuilt, grid->flags);
}

TEST_F(GridPathTest, DensifyingStopsAtItsCeiling) {
  corridor(4);
  LogCapture log;
  grid->setPathPoints({Vector3(0, 0, 0), Vector3(1e6f, 0, 0), Vector3(2e6f, 0, 0)}, 0.5f);
  EXPECT_TRUE(log.contains("is too long to smooth"));
  // The last point always ends the path.
  ASSERT_FALSE(grid->smoothedPath().empty());
  EXPECT_LE(grid->smoothedPath().size(), 1000001u);
  // A step of 0 would never end.
  log.clear();
  grid->setPathPoints({Vector3(0, 0, 0), Vector3(1, 0, 0)}, 0.0f);
  EXPECT_TRUE(log.contains("is too long to smooth"));
  EXPECT_EQ(1u, grid->smoothedPath().size());
}

TEST_F(GridPathTest, CellNearAPointFallsBackToTheRingsWithinThreeUnits) {
  // A 7 x 7 field without the cell of row 3, column 3.
  PathGridLayout layout = grid_fixture::field(7, 7, 1.0f);
  layout.rows[3].erase(layout.rows[3].begin() + 3);
  openField(7, 7, layout);
  const PathGrid& data = gridOf(*resource);

  EXPECT_EQ(pathCellId(1, 2), grid->findCellNear(Vector3(2.5f, 0.0f, 1.5f)));
  // Over the hole: the nearest cell a unit away.
  const uint32_t near = grid->findCellNear(Vector3(3.5f, 0.0f, 3.5f));
  Vector3 centre;
  ASSERT_TRUE(data.cellPosition(near, centre));
  EXPECT_NEAR(1.0f, std::hypot(centre.x - 3.5f, centre.z - 3.5f), 1e-5f);
  // Two or more above the cell under it: the rings too, which find it.
  EXPECT_EQ(pathCellId(1, 2), grid->findCellNear(Vector3(2.5f, 2.5f, 1.5f)));
  // Farther than three units from every cell: none.
  EXPECT_EQ(0u, grid->findCellNear(Vector3(20.5f, 0.0f, 3.5f)));
}

TEST_F(GridPathTest, CellUnderAGoalPrefersCellsOnTheWalkersSide) {
  PathGridLayout layout = grid_fixture::field(7, 7, 1.0f);
  layout.rows[3].erase(layout.rows[3].begin() + 3);
  openField(7, 7, layout);
  const PathGrid& data = gridOf(*resource);
  const Vector3 goal(3.5f, 0.0f, 3.5f);
  const Vector3 walkers[] = {Vector3(0.5f, 0, 3.5f), Vector3(6.5f, 0, 3.5f),
                             Vector3(3.5f, 0, 0.5f), Vector3(3.5f, 0, 6.5f)};
  for (const Vector3& walker : walkers) {
    const uint32_t cell = grid->findCellUnder(walker, goal);
    Vector3 centre;
    ASSERT_TRUE(data.cellPosition(cell, centre));
    const Vector3 toCell(centre.x - goal.x, 0.0f, centre.z - goal.z);
    const Vector3 toWalker(walker.x - goal.x, 0.0f, walker.z - goal.z);
    EXPECT_GE(dot(toCell, toWalker), 0.0f) << walker.x << ", " << walker.z;
    EXPECT_NEAR(1.0f, toCell.length(), 1e-5f);
  }
  // A goal over a cell is that cell; the goal at the walker's own point
  // without a cell gives none.
  EXPECT_EQ(pathCellId(1, 2), grid->findCellUnder(Vector3(0.5f, 0, 0.5f), Vector3(2.5f, 0, 1.5f)));
  EXPECT_EQ(0u, grid->findCellUnder(goal, goal));
}

TEST_F(GridPathTest, ALimitShorterThanTheStraightDistanceSearchesNothing) {
  corridor(10);
  PathGrid& data = gridOf(*resource);
  EXPECT_FALSE(grid->findPath(pathCellId(0, 0), pathCellId(0, 9), 8.9f));
  EXPECT_EQ(0u, data.poolCapacity());
  EXPECT_TRUE(grid->cellPath.empty());
  EXPECT_TRUE(grid->smoothedPath().empty());

  ASSERT_TRUE(grid->findPath(pathCellId(0, 0), pathCellId(0, 9), 9.0f));
  EXPECT_NE(0u, data.poolCapacity());
  ASSERT_EQ(10u, grid->cellPath.size());
  for (int32_t i = 0; i < 10; ++i) EXPECT_EQ(pathCellId(0, i), grid->cellPath[size_t(i)]);
  // Nine unit segments of five points and the end.
  EXPECT_EQ(46u, grid->smoothedPath().size());
  EXPECT_FALSE(grid->isHidden());

  // A refused search keeps the cell path and empties the smoothed one.
  EXPECT_FALSE(grid->findPath(pathCellId(0, 0), pathCellId(0, 9), 1.0f));
  EXPECT_EQ(10u, grid->cellPath.size());
  // An id the grid lacks is refused.
  EXPECT_FALSE(grid->findPath(pathCellId(0, 0), pathCellId(0, 10), 100.0f));
  EXPECT_FALSE(grid->findPath(pathCellId(1, 0), pathCellId(0, 3), 100.0f));
}

TEST_F(GridPathTest, AimStaysAtAPathEndCellAndMovesToTheEndOtherwise) {
  corridor(10);
  walkCorridor(9, Vector3(9.5f, 0.0f, 0.5f));
  expectVector(Vector3(9.5f, 0.0f, 0.5f), grid->aimPose.t, "kept");
  expectVector(Vector3(1, 0, 0), grid->aimPose.axes.row[0], "kept facing");

  // A target off the grid: the aim goes to the path's end, facing it.
  ASSERT_TRUE(grid->findPath(pathCellId(0, 0), pathCellId(0, 5), 100.0f));
  Matrix34 pose(1.0f);
  pose.t = Vector3(5.5f, 0.0f, 7.5f);
  grid->startPath(pose);
  const Vector3 end = grid->smoothedPath().back();
  expectVector(end, grid->aimPose.t, "moved");
  // Facing from the new aim position toward the target.
  Vector3 facing(pose.t.x - end.x, 0.0f, pose.t.z - end.z);
  facing.scaleVector3(1.0f / facing.length());
  expectVector(facing, grid->aimPose.axes.row[0], "first axis");
  expectVector(Vector3(0, 1, 0), grid->aimPose.axes.row[1], "second axis");
  expectVector(Vector3(-facing.z, 0, facing.x), grid->aimPose.axes.row[2], "third axis");
}

// A target straight above or below the path's end gives no direction: the
// aim keeps the level part of the facing it had, or faces +x when that has
// none, and no axis is left without length.
TEST_F(GridPathTest, ATargetStraightOverThePathsEndKeepsTheOldFacing) {
  corridor(10);
  ASSERT_TRUE(grid->findPath(pathCellId(0, 0), pathCellId(0, 5), 100.0f));
  const Vector3 end = grid->smoothedPath().back();
  const struct {
    const char* what;
    Vector3 before;  // the aim's first axis before
    float height;    // of the target over the end
    Vector3 facing;
  } cases[] = {
      {"turned, target above", Vector3(0.6f, 0.0f, -0.8f), 3.0f, Vector3(0.6f, 0.0f, -0.8f)},
      {"tilted, target below", Vector3(-0.3f, 0.5f, 0.4f), -2.0f, Vector3(-0.6f, 0.0f, 0.8f)},
      {"straight up, target above", Vector3(0.0f, 1.0f, 0.0f), 1.0f, Vector3(1.0f, 0.0f, 0.0f)},
  };
  for (const auto& c : cases) {
    // An aim off the grid, so the aim moves to the end.
    grid->aimPose = Matrix34(1.0f);
    grid->aimPose.t = Vector3(5.5f, 0.0f, 7.5f);
    grid->aimPose.axes.row[0] = c.before;
    ASSERT_TRUE(grid->setAim(Vector3(end.x, end.y + c.height, end.z)));
    const Matrix34& aim = grid->aimPose;
    expectVector(end, aim.t, std::string(c.what) + " position", 1e-6f);
    expectVector(c.facing, aim.axes.row[0], std::string(c.what) + " first axis", 1e-6f);
    expectVector(Vector3(0, 1, 0), aim.axes.row[1], std::string(c.what) + " second axis", 0.0f);
    expectVector(Vector3(-c.facing.z, 0, c.facing.x), aim.axes.row[2],
                 std::string(c.what) + " third axis", 1e-6f);
  }
}

// A ray test that meets the ground half a unit down.
class HalfUnitGround : public SceneRayCaster {
 public:
  void castRay(const Vector3& origin, const Vector3& direction, float length, uint32_t mask,
               float& out, Vector3*) override {
    asked.push_back({origin, direction, length, mask});
    out = 0.5f;
  }
  struct Call {
    Vector3 origin, direction;
    float length;
    uint32_t mask;
  };
  std::vector<Call> asked;
};

TEST_F(GridPathTest, AimIsPutOnTheGroundTheWorldsRayFinds) {
  corridor(10);
  HalfUnitGround ground;
  setSceneRayCaster(&ground);
  walkCorridor(9, Vector3(9.5f, 1.0f, 0.5f));
  setSceneRayCaster(nullptr);
  ASSERT_EQ(1u, ground.asked.size());
  expectVector(Vector3(9.5f, 1.0f, 0.5f), ground.asked[0].origin, "origin");
  expectVector(Vector3(0, -1, 0), ground.asked[0].direction, "direction");
  EXPECT_EQ(2.0f, ground.asked[0].length);
  EXPECT_EQ(0x81u, ground.asked[0].mask);
  EXPECT_NEAR(0.5f, grid->aimPose.t.y, 1e-6f);
  // A path of points is aimed by its pose alone.
  ground.asked.clear();
  setSceneRayCaster(&ground);
  grid->cellPath.clear();
  grid->setPathPoints({Vector3(0, 0, 0), Vector3(1, 0, 0)}, -1.0f);
  EXPECT_TRUE(grid->setAim(Vector3(3, 0, 0)));
  setSceneRayCaster(nullptr);
  EXPECT_TRUE(ground.asked.empty());
}

TEST_F(GridPathTest, ProgressTakesThePointBeforeTheNearestAndNeverGoesBack) {
  corridor(20);
  walkCorridor(19, Vector3(19.5f, 0.0f, 0.5f));
  const std::vector<Vector3> path = grid->smoothedPath();
  const Vector3 walker(10.53f, 0.0f, 0.7f);
  size_t nearest = 0;
  for (size_t k = 1; k < path.size(); ++k) {
    const float dk = std::pow(walker.x - path[k].x, 2.0f) + std::pow(walker.z - path[k].z, 2.0f);
    const float dn = std::pow(walker.x - path[nearest].x, 2.0f) +
                     std::pow(walker.z - path[nearest].z, 2.0f);
    if (dk < dn) nearest = k;
  }
  grid->updateProgress(walker);
  EXPECT_EQ(int32_t(nearest) - 1, grid->progress);
  grid->updateProgress(Vector3(2.0f, 0.0f, 0.5f));
  EXPECT_EQ(int32_t(nearest) - 1, grid->progress);
  // Beyond the end: the point before the last.
  grid->updateProgress(Vector3(30.0f, 0.0f, 0.5f));
  EXPECT_EQ(int32_t(path.size()) - 2, grid->progress);
}

TEST_F(GridPathTest, AWalkerPastTheEndHeadsForTheAim) {
  corridor(10);
  walkCorridor(9, Vector3(9.5f, 0.0f, 0.5f));
  const int32_t count = int32_t(grid->smoothedPath().size());
  const float left = grid->steer(Vector3(12.0f, 0.0f, 0.5f));
  EXPECT_EQ(count - 2, grid->progress);
  EXPECT_NEAR(2.5f, left, 1e-5f);
  expectVector(Vector3(-1, 0, 0), grid->moveDirection, "move");
  // Nothing to look at ahead: the aim's facing.
  expectVector(Vector3(1, 0, 0), grid->lookDirection, "look");
}

TEST_F(GridPathTest, AWalkerOnThePathFollowsItsPointsAhead) {
  corridor(20);
  walkCorridor(19, Vector3(19.5f, 0.0f, 0.5f));
  const float left = grid->steer(Vector3(0.5f, 0.0f, 0.5f));
  EXPECT_EQ(0, grid->progress);
  // The rest of the path as the grid measures it: 96 points of 1/5.
  EXPECT_NEAR(96.0f / 5.0f, left, 1e-4f);
  expectVector(Vector3(1, 0, 0), grid->moveDirection, "move");
  expectVector(Vector3(1, 0, 0), grid->lookDirection, "look");

  // Off to the side the points ahead pull it back.
  grid->steer(Vector3(3.0f, 0.0f, 1.5f));
  EXPECT_GT(grid->moveDirection.x, 0.0f);
  EXPECT_LT(grid->moveDirection.z, 0.0f);
  EXPECT_NEAR(1.0f, grid->moveDirection.length(), 1e-5f);
}

TEST_F(GridPathTest, ALockedCellAheadCutsThePathAndMovesTheAim) {
  corridor(10);
  walkCorridor(9, Vector3(9.5f, 0.0f, 0.5f));
  PathGrid& data = gridOf(*resource);
  // Beyond the three cells looked at: nothing happens.
  data.setCellsLocked({pathCellId(0, 3)}, true);
  EXPECT_TRUE(grid->checkObstacles());
  EXPECT_EQ(10u, grid->cellPath.size());

  // Two cells ahead of the cell reached.
  data.setCellsLocked({pathCellId(0, 2)}, true);
  EXPECT_TRUE(grid->checkObstacles());
  ASSERT_EQ(1u, grid->cellPath.size());
  EXPECT_EQ(pathCellId(0, 0), grid->cellPath[0]);
  ASSERT_EQ(1u, grid->smoothedPath().size());
  expectVector(Vector3(0.5f, 0.05f, 0.5f), grid->aimPose.t, "aim at the new end");

  // A progress beyond the cell path.
  grid->progress = 100;
  EXPECT_FALSE(grid->checkObstacles());
}

TEST_F(GridPathTest, TheSwitchTurnsThePathOperationsOff) {
  corridor(10);
  walkCorridor(9, Vector3(9.5f, 0.0f, 0.5f));
  grid->cellPath = {pathCellId(0, 0), pathCellId(0, 1)};
  grid->moveDirection = Vector3(0, 0, 1);
  pathfindSettings().disablePathfind = true;
  const size_t before = grid->smoothedPath().size();
  EXPECT_EQ(0u, grid->findCellNear(Vector3(0.5f, 0, 0.5f)));
  EXPECT_EQ(0u, grid->findCellUnder(Vector3(0.5f, 0, 0.5f), Vector3(1.5f, 0, 0.5f)));
  EXPECT_FALSE(grid->findPath(pathCellId(0, 0), pathCellId(0, 3), 100.0f));
  EXPECT_FALSE(grid->checkObstacles());
  EXPECT_FALSE(grid->setAim(Vector3()));
  EXPECT_EQ(0.0f, grid->steer(Vector3(0.5f, 0, 0.5f)));
  expectVector(Vector3(0, 0, 1), grid->moveDirection, "unchanged");
  EXPECT_EQ(before, grid->smoothedPath().size());
  // Cell positions and explicit points still work.
  Vector3 centre;
  EXPECT_TRUE(grid->cellPosition(pathCellId(0, 1), centre));
  grid->setPathPoints({Vector3(0, 0, 0)}, -1.0f);
  EXPECT_EQ(1u, grid->smoothedPath().size());
}

TEST_F(GridPathTest, AMissingGridIsReportedAndLeavesThePath) {
  corridor(10);
  walkCorridor(9, Vector3(9.5f, 0.0f, 0.5f));
  grid->moveDirection = Vector3(0, 0, 1);
  grid->lookDirection = Vector3(0, 0, -1);
  resource->holder.release();
  resource->holder.flags |= ResourceHolderBase::kBusy;
  LogCapture log;
  EXPECT_EQ(0u, grid->findCellNear(Vector3(0.5f, 0, 0.5f)));
  EXPECT_TRUE(log.has("Can't find grid [grid_test]"));
  log.clear();
  EXPECT_EQ(0.0f, grid->steer(Vector3(0.5f, 0, 0.5f)));
  EXPECT_TRUE(log.has("Can't find grid [grid_test]"));
  expectVector(Vector3(0, 0, 1), grid->moveDirection, "move unchanged");
  expectVector(Vector3(0, 0, -1), grid->lookDirection, "look unchanged");
  Vector3 centre;
  EXPECT_FALSE(grid->cellPosition(pathCellId(0, 1), centre));
  EXPECT_FALSE(grid->findPath(pathCellId(0, 0), pathCellId(0, 3), 100.0f));
  EXPECT_TRUE(grid->smoothedPath().empty());
  EXPECT_EQ(10u, grid->cellPath.size());
}

}  // namespace
