// Interface module data in memory: the text description's reader, sorted
// lookups, the module manager stand-in, and the particle frames resolved
// through the modules' particle service.
#include <gtest/gtest.h>

#include <random>

#include "core/memory_stream.h"
#include "modules/sf_module_data.h"
#include "modules/sf_module_particle_textures.h"
#include "modules/sf_module_script_manager.h"
#include "objects/zelk_particle_data.h"
#include "tests/objects/particle_data_fixture.h"
#include "tests/support/test_support.h"

namespace {

const char kText[] =
    "# frames\r\n"
    "\n"
    "sparks 1_0 fx_b 0x8 1 2 3 4\r\n"
    "  glow\t0_0 fx_glow 0 0 0 64 32\n"
    "sparks 0_0 fx_a 0 0 0 32 32\n"
    "sparks 0_1 fx_a 0 32 0 64 32\n";

TEST(SFModuleData, TextReadsIntoSortedGroupsAndItems) {
  LogCapture log;
  SFModuleDataHeader data;
  ASSERT_TRUE(readModuleDataText(kText, "particles", data));
  ASSERT_EQ(data.groups.size(), 2u);
  EXPECT_EQ(data.groups[0].name, "glow");
  EXPECT_EQ(data.groups[1].name, "sparks");
  const SFModuleDataGroup* sparks = data.findGroup("sparks");
  ASSERT_NE(sparks, nullptr);
  ASSERT_EQ(sparks->items.size(), 3u);
  EXPECT_EQ(sparks->items[0].name, "0_0");
  EXPECT_EQ(sparks->items[1].name, "0_1");
  EXPECT_EQ(sparks->items[2].name, "1_0");
  const SFModuleDataItem* item = sparks->findItem("1_0");
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->textureName, "fx_b");
  const uint32_t words[5] = {8, 1, 2, 3, 4};
  EXPECT_TRUE(std::equal(words, words + 5, item->frameWords));
  EXPECT_EQ(sparks->findItem("1_1"), nullptr);
  EXPECT_EQ(data.findGroup("spark"), nullptr);
  EXPECT_TRUE(log.messages().empty());
}

