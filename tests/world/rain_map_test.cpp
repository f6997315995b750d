// The rain map: its header and data files byte for byte, the checks of the
// data reader, the grid build, the trace plan and the tracer's height
// lookup, the index table, and a whole generation through a renderer that
// draws a known ground.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "core/folders.h"
#include "core/memory_stream.h"
#include "core/random.h"
#include "files/file_database.h"
#include "render/world_data_managers.h"
#include "tests/support/golden_bytes.h"
#include "tests/support/test_streams.h"
#include "tests/support/test_support.h"
#include "world/rain_cells.h"
#include "world/rain_map_data.h"
#include "world/rain_map_tracer.h"
#include "world/scene.h"

namespace {

std::string padded(const std::string& text, size_t size) {
  std::string out = text;
  out.resize(size, '\0');
  return out;
}

// The header of a default set-up named "game", from the field table.
std::string defaultHeaderBytes() {
  return hex("04 00") + "game" +
         hex("00 00 80 3f"    // 0 density 1.0
             "cd cc 4c 3e"    // 4 random low 0.2
             "00 00 00 3f"    // 8 random high 0.5
             "10 00 00 00"    // 12 drop value base 16
             "03 00 00 00"    // 16 frames 3
             "04 00 00 00"    // 20 frames across 4
             "00 00 00 00"    // 24 samples per unit 0
             "9a 99 19 3e"    // 28 drop x 0.15
             "cd cc cc 3d"    // 32 drop y 0.1
             "00 00 00 00"    // 36 reserved
             "32 00 00 00"    // 40 drop scale 50
             "9a 99 19 3f 9a 99 19 3f 9a 99 19 3f 9a 99 99 3e"  // 44 drop colour
             "cd cc 4c 3e"    // 60 ripple x 0.2
             "00 00 00 41"    // 64 ripple y 8
             "00 00 70 41"    // 68 ripple z 15
             "04 00 00 00"    // 72 ripple rate 4
             "cd cc 4c 3d cd cc 4c 3d cd cc 4c 3d 00 00 00 40"  // 76 ripple colour
             "00 00 c8 c2 00 00 c8 c2 00 00 c8 c2"              // 92 user min
             "00 00 c8 42 00 00 c8 42 00 00 c8 42") +           // 104 user max
         padded("p_liquid_splat", 128) + padded("p_spark_tail", 128);  // 116, 244
}

// A ground described by a function of (x, z).
class FunctionGround : public RainHeightSource {
 public:
  explicit FunctionGround(std::function<float(float, float)> f) : m_f(std::move(f)) {}
  float heightAt(float x, float z) const override { return m_f(x, z); }

 private:
  std::function<float(float, float)> m_f;
};

// Draws the ground into each segment as the render target would: heights
// above the bottom in millimetres, alpha where a surface is hit.
class GroundRenderer : public RainSegmentRenderer {
 public:
  explicit GroundRenderer(std::function<float(float, float)> ground)
      : m_ground(std::move(ground)) {}
  bool prepare(int32_t, int32_t) override { return prepared = true; }
  bool renderSegment(float cx, float cz, float sx, float sz, float top, float bottom, int32_t w,
                     int32_t h, std::vector<uint8_t>& bgra) override {
    ++segments;
    if (failAt == segments) return false;
    for (int32_t y = 0; y < h; ++y) {
      for (int32_t x = 0; x < w; ++x) {
        const float wx = cx - sx * 0.5f + (float(x) + 0.5f) * sx / float(w);
        const float wz = cz - sz * 0.5f + (float(y) + 0.5f) * sz / float(h);
        const float height = m_ground(wx, wz);
        uint8_t* p = &bgra[(size_t(y) * size_t(w) + size_t(x)) * 4];
        if (height <= kRainNoSurface) continue;
        const int32_t mm = int32_t((height - bottom) * 1000.0f + 0.5f);
        p[2] = uint8_t(mm / 65025);
        p[1] = uint8_t(mm % 65025 / 255);
        p[0] = uint8_t(mm % 255);
        p[3] = 255;
      }
    }
    return true;
  }
  bool prepared = false;
  int segments = 0;
  int failAt = 0;

