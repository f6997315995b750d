// The shader variant families: entry names, cells, enumeration, validity
// and the defines they write.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "render/shader_manager.h"
#include "tests/render/shader_define_lines.h"
#include "tests/support/test_support.h"

namespace {

// Sets the parameters of the manager's four shader families and checks what each family derives
// from them. A test writes into a family's setup, then asks for a name, a cell, validity, a shader
// version or the defines, and the answer follows the setup as it stands at that moment. The walks
// over variants move that same setup, so tests put it back to its defaults before relying on
// fields they do not set. The expected counts are cross-checked by a plain nested loop over the
// parameter values, which uses the families' valid() but not their stepping.
class ShaderFamiliesTest : public ::testing::Test {
 protected:
  // gtest builds a new fixture object for each test, so setups changed in one test do not carry
  // over into the next.
  ShaderManager manager;
};

// Every value of every parameter: visits the whole space of the given
// wheels, first wheel fastest (independent of the families' own odometer).
void forEachCombination(const std::vector<std::pair<int*, int>>& wheels,
                        const std::function<void()>& visit, size_t at = 0) {
  // Past the last wheel every parameter has its value, so the combination is complete. An empty
  // wheel list visits once.
  if (at == wheels.size()) {
    visit();
    return;
  }
  // Each recursion level turns one wheel, so the last wheel in the list changes fastest: wheels of
  // 2 and 3 values give (0,0), (0,1), (0,2), (1,0) and so on, 6 visits. Afterwards the parameters
  // stay at their last values, not at their defaults.
  for (int v = 0; v < wheels[at].second; ++v) {
    *wheels[at].first = v;
    forEachCombination(wheels, visit, at + 1);
  }
}

// Walks a family's vertex or pixel enumeration and returns the cells in
// order; every step must be valid.
std::vector<int> enumerate(MultyShader& family, bool vertex) {
  std::vector<int> cells;
  // Passing true resets to the first variant and false steps to the next; the result says whether
  // there is one. The reset need not clear every field, so what the setup held before can matter.
  for (bool more = vertex ? family.nextVertexVariant(true) : family.nextPixelVariant(true); more;
       more = vertex ? family.nextVertexVariant(false) : family.nextPixelVariant(false)) {
    EXPECT_TRUE(family.valid());
    // The cell must be read before the next step, because it is worked out from the setup that the
    // step changes.
    cells.push_back(vertex ? family.vertexCell() : family.pixelCell());
    // The bound lies well above the largest table tested here, 777600 cells, so a walk that visits
    // each cell at most once is not cut short.
    if (cells.size() > 2000000) break;  // never loops for ever
  }
  return cells;
}

}  // namespace

TEST_F(ShaderFamiliesTest, CellTablesHaveTheirSizesAndSources) {
  struct Case {
    MultyShader* family;
    int vertexCells, pixelCells, sourceId, vertexSlot, pixelSlot;
  } cases[] = {
      {&manager.dynamic20(), 777600, 77760, 240, 25, 34},
      {&manager.water20(), 1620, 486, 244, 26, 32},
      {&manager.waterNorm20(), 1620, 486, 245, 27, 33},
      {&manager.vertexDebug(), 40, 1, 210, 28, 35},
  };
  for (const Case& c : cases) {
    // The sizes are products of the parameter ranges. Water20's vertex table is 6 AMBIENT x 5
    // BONES x 3 LIGHT x 2 SPECULAR x 3 WAVE x 3 WATER = 1620; vertexDebug's is 5 BONES x 8
    // VERTEXDEBUG = 40.
    EXPECT_EQ(c.vertexCells, c.family->vertexCellCount());
    EXPECT_EQ(c.pixelCells, c.family->pixelCellCount());
    EXPECT_EQ(c.sourceId, c.family->sourceId());
    EXPECT_EQ(c.vertexSlot, c.family->vertexSourceSlot());
    EXPECT_EQ(c.pixelSlot, c.family->pixelSourceSlot());
    // No program has been created in this test, so cell 0 is inside the table but empty.
    EXPECT_EQ(nullptr, c.family->vertexProgram(0));
    EXPECT_EQ(nullptr, c.family->pixelProgram(0));
  }
}

