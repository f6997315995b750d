// Module data as resources: the module data manager over the file
// database, the module manager that opens modules from it, and the
// particle frames resolved through the modules.
#include <gtest/gtest.h>

#include "modules/sf_module_particle_textures.h"
#include "modules/sf_module_script_manager.h"
#include "objects/zelk_particle_data.h"
#include "tests/files/database_fixture.h"
#include "tests/modules/sf_module_bytes.h"
#include "tests/objects/particle_data_fixture.h"

namespace {

using namespace sf_bytes;

// The module "particles": groups "glow" (one frame) and "sparks" (frames
// 0_0, 0_1 and 1_0 on "fx_a" and "fx_b").
std::string particleModuleBytes() {
  // The arguments of frameLayer after the texture are the frame's flags and the four numbers of
  // its rectangle. The tests below read these same values back.
  Group glow;
  glow.name = "glow";
  glow.layers = {frameLayer("0_0", "fx_glow", 0, 0, 0, 1, 1)};
  glow.index = {0};
  Group sparks;
  sparks.name = "sparks";
  sparks.layers = {frameLayer("0_0", "fx_a", 1, 0, 0, 0.5f, 1),
                   frameLayer("0_1", "fx_a", 1, 0.5f, 0, 1, 1),
                   frameLayer("1_0", "fx_b", 8, 0, 0, 1, 1)};
  // Not in layer order. Even so itemName(1, 2) gives "1_0", the third layer as listed above, not
  // the one that position 2 of this index points to.
  sparks.index = {2, 0, 1};
  Group root;
  root.children = {glow, sparks};
  return file("particles", "particles", root);
}

SFModuleDataHeader readModule(const std::string& bytes) {
  SFModuleDataHeader data;
  // The stream reads from `bytes`, which must outlive it. A read that stops early fails the check,
  // because the result must equal the whole size.
  MemoryStream stream(bytes.data(), int32_t(bytes.size()));
  EXPECT_EQ(data.read(stream, "particles"), int32_t(bytes.size()));
  return data;
}

class SFModuleDataResource : public DatabaseTest {
 protected:
  void SetUp() override {
    DatabaseTest::SetUp();
    std::string broken = particleModuleBytes();
    // Half of a valid module: the file is found in the database, but its header cannot be read to
    // the end.
    broken.resize(broken.size() / 2);
    writePackage("game.dat", {{".sf@particles",
                               {FixtureFile("particles", particleModuleBytes()),
                                FixtureFile("broken", broken)}},
                              {".sf@ui", {FixtureFile("Menu", file("menu", "menu", Group()))}}});
    // The package must be on disk before init, which builds the database from it.
    ASSERT_TRUE(db.init(false));
    g_fileDatabase = &db;
  }