 private:
  std::function<float(float, float)> m_ground;
};

}  // namespace

TEST(RainSetupTest, TheHeaderMatchesTheFieldTable) {
  RainMapData data("game");
  MemoryStream stream;
  ASSERT_EQ(2 + 4 + RainSetup::kBytes, data.write(stream, true));
  EXPECT_EQ(hexOf(defaultHeaderBytes()), hexOf(streamBytes(stream)));

  RainMapData back("other");
  const std::string header = defaultHeaderBytes();
  MemoryStream in(header.data(), int32_t(header.size()));
  EXPECT_EQ(378, back.read(in, true));
  EXPECT_STREQ("game", back.name());
  EXPECT_EQ(RainMapData::kDataLoaded, back.flags() & RainMapData::kDataLoaded);
  EXPECT_EQ("p_spark_tail", back.setup().rippleTexture);
}

TEST(RainSetupTest, FieldsSitAtTheirOffsets) {
  RainSetup setup;
  setup.samplesPerUnit = 7;
  setup.userMax.z = 2.5f;
  setup.dropTexture = std::string(200, 'd');
  MemoryStream stream;
  ASSERT_EQ(RainSetup::kBytes, setup.write(stream));
  const std::string bytes = streamBytes(stream);
  EXPECT_EQ(hex("07 00 00 00"), bytes.substr(24, 4));
  EXPECT_EQ(hex("00 00 20 40"), bytes.substr(112, 4));
  // A texture name keeps 127 characters and its terminator.
  EXPECT_EQ(std::string(127, 'd') + '\0', bytes.substr(116, 128));
  RainSetup back;
  MemoryStream in(bytes.data(), int32_t(bytes.size()));
  ASSERT_EQ(RainSetup::kBytes, back.read(in));
  EXPECT_EQ(std::string(127, 'd'), back.dropTexture);
  EXPECT_EQ(7, back.samplesPerUnit);
}

// What the drops and ripples are made and drawn from comes out of a read
// finite and within the limit: a value that is not a number takes the new
// set-up's, a larger one the limit; values within it, the bounds and the
// samples per unit stay as stored.
TEST(RainSetupTest, DropAndRippleValuesAreReadFiniteAndWithinTheLimit) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  RainSetup stored;
  stored.density = nan;
  stored.dropRandomLow = 0.25f;
  stored.dropRandomHigh = 1e30f;
  stored.dropConstantX = -inf;
  stored.dropColor[1] = nan;
  stored.dropColor[2] = 0.75f;
  stored.rippleColor[3] = inf;
  stored.rippleConstantZ = -12.0f;
  stored.dropValueScale = 2000000000;
  stored.dropFrames = -2000000000;
  stored.rippleRate = 9;
  stored.samplesPerUnit = 5;
  stored.userMax.x = 1e30f;
  MemoryStream stream;
  ASSERT_EQ(RainSetup::kBytes, stored.write(stream));
  stream.seekTo(0);
  RainSetup back;
  ASSERT_EQ(RainSetup::kBytes, back.read(stream));
  const RainSetup fresh;
  EXPECT_EQ(fresh.density, back.density);
  EXPECT_EQ(0.25f, back.dropRandomLow);
  EXPECT_EQ(kRainSetupLimit, back.dropRandomHigh);
  EXPECT_EQ(-kRainSetupLimit, back.dropConstantX);
  EXPECT_EQ(fresh.dropColor[1], back.dropColor[1]);
  EXPECT_EQ(0.75f, back.dropColor[2]);
  EXPECT_EQ(kRainSetupLimit, back.rippleColor[3]);
  EXPECT_EQ(-12.0f, back.rippleConstantZ);
  EXPECT_EQ(10000, back.dropValueScale);
  EXPECT_EQ(-10000, back.dropFrames);
  EXPECT_EQ(9, back.rippleRate);
  EXPECT_EQ(5, back.samplesPerUnit);
  EXPECT_EQ(1e30f, back.userMax.x);
}

