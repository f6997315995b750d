// The shader manager: construction, the package load, selection of fixed
// programs and variants, and the release passes.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/game_time.h"
#include "files/resource_container.h"
#include "render/material_state_block.h"
#include "render/render_state_cache.h"
#include "render/shader_constant_names.h"
#include "render/shader_manager.h"
#include "render/shader_package.h"
#include "render/video_system.h"
#include "tests/render/shader_define_lines.h"
#include "tests/render/shader_package_fixture.h"

namespace {

using ShaderManagerTest = ShaderPackageTest;

}  // namespace

TEST_F(ShaderManagerTest, StartsEmptyWithItsFixedIndices) {
  ShaderManager manager;
  EXPECT_FALSE(manager.loaded());
  EXPECT_EQ(VENDOR_NVIDIA, manager.vendorIndex());
  EXPECT_EQ(CARD_DEFAULT, manager.cardClassIndex());
  EXPECT_EQ(60, manager.sharedValues()->maxBones);
  EXPECT_EQ(40, manager.sharedValues()->maxParticles);
  EXPECT_TRUE(manager.defines().entries().empty());
  EXPECT_EQ(nullptr, manager.currentVertexProgram());
  EXPECT_EQ(nullptr, manager.currentPixelProgram());
  EXPECT_EQ(ShaderKind::None, manager.vertexProgram(0).kind());
  EXPECT_EQ(ShaderKind::None, manager.pixelProgram(38).kind());
  // The host answers the programs' lookups.
  EXPECT_EQ(32, manager.constantIndex("mworld"));
  EXPECT_EQ(kNoShaderConstant, manager.constantIndex("mWorld"));
  EXPECT_EQ(kNoShaderConstant, manager.constantIndex("nothing"));
}

TEST_F(ShaderManagerTest, FixedFunctionDeviceLoadsNothing) {
  VideoSystem video;
  video.device.fixedFunction = true;
  g_video = &video;
  ShaderManager manager;
  LogCapture log;
  EXPECT_TRUE(manager.load());
  EXPECT_FALSE(manager.loaded());
  EXPECT_TRUE(log.messages().empty());
  EXPECT_TRUE(manager.package().container().items().empty());
  EXPECT_TRUE(paths.get(PATH_SHADER_PACKAGE).empty());
  EXPECT_EQ(60, manager.sharedValues()->maxBones);
  EXPECT_EQ(nullptr, manager.currentVertexProgram());
  EXPECT_EQ(nullptr, manager.currentPixelProgram());
  manager.releaseDeviceShaders();
  manager.unload();
}

TEST_F(ShaderManagerTest, MissingPackageFailsTheLoad) {
  writePackage("game.dat", {{".txt", {{"other", "x"}}}});
  openDatabase();
  ShaderManager manager;
  LogCapture log;
  EXPECT_FALSE(manager.load());
  EXPECT_FALSE(manager.loaded());
  EXPECT_EQ("shaders_0050.sbin", paths.get(PATH_SHADER_PACKAGE));
  bool found = false;
  for (const std::string& text : log.texts()) {
    const std::string head = "Fail to load shaders data package at [";
    const std::string tail = "shaders_0050.sbin]";
    if (text.compare(0, head.size(), head) == 0 && text.size() >= tail.size() &&
        text.compare(text.size() - tail.size(), tail.size(), tail) == 0) {
      found = true;
    }
  }
  EXPECT_TRUE(found);
}

