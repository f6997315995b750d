// The grid object's life and saved record: creation by its resource, push
// and pop with the instance list, release, the destructor of a grid still
// pushed, the record's bytes, and paths, names and cell ids across a save.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/memory_stream.h"
#include "tests/characters/grid_object_fixture.h"
#include "tests/support/golden_bytes.h"
#include "tests/support/test_streams.h"
#include "tests/support/test_support.h"

namespace {

using grid_fixture::GridTest;

class GridObjectTest : public GridTest {
 protected:
  GridObjectTest() {
    resource = grid_fixture::loadedResource("grid_game", grid_fixture::field(1, 10, 1.0f));
  }
  Grid* make(const char* name) {
    Grid* grid = resource->createGrid(nullptr, name, false);
    EXPECT_NE(nullptr, grid);
    made.emplace_back(grid);
    return grid;
  }
  // A grid with a path of points, so that it may be pushed.
  Grid* shown(const char* name) {
    Grid* grid = make(name);
    grid->setPathPoints({Vector3(0.5f, 0, 0.5f)}, -1.0f);
    return grid;
  }
  std::string saved(Grid& grid) {
    MemoryStream stream;
    EXPECT_GT(grid.save(stream), 0);
    return streamBytes(stream);
  }
  int32_t loadInto(Grid& grid, const std::string& bytes) {
    MemoryStream stream;
    fillStream(stream, bytes);
    return grid.load(stream);
  }