TEST(RainSetupTest, ALongNameIsCutAndItsRestSkipped) {
  const std::string setup = defaultHeaderBytes().substr(6);
  const std::string name(200, 'n');
  const std::string bytes = hex("c8 00") + name + setup;
  RainHeader header;
  MemoryStream in(bytes.data(), int32_t(bytes.size()));
  EXPECT_EQ(int32_t(bytes.size()), header.read(in));
  EXPECT_EQ(std::string(127, 'n'), header.name);
  EXPECT_EQ("p_liquid_splat", header.setup.dropTexture);

  // A name or set-up cut short fails.
  for (size_t cut : {size_t(1), size_t(100), bytes.size() - 1}) {
    RainHeader shortHeader;
    MemoryStream part(bytes.data(), int32_t(cut));
    EXPECT_LT(shortHeader.read(part), 0) << cut;
  }
}

TEST(RainSetupTest, AHeaderCutShortNamesTheFieldItEndsIn) {
  const std::string bytes = defaultHeaderBytes();  // the name "game" from byte 2, the set-up from 6
  const struct {
    size_t cut;
    const char* line;
  } cases[] = {
      {1, "Can't read rain header: its field [name] runs past the end of the data"},
      {4, "Can't read rain header: its field [name] runs past the end of the data"},
      {8, "Can't read rain set-up: its field [density] runs past the end of the data"},
      {6 + 40, "Can't read rain set-up: its field [dropValueScale] runs past the end of the data"},
      {6 + 60, "Can't read rain set-up: its field [rippleConstantX] runs past the end of the "
               "data"},
      {6 + 110, "Can't read rain set-up: its field [userMax] runs past the end of the data"},
      {6 + 116 + 127, "Can't read rain set-up: its field [dropTexture] runs past the end of the "
                      "data"},
      {bytes.size() - 1, "Can't read rain set-up: its field [rippleTexture] runs past the end of "
                         "the data"},
  };
  for (const auto& c : cases) {
    RainHeader header;
    LogCapture log;
    MemoryStream part(bytes.data(), int32_t(c.cut));
    EXPECT_LT(header.read(part), 0) << c.cut;
    EXPECT_EQ(std::vector<std::string>{c.line}, log.texts()) << c.cut;
  }
}

TEST(RainSetupTest, TheRainHoldersReadTheHeaderThroughTheInstalledReader) {
  WorldDataReader<ZelkRainMapData>* saved = WorldDataReader<ZelkRainMapData>::installed();
  installRainMapReader();
  {
    RainMapDataManager manager;
    RainMapResource* item = manager.request("Game");
    ASSERT_NE(nullptr, item);
    const std::string header = defaultHeaderBytes();
  MemoryStream in(header.data(), int32_t(header.size()));
    ASSERT_TRUE(item->holder.loadHeader(&in));
    auto* data = dynamic_cast<RainMapData*>(item->holder.resource);
    ASSERT_NE(nullptr, data);
    EXPECT_FLOAT_EQ(1.0f, data->setup().density);

    RainMapResource* broken = manager.request("broken");
    MemoryStream cut(header.data(), 40);
    LogCapture log;
    EXPECT_FALSE(broken->holder.loadHeader(&cut));
    EXPECT_TRUE(log.has("Fail read rain data [broken] header"));
    EXPECT_EQ(nullptr, broken->holder.resource);
  }
  WorldDataReader<ZelkRainMapData>::installed() = saved;
}

TEST(RainGridTest, TheDataFileMatchesTheFieldTable) {
  // One cell; only the sub-cell at the corner has ground, 2.5 high.
  FunctionGround ground([](float x, float z) { return x < 1 && z < 1 ? 2.5f : kRainNoSurface; });
  RainGrid grid;
  ASSERT_TRUE(grid.build(Vector3(0, 0, 0), Vector3(10, 5, 10), 1, ground));
  MemoryStream stream;
  ASSERT_LE(0, grid.write(stream));
  const std::string table = hex("01") + std::string(99, '\0');
  const std::string expected = hex("01 00 00 00"                          // n
                                   "00 00 00 00 00 00 00 00 00 00 00 00"  // origin
                                   "01 00 00 00 01 00 00 00"              // cells x, z
                                   "01 00 00 00 00 00 00 00"              // first stored
                                   "01 00 00 00 01 00 00 00"              // valid counts
                                   "64 00 00 00") +
                               table + hex("01 00 00 00 50 00");  // samples: 2.5 x 32
  EXPECT_EQ(hexOf(expected), hexOf(streamBytes(stream)));

  RainGrid back;
  MemoryStream in(expected.data(), int32_t(expected.size()));
  EXPECT_EQ(int32_t(expected.size()), back.read(in, 1));
  EXPECT_EQ(grid.samples, back.samples);
  EXPECT_EQ(grid.subCells, back.subCells);
}