  FileDatabase db;
};

// The first open leaves an entry for "nope" in the data manager, and that entry remembers the
// failure. The second open finds it, so the missing file is reported once while the module manager
// reports each of the two attempts.
TEST_F(SFModuleDataResource, AMissingFileIsReportedOnce) {
  LogCapture log;
  SFModuleScriptManager manager;
  EXPECT_EQ(manager.open("nope", true), nullptr);
  EXPECT_EQ(manager.open("nope", true), nullptr);
  EXPECT_EQ(log.count("Fail while create SF Module Data [nope]: Resource file [nope.sf] not found"),
            1);
  EXPECT_EQ(log.count("Can't create sfmodule [nope]"), 2);
  EXPECT_EQ(manager.dataManager().count(), 1);
}

TEST_F(SFModuleDataResource, WithoutReportAMissingFileGivesNothingSilently) {
  LogCapture log;
  SFModuleScriptManager manager;
  EXPECT_EQ(manager.open("nope", false), nullptr);
  EXPECT_TRUE(log.messages().empty());
  // Without reporting, not even an entry for the failed name is kept.
  EXPECT_EQ(manager.dataManager().count(), 0);
}

TEST_F(SFModuleDataResource, OpenModulesReferToTheirLoadedData) {
  LogCapture log;
  SFModuleScriptManager manager;
  SFModule* module = manager.open("particles", false);
  ASSERT_NE(module, nullptr);
  ASSERT_NE(module->data(), nullptr);
  EXPECT_EQ(module->data()->codeName, "particles");
  EXPECT_EQ(manager.open("particles", false), module);
  SFModuleData* resource = manager.dataManager().findOrCreate("particles");
  EXPECT_TRUE(resource->holder.headerLoaded());
  // The second open returned the same module, so the data has one referrer and not two.
  EXPECT_EQ(resource->referrerCount(), 1);
  EXPECT_STREQ(resource->referrers[0]->referrerName(), "particles");
  // Open modules keep their data through the ageing.
  manager.dataManager().ageAccumulator = 1.5;
  manager.dataManager().update();
  EXPECT_TRUE(resource->holder.headerLoaded());
  manager.deleteAll();
  EXPECT_EQ(resource->referrerCount(), 0);
  manager.dataManager().ageAccumulator = 1.5;
  manager.dataManager().update();
  EXPECT_FALSE(resource->holder.headerLoaded());
  EXPECT_TRUE(log.has("Release SF Module Data [particles]"));
}

TEST_F(SFModuleDataResource, NamesKeepTheirCase) {
  SFModuleScriptManager manager;
  LogCapture log;
  // The file is called "Menu", while the code name inside it is "menu". Modules are looked up by
  // the file's name.
  EXPECT_EQ(manager.open("menu", false), nullptr);
  SFModule* module = manager.open("Menu", false);
  ASSERT_NE(module, nullptr);
  EXPECT_NE(module->data(), nullptr);
}

TEST_F(SFModuleDataResource, HeaderLoadsReportWhatGoesWrong) {
  LogCapture log;
  SFModuleData broken("broken", true);
  EXPECT_EQ(broken.header(), nullptr);
  EXPECT_TRUE(log.has("Fail read SF Module Data [broken] header"));
  // A failed load leaves the resource refused without a message.
  log.clear();
  EXPECT_EQ(broken.header(), nullptr);
  EXPECT_FALSE(broken.holder.loadHeader());
  EXPECT_TRUE(log.messages().empty());

  SFModuleData good("particles", true);
  ASSERT_NE(good.header(), nullptr);
  // A second load is refused and the header already in memory stays. Only release() makes room for
  // a new load, such as the one from a stream below.
  EXPECT_FALSE(good.holder.loadHeader());
  EXPECT_TRUE(
      log.has("Can't twice load SF Module Data [particles] header resource: Already in RAM"));
  good.holder.release();
  EXPECT_TRUE(log.has("Release SF Module Data [particles]"));
  EXPECT_FALSE(good.holder.headerLoaded());

  // A stream given to the load is read instead of the file.
  const std::string bytes = file("other", "cls", Group());
  MemoryStream stream(bytes.data(), int32_t(bytes.size()));
  ASSERT_TRUE(good.holder.loadHeader(&stream));
  // "other" is the code name in the stream; the file would have given "particles".
  EXPECT_EQ(good.header()->codeName, "other");
}

TEST_F(SFModuleDataResource, ABrokenFileGivesAModuleWithoutData) {
  LogCapture log;
  SFModuleScriptManager manager;
  SFModule* module = manager.open("broken", false);
  // A file that exists but cannot be read still gives a module, unlike a missing one. Callers
  // therefore have to check data() for null.
  ASSERT_NE(module, nullptr);
  EXPECT_EQ(module->data(), nullptr);
  SFModuleParticleTextures textures(manager);
  EXPECT_EQ(textures.moduleData("broken"), nullptr);
}

TEST(SFModuleScriptManager, OpensModulesGivenInMemory) {
  SFModuleScriptManager manager;
  LogCapture log;
  EXPECT_EQ(manager.open("particles", true), nullptr);  // no data, no file database
  SFModule* module = manager.openWithData("particles", readModule(particleModuleBytes()));
  EXPECT_EQ(manager.open("particles", true), module);
  EXPECT_EQ(manager.find("particles"), module);
  ASSERT_NE(module->data(), nullptr);
  const SFModuleDataGroup& sparks = *module->data()->root->children[1];
  // The root is held by pointer, so its address survives the moves from readModule into the module
  // and the parent links stay valid.
  EXPECT_EQ(sparks.parent, module->data()->root.get());
  EXPECT_EQ(sparks.layers[0]->parent, &sparks);
  manager.deleteAll();
  EXPECT_EQ(manager.find("particles"), nullptr);
}

TEST(SFModuleParticleTextures, TheViewGivesGroupsLayersAndFrameWords) {
  SFModuleScriptManager manager;
  SFModuleParticleTextures textures(manager);
  manager.openWithData("particles", readModule(particleModuleBytes()));
  ASSERT_TRUE(textures.openModule("particles", true));
  const ParticleModuleData* view = textures.moduleData("particles");
  ASSERT_NE(view, nullptr);
  ASSERT_EQ(view->groupCount(), 2);
  EXPECT_STREQ(view->groupName(0), "glow");
  EXPECT_STREQ(view->groupName(1), "sparks");
  ASSERT_EQ(view->itemCount(1), 3);
  EXPECT_STREQ(view->itemName(1, 2), "1_0");
  EXPECT_STREQ(view->itemTexture(1, 2), "fx_b");
  uint32_t words[5] = {};
  // Word 0 holds the flags and words 1 to 4 the rectangle as raw float bits, which is why the
  // expected values are copied bit for bit and not converted.
  view->itemFrameWords(1, 1, words);
  const float rect[4] = {0.5f, 0, 1, 1};
  uint32_t rectWords[4];
  std::memcpy(rectWords, rect, sizeof rect);
  EXPECT_EQ(words[0], 1u);
  EXPECT_TRUE(std::equal(rectWords, rectWords + 4, words + 1));
}

TEST(SFModuleParticleTextures, ParticleFramesResolveThroughTheModules) {
  SFModuleScriptManager manager;
  SFModuleParticleTextures textures(manager);
  // Lets the particle data resolve its frames through these modules for as long as the scope
  // lives.
  particle_fixture::ModulesScope scope(&textures);
  particle_fixture::LayerBytes layer;
  layer.group = "sparks";
  const std::string bytes = particle_fixture::effectBytes("fire", "", 0, 1, {layer});
  LogCapture log;
  {
    ZelkParticleData effect;
    MemoryStream stream(bytes.data(), int32_t(bytes.size()));
    // No module "particles" is open yet and there is no file to load it from, so the whole effect
    // fails with -1. The same bytes read fully once the module is given.
    EXPECT_EQ(effect.read(stream), -1);
    EXPECT_TRUE(log.has("Particles Need GLOBAL particles texture module <ui particles>"));
  }
  manager.openWithData("particles", readModule(particleModuleBytes()));
  ZelkParticleData effect;
  MemoryStream stream(bytes.data(), int32_t(bytes.size()));
  ASSERT_EQ(effect.read(stream), int32_t(bytes.size()));
  const ParticleFrameTable& frames = effect.layer(0).frames;
  // The frame names give row and column: "0_0" and "0_1" make row 0 with two frames, "1_0" makes
  // row 1 with one.
  ASSERT_EQ(frames.rowCount(), 2);
  EXPECT_EQ(frames.frameCount(0), 2);
  EXPECT_EQ(frames.frameCount(1), 1);
  float u0 = 0;
  // The rectangle is stored as words, so the float is copied out of its bits; 0.5 is the left edge
  // of "0_1".
  std::memcpy(&u0, &frames.frame(0, 1)->rect[0], 4);
  EXPECT_EQ(u0, 0.5f);
  EXPECT_EQ(frames.frame(1, 0)->flags, 8u);
  // The table has a single texture name, here that of row 0, although the frame in row 1 lies on
  // "fx_b".
  EXPECT_STREQ(frames.texture.name, "fx_a");
}

// Asking for the data of a module that could not be opened gives null and does not create one.
TEST(SFModuleParticleTextures, AModuleWithoutDataHasNoneToGive) {
  SFModuleScriptManager manager;
  SFModuleParticleTextures textures(manager);
  LogCapture log;
  EXPECT_FALSE(textures.openModule("particles", true));
  EXPECT_EQ(textures.moduleData("particles"), nullptr);
}

}  // namespace