TEST_F(ShaderManagerTest, LoadsEveryFixedProgramWithASource) {
  installPackage(fixedProgramBodies());
  ShaderManager manager;
  LogCapture log;
  ASSERT_TRUE(manager.load());
  EXPECT_TRUE(manager.loaded());
  EXPECT_EQ((std::vector<std::string>{
                "#define GAME_ENGINE_COMPILATION", "#define VENDOR_NVIDIA", "#define CARD_DEFAULT",
                "#define MAX_BONES 78", "#define MAX_PARTICLES 61", "#define VERTEX_SHADER_SOURCE",
                "#define NUM_DOF_TAPS 7", "#define GaussianFilterLength 13",
                "#define GaussianFilterSmallLength 5"}),
            defineLines(manager.defines()));
  EXPECT_EQ(78, manager.sharedValues()->maxBones);
  EXPECT_EQ(61, manager.sharedValues()->maxParticles);

  const ShaderSourceRegistry& registry = manager.sourceRegistry();
  for (int slot = 0; slot < kVertexProgramSlots; ++slot) {
    ShaderProgram& p = manager.vertexProgram(slot);
    bool source = registry.vertexSlot(slot).sourceId >= 0;
    EXPECT_EQ(ShaderKind::Vertex, p.kind()) << slot;
    EXPECT_EQ(source, p.hasSource()) << slot;
    // Slots 25..28 lend their source to the families and are never loaded.
    bool loaded = source && slot < kLoadedVertexSlots;
    EXPECT_EQ(loaded, p.isLoaded()) << slot;
    EXPECT_EQ(loaded, p.body() != nullptr) << slot;
    if (loaded) {
      EXPECT_NE(nullptr, p.binding(45)) << slot;  // vTT0
    }
  }
  for (int slot = 0; slot < kPixelProgramSlots; ++slot) {
    ShaderProgram& p = manager.pixelProgram(slot);
    bool source = registry.pixelSlot(slot).sourceId >= 0;
    EXPECT_EQ(ShaderKind::Pixel, p.kind()) << slot;
    EXPECT_EQ(source && slot < kLoadedPixelSlots, p.isLoaded()) << slot;
  }
  // Slots 3 and 7 to 15 have no source: they load without a body.
  for (int slot : {3, 7, 8, 9, 10, 11, 12, 13, 14, 15}) {
    EXPECT_FALSE(manager.vertexProgram(slot).hasSource()) << slot;
    EXPECT_EQ(nullptr, manager.vertexProgram(slot).body()) << slot;
  }
  for (const ShaderSourceFile& file : registry.files()) EXPECT_FALSE(file.inUse);
  EXPECT_FALSE(log.contains("Can't"));
}

TEST_F(ShaderManagerTest, TheFullScreenPassProgramsLoadFromThePackage) {
  // The blur, the bright pass and the two depth-of-field programs that the
  // HDR chain selects: without a source of their own they would load
  // nothing, and their draws would run with whatever program came before.
  installPackage(fixedProgramBodies());
  ShaderManager manager;
  ASSERT_TRUE(manager.load());
  const struct {
    int slot;
    const char* entry;
  } passes[] = {{5, "PS_HDR_BLUR"},
                {8, "PS_HDR_BRIGHTPASS"},
                {10, "PS_HDR_POISSON_DOF"},
                {11, "PS_HDR_POISSON_DOF_DEBUG"}};
  for (const auto& pass : passes) {
    const ShaderSourceSlot& source = manager.sourceRegistry().pixelSlot(pass.slot);
    EXPECT_EQ(pass.entry, source.entryName) << pass.slot;
    EXPECT_EQ(255, source.sourceId) << pass.slot;
    ShaderProgram& p = manager.pixelProgram(pass.slot);
    EXPECT_TRUE(p.isLoaded()) << pass.slot;
    EXPECT_NE(nullptr, p.body()) << pass.slot;
    EXPECT_NE(nullptr, p.binding(45)) << pass.slot;  // vTT0 of the package's body
  }
  ASSERT_NE(nullptr, manager.sourceRegistry().file(255));
  EXPECT_EQ("f_20_hdr.fx", manager.sourceRegistry().file(255)->name);

  // A package without the bright pass's body stops the load there.
  ShaderBodies bodies = fixedProgramBodies();
  ASSERT_EQ(1u, bodies.erase("ps_2_0PS_HDR_BRIGHTPASS"));
  installPackage(bodies);
  ShaderManager missing;
  LogCapture log;
  EXPECT_FALSE(missing.load());
  EXPECT_TRUE(log.has("Can't find shader [PS_HDR_BRIGHTPASS]: update you'r shaders DB"));
  EXPECT_TRUE(missing.pixelProgram(5).isLoaded());
  EXPECT_FALSE(missing.pixelProgram(10).isLoaded());
}

TEST_F(ShaderManagerTest, MissingVertexBodyStopsTheLoad) {
  ShaderBodies bodies = fixedProgramBodies();
  ASSERT_EQ(1u, bodies.erase("vs_2_0VS_SHADOWD"));
  installPackage(bodies);
  ShaderManager manager;
  LogCapture log;
  EXPECT_FALSE(manager.load());
  EXPECT_FALSE(manager.loaded());
  EXPECT_TRUE(log.has("Can't find shader [VS_SHADOWD]: update you'r shaders DB"));
  EXPECT_TRUE(manager.vertexProgram(6).isLoaded());
  EXPECT_FALSE(manager.vertexProgram(17).isLoaded());
  for (int slot = 0; slot < kPixelProgramSlots; ++slot) {
    EXPECT_FALSE(manager.pixelProgram(slot).isLoaded()) << slot;
  }
}