TEST(RainGridTest, TheBuildStoresOnlySubCellsWithGround) {
  // 25 units along x: three cells; ground under x in [3, 5) only.
  FunctionGround ground([](float x, float) { return x >= 3 && x < 5 ? 1.0f : kRainNoSurface; });
  RainGrid grid;
  ASSERT_TRUE(grid.build(Vector3(0, -2, 0), Vector3(25, 4, 10), 2, ground));
  EXPECT_EQ(3, grid.cellsX);
  EXPECT_EQ(1, grid.cellsZ);
  EXPECT_FLOAT_EQ(-2.5f, grid.origin.x);  // 12.5 - 5 x 3
  EXPECT_FLOAT_EQ(-2.0f, grid.origin.y);
  EXPECT_FLOAT_EQ(0.0f, grid.origin.z);
  // Ground at x 3 and 4 of the grid's x -2.5: sub-cell columns 5, 6 and 7
  // (x 2.5 .. 5.5) of the first cell, partly for 5 and 7.
  EXPECT_EQ(0, grid.firstStored[0]);
  EXPECT_EQ(-1, grid.firstStored[1]);
  EXPECT_EQ(-1, grid.firstStored[2]);
  EXPECT_EQ(30, grid.storedSubCells());
  EXPECT_EQ(size_t(30 * 4), grid.samples.size());
  // Column-major run: column 5 rows 0..9 are 1..10, column 6 rows 11..20.
  EXPECT_EQ(1, grid.subCells[0 * 10 + 5]);
  EXPECT_EQ(2, grid.subCells[1 * 10 + 5]);
  EXPECT_EQ(11, grid.subCells[0 * 10 + 6]);
  EXPECT_EQ(0, grid.subCells[0 * 10 + 4]);
  EXPECT_EQ(0, grid.subCells[0 * 10 + 8]);
  // Column 5 spans x 2.5 and 3.0: the first sample (m 0) misses, the second
  // hits; z major, x minor.
  EXPECT_EQ((std::vector<int16_t>{-32000, 32, -32000, 32}),
            std::vector<int16_t>(grid.samples.begin(), grid.samples.begin() + 4));
  EXPECT_EQ(10 * 2 + 10 * 4 + 10 * 2, grid.validCount[0]);
}

TEST(RainGridTest, TheBuildRefusesEmptyOrHugeBoxes) {
  FunctionGround ground([](float, float) { return 0.0f; });
  RainGrid grid;
  LogCapture log;
  EXPECT_FALSE(grid.build(Vector3(5, 0, 0), Vector3(5, 1, 10), 1, ground));
  EXPECT_FALSE(grid.build(Vector3(0, 0, 0), Vector3(1e30f, 1, 1e30f), 1, ground));
  EXPECT_FALSE(grid.build(Vector3(0, 0, 0), Vector3(10, 1, 10), 13, ground));
  EXPECT_EQ(0, grid.cellCount());
  EXPECT_EQ(3u, log.messages().size());
}

TEST(RainGridTest, SampleValuesAreLimitedToSixteenBits) {
  EXPECT_EQ(-32000, rainSampleOf(kRainNoSurface));
  EXPECT_EQ(80, rainSampleOf(2.5f));
  EXPECT_EQ(-3, rainSampleOf(-0.1f));  // truncated toward zero
  EXPECT_EQ(32767, rainSampleOf(5000.0f));
  EXPECT_EQ(-32768, rainSampleOf(-5000.0f));
}

