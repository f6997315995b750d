// The content writer's rain map command: its header bytes against the
// engine's record writer, the written files read back by the engine, and
// the description lines it refuses.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "core/memory_stream.h"
#include "core/path_table.h"
#include "files/file_database.h"
#include "platform/files.h"
#include "render/world_data_managers.h"
#include "world/rain_map_data.h"
#include "tools/respack/respack.h"
#include "tests/support/test_streams.h"
#include "tests/support/test_support.h"
#include "tests/tools/contentgen_run.h"
#include "tools/contentgen/rain_command.h"
#include "world/rain_grid.h"
#include "world/rain_setup.h"
#include "tests/support/package_roots.h"
#include "tests/tools/sample_runtime_database.h"

// Runs the rain command and holds its two output files against the engine's own classes. The
// header bytes must equal what RainHeader writes, and a small described ground must come back
// through RainHeader and RainGrid with the expected cells and heights. Bad descriptions must end
// with a message and no header file. The last test goes the whole way, loading the sample's map
// from the game package through the resource manager, with the rain map reader installed first.
TEST(ContentgenRain, TheHeaderIsTheEnginesRecord) {
  RainSetup setup;
  setup.samplesPerUnit = 3;
  setup.density = 0.25f;
  setup.userMin = Vector3(-1, -2, -3);
  setup.rippleTexture = "ripple";
  RainHeader header;
  header.name = "bay";
  header.setup = setup;
  MemoryStream engine;
  // The name takes 2 + 3 bytes for bay and the setup the other 372, so a longer name would change
  // this number.
  ASSERT_EQ(377, header.write(engine));
  const std::string expected(reinterpret_cast<const char*>(engine.buffer()), 377);
  EXPECT_EQ(expected, rainHeaderBytes("bay", setup));
}

TEST(ContentgenRain, WritesBothFilesFromTheGround) {
  TempDir dir;
  dir.writeFile("bay.txt",
                "# a yard and a step\n"
                "rain samples 2 density 0.5 user_max 100 100 5 drop_size 0.03 drop_height 0.05"
                " ripple_size 0.05 ripple_growth 3\n"
                "box -10 -10 10 10 0\n"
                "box 0 0 1 1 2\n");
  std::string out, errors;
  ASSERT_EQ(0, runContentgenCode({"rain", dir.hostPath("bay.txt"), dir.hostPath("out")}, &out,
                                 &errors))
      << errors;
  // The boxes cut at z 5 by the user bounds give two cells of z from -12.5
  // to 7.5; the ground (z from -10) reaches 18 of their sub-cell rows, 20
  // columns each.
  EXPECT_EQ("contentgen: " + dir.hostPath("out/") +
                "bay.rain: rain bay, 2 x 2 cells, 360 sub-cells with ground\n",
            out);

  RainHeader header;
  MemoryStream headerStream;
  fillStream(headerStream, dir.readFile("out/bay.rain"));
  ASSERT_EQ(2 + 3 + RainSetup::kBytes, header.read(headerStream));
  EXPECT_EQ("bay", header.name);
  EXPECT_EQ(2, header.setup.samplesPerUnit);
  EXPECT_FLOAT_EQ(0.5f, header.setup.density);
  EXPECT_FLOAT_EQ(0.03f, header.setup.dropConstantX);
  EXPECT_FLOAT_EQ(0.05f, header.setup.dropConstantY);
  EXPECT_FLOAT_EQ(0.05f, header.setup.rippleConstantX);
  EXPECT_FLOAT_EQ(3.0f, header.setup.rippleConstantY);

  RainGrid grid;
  MemoryStream data;
  fillStream(data, dir.readFile("out/bay.raindata"));
  // read returns the bytes it used, so the file must hold nothing after the grid.
  ASSERT_EQ(data.size(), grid.read(data, 2));
  EXPECT_EQ(2, grid.cellsX);
  EXPECT_EQ(2, grid.cellsZ);
  EXPECT_FLOAT_EQ(-10.0f, grid.origin.x);
  // The cut ground runs from z -10 to 5, 15 units, which needs two cells of 10; their 20 units are
  // centred on it, and so start at -10 - 2.5.
  EXPECT_FLOAT_EQ(-12.5f, grid.origin.z);
  // The step's four samples (x 0, 0.5; z 0, 0.5) stand 2 high.
  int high = 0;
  // Heights are stored in steps of 1/32, so 2 becomes 64.
  for (int16_t s : grid.samples) high += s == 64;
  EXPECT_EQ(4, high);
}