TEST(SFModuleData, MalformedLinesAreRefusedWithTheirNumber) {
  struct Case {
    const char* line;
    const char* what;
  };
  const Case cases[] = {
      {"sparks 0_0 fx 1 2 3 4", "a word missing"},
      {"sparks 0_0 fx 1 2 3 4 5 6", "a word too many"},
      {"sparks 0_0 fx 1 2 x 4 5", "not a number"},
      {"sparks 0_0 fx -1 2 3 4 5", "negative"},
      {"sparks 0_0 fx 0x100000000 2 3 4 5", "above 32 bits"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LogCapture log;
    SFModuleDataHeader data;
    EXPECT_FALSE(readModuleDataText(std::string("glow 0_0 t 0 0 0 1 1\n") + c.line + "\n",
                                    "particles", data));
    EXPECT_TRUE(data.groups.empty());
    EXPECT_TRUE(log.contains("Invalid item line 2 in module [particles] data"));
  }
}

TEST(SFModuleData, ALaterItemOfTheSameNameReplacesTheFirst) {
  SFModuleDataHeader data;
  ASSERT_TRUE(readModuleDataText("g 0_0 a 1 0 0 0 0\ng 0_0 b 2 0 0 0 0\n", "m", data));
  ASSERT_EQ(data.groups[0].items.size(), 1u);
  EXPECT_EQ(data.groups[0].items[0].textureName, "b");
}

TEST(SFModuleData, MutatedTextNeverCrashes) {
  std::mt19937 random(7);
  for (int i = 0; i < 400; ++i) {
    std::string text = kText;
    for (int n = 1 + int(random() % 4); n > 0; --n) {
      const size_t at = random() % text.size();
      switch (random() % 3) {
        case 0: text[at] = char(random() % 256); break;
        case 1: text.erase(at, random() % 12); break;
        default: text.insert(at, std::string(random() % 5, char(random() % 256))); break;
      }
      if (text.empty()) text = "x";
    }
    LogCapture log;
    SFModuleDataHeader data;
    if (readModuleDataText(text, "m", data)) {
      for (size_t g = 1; g < data.groups.size(); ++g) {
        EXPECT_LT(data.groups[g - 1].name, data.groups[g].name);
      }
    } else {
      EXPECT_TRUE(data.groups.empty());
      EXPECT_TRUE(log.contains("Invalid item line"));
    }
  }
}

TEST(SFModuleScriptManager, OpensModulesGivenInMemory) {
  SFModuleScriptManager manager;
  EXPECT_EQ(manager.open("particles", true), nullptr);  // no data, no file database
  SFModuleDataHeader data;
  data.addItem("b", SFModuleDataItem{"0_0", "t", {}});
  data.addItem("a", SFModuleDataItem{"0_0", "t", {}});
  SFModule* module = manager.openWithData("particles", data);
  EXPECT_EQ(manager.open("particles", true), module);
  EXPECT_EQ(manager.find("particles"), module);
  ASSERT_NE(module->data(), nullptr);
  EXPECT_EQ(module->data()->groups[0].name, "a");
  manager.closeAll();
  EXPECT_EQ(manager.find("particles"), nullptr);
}

TEST(SFModuleParticleTextures, ParticleFramesResolveThroughTheModules) {
  SFModuleScriptManager manager;
  SFModuleParticleTextures textures(manager);
  particle_fixture::ModulesScope scope(&textures);
  particle_fixture::LayerBytes layer;
  layer.group = "sparks";
  const std::string bytes = particle_fixture::effectBytes("fire", "", 0, 1, {layer});
  LogCapture log;
  {
    ZelkParticleData effect;
    MemoryStream stream(bytes.data(), int32_t(bytes.size()));
    EXPECT_EQ(effect.read(stream), -1);
    EXPECT_TRUE(log.has("Particles Need GLOBAL particles texture module <ui particles>"));
  }
  SFModuleDataHeader data;
  ASSERT_TRUE(readModuleDataText(kText, "particles", data));
  manager.openWithData("particles", data);
  ZelkParticleData effect;
  MemoryStream stream(bytes.data(), int32_t(bytes.size()));
  ASSERT_EQ(effect.read(stream), int32_t(bytes.size()));
  const ParticleFrameTable& frames = effect.layer(0).frames;
  ASSERT_EQ(frames.rowCount(), 2);
  EXPECT_EQ(frames.frameCount(0), 2);
  EXPECT_EQ(frames.frameCount(1), 1);
  EXPECT_EQ(frames.frame(0, 1)->rect[0], 32u);
  EXPECT_EQ(frames.frame(1, 0)->flags, 8u);
  EXPECT_STREQ(frames.texture.name, "fx_a");
}

TEST(SFModuleParticleTextures, AModuleWithoutDataHasNoneToGive) {
  SFModuleScriptManager manager;
  SFModuleParticleTextures textures(manager);
  EXPECT_FALSE(textures.openModule("particles", true));
  EXPECT_EQ(textures.moduleData("particles"), nullptr);
}

TEST(SFModuleData, TheSampleModuleTextReads) {
  const std::string text = readHostFile(std::string(testSourceDir()) +
                                        "/sample/source/.texture/en/particles/particles.txt");
  SFModuleDataHeader data;
  ASSERT_TRUE(readModuleDataText(text, "particles", data));
  ASSERT_NE(data.findGroup("sparks"), nullptr);
  ASSERT_NE(data.findGroup("glow"), nullptr);
  EXPECT_NE(data.findGroup("sparks")->findItem("0_0"), nullptr);
  EXPECT_NE(data.findGroup("glow")->findItem("0_0"), nullptr);
}

}  // namespace