TEST(RainGridTest, MalformedDataFailsWithALoggedError) {
  FunctionGround ground([](float x, float z) { return x < 2 && z < 1 ? 1.0f : kRainNoSurface; });
  RainGrid valid;
  ASSERT_TRUE(valid.build(Vector3(0, 0, 0), Vector3(20, 1, 10), 2, ground));
  ASSERT_EQ(2, valid.storedSubCells());
  struct Case {
    const char* what;
    std::function<void(RainGrid&)> change;
    int32_t expected = 2;
  };
  const Case cases[] = {
      {"n above 12", [](RainGrid& g) { g.samplesPerUnit = 13; }, 13},
      {"n below 0", [](RainGrid& g) { g.samplesPerUnit = -1; }, -1},
      {"n not the set-up's", [](RainGrid&) {}, 3},
      {"negative cells", [](RainGrid& g) { g.cellsX = -2; g.cellsZ = -1; }},
      {"short first list", [](RainGrid& g) { g.firstStored.pop_back(); }},
      {"long valid list", [](RainGrid& g) { g.validCount.push_back(0); }},
      {"table not 100 a cell", [](RainGrid& g) { g.subCells.pop_back(); }},
      {"samples not n x n each", [](RainGrid& g) { g.samples.pop_back(); }},
      {"first outside", [](RainGrid& g) { g.firstStored[1] = 2; }},
      {"first below -1", [](RainGrid& g) { g.firstStored[1] = -2; }},
      {"entry outside", [](RainGrid& g) { g.subCells[1] = 3; }},
      {"entry without first", [](RainGrid& g) { g.firstStored[0] = -1; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RainGrid broken = valid;
    c.change(broken);
    MemoryStream stream;
    ASSERT_LE(0, broken.write(stream));
    stream.seekTo(0);
    RainGrid read;
    LogCapture log;
    EXPECT_LT(read.read(stream, c.expected), 0);
    EXPECT_TRUE(log.contains("Rain map data: "));
    EXPECT_EQ(0, read.cellCount());
    EXPECT_TRUE(read.samples.empty());
  }
  MemoryStream stream;
  ASSERT_LE(0, valid.write(stream));
  stream.seekTo(0);
  RainGrid read;
  EXPECT_EQ(stream.size(), read.read(stream, 2));
}

TEST(RainTraceTest, TheBoundsAreCutToTheUserBounds) {
  LogCapture log;
  RainTracePlan plan;
  ASSERT_TRUE(plan.make(Vector3(-500, -1, 3), Vector3(20, 50, 200), Vector3(-100, -100, -100),
                        Vector3(100, 10, 100), 4));
  EXPECT_FLOAT_EQ(-100, plan.min.x);
  EXPECT_FLOAT_EQ(-1, plan.min.y);
  EXPECT_FLOAT_EQ(3, plan.min.z);
  EXPECT_FLOAT_EQ(20, plan.max.x);
  EXPECT_FLOAT_EQ(10, plan.max.y);
  EXPECT_FLOAT_EQ(100, plan.max.z);
  EXPECT_FLOAT_EQ(20, plan.top);
  EXPECT_FLOAT_EQ(-11, plan.bottom);
  EXPECT_EQ((std::vector<std::string>{"Detected scene bounds:", "min(-500.0,-1.0,3.0)",
                                      "max(20.0,50.0,200.0)", "Reduce to user bounds:",
                                      "user_min(-100.0,-100.0,-100.0)",
                                      "user_max(100.0,10.0,100.0)",
                                      "Generate rain for bounds:", "rain_min(-100.0,-1.0,3.0)",
                                      "rain_max(20.0,10.0,100.0)"}),
            log.texts());
}

TEST(RainTraceTest, TwentyFiveUnitsTraceThirtyAndFourSamplesMake128Pixels) {
  RainTracePlan plan;
  ASSERT_TRUE(plan.make(Vector3(0, 0, 0), Vector3(25, 1, 25), Vector3(-100, -100, -100),
                        Vector3(100, 100, 100), 4));
  EXPECT_FLOAT_EQ(30, plan.width);
  EXPECT_FLOAT_EQ(30, plan.depth);
  EXPECT_EQ(128, plan.pixelWidth);
  GroundRenderer renderer([](float, float) { return kRainNoSurface; });
  RainMapTracer tracer;
  ASSERT_TRUE(tracer.init(plan.pixelWidth, plan.pixelHeight, &renderer));
  EXPECT_EQ(1, tracer.segmentsAcross());
  EXPECT_EQ(1, tracer.segmentsDown());
  ASSERT_TRUE(tracer.init(4096, 1024, &renderer));
  EXPECT_EQ(4, tracer.segmentsAcross());
  EXPECT_EQ(1, tracer.segmentsDown());
}

TEST(RainTraceTest, AnEmptyBoxIsRefused) {
  RainTracePlan plan;
  LogCapture log;
  // Scene bounds wholly outside the user bounds.
  EXPECT_FALSE(plan.make(Vector3(200, 0, 200), Vector3(300, 1, 300), Vector3(-100, -100, -100),
                         Vector3(100, 100, 100), 4));
  EXPECT_TRUE(log.has("Can't generate rain map: empty bounds"));
}

TEST(RainTraceTest, PixelsEncodeHeightsAndBlackIsNoSurface) {
  RainMapTracer tracer;
  GroundRenderer renderer([](float, float) { return kRainNoSurface; });
  ASSERT_TRUE(tracer.init(2, 1, &renderer));
  tracer.place(0.0f, 0.0f, 2.0f, 1.0f, -10.0f);
  std::vector<uint8_t>& image = tracer.image(0, 0);
  image = {3, 2, 1, 255,   // blue 3, green 2, red 1
           0, 0, 0, 255};  // black with alpha: no surface
  EXPECT_FLOAT_EQ((65025 + 2 * 255 + 3) * 0.001f - 10.0f, tracer.heightAt(0.5f, 0.5f));
  EXPECT_FLOAT_EQ(kRainNoSurface, tracer.heightAt(1.5f, 0.5f));
  EXPECT_FLOAT_EQ(kRainNoSurface, tracer.heightAt(-0.5f, 0.5f));
  EXPECT_FLOAT_EQ(kRainNoSurface, tracer.heightAt(0.5f, 1.5f));
}

TEST(RainTraceTest, ProgressIsLoggedAsTheNextWholePercentAfterEachSegment) {
  // The segments are rendered column by column; after r of T the progress
  // r / T x 100 is logged as its whole part plus one, at most 100.
  const struct {
    int32_t pixelWidth;
    std::vector<std::string> lines;
  } cases[] = {
      {1024, {"rain map progress = 100%"}},
      {2048, {"rain map progress = 51%", "rain map progress = 100%"}},
      {4096,
       {"rain map progress = 26%", "rain map progress = 51%", "rain map progress = 76%",
        "rain map progress = 100%"}},
      {8192,
       {"rain map progress = 13%", "rain map progress = 26%", "rain map progress = 38%",
        "rain map progress = 51%", "rain map progress = 63%", "rain map progress = 76%",
        "rain map progress = 88%", "rain map progress = 100%"}},
  };
  for (const auto& c : cases) {
    GroundRenderer renderer([](float, float) { return kRainNoSurface; });
    RainMapTracer tracer;
    LogCapture log;
    ASSERT_TRUE(tracer.init(c.pixelWidth, 1, &renderer));
    ASSERT_TRUE(tracer.trace(0.0f, 0.0f, float(c.pixelWidth), 1.0f, 10.0f, -10.0f));
    std::vector<std::string> progress;
    for (const std::string& text : log.texts()) {
      if (text.rfind("rain map progress", 0) == 0) progress.push_back(text);
    }
    EXPECT_EQ(c.lines, progress) << c.pixelWidth;
    EXPECT_EQ(c.pixelWidth / 1024, renderer.segments);
    EXPECT_EQ("Rain map render tracer is DONE", log.texts().back());
  }
}

TEST(RainMapDataTest, QuadsUseFourVerticesInTwoTriangles) {
  EXPECT_EQ((std::vector<uint32_t>{0, 1, 2, 3, 0, 2, 4, 5, 6, 7, 4, 6}), rainQuadIndices(2));
  EXPECT_EQ(size_t(12 * 12 * 600), rainQuadIndices(12 * 12 * 100).size());
  // The largest cell mesh stays within 16-bit vertex numbers.
  const std::vector<uint32_t> largest = rainQuadIndices(12 * 12 * 100);
  EXPECT_EQ(uint32_t(4 * 14399 + 3), *std::max_element(largest.begin(), largest.end()));
}

TEST(RainMapDataTest, DeallocatingWhatIsNotAllocatedIsReported) {
  RainMapData data("bay");
  LogCapture log;
  EXPECT_FALSE(data.deallocateBuffers());
  EXPECT_TRUE(log.has("Can't deallocate rain map [bay]: Allocate first"));
}

class RainGenerationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved = g_fileDatabase;
    g_fileDatabase = &db;
    data.setup().samplesPerUnit = 2;
  }
  void TearDown() override { g_fileDatabase = saved; }

  FileDatabase db;
  FileDatabase* saved = nullptr;
  TempDir root;
  RainMapData data{"game"};
};