TEST_F(ShaderManagerTest, SelectingAPixelProgramResetsSamplerStagesOnlyAfterNone) {
  installPackage(fixedProgramBodies());
  ShaderManager manager;
  RenderStateCache cache;
  cache.initialize();
  manager.attachStateCache(&cache);
  ASSERT_TRUE(manager.load());

  cache.setStageState(3, platform::D3DTSS_TEXCOORDINDEX, 7);
  ShaderProgram* first = manager.setPixelShader(16);
  ASSERT_EQ(&manager.pixelProgram(16), first);
  EXPECT_EQ(first, manager.currentPixelProgram());
  EXPECT_EQ(3u, cache.stageState(3, platform::D3DTSS_TEXCOORDINDEX));

  cache.setStageState(3, platform::D3DTSS_TEXCOORDINDEX, 7);
  EXPECT_EQ(first, manager.setPixelShader(16));
  EXPECT_EQ(7u, cache.stageState(3, platform::D3DTSS_TEXCOORDINDEX));
  // Another program after one: no reset either.
  EXPECT_EQ(&manager.pixelProgram(17), manager.setPixelShader(17));
  EXPECT_EQ(7u, cache.stageState(3, platform::D3DTSS_TEXCOORDINDEX));

  EXPECT_EQ(&manager.vertexProgram(17), manager.setVertexShader(17));
  EXPECT_EQ(&manager.vertexProgram(17), manager.currentVertexProgram());

  LogCapture log;
  EXPECT_EQ(nullptr, manager.setPixelShader(39));
  EXPECT_EQ(nullptr, manager.setVertexShader(-1));
  EXPECT_EQ(&manager.pixelProgram(17), manager.currentPixelProgram());
  EXPECT_EQ(2u, log.messages().size());
}

TEST_F(ShaderManagerTest, ResetClearsCurrentProgramsAndTheMaterialBlock) {
  ShaderManager manager;
  RenderStateCache cache;
  cache.initialize();
  manager.attachStateCache(&cache);
  manager.setVertexShader(2);
  manager.setPixelShader(2);
  manager.materialState().setTexture(0, nullptr);
  ASSERT_TRUE(manager.materialState().textureSet(0));
  auto* fakeShader = reinterpret_cast<platform::IDirect3DVertexShader9*>(&cache);
  cache.setVertexShader(fakeShader);

  // The shared values take the real time (wrapped at 300 s) and the
  // camera's matrices, and hand view and projection to the cache.
  struct Camera : ShaderCameraSource {
    void copyCameraMatrices(ShaderSharedValues& values) override {
      values.view.m[3][0] = 5.0f;
      values.projection.m[2][3] = 1.0f;
    }
  } camera;
  manager.setCameraSource(&camera);
  GameTime clocks;
  clocks.real3.total = 650.5;
  GameTime* savedClocks = g_gameTime;
  g_gameTime = &clocks;
  EXPECT_TRUE(manager.resetCurrentShaders());
  g_gameTime = savedClocks;
  EXPECT_EQ(nullptr, manager.currentVertexProgram());
  EXPECT_EQ(nullptr, manager.currentPixelProgram());
  EXPECT_FALSE(manager.materialState().textureSet(0));
  EXPECT_EQ(nullptr, cache.vertexShader());
  EXPECT_FLOAT_EQ(50.5f, manager.sharedValues()->time);
  EXPECT_EQ(5.0f, cache.transform(platform::D3DTS_VIEW).m[3][0]);
  EXPECT_EQ(1.0f, cache.transform(platform::D3DTS_PROJECTION).m[2][3]);
  EXPECT_EQ(1.0f, manager.sharedValues()->viewInverse.m[0][0]);
}

TEST_F(ShaderManagerTest, UnloadReleasesWhatTheLoadMade) {
  installPackage(fixedProgramBodies());
  ShaderManager manager;
  ASSERT_TRUE(manager.load());
  manager.setVertexShader(16);
  manager.releaseDeviceShaders();
  EXPECT_TRUE(manager.vertexProgram(16).isLoaded());
  EXPECT_NE(nullptr, manager.vertexProgram(16).body());

  manager.unload();
  EXPECT_TRUE(manager.loaded());
  EXPECT_EQ(nullptr, manager.vertexProgram(16).body());
  EXPECT_FALSE(manager.vertexProgram(16).isLoaded());
  EXPECT_TRUE(manager.vertexProgram(16).hasSource());
  EXPECT_FALSE(manager.pixelProgram(29).isLoaded());
  EXPECT_TRUE(manager.defines().entries().empty());
  EXPECT_TRUE(manager.package().container().items().empty());
  EXPECT_TRUE(manager.reloadAfterDevice());
}