TEST_F(ShaderFamiliesTest, EntryNamesFollowTheParameters) {
  MultyShaderDynamic20& dyn = manager.dynamic20();
  // With BONES 0 the vertex name still ends in the dash that introduces the bone count; the pixel
  // name has no such part.
  EXPECT_EQ("vs-dyn20-", dyn.vertexName());
  EXPECT_EQ("ps-dyn20", dyn.pixelName());
  dyn.setup.BONES = 2;
  dyn.setup.TERRAIN = 1;
  dyn.setup.ENVMAP = 3;
  dyn.setup.LIGHT = 2;
  dyn.setup.LMASK = 1;
  dyn.setup.AMBIENT = 3;
  dyn.setup.SPECULAR = 2;
  dyn.setup.NORMALMAP = 1;
  dyn.setup.PARALLAX = 1;
  dyn.setup.LMODE = 1;
  dyn.setup.DEPTH = 1;
  dyn.setup.WAVE = 2;
  // The BONES part "-2" and the WAVE part "-wave2" appear in the vertex name alone; the rest is
  // common to both names.
  EXPECT_EQ("vs-dyn20-2-TRE+D+msk[Lm]SmN#+A-DoF-wave2", dyn.vertexName());
  EXPECT_EQ("ps-dyn20-TRE+D+msk[Lm]SmN#+A-DoF", dyn.pixelName());

  MultyShaderWater20& water = manager.water20();
  water.setup.WATER = 2;
  water.setup.BONES = 1;
  water.setup.AMBIENT = 1;
  water.setup.LIGHT = 1;
  water.setup.SPECULAR = 1;
  water.setup.LMODE = 2;
  water.setup.WAVE = 1;
  EXPECT_EQ("vs-water20-ocean-1[B]+PS-wave1", water.vertexName());
  EXPECT_EQ("ps-water20-ocean[B]+PS+Am", water.pixelName());

  MultyShaderWaterNorm20& norm = manager.waterNorm20();
  norm.setup.LIGHT = 2;
  norm.setup.LMODE = 1;
  // The double mark "-+" is the dash of BONES 0 followed directly by the next suffix.
  EXPECT_EQ("vs-waternorm20-river-+D+A", norm.vertexName());
  EXPECT_EQ("ps-waternorm20-river+D+A", norm.pixelName());

  MultyShaderVertexDebug& debug = manager.vertexDebug();
  debug.setup.BONES = 3;
  debug.setup.VERTEXDEBUG = 5;
  EXPECT_EQ("vs-vd-3-dCT", debug.vertexName());
  // The pixel name shows neither BONES 3 nor VERTEXDEBUG 5, in keeping with the family's single
  // pixel cell.
  EXPECT_EQ("ps-vd-vertexdebug", debug.pixelName());

  // A value outside its table adds no suffix rather than reading past it.
  dyn.setup = MultyShaderDynamic20::Setup();
  dyn.setup.AMBIENT = 9;
  dyn.setup.BONES = -1;
  // BONES -1 drops even the dash that BONES 0 would write, leaving the bare prefix.
  EXPECT_EQ("vs-dyn20", dyn.vertexName());
}

TEST_F(ShaderFamiliesTest, Dynamic20EnumeratesExactlyItsValidVariants) {
  MultyShaderDynamic20& dyn = manager.dynamic20();
  std::vector<int> vertexCells = enumerate(dyn, true);
  std::vector<int> pixelCells = enumerate(dyn, false);
  EXPECT_EQ(13560u, vertexCells.size());
  EXPECT_EQ(1316u, pixelCells.size());
  // Each variant has a cell of its own, inside the table.
  std::set<int> vertexSet(vertexCells.begin(), vertexCells.end());
  std::set<int> pixelSet(pixelCells.begin(), pixelCells.end());
  EXPECT_EQ(vertexCells.size(), vertexSet.size());
  EXPECT_EQ(pixelCells.size(), pixelSet.size());
  // std::set is ordered, so its first and last elements are the smallest and largest cells and
  // checking these two bounds them all.
  EXPECT_GE(*vertexSet.begin(), 0);
  EXPECT_LT(*vertexSet.rbegin(), dyn.vertexCellCount());
  EXPECT_GE(*pixelSet.begin(), 0);
  EXPECT_LT(*pixelSet.rbegin(), dyn.pixelCellCount());

  // The enumeration misses no valid combination of the pixel space.
  MultyShaderDynamic20::Setup& s = dyn.setup;
  // The walks above left the setup changed. BONES and WAVE are not among the wheels below, so they
  // need their defaults back.
  s = MultyShaderDynamic20::Setup();
  size_t valid = 0;
  // These ranges multiply to 77760, the size of the pixel table, so the loop covers each pixel
  // cell's combination.
  forEachCombination({{&s.DEPTH, 2}, {&s.PARALLAX, 4}, {&s.TERRAIN, 3}, {&s.NORMALMAP, 2},
                      {&s.ENVMAP, 5}, {&s.AMBIENT, 6}, {&s.LIGHT, 3}, {&s.LMASK, 2},
                      {&s.LMODE, 3}, {&s.SPECULAR, 3}},
                     [&] { valid += dyn.valid() ? 1 : 0; });
  // The walk gave 1316 distinct cells, each from a valid setup, so an equal count here means that
  // it left none out.
  EXPECT_EQ(1316u, valid);
}