TEST(ContentgenRain, RefusesDescriptionsItCannotUse) {
  struct Case {
    const char* text;
    const char* error;
  };
  // Leaving samples out gives the same message as a value out of range, which is why the row with
  // density alone expects it.
  const Case cases[] = {
      {"box 0 0 1 1 0\n", "box before the rain line"},
      {"rain samples 13\nbox 0 0 1 1 0\n", "samples must be 1 to 12"},
      {"rain density 1\nbox 0 0 1 1 0\n", "samples must be 1 to 12"},
      {"rain samples 2 wet 1\nbox 0 0 1 1 0\n", "unknown option [wet] for rain"},
      {"rain samples 2\nbox 1 0 1 1 0\n", "an empty box"},
      {"rain samples 2 drop_size 0\nbox 0 0 1 1 0\n", "drop_size must be above 0"},
      {"rain samples 2 drop_height 11\nbox 0 0 1 1 0\n", "drop_height must be above 0"},
      {"rain samples 2 ripple_size -1\nbox 0 0 1 1 0\n", "ripple_size must be above 0"},
      {"rain samples 2 ripple_growth 101\nbox 0 0 1 1 0\n", "ripple_growth must be 0 to 100"},
      {"rain samples 2\nbox 0 0 1 1 5000\n", "height must be between -1000 and 1000"},
      {"rain samples 2\n", "needs a rain line and at least one box"},
      {"rain samples 2\nhill 0 0 1 1 0\n", "unknown statement [hill]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    TempDir dir;
    dir.writeFile("bay.txt", c.text);
    std::string errors;
    EXPECT_EQ(1, runContentgenCode({"rain", dir.hostPath("bay.txt"), dir.hostPath("out")}, nullptr,
                                   &errors));
    EXPECT_NE(std::string::npos, errors.find(c.error)) << errors;
    // After a refusal no header may be left behind that could pass for a finished map.
    EXPECT_TRUE(dir.readFile("out/bay.rain").empty());
  }
  // A call with a word missing is a usage error, code 2, apart from the 1 of a bad description.
  EXPECT_EQ(2, runContentgenCode({"rain", "only-one"}));
}

TEST(ContentgenRain, TheEngineLoadsTheSampleRainMapFromTheGamePackage) {
  EXPECT_TRUE(samplePackageLists("game.dat", {"section .rain", "section .raindata", "  game offset "}));

  // The installed reader is shared beyond this test, so the one found here is put back at the end.
  // Declared first, the scope is destroyed last, after the manager and the database.
  struct ReaderScope {
    WorldDataReader<ZelkRainMapData>* reader = WorldDataReader<ZelkRainMapData>::installed();
    ~ReaderScope() { WorldDataReader<ZelkRainMapData>::installed() = reader; }
  } readerScope;
  SampleRuntimeDatabase sample;
  LogCapture log;
  ASSERT_TRUE(sample.open());
  installRainMapReader();
  RainMapDataManager manager;
  RainMapResource* item = manager.request("game");
  ASSERT_NE(nullptr, item);
  ASSERT_TRUE(item->holder.loadHeader()) << ::testing::PrintToString(log.texts());
  ASSERT_TRUE(item->holder.loadData()) << ::testing::PrintToString(log.texts());
  auto* data = dynamic_cast<RainMapData*>(item->holder.resource);
  ASSERT_NE(nullptr, data);
  EXPECT_EQ(2, data->setup().samplesPerUnit);
  // The yard: x -10 to 10, z -30 to 2, in 2 x 4 cells.
  EXPECT_EQ(2, data->grid().cellsX);
  // 32 units of depth need four cells of 10, while the 20 of width fit two.
  EXPECT_EQ(4, data->grid().cellsZ);
  // data points at the holder's resource, so it is given up only after the last check.
  item->holder.release();
}
