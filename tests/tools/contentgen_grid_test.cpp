// The content writer's path grid commands: the ".grid" bytes of a small map
// against the file's field table, the computed links, describe, the map's
// refusals, and the sample's grid in its package through the engine's
// lookup.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "characters/path_grid.h"
#include "characters/path_grid_data_manager.h"
#include "characters/zelk_model_grid.h"
#include "core/path_table.h"
#include "files/file_database.h"
#include "platform/files.h"
#include "tests/support/golden_bytes.h"
#include "tests/support/test_support.h"
#include "tools/contentgen/contentgen.h"
#include "tools/respack/respack.h"
#include "world/scene_holders.h"
#include "tests/tools/contentgen_run.h"
#include "tests/support/package_roots.h"
#include "tests/tools/sample_runtime_database.h"

namespace {

const char* const kMap =
    "# two cells, the right one locked, and an empty row\n"
    "grid size 1 first_row 2 first_column -1 height_base 0 height_range 4\n"
    "row 1 .#\n"
    "row 0 ---\n";

// Model header (kind 2, header word 0, zero bounds), then the body.
std::string expectedGridBytes() {
  return hex("97 00 84 fa  02 00 00 00  00 00 00 00") + std::string(48, '\0') +
         hex("02 00") +        // first row 2
         hex("00 00 00 00") +  // height base 0
         hex("00 00 80 40") +  // height range 4
         hex("00 00 80 3f") +  // cell size 1
         hex("02 00 00 00") +  // two rows
         hex("02 00 00 00") +
         // column -1, height 1 (8192 steps of 4/32767), no row links, right 1
         hex("ff ff 00 20 ff ff ff ff 01 00") +
         // column 0, the same height locked, left 1
         hex("00 00 00 a0 ff ff ff ff 10 00") +
         hex("00 00 00 00") +  // the empty row
         hex("00 00 00 00 00 00");
}

}  // namespace

TEST(ContentgenGrid, WritesTheFieldTableWithTheLinks) {
  TempDir dir;
  dir.writeFile("map.txt", kMap);
  std::string output, errors;
  ASSERT_EQ(0, runContentgenCode({"grid", dir.hostPath("map.txt"), dir.hostPath("grid_yard.grid")}, &output,
                   &errors))
      << errors;
  EXPECT_EQ(hexOf(expectedGridBytes()), hexOf(dir.readFile("grid_yard.grid")));
  EXPECT_NE(std::string::npos, output.find("2 rows, 2 cells")) << output;

  std::string described;
  ASSERT_EQ(0, runContentgenCode({"describe", dir.hostPath("grid_yard.grid")}, &described, &errors)) << errors;
  for (const char* line : {"grid size 1 first_row 2 height_base 0 height_range 4\n",
                           "row 0 (z 2): 2 cells\n",
                           "  cell 1 column 0 height 1.00003 locked previous -1 next -1 left 1 right 0\n",
                           "row 1 (z 3): 0 cells\n"}) {
    EXPECT_NE(std::string::npos, described.find(line)) << line << " in\n" << described;
  }
}

TEST(ContentgenGrid, RefusesBadMapsAndArguments) {
  const struct {
    const char* map;
    const char* message;
  } cases[] = {
      {"row 0 ..\n", "one \"grid\" line comes first"},
      {"grid size 0\nrow 0 .\n", "the cell size must be positive"},
      {"grid size 1 height_range 0\n", "the height range must be positive"},
      {"grid size 1\nrow 0 .x.\n", "unknown cell [x]"},
      {"grid size 1 height_base 0 height_range 2\nrow 3 .\n", "outside the grid's height range"},
      {"grid size 1 first_column 32767\nrow 0 ..\n", "past column 32767"},
      {"grid size 1 colour 3\n", "unknown option [colour]"},
      {"grid size 1\nrow 0 .\ngrid size 2\n", "one \"grid\" line comes first"},
      {"cells 3\n", "unknown statement [cells]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.map);
    TempDir dir;
    dir.writeFile("map.txt", c.map);
    EXPECT_TRUE(contentgenRefuses({"grid", dir.hostPath("map.txt"), dir.hostPath("out.grid")}, 1,
                                  c.message));
  }
  TempDir dir;
  dir.writeFile("map.txt", kMap);
  std::string errors;
  EXPECT_EQ(2, runContentgenCode({"grid", dir.hostPath("map.txt"), dir.hostPath("out.bin")}, nullptr, &errors));
  EXPECT_EQ(1, runContentgenCode({"grid", dir.hostPath("none.txt"), dir.hostPath("out.grid")}, nullptr, &errors));
  // A cut grid is not described.
  dir.writeFile("cut.grid", expectedGridBytes().substr(0, 90));
  LogCapture quiet;
  EXPECT_EQ(1, runContentgenCode({"describe", dir.hostPath("cut.grid")}, nullptr, &errors));
  EXPECT_NE(std::string::npos, errors.find("is not a readable path grid")) << errors;
}

TEST(ContentgenGrid, TheSampleGridCoversTheYard) {
  const std::string map = std::string(testSourceDir()) + "/sample/source/.grid/grid_game.txt";
  TempDir dir;
  std::string output, errors;
  ASSERT_EQ(0, runContentgenCode({"grid", map, dir.hostPath("grid_game.grid")}, &output, &errors)) << errors;
  EXPECT_NE(std::string::npos, output.find("64 rows, 2560 cells")) << output;
}

TEST(ContentgenGrid, TheEngineFindsTheSampleGridInTheGamePackage) {
  EXPECT_TRUE(samplePackageLists("game.dat", {"section .grid", "  grid_game offset "}));

  struct MakerScope {
    ~MakerScope() { setGridModelMaker(nullptr); }
  } maker;
  SampleRuntimeDatabase sample;
  LogCapture log;
  ASSERT_TRUE(sample.open());
  installGridModelMaker();
  ResourceHolder<ZelkGridData> holder(kPathGridResourceKind, "grid_game");
  PathGrid* grid = loadedPathGrid(holder);
  ASSERT_NE(nullptr, grid) << ::testing::PrintToString(log.texts());
  // crate_1 stands at (0, 0, -4) on a walkable cell of the ground.
  const uint32_t cell = grid->findCellAt(Vector3(0.1f, 0.0f, -3.9f), true, 0.0f);
  Vector3 centre;
  ASSERT_TRUE(grid->cellPosition(cell, centre));
  EXPECT_FLOAT_EQ(0.25f, centre.x);
  EXPECT_FLOAT_EQ(-3.75f, centre.z);
  EXPECT_FLOAT_EQ(0.0f, centre.y);
  holder.release();
}