TEST_F(ShaderFamiliesTest, Dynamic20ValidityEdgeCases) {
  MultyShaderDynamic20& dyn = manager.dynamic20();
  MultyShaderDynamic20::Setup& s = dyn.setup;
  // Depth pass: only the ambient choice and the free parameters vary.
  for (int bones = 0; bones < 5; ++bones) {
    for (int wave = 0; wave < 3; ++wave) {
      // The reset also clears the LIGHT 1 that the previous round left behind.
      s = MultyShaderDynamic20::Setup();
      s.DEPTH = 1;
      s.AMBIENT = 1;
      s.BONES = bones;
      s.WAVE = wave;
      EXPECT_TRUE(dyn.valid()) << bones << " " << wave;
      s.LIGHT = 1;
      EXPECT_FALSE(dyn.valid()) << bones << " " << wave;
    }
  }
  // Relief mapping (PARALLAX 2 or 3) is never a valid variant.
  s = MultyShaderDynamic20::Setup();
  size_t relief = 0;
  // 4 x 6 x 3 x 3 x 2 = 432 combinations, half of them with PARALLAX above 1; the fields not
  // listed keep their defaults.
  forEachCombination({{&s.PARALLAX, 4}, {&s.AMBIENT, 6}, {&s.LIGHT, 3}, {&s.TERRAIN, 3},
                      {&s.NORMALMAP, 2}},
                     [&] { relief += (s.PARALLAX > 1 && dyn.valid()) ? 1 : 0; });
  EXPECT_EQ(0u, relief);

  struct Case {
    const char* what;
    // Changes just the fields that make the case; the loop below supplies a default setup first,
    // so no case inherits from another.
    std::function<void(MultyShaderDynamic20::Setup&)> set;
    bool valid;
  } cases[] = {
      {"plain", [](MultyShaderDynamic20::Setup&) {}, true},
      {"ambient 2 on terrain", [](auto& p) { p.AMBIENT = 2; p.TERRAIN = 1; p.LIGHT = 1; }, false},
      {"parallax with envmap", [](auto& p) { p.PARALLAX = 1; p.ENVMAP = 1; p.LIGHT = 1; }, false},
      {"envmap with light mask", [](auto& p) { p.ENVMAP = 1; p.LIGHT = 1; p.LMASK = 1; }, false},
      {"envmap", [](auto& p) { p.ENVMAP = 2; p.LIGHT = 1; }, true},
      {"no light with light mode", [](auto& p) { p.LMODE = 1; }, false},
      {"ambient 4", [](auto& p) { p.AMBIENT = 4; p.LIGHT = 1; }, false},
      {"normal map unlit without lightmap", [](auto& p) { p.NORMALMAP = 1; }, false},
      {"normal map unlit with lightmap", [](auto& p) { p.NORMALMAP = 1; p.AMBIENT = 3; }, true},
      {"terrain with light mode 2", [](auto& p) { p.TERRAIN = 1; p.LIGHT = 1; p.LMODE = 2; }, false},
      {"specular unlit", [](auto& p) { p.SPECULAR = 1; }, false},
      {"specular unlit with lightmap", [](auto& p) { p.SPECULAR = 1; p.AMBIENT = 3; }, true},
  };
  for (const Case& c : cases) {
    s = MultyShaderDynamic20::Setup();
    c.set(s);
    EXPECT_EQ(c.valid, dyn.valid()) << c.what;
  }
}