TEST_F(RainGenerationTest, AGenerationTracesWritesTheDataFileAndReadsItBack) {
  root.writeFile("game.raindata", "OLD CONTENT THAT IS LONGER THAN NOTHING");
  // Ground one unit high where x < 0: the first of the two cells.
  GroundRenderer renderer([](float x, float) { return x < 0 ? 1.0f : kRainNoSurface; });
  LogCapture log;
  EXPECT_TRUE(data.generateOver(Vector3(-10, 0, -5), Vector3(10, 2, 5), &renderer, root.engine()));
  EXPECT_TRUE(renderer.prepared);
  EXPECT_EQ(1, renderer.segments);
  const std::vector<std::string> texts = log.texts();
  ASSERT_FALSE(texts.empty());
  EXPECT_EQ("Detected scene bounds:", texts.front());
  const std::vector<std::string> tail{"Prepare rain map render tracer (1x1)...",
                                      "rain map progress = 100%", "Rain map render tracer is DONE"};
  ASSERT_GE(texts.size(), tail.size());
  EXPECT_EQ(tail, std::vector<std::string>(texts.end() - long(tail.size()), texts.end()));
  for (const LogMessage& m : log.messages()) EXPECT_NE(LOG_ERROR, m.level) << m.text;

  // The file replaces the old one, field by field: two cells of 10 along x
  // and one along z about the box's centre; the first cell stores its 100
  // sub-cells, x sub-cell major in the run, each with 2 x 2 samples of
  // 1.0 x 32; the second stores none.
  std::string table;
  for (int l = 0; l < 10; ++l) {
    for (int k = 0; k < 10; ++k) table += char(k * 10 + l + 1);
  }
  table += std::string(100, '\0');
  std::string samples;
  for (int i = 0; i < 400; ++i) samples += hex("20 00");
  const std::string expected = hex("02 00 00 00"                          // n
                                   "00 00 20 c1 00 00 00 00 00 00 a0 c0"  // origin -10, 0, -5
                                   "02 00 00 00 01 00 00 00"              // cells x, z
                                   "02 00 00 00 00 00 00 00 ff ff ff ff"  // first stored
                                   "02 00 00 00 90 01 00 00 00 00 00 00"  // valid counts
                                   "c8 00 00 00") +
                               table + hex("90 01 00 00") + samples;
  EXPECT_EQ(hexOf(expected), hexOf(root.readFile("game.raindata")));

  // Read back: the object holds that grid, loaded.
  EXPECT_TRUE(data.flags() & RainMapData::kDataLoaded);
  EXPECT_EQ(2, data.grid().cellCount());
  EXPECT_EQ(100, data.grid().storedSubCells());
  EXPECT_EQ(-10.0f, data.grid().origin.x);
  for (int16_t sample : data.grid().samples) EXPECT_EQ(32, sample);

  // The rain falls on what was traced: the drops of the first cell stand
  // on the ground one unit high, one quad a sample; the second cell has none.
  MersenneTwister random(3);
  std::unique_ptr<ZelkMeshStream> mesh = buildRainCellMesh(data.grid(), data.setup(), 0, 0, random);
  ASSERT_NE(nullptr, mesh);
  ASSERT_EQ(4 * 400, mesh->vertexCount());
  for (int32_t i = 0; i < mesh->vertexCount(); ++i) {
    float y = 0.0f;
    std::memcpy(&y, mesh->vertexData() + size_t(i) * 40 + 4, sizeof y);
    EXPECT_EQ(1.0f, y) << i;
  }
  EXPECT_EQ(nullptr, buildRainCellMesh(data.grid(), data.setup(), 1, 0, random));
}