TEST_F(ShaderManagerTest, VariantsAreCreatedAtTheirFirstSelection) {
  ShaderBodies bodies = fixedProgramBodies();
  platform::ShaderBodyConstant world;
  world.name = "mWorld";
  world.parameterClass = platform::D3DXPC_MATRIX_COLUMNS;
  world.rows = world.columns = 4;
  bodies["vs_2_0vs-dyn20-"] = vertexBody({world});
  bodies["ps_2_0ps-dyn20"] = pixelBody();
  bodies["vs_2_0vs-dyn20-+P"] = vertexBody();
  bodies["ps_2_0ps-dyn20+P"] = pixelBody();
  installPackage(bodies);
  ShaderManager manager;
  ASSERT_TRUE(manager.load());
  MultyShaderDynamic20& dyn = manager.dynamic20();

  LogCapture log;
  manager.selectVariant(dyn);
  ShaderProgram* vertex = manager.currentVertexProgram();
  ShaderProgram* pixel = manager.currentPixelProgram();
  ASSERT_NE(nullptr, vertex);
  ASSERT_NE(nullptr, pixel);
  EXPECT_EQ(vertex, dyn.vertexProgram(dyn.vertexCell()));
  EXPECT_EQ(pixel, dyn.pixelProgram(dyn.pixelCell()));
  EXPECT_EQ("vs-dyn20-", vertex->entryName());
  EXPECT_EQ("ps-dyn20", pixel->entryName());
  EXPECT_EQ(240, vertex->sourceId());
  EXPECT_TRUE(vertex->isLoaded());
  EXPECT_NE(nullptr, vertex->binding(32));
  EXPECT_TRUE(log.messages().empty());

  // The second selection reuses the cells.
  manager.resetCurrentShaders();
  manager.selectVariant(dyn);
  EXPECT_EQ(vertex, manager.currentVertexProgram());
  EXPECT_EQ(pixel, manager.currentPixelProgram());

  // A variant whose vertex body is missing: logged once with the defines,
  // its cell stays empty, and the pass sees no current vertex program.
  dyn.setup.BONES = 1;
  manager.selectVariant(dyn);
  EXPECT_EQ(nullptr, manager.currentVertexProgram());
  EXPECT_EQ(1, log.count("Can't find shader [vs-dyn20-1]: update you'r shaders DB"));
  EXPECT_TRUE(log.has("#define BONES 1"));
  EXPECT_TRUE(log.has("#define MAX_BONES 78"));
  size_t logged = log.messages().size();
  manager.selectVariant(dyn);
  EXPECT_EQ(logged, log.messages().size());
  EXPECT_EQ(nullptr, dyn.vertexProgram(dyn.vertexCell()));

  // An invalid variant is not attempted at all.
  dyn.setup = MultyShaderDynamic20::Setup();
  dyn.setup.PARALLAX = 2;
  manager.selectVariant(dyn);
  EXPECT_EQ(nullptr, manager.currentVertexProgram());
  EXPECT_EQ(nullptr, manager.currentPixelProgram());
  EXPECT_EQ(logged, log.messages().size());

  // Unload deletes the variants and forgets them as current programs.
  dyn.setup = MultyShaderDynamic20::Setup();
  dyn.setup.LIGHT = 1;
  manager.selectVariant(dyn);
  EXPECT_NE(nullptr, manager.currentPixelProgram());
  manager.unload();
  EXPECT_EQ(nullptr, manager.currentPixelProgram());
  EXPECT_EQ(nullptr, dyn.pixelProgram(dyn.pixelCell()));
}

TEST_F(ShaderManagerTest, CreateVariantReplacesOnlyOnSuccess) {
  ShaderBodies bodies = fixedProgramBodies();
  bodies["vs_2_0vs-vd--dTangent"] = vertexBody();
  bodies["ps_2_0ps-vd-vertexdebug"] = pixelBody();
  installPackage(bodies);
  ShaderManager manager;
  ASSERT_TRUE(manager.load());
  MultyShaderVertexDebug& debug = manager.vertexDebug();
  ASSERT_TRUE(debug.createVariant(debug.vertexCell(), debug.pixelCell(), false));
  ShaderProgram* first = debug.vertexProgram(0);
  ASSERT_NE(nullptr, first);
  EXPECT_EQ(210, first->sourceId());
  EXPECT_EQ(ShaderKind::Vertex, first->kind());
  EXPECT_EQ(ShaderKind::Pixel, debug.pixelProgram(0)->kind());

  // Creating the same cell again replaces its program.
  ASSERT_TRUE(debug.createVariant(0, kNoVariantCell, true));
  EXPECT_NE(nullptr, debug.vertexProgram(0));

  // A failed creation leaves the cell as it was.
  ShaderProgram* kept = debug.vertexProgram(0);
  debug.setup.VERTEXDEBUG = 1;
  LogCapture log;
  EXPECT_FALSE(debug.createVariant(0, kNoVariantCell, false));
  EXPECT_EQ(kept, debug.vertexProgram(0));
  EXPECT_TRUE(log.has("Can't find shader [vs-vd--dBinormal]: update you'r shaders DB"));
  EXPECT_FALSE(debug.createVariant(40, kNoVariantCell, false));
  // Outside a load nothing is created in bulk.
  EXPECT_TRUE(debug.createAllVariants());

  debug.destroyVariants();
  EXPECT_EQ(nullptr, debug.vertexProgram(0));
  EXPECT_EQ(nullptr, debug.pixelProgram(0));
}