TEST_F(ShaderFamiliesTest, VertexCellsIgnoreWhatVertexProgramsDoNotUse) {
  MultyShaderDynamic20& dyn = manager.dynamic20();
  dyn.setup.LIGHT = 1;
  dyn.setup.SPECULAR = 1;
  int specular1 = dyn.vertexCell();
  int pixel1 = dyn.pixelCell();
  dyn.setup.SPECULAR = 2;
  // SPECULAR 2 shares the vertex cell of SPECULAR 1, so the vertex table counts two SPECULAR
  // values where the pixel table counts three.
  EXPECT_EQ(specular1, dyn.vertexCell());
  EXPECT_NE(pixel1, dyn.pixelCell());
  // ENVMAP 4 is inside the clamp: its own cell, next to ENVMAP 3's.
  dyn.setup.ENVMAP = 3;
  int envmap3 = dyn.vertexCell();
  dyn.setup.ENVMAP = 4;
  EXPECT_NE(envmap3, dyn.vertexCell());
  EXPECT_LT(dyn.vertexCell(), dyn.vertexCellCount());

  // Both water families read SPECULAR 2 from the SPECULAR 1 vertex cell.
  auto specularShares = [](MultyShader& water, WaterSetup& w) {
    // The cell is read through `water` after `w` is changed, so both arguments must belong to the
    // same family.
    w.LIGHT = 1;
    w.SPECULAR = 1;
    int cell = water.vertexCell();
    w.SPECULAR = 2;
    EXPECT_EQ(cell, water.vertexCell());
  };
  specularShares(manager.water20(), manager.water20().setup);
  specularShares(manager.waterNorm20(), manager.waterNorm20().setup);
  // Normal-mapped water variants differing only in LMODE share a vertex cell
  // but not a pixel cell.
  MultyShaderWaterNorm20& norm = manager.waterNorm20();
  // Clears the SPECULAR 2 left by the check above, so that LMODE is the one difference between the
  // two readings.
  norm.setup = MultyShaderWaterNorm20::Setup();
  norm.setup.LIGHT = 1;
  int vertex0 = norm.vertexCell();
  int pixel0 = norm.pixelCell();
  norm.setup.LMODE = 1;
  EXPECT_EQ(vertex0, norm.vertexCell());
  EXPECT_NE(pixel0, norm.pixelCell());
}

TEST_F(ShaderFamiliesTest, ParametersOutsideTheirRangeHaveNoCell) {
  MultyShaderDynamic20& dyn = manager.dynamic20();
  // BONES runs from 0 to 4, so 5 is the first value outside; the checks below do the same for
  // WATER (0 to 2) and VERTEXDEBUG (0 to 7).
  dyn.setup.BONES = 5;
  EXPECT_EQ(-1, dyn.vertexCell());
  dyn.setup.BONES = 0;
  dyn.setup.SPECULAR = -1;
  EXPECT_EQ(-1, dyn.pixelCell());
  manager.water20().setup.WATER = 3;
  EXPECT_EQ(-1, manager.water20().vertexCell());
  manager.vertexDebug().setup.VERTEXDEBUG = 8;
  EXPECT_EQ(-1, manager.vertexDebug().vertexCell());
  // The lookups take the -1 of a setup without a cell, and 777600, one past the last vertex cell,
  // and give null for both.
  EXPECT_EQ(nullptr, dyn.pixelProgram(-1));
  EXPECT_EQ(nullptr, dyn.vertexProgram(777600));
}

TEST_F(ShaderFamiliesTest, SmallFamiliesEnumerateTheirValidSpaces) {
  // Water20: every valid combination of the vertex space, once.
  MultyShaderWater20& water = manager.water20();
  std::vector<int> cells = enumerate(water, true);
  WaterSetup& w = water.setup;
  water.setup = MultyShaderWater20::Setup();
  size_t valid = 0;
  // SPECULAR stops at 1 because 2 would land in the same vertex cell, and LMODE is left out
  // because the vertex table has no place for it. Counting either in full could make the total
  // exceed the number of distinct cells.
  forEachCombination({{&w.AMBIENT, 6}, {&w.BONES, 5}, {&w.LIGHT, 3}, {&w.SPECULAR, 2},
                      {&w.WAVE, 3}, {&w.WATER, 3}},
                     [&] { valid += water.valid() ? 1 : 0; });
  EXPECT_EQ(valid, cells.size());
  EXPECT_EQ(cells.size(), std::set<int>(cells.begin(), cells.end()).size());

  // The pixel reset keeps WAVE (and, for Water20 only, clears BONES).
  water.setup.BONES = 3;
  // Set before the reset on purpose: the reset's effect on values already present is what is
  // tested.
  water.setup.WAVE = 2;
  ASSERT_TRUE(water.nextPixelVariant(true));
  EXPECT_EQ(0, water.setup.BONES);
  EXPECT_EQ(2, water.setup.WAVE);
  MultyShaderWaterNorm20& norm = manager.waterNorm20();
  norm.setup.BONES = 3;
  norm.setup.WAVE = 2;
  ASSERT_TRUE(norm.nextPixelVariant(true));
  EXPECT_EQ(3, norm.setup.BONES);
  EXPECT_EQ(2, norm.setup.WAVE);

  // WaterNorm20 walks LMODE too, so its vertex variants repeat cells.
  std::vector<int> normCells = enumerate(norm, true);
  // Variants that differ in LMODE alone land in the same vertex cell, so there are fewer distinct
  // cells than steps. Code that handles one program per step would meet the same cell again.
  EXPECT_LT(std::set<int>(normCells.begin(), normCells.end()).size(), normCells.size());
  std::vector<int> normPixels = enumerate(norm, false);
  EXPECT_EQ(normPixels.size(), std::set<int>(normPixels.begin(), normPixels.end()).size());

  MultyShaderVertexDebug& debug = manager.vertexDebug();
  std::vector<int> debugCells = enumerate(debug, true);
  // 5 BONES x 8 VERTEXDEBUG values: every cell of this table is a valid variant.
  EXPECT_EQ(40u, debugCells.size());
  EXPECT_EQ(40u, std::set<int>(debugCells.begin(), debugCells.end()).size());
  EXPECT_EQ(1u, enumerate(debug, false).size());
}