TEST_F(RainGenerationTest, FailuresAreReportedAndLeaveNoGrid) {
  GroundRenderer renderer([](float, float) { return 1.0f; });
  LogCapture log;
  // A folder that cannot be made: a plain file stands in its way.
  root.writeFile("plain", "x");
  const std::string blocked = root.enginePath("plain\\rain");
  EXPECT_FALSE(data.generateOver(Vector3(-10, 0, -5), Vector3(10, 2, 5), &renderer, blocked));
  EXPECT_TRUE(log.has("Can't open rain data [game] file [" + blocked + "\\game.raindata]"));
  EXPECT_EQ(0, data.grid().cellCount());
  EXPECT_FALSE(data.flags() & RainMapData::kDataLoaded);

  log.clear();
  renderer.failAt = renderer.segments + 1;
  EXPECT_FALSE(data.generateOver(Vector3(-10, 0, -5), Vector3(10, 2, 5), &renderer, root.engine()));
  EXPECT_TRUE(log.has("Can't generate rain map [0:0]"));
  EXPECT_TRUE(log.has("Can't render rain segment [0:0]"));
  EXPECT_TRUE(log.has("Can't render rain for scene [game]"));
  EXPECT_FALSE(fileExists(root.enginePath("game.raindata")));

  log.clear();
  EXPECT_FALSE(data.generateOver(Vector3(-10, 0, -5), Vector3(10, 2, 5), nullptr, root.engine()));
  EXPECT_TRUE(log.has("Can't initialize rain trace render map"));
}