TEST(ShaderDefineListTest, FormatsAndLogsInOrder) {
  ShaderDefineList list;
  list.add("PLAIN");
  list.add("VALUE", "%i", 12);
  list.add("TEXT", "%s-%d", "a", 3);
  list.add("NOFORMAT", nullptr);
  EXPECT_EQ((std::vector<std::string>{"#define PLAIN", "#define VALUE 12", "#define TEXT a-3",
                                      "#define NOFORMAT"}),
            defineLines(list));
  ASSERT_NE(nullptr, list.find("VALUE"));
  EXPECT_EQ("12", list.find("VALUE")->value);
  EXPECT_EQ(nullptr, list.find("MISSING"));
  // A value is cut at 2047 characters.
  list.add("LONG", "%s", std::string(3000, 'x').c_str());
  EXPECT_EQ(2047u, list.find("LONG")->value.size());
  {
    LogCapture log;
    list.log();
    EXPECT_EQ((std::vector<std::string>{"#define PLAIN", "#define VALUE 12", "#define TEXT a-3",
                                        "#define NOFORMAT", "#define LONG " + std::string(2047, 'x')}),
              log.texts());
  }
  list.clear();
  EXPECT_TRUE(list.entries().empty());
}

TEST(ShaderSourceRegistryTest, NamesTheSourcesOfTheSlots) {
  ShaderSourceRegistry registry;
  EXPECT_EQ("VS_SHADOWD", registry.vertexSlot(16).entryName);
  EXPECT_EQ(201, registry.vertexSlot(16).sourceId);
  EXPECT_EQ(kNoShaderSource, registry.vertexSlot(3).sourceId);
  EXPECT_EQ("PS_DYNAMIC20", registry.pixelSlot(34).entryName);
  EXPECT_EQ(kNoShaderSource, registry.pixelSlot(39).sourceId);
  EXPECT_EQ(kNoShaderSource, registry.vertexSlot(-1).sourceId);
  ASSERT_EQ(18u, registry.files().size());
  EXPECT_EQ(201, registry.files().front().id);
  EXPECT_EQ(811, registry.files().back().id);
  ASSERT_NE(nullptr, registry.file(801));
  EXPECT_EQ("hbasedefs.fxh", registry.file(801)->name);
  EXPECT_EQ(nullptr, registry.file(1));
  // Every slot with a source names a registered file.
  for (int slot = 0; slot < kVertexProgramSlots; ++slot) {
    int id = registry.vertexSlot(slot).sourceId;
    if (id >= 0) {
      EXPECT_NE(nullptr, registry.file(id)) << slot;
    }
  }
  for (int slot = 0; slot < kPixelProgramSlots; ++slot) {
    int id = registry.pixelSlot(slot).sourceId;
    if (id >= 0) {
      EXPECT_NE(nullptr, registry.file(id)) << slot;
    }
  }
}

TEST(ShaderConstantNameTableTest, EveryNameFindsItsIndex) {
  LogCapture log;
  ShaderConstantNameTable table;
  EXPECT_TRUE(log.messages().empty());
  for (int i = 0; i < kShaderConstantNames; ++i) {
    const std::string& name = table.name(i);
    ASSERT_FALSE(name.empty()) << i;
    for (char c : name) EXPECT_FALSE(c >= 'A' && c <= 'Z') << name;
    EXPECT_EQ(i, table.find(name.c_str())) << name;
  }
  EXPECT_EQ(0, table.find("sdiffusemap"));
  EXPECT_EQ(36, table.find("mworldviewprojection"));
  EXPECT_EQ(63, table.find("vheightmapdimension"));
  EXPECT_EQ(kUnknownShaderConstant, table.find("mWorld"));
  EXPECT_EQ(kUnknownShaderConstant, table.find(""));
  EXPECT_EQ(kUnknownShaderConstant, table.find(nullptr));
}
