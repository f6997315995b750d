// The scene's path-grid helpers: the grid resource named after the scene
// with its reload mark, the free-spot test that wants a block of 7 x 7
// linked, unlocked cells around the cell under a point, the removal of grid
// objects.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "tests/support/test_support.h"
#include "tests/world/scene_grid_fixture.h"
#include "world/scene.h"

namespace {

// Drives the helpers behind scene.grids() against a counting test grid, so the tests see which
// calls the helpers make as well as what they return. The service is installed through a free
// function, not through the scene, so the destructor takes it out before the member dies. The
// scene is declared last and so destroyed first, while the service still keeps alive the grid
// objects the scene may list.
class GridHelpersTest : public ::testing::Test {
 protected:
  GridHelpersTest() {
    grids.grid = std::make_unique<TestPathGrid>("grid_game", 13, 13);
    setSceneGridService(&grids);
  }
  ~GridHelpersTest() override {
    setSceneGridService(nullptr);
    scene.release();
  }
  TestPathGrid& grid() { return *grids.grid; }

  RepositoryScope objects;
  TestGridService grids;
  Scene scene{"game"};
};

TEST_F(GridHelpersTest, TheGridResourceIsNamedAfterTheScene) {
  EXPECT_EQ(grids.grid.get(), scene.grids().resource());
  EXPECT_EQ((std::vector<std::string>{"grid_game"}), grids.asked);

  // The name keeps at most 127 characters.
  const std::string longName(140, 's');
  Scene longScene(longName.c_str());
  longScene.grids().resource();
  // The limit counts the prefix: "grid_" takes 5 of the 127 characters, so 122 of the scene name's
  // 140 are left.
  EXPECT_EQ("grid_" + std::string(122, 's'), grids.asked.back());
  longScene.release();

  setSceneGridService(nullptr);
  EXPECT_EQ(nullptr, scene.grids().resource());
}

// resource() itself consumes the mark, a bit in the scene's flags: a caller sets the bit and the
// next lookup that gets a grid drops the loaded data.
TEST_F(GridHelpersTest, TheReloadMarkDropsTheLoadedGridOnce) {
  scene.flags |= SceneGrids::kReloadGrid;
  ASSERT_EQ(grids.grid.get(), scene.grids().resource());
  EXPECT_EQ(0u, scene.flags & SceneGrids::kReloadGrid);
  EXPECT_EQ(1, grid().releases);
  EXPECT_FALSE(grid().headerLoaded());
  scene.grids().resource();
  EXPECT_EQ(1, grid().releases);

  // A grid not loaded has nothing to drop; the mark goes all the same.
  scene.flags |= SceneGrids::kReloadGrid;
  scene.grids().resource();
  EXPECT_EQ(0u, scene.flags & SceneGrids::kReloadGrid);
  EXPECT_EQ(1, grid().releases);

  // Without a grid resource the mark waits for one.
  grids.grid.reset();
  scene.flags |= SceneGrids::kReloadGrid;
  EXPECT_EQ(nullptr, scene.grids().resource());
  // The lookup returned null, so the bit has to survive; clearing it here would lose the reload
  // request for a grid that turns up later.
  EXPECT_NE(0u, scene.flags & SceneGrids::kReloadGrid);
}

TEST_F(GridHelpersTest, AFreeSpotNeedsSevenBySevenFreeCells) {
  // A grid of 13 x 13 cells, with one cell (row, column) locked when given.
  struct Case {
    const char* what;
    Vector3 point;
    // Row -1 means that no cell is locked.
    int32_t lockRow;
    int32_t lockColumn;
    bool free;
    Vector3 centre;
  };
  // The floor of x gives the column, that of z the row. Point (3.9, 9.1) lies in column 3, row 9,
  // so its block spans columns 0 to 6 and rows 6 to 12 and just fits. Column 2 would need column
  // -1, and column 10 would need column 13. Around (6, 6) the block covers 3 to 9, so a lock at
  // row or column 10 does no harm. At height -2 the scene's lift and the grid's own half unit give
  // -1, which is not above 0.
  const Case cases[] = {
      {"the middle", {6.3f, 0.0f, 6.7f}, -1, -1, true, {6.5f, 0.0f, 6.5f}},
      {"three cells from two edges", {3.9f, -0.2f, 9.1f}, -1, -1, true, {3.5f, 0.0f, 9.5f}},
      {"two cells from the left edge", {2.5f, 0.0f, 7.5f}, -1, -1, false, {}},
      {"two cells from the right edge", {10.5f, 0.0f, 7.5f}, -1, -1, false, {}},
      {"two rows from the first", {7.5f, 0.0f, 2.5f}, -1, -1, false, {}},
      {"two rows from the last", {7.5f, 0.0f, 10.5f}, -1, -1, false, {}},
      {"a locked corner of the block", {6.5f, 0.0f, 6.5f}, 9, 9, false, {}},
      {"the other locked corner", {6.5f, 0.0f, 6.5f}, 3, 3, false, {}},
      {"a locked cell in the middle row", {6.5f, 0.0f, 6.5f}, 6, 8, false, {}},
      {"a locked cell in the middle column", {6.5f, 0.0f, 6.5f}, 4, 6, false, {}},
      {"a locked cell below the block", {6.5f, 0.0f, 6.5f}, 10, 6, true, {6.5f, 0.0f, 6.5f}},
      {"a locked cell beside the block", {6.5f, 0.0f, 6.5f}, 9, 10, true, {6.5f, 0.0f, 6.5f}},
      {"the cell itself locked", {6.5f, 0.0f, 6.5f}, 6, 6, false, {}},
      {"off the grid", {-0.5f, 0.0f, 6.5f}, -1, -1, false, {}},
      {"far below the cells", {6.5f, -2.0f, 6.5f}, -1, -1, false, {}},
  };
  for (const Case& c : cases) {
    grids.grid = std::make_unique<TestPathGrid>("grid_game", 13, 13);
    if (c.lockRow >= 0) grid().lock(c.lockRow, c.lockColumn);
    Vector3 position = c.point;
    EXPECT_EQ(c.free, scene.grids().heightAt(position)) << c.what;
    // On success heightAt overwrites its argument with the cell centre, height included; on
    // failure it leaves the argument alone.
    const Vector3 expected = c.free ? c.centre : c.point;
    EXPECT_FLOAT_EQ(expected.x, position.x) << c.what;
    EXPECT_FLOAT_EQ(expected.y, position.y) << c.what;
    EXPECT_FLOAT_EQ(expected.z, position.z) << c.what;
  }
  // The cell is looked for half a unit above the point.
  Vector3 position(6.5f, 1.0f, 6.5f);
  scene.grids().heightAt(position);
  EXPECT_FLOAT_EQ(1.5f, grid().lastLookup.y);
}

TEST_F(GridHelpersTest, TheFreeSpotTestNeedsALoadedGridModel) {
  struct Case {
    const char* what;
    bool loaded;
    bool busy;
    bool loads;
    bool gridModel;
    bool free;
    int headerLoads;
  };
  // Busy matters just while the header is not loaded: then the test fails without trying a load,
  // whereas a loaded busy grid passes.
  const Case cases[] = {
      {"loaded", true, false, true, true, true, 0},
      {"loaded now", false, false, true, true, true, 1},
      {"a failed load", false, false, false, true, false, 1},
      {"a busy holder", false, true, true, true, false, 0},
      {"loaded but busy", true, true, true, true, true, 0},
      {"not a grid model", true, false, true, false, false, 0},
  };
  for (const Case& c : cases) {
    grids.grid = std::make_unique<TestPathGrid>("grid_game", 13, 13);
    grid().loaded = c.loaded;
    grid().isBusy = c.busy;
    grid().loadSucceeds = c.loads;
    grid().gridModel = c.gridModel;
    Vector3 position(6.5f, 0.0f, 6.5f);
    EXPECT_EQ(c.free, scene.grids().heightAt(position)) << c.what;
    EXPECT_EQ(c.headerLoads, grid().headerLoads) << c.what;
  }
  grids.grid.reset();
  Vector3 position(6.5f, 0.0f, 6.5f);
  EXPECT_FALSE(scene.grids().heightAt(position));
}

TEST_F(GridHelpersTest, RemovingAGridHandsItBack) {
  GameObject* first = scene.grids().create("first");
  GameObject* second = scene.grids().create("second");
  GameObject* third = scene.grids().create("third");
  ASSERT_TRUE(first && second && third);
  ASSERT_TRUE(scene.grids().remove(first));
  // The last entry takes the freed place.
  ASSERT_EQ(2u, scene.grids().list.size());
  // The third grid moves from slot 2 to slot 0, so an index into the list doesn't survive a
  // removal. The service has deleted the first grid by now, so its pointer must not be followed.
  EXPECT_EQ(third, scene.grids().list[0].get());
  EXPECT_EQ(second, scene.grids().list[1].get());
  EXPECT_EQ((std::vector<std::string>{"first"}), grids.destroyed);

  LogCapture log;
  EXPECT_FALSE(scene.grids().remove(nullptr));
  EXPECT_TRUE(log.has("Can't find grid object [] in scene [game]"));
  // This object has the grid kind but is not in the list: membership decides, not the type.
  TestObject stranger(GameObjectType_GRID, "stranger", "stranger");
  EXPECT_FALSE(scene.grids().remove(&stranger));
  EXPECT_TRUE(log.has("Can't find grid object [stranger] in scene [game]"));
  EXPECT_EQ(1u, grids.destroyed.size());
}

}  // namespace