TEST_F(RainGenerationTest, ASceneIsNotTracedThroughADeviceThatDrawsNoPixels) {
  // No device at all, as with the recording device: refused before any
  // trace, with no grid made.
  Scene scene("game");
  LogCapture log;
  EXPECT_FALSE(renderDeviceDrawsPixels());
  EXPECT_FALSE(data.generate(scene));
  EXPECT_TRUE(log.has("Can't generate rain map [game]: the render device draws no pixels"));
  EXPECT_FALSE(log.has("Detected scene bounds:"));
  EXPECT_EQ(0, data.grid().cellCount());
  scene.release();
}

TEST_F(RainGenerationTest, TheTracedGroundBecomesTheGrid) {
  // The same build as the generation's, kept to read the grid: heights come
  // back from the pixels within a millimetre.
  GroundRenderer renderer([](float x, float) { return x < 0 ? 1.5f : kRainNoSurface; });
  RainTracePlan plan;
  ASSERT_TRUE(plan.make(Vector3(-10, 0, -5), Vector3(10, 2, 5), data.setup().userMin,
                        data.setup().userMax, 2));
  RainMapTracer tracer;
  ASSERT_TRUE(tracer.init(plan.pixelWidth, plan.pixelHeight, &renderer));
  ASSERT_TRUE(tracer.trace(plan.centreX, plan.centreZ, plan.width, plan.depth, plan.top,
                           plan.bottom));
  RainGrid grid;
  ASSERT_TRUE(grid.build(plan.min, plan.max, 2, tracer));
  EXPECT_EQ(2, grid.cellsX);
  EXPECT_EQ(0, grid.firstStored[0]);
  EXPECT_EQ(-1, grid.firstStored[1]);
  EXPECT_EQ(100, grid.storedSubCells());
  for (int16_t s : grid.samples) EXPECT_EQ(48, s);
}