  std::unique_ptr<GridResource> resource;
  std::vector<std::unique_ptr<Grid>> made;
};

TEST_F(GridObjectTest, CreationNamesTheGridAfterItsResource) {
  Grid* grid = make("walker");
  EXPECT_EQ(GameObjectType_GRID, grid->objectType());
  EXPECT_EQ(0u, grid->creationParameter());
  EXPECT_STREQ("walker", grid->instanceName());
  EXPECT_STREQ("grid_game", grid->resourceName());
  EXPECT_EQ(0u, grid->flags);
  EXPECT_TRUE(grid->isHidden());
  EXPECT_FALSE(grid->isDisplayed());
  EXPECT_TRUE(grid->validate());

  const std::string longName(130, 'n');
  EXPECT_EQ(std::string(127, 'n'), make(longName.c_str())->instanceName());
  EXPECT_EQ(std::string(127, 'k'), make(std::string(127, 'k').c_str())->instanceName());
  Grid* unnamed = resource->createGrid(nullptr, "ignored", true);
  made.emplace_back(unnamed);
  EXPECT_STREQ("", unnamed->instanceName());

  // Without a scene the owner is a broken index.
  LogCapture log;
  EXPECT_TRUE(grid->ownerHandle().isNull());
  EXPECT_TRUE(log.has("Game object error [NULL]: Memory broken in GameObject index access"));

  // An unavailable holder makes no grid.
  resource->holder.flags |= ResourceHolderBase::kBusy;
  EXPECT_EQ(nullptr, resource->createGrid(nullptr, "late", false));
}

TEST_F(GridObjectTest, PushNeedsAPathAndHappensOnce) {
  LogCapture log;
  Grid* empty = make("empty");
  EXPECT_FALSE(empty->push());
  EXPECT_TRUE(log.has("Can't push invisible grid: push only at visible phase"));
  EXPECT_EQ(0, resource->instanceCount());

  Grid* walker = shown("walker");
  EXPECT_TRUE(walker->push());
  EXPECT_EQ(Grid::kPushed, walker->flags & Grid::kPushed);
  EXPECT_FALSE(walker->push());
  EXPECT_TRUE(log.has("Can't push object [walker] twice"));
  EXPECT_EQ(1, resource->instanceCount());

  EXPECT_FALSE(empty->pop(false));
  EXPECT_TRUE(log.has("Can't pop grid [empty]: push first"));
  EXPECT_TRUE(walker->pop(false));
  EXPECT_EQ(0, resource->instanceCount());
  EXPECT_EQ(0u, walker->flags & Grid::kPushed);
}

TEST_F(GridObjectTest, PoppingTheFirstOfThreeMovesTheLastIntoItsPlace) {
  Grid* a = shown("a");
  Grid* b = shown("b");
  Grid* c = shown("c");
  ASSERT_TRUE(a->push() && b->push() && c->push());
  ASSERT_TRUE(a->pop(false));
  ASSERT_EQ(2, resource->instanceCount());
  EXPECT_EQ(c, resource->instance(0));
  EXPECT_EQ(b, resource->instance(1));
}

TEST_F(GridObjectTest, TheResourceListReportsInPathfindWords) {
  Grid* walker = shown("walker");
  LogCapture log;
  resource->holder.flags |= ResourceHolderBase::kBusy;
  EXPECT_FALSE(walker->push());
  EXPECT_TRUE(log.has("Can't push pathfind: resourse [grid_game] is invalid"));
  EXPECT_TRUE(log.has("Can't push pathfind instance to grid resource repository"));
  resource->holder.flags &= ~ResourceHolderBase::kBusy;

  ASSERT_TRUE(walker->push());
  // Out of the list behind the grid's back.
  resource->referrers.removeAt(0);
  log.clear();
  EXPECT_FALSE(walker->pop(false));
  EXPECT_TRUE(log.has("Can't delete grid [walker] from pathfind references list [grid_game]"));
  EXPECT_TRUE(log.has("Can't pop pathfind instance from grid resources repository"));
  EXPECT_EQ(Grid::kPushed, walker->flags & Grid::kPushed);
  walker->flags &= ~Grid::kPushed;
}

TEST_F(GridObjectTest, ReleaseHidesAndEmptiesAndTheDestructorPopsAPushedGrid) {
  Grid* walker = make("walker");
  ASSERT_TRUE(walker->findPath(pathCellId(0, 0), pathCellId(0, 4), 100.0f));
  EXPECT_TRUE(walker->release());
  EXPECT_TRUE(walker->isHidden());
  EXPECT_TRUE(walker->cellPath.empty());
  EXPECT_TRUE(walker->smoothedPath().empty());

  Grid* pushed = shown("pushed");
  ASSERT_TRUE(pushed->push());
  LogCapture log;
  made.pop_back();
  EXPECT_TRUE(log.has("Grid Destructor: Object [pushed] is registered: Unregister before release"));
  EXPECT_EQ(0, resource->instanceCount());
}

TEST_F(GridObjectTest, AGridOutlivesItsResource) {
  Grid* walker = shown("walker");
  ASSERT_TRUE(walker->push());
  {
    LogCapture log;
    resource.reset();
    EXPECT_TRUE(log.has("Resource pathfind [grid_game] has lost references to grid(s):"));
    EXPECT_TRUE(log.has(" [0]->walker"));
  }
  EXPECT_EQ(nullptr, walker->resource());
  EXPECT_EQ(0u, walker->flags & Grid::kPushed);
  LogCapture log;
  EXPECT_EQ(0u, walker->findCellNear(Vector3(0.5f, 0, 0.5f)));
  EXPECT_TRUE(log.has("Can't find grid [grid_game]"));
}

TEST_F(GridObjectTest, TheRecordFollowsItsFieldTable) {
  Grid* grid = make("walker");
  grid->flags = 6;
  grid->aimPose = Matrix34(1.0f);
  grid->aimPose.t = Vector3(1, 2, 3);
  grid->cellPath = {0x00020001u, 0x00030001u};
  grid->progress = 7;
  grid->moveDirection = Vector3(1, 0, 0);
  grid->lookDirection = Vector3(0, 0, -1);
  const std::string identity = hex(
      "0000803f 00000000 00000000"
      "00000000 0000803f 00000000"
      "00000000 00000000 0000803f");
  const std::string withCells = hex("0600") + "walker" + hex("06000000") + identity +
                                hex("0000803f 00000040 00004040") +  // aim position
                                hex("02000000 01000200 01000300") +  // cell path
                                hex("07000000") +                    // progress
                                hex("0000803f 00000000 00000000") +  // move
                                hex("00000000 00000000 000080bf");   // look
  EXPECT_EQ(hexOf(withCells), hexOf(saved(*grid)));

  // Without cells the smoothed path follows.
  grid->cellPath.clear();
  grid->setPathPoints({Vector3(0.5f, 1.0f, 2.0f)}, -1.0f);
  grid->flags = Grid::kShown | Grid::kPathBuilt;
  const std::string withPoints = hex("0600") + "walker" + hex("06000000") + identity +
                                 hex("0000803f 00000040 00004040") +
                                 hex("00000000") +                    // no cells
                                 hex("07000000") +
                                 hex("0000803f 00000000 00000000") +
                                 hex("00000000 00000000 000080bf") +
                                 hex("01000000") +                    // one point
                                 hex("0000003f 6666863f 00000040");   // y raised by 0.05
  EXPECT_EQ(hexOf(withPoints), hexOf(saved(*grid)));

  // An unnamed grid stores an empty name.
  Grid* unnamed = resource->createGrid(nullptr, nullptr, true);
  made.emplace_back(unnamed);
  EXPECT_EQ(hex("0000 00000000"), saved(*unnamed).substr(0, 6));
}

TEST_F(GridObjectTest, ACellPathComesBackAndRebuildsTheSameSmoothedPath) {
  Grid* walker = make("walker");
  ASSERT_TRUE(walker->findPath(pathCellId(0, 0), pathCellId(0, 6), 100.0f));
  Matrix34 pose(1.0f);
  pose.t = Vector3(6.5f, 0, 0.5f);
  walker->startPath(pose);
  walker->progress = 3;
  ASSERT_TRUE(walker->push());
  const std::vector<Vector3> before = walker->smoothedPath();
  const std::string bytes = saved(*walker);
  // No smoothed path is stored with a cell path.
  EXPECT_EQ(2u + 6u + 4u + 48u + 4u + 7u * 4u + 4u + 24u, bytes.size());

  Grid* loaded = resource->createGrid(nullptr, nullptr, true);
  made.emplace_back(loaded);
  EXPECT_EQ(int32_t(bytes.size()), loadInto(*loaded, bytes));
  EXPECT_STREQ("walker", loaded->instanceName());
  EXPECT_EQ(walker->cellPath, loaded->cellPath);
  EXPECT_EQ(3, loaded->progress);
  // Loading does not enter the instance list.
  EXPECT_EQ(Grid::kShown | Grid::kPathBuilt, loaded->flags);
  const std::vector<Vector3>& after = loaded->smoothedPath();
  ASSERT_EQ(before.size(), after.size());
  for (size_t i = 0; i < before.size(); ++i) EXPECT_EQ(before[i], after[i]) << i;
  // Apart from the pushed bit the record comes back as it was.
  ASSERT_TRUE(walker->pop(false));
  EXPECT_EQ(hexOf(saved(*walker)), hexOf(saved(*loaded)));
}

TEST_F(GridObjectTest, APathOfPointsComesBackUnchanged) {
  Grid* walker = make("walker");
  walker->setPathPoints({Vector3(0.5f, 0, 0.5f), Vector3(2.5f, 0, 0.5f), Vector3(2.5f, 0, 3.0f)},
                        -1.0f);
  const std::vector<Vector3> before = walker->smoothedPath();
  const std::string bytes = saved(*walker);
  Grid* loaded = make("other");
  EXPECT_EQ(int32_t(bytes.size()), loadInto(*loaded, bytes));
  EXPECT_TRUE(loaded->cellPath.empty());
  EXPECT_EQ(before, loaded->smoothedPath());
  EXPECT_FALSE(loaded->isHidden());
}

TEST_F(GridObjectTest, NamesKeepAtMost127Characters) {
  Grid* kept = make(std::string(127, 'a').c_str());
  Grid* loaded = make("x");
  ASSERT_GT(loadInto(*loaded, saved(*kept)), 0);
  EXPECT_EQ(std::string(127, 'a'), loaded->instanceName());

  // A stored name of 130 bytes: the first 127 are kept, the rest skipped,
  // and the fields after it read as written.
  kept->flags = Grid::kPathBuilt;
  kept->progress = 9;
  std::string bytes = saved(*kept);
  const uint16_t longLength = 130;
  std::memcpy(&bytes[0], &longLength, 2);
  bytes.insert(2 + 127, "bcd");
  LogCapture log;
  EXPECT_EQ(int32_t(bytes.size()), loadInto(*loaded, bytes));
  EXPECT_EQ(std::string(127, 'a'), loaded->instanceName());
  EXPECT_EQ(Grid::kPathBuilt, loaded->flags);
  EXPECT_EQ(9, loaded->progress);
  EXPECT_TRUE(log.contains("is longer than 127 characters"));
}

TEST_F(GridObjectTest, ASavedPathWithCellsTheGridLacksIsDroppedAtItsFirstUse) {
  Grid* walker = make("walker");
  walker->cellPath = {pathCellId(0, 0), pathCellId(0, 40), pathCellId(3, 0)};
  walker->flags = Grid::kShown | Grid::kPathBuilt;
  walker->progress = -5;
  const std::string bytes = saved(*walker);
  Grid* loaded = make("loaded");
  ASSERT_GT(loadInto(*loaded, bytes), 0);
  // A progress before the start is the start.
  EXPECT_EQ(0, loaded->progress);
  LogCapture log;
  EXPECT_TRUE(loaded->smoothedPath().empty());
  EXPECT_TRUE(log.contains("is not a cell of grid [grid_game]: path dropped"));
  EXPECT_TRUE(loaded->cellPath.empty());
  EXPECT_TRUE(loaded->isHidden());

  // The obstacle look-ahead is a first use as well.
  Grid* other = make("other");
  ASSERT_GT(loadInto(*other, bytes), 0);
  log.clear();
  EXPECT_FALSE(other->checkObstacles());
  EXPECT_TRUE(log.contains("path dropped"));
  EXPECT_TRUE(other->cellPath.empty());
}

TEST_F(GridObjectTest, TruncatedRecordsFailWithoutChangingTheGrid) {
  Grid* walker = make("walker");
  ASSERT_TRUE(walker->findPath(pathCellId(0, 0), pathCellId(0, 3), 100.0f));
  const std::string bytes = saved(*walker);
  for (size_t cut = 0; cut < bytes.size(); ++cut) {
    Grid* target = make("target");
    target->cellPath = {pathCellId(0, 1)};
    target->progress = 2;
    EXPECT_LT(loadInto(*target, bytes.substr(0, cut)), 0) << cut;
    EXPECT_EQ(1u, target->cellPath.size()) << cut;
    EXPECT_EQ(2, target->progress) << cut;
    EXPECT_STREQ("target", target->instanceName()) << cut;
    made.pop_back();
  }
}

}  // namespace
