// The scene's grid service over real grid resources: the scene's grid
// objects, those a saved game re-creates, the obstacle locks, the free-spot
// test and the aim point's cell, and a scene whose grid file is missing.
#include <gtest/gtest.h>

#include <memory>

#include "characters/navigation_grid_service.h"
#include "tests/characters/grid_object_fixture.h"
#include "tests/objects/test_game_objects.h"
#include "tests/support/test_support.h"
#include "world/scene.h"

namespace {

using grid_fixture::GridTest;

// Runs the grid service over a 9 by 9 grid resource, both by direct calls and through
// Scene::grids(). The constructor enters the resource in the manager and installs the service for
// scenes, and the destructor uninstalls it. The scene's name picks the resource: game leads to
// grid_game, which is loaded here, while a scene called nowhere has none. Cell locks are set in
// the resource itself, so within a test they last until they are undone.
class NavigationGridServiceTest : public GridTest {
 protected:
  // manager is declared before service and so exists when the service is built on it. EXPECT_TRUE
  // is used because GoogleTest's fatal ASSERT macros return and cannot stand in a constructor.
  NavigationGridServiceTest() : service(&manager) {
    auto loaded = grid_fixture::loadedResource("grid_game", grid_fixture::field(9, 9, 1.0f));
    resource = loaded.get();
    EXPECT_TRUE(manager.insert(loaded.release()));
    setSceneGridService(&service);
  }
  // The body runs before the members are destroyed, so the installed pointer is cleared while
  // service still exists.
  ~NavigationGridServiceTest() override { setSceneGridService(nullptr); }

  RepositoryScope objects;
  PathGridDataManager manager;
  NavigationGridService service;
  GridResource* resource = nullptr;
};

TEST_F(NavigationGridServiceTest, TheSceneMakesNamedGridsOfItsResource) {
  Scene scene("game");
  GameObject* object = scene.grids().create("walker");
  ASSERT_NE(nullptr, object);
  ASSERT_EQ(GameObjectType_GRID, object->objectType());
  Grid& grid = static_cast<Grid&>(*object);
  EXPECT_STREQ("walker", grid.instanceName());
  EXPECT_STREQ("grid_game", grid.resourceName());
  EXPECT_EQ(resource, grid.resource());
  EXPECT_EQ(scene.handle(), grid.ownerHandle());
  // Two null handles could compare equal as well, so the check above needs this one.
  EXPECT_FALSE(scene.handle().isNull());

  LogCapture log;
  EXPECT_EQ(nullptr, scene.grids().create("walker"));
  EXPECT_TRUE(log.has("Grid with name [walker] already exist in scene [game]"));
  EXPECT_TRUE(scene.grids().remove(object));
  EXPECT_EQ(nullptr, scene.grids().find("walker"));
}

// A walker's grid shows its path without being pushed: removing it must
// not report a pop fault; a pushed grid is popped on removal.
TEST_F(NavigationGridServiceTest, RemovingAShownGridPopsItOnlyWhenPushed) {
  Scene scene("game");
  for (const bool pushed : {false, true}) {
    SCOPED_TRACE(pushed ? "pushed" : "never pushed");
    Grid* grid = static_cast<Grid*>(scene.grids().create("walker"));
    ASSERT_NE(nullptr, grid);
    // Set in both rounds, so push() is the only difference between them.
    grid->flags |= Grid::kShown;
    if (pushed) {
      ASSERT_TRUE(grid->push());
    }
    EXPECT_EQ(pushed, service.isPushed(*grid));
    LogCapture log;
    EXPECT_TRUE(scene.grids().remove(grid));
    EXPECT_FALSE(log.contains("Can't pop grid")) << testing::PrintToString(log.texts());
    EXPECT_EQ(nullptr, scene.grids().find("walker"));
  }
}

TEST_F(NavigationGridServiceTest, ASavedGameGetsAnUnnamedGridOfTheNamedResource) {
  Scene scene("game");
  GameObject* object = service.createGridForLoading(scene, "grid_game");
  ASSERT_NE(nullptr, object);
  EXPECT_STREQ("", object->instanceName());
  EXPECT_EQ(resource, static_cast<Grid*>(object)->resource());
  // This grid was not made through scene.grids(), and the test deletes it itself.
  delete object;
}

TEST_F(NavigationGridServiceTest, ObstacleCellsAreLockedAndUnlockedInTheGrid) {
  Scene scene("game");
  PathGrid& grid = gridOf(*resource);
  const uint32_t a = pathCellId(4, 4), b = pathCellId(4, 5);
  // The first list names cells to unlock, the second cells to lock. Cell b keeps its lock in the
  // next call since neither list names it.
  ASSERT_TRUE(service.updateObstacleCells(scene, {}, {int32_t(a), int32_t(b)}));
  EXPECT_TRUE(grid.cell(a).locked());
  EXPECT_TRUE(grid.cell(b).locked());
  ASSERT_TRUE(service.updateObstacleCells(scene, {int32_t(a)}, {}));
  EXPECT_FALSE(grid.cell(a).locked());
  EXPECT_TRUE(grid.cell(b).locked());
  // A scene without a grid file locks nothing.
  Scene elsewhere("nowhere");
  LogCapture log;
  EXPECT_FALSE(service.updateObstacleCells(elsewhere, {}, {int32_t(a)}));
}

TEST_F(NavigationGridServiceTest, TheFreeSpotTestRunsOnTheGrid) {
  Scene scene("game");
  // heightAt() moves a free position to its cell's centre: 4.2 gives floor(4.2) + 0.5 = 4.5. With
  // x = 3.5 a spot passes, while 2.5, a cell nearer the edge, fails, so a spot needs room around
  // it.
  const struct {
    float x, z;
    bool free;
  } cases[] = {{4.2f, 4.7f, true}, {3.5f, 3.5f, true}, {2.5f, 4.5f, false}, {4.5f, 8.5f, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.x) + ", " + std::to_string(c.z));
    Vector3 position(c.x, 0.0f, c.z);
    EXPECT_EQ(c.free, scene.grids().heightAt(position));
    if (c.free) {
      EXPECT_FLOAT_EQ(std::floor(c.x) + 0.5f, position.x);
      EXPECT_FLOAT_EQ(std::floor(c.z) + 0.5f, position.z);
    }
  }
  // A locked cell in the block fails it.
  gridOf(*resource).setCellsLocked({pathCellId(6, 3)}, true);
  // This position passed in the table above, so the refusal comes from the lock on a cell three
  // away from its own.
  Vector3 position(3.5f, 0.0f, 3.5f);
  EXPECT_FALSE(scene.grids().heightAt(position));
}