TEST_F(ShaderFamiliesTest, FamiliesWriteTheirDefinesBehindTheManagers) {
  MultyShaderDynamic20& dyn = manager.dynamic20();
  dyn.setup.LIGHT = 2;
  dyn.setup.WAVE = 1;
  dyn.writeDefines();
  // The list holds nine lines from the manager, then the family's twelve, BONES to WAVE, 21 in
  // all.
  std::vector<std::string> lines = defineLines(manager.defines());
  std::vector<std::string> expected = {
      "#define GAME_ENGINE_COMPILATION", "#define VENDOR_NVIDIA", "#define CARD_DEFAULT",
      "#define MAX_BONES 60", "#define MAX_PARTICLES 40", "#define VERTEX_SHADER_SOURCE",
      "#define NUM_DOF_TAPS 7", "#define GaussianFilterLength 13",
      "#define GaussianFilterSmallLength 5", "#define BONES 0", "#define LIGHT 2",
      "#define ENVMAP 0", "#define LMASK 0", "#define LMODE 0", "#define AMBIENT 0",
      "#define SPECULAR 0", "#define PARALLAX 0", "#define NORMALMAP 0", "#define TERRAIN 0",
      "#define DEPTH 0", "#define WAVE 1"};
  EXPECT_EQ(expected, lines);

  manager.waterNorm20().setup.WATER = 2;
  manager.waterNorm20().writeDefines();
  lines = defineLines(manager.defines());
  // Writing another family's defines replaces the previous family's lines: 9 + 7 = 16, where
  // appending would give 28.
  ASSERT_EQ(16u, lines.size());
  EXPECT_EQ((std::vector<std::string>{"#define WATER 2", "#define BONES 0", "#define AMBIENT 0",
                                      "#define LIGHT 0", "#define LMODE 0", "#define SPECULAR 0",
                                      "#define WAVE 0"}),
            std::vector<std::string>(lines.begin() + 9, lines.end()));

  manager.vertexDebug().setup.VERTEXDEBUG = 7;
  manager.vertexDebug().writeDefines();
  // Comparing everything after the ninth line also shows that none of the water family's seven
  // lines remain.
  lines = defineLines(manager.defines());
  EXPECT_EQ((std::vector<std::string>{"#define BONES 0", "#define VERTEXDEBUG 7"}),
            std::vector<std::string>(lines.begin() + 9, lines.end()));
}

TEST_F(ShaderFamiliesTest, PixelShaderVersions) {
  struct Case {
    MultyShader* family;
    int major, minor;
  } cases[] = {{&manager.dynamic20(), 2, 0},
               {&manager.water20(), 1, 1},
               {&manager.waterNorm20(), 2, 0},
               {&manager.vertexDebug(), 1, 1}};
  for (const Case& c : cases) {
    EXPECT_EQ(c.major, c.family->pixelShaderVersion().major);
    EXPECT_EQ(c.minor, c.family->pixelShaderVersion().minor);
  }
  // The version follows the setup without asking valid(): PARALLAX 2 raises it to 3 although no
  // such variant is valid.
  manager.dynamic20().setup.PARALLAX = 2;
  EXPECT_EQ(3, manager.dynamic20().pixelShaderVersion().major);
  EXPECT_EQ(3, manager.dynamic20().requiredPixelVersion().major);
  // The two version calls can differ: Water20 reports pixel shader version 1.1 above, yet requires
  // major version 2.
  EXPECT_EQ(2, manager.water20().requiredPixelVersion().major);
}