TEST_F(NavigationGridServiceTest, TheAimCellIsTheCellUnderThePointSeenFromTheWalker) {
  Scene scene("game");
  GameObject* object = scene.grids().create("aimPoint");
  ASSERT_NE(nullptr, object);
  Vector3 centre;
  // The centre belongs to the second point, not to the walker's: 2.3 and 6.8 lie in the cell
  // centred on 2.5 and 6.5.
  EXPECT_TRUE(service.cellCentreUnder(*object, Vector3(0.5f, 0, 0.5f), Vector3(2.3f, 0, 6.8f),
                                      centre));
  EXPECT_FLOAT_EQ(2.5f, centre.x);
  EXPECT_FLOAT_EQ(6.5f, centre.z);
  // Far off the grid: none within ten units.
  EXPECT_FALSE(service.cellCentreUnder(*object, Vector3(0.5f, 0, 0.5f), Vector3(40, 0, 40),
                                       centre));
  // Not a grid object.
  TestObject other(GameObjectType_MODEL, "crate", "crate");
  EXPECT_FALSE(service.cellCentreUnder(other, Vector3(), Vector3(2.3f, 0, 6.8f), centre));
  scene.grids().remove(object);
}

TEST_F(NavigationGridServiceTest, ASceneWithoutAGridFileMakesNoGrids) {
  Scene scene("nowhere");
  LogCapture log;
  EXPECT_EQ(nullptr, scene.grids().create("walker"));
  EXPECT_TRUE(log.has("Fail while create pathfind [grid_nowhere]: Resource file "
                      "[grid_nowhere.grid] not found"));
  EXPECT_TRUE(log.has("Cannot create grid instance [walker] in scene [nowhere]"));
  // The resource is entered once.
  log.clear();
  EXPECT_EQ(nullptr, scene.grids().create("walker"));
  EXPECT_FALSE(log.contains("Fail while create"));
  // The entry stays in the manager although its file was not found, so finding a resource does not
  // mean that a grid is loaded.
  EXPECT_NE(nullptr, manager.find("grid_nowhere"));
}

}  // namespace
