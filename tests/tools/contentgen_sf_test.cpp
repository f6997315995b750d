// contentgen sf and describe FILE.sf: the written file against bytes put
// down from the format's field tables, the description read back, refused
// descriptions, and the sample's modules as the engine reads them.
#include <gtest/gtest.h>

#include "core/memory_stream.h"
#include "modules/sf_module_data.h"
#include "tests/modules/sf_module_bytes.h"
#include "tests/support/test_support.h"
#include "tests/tools/contentgen_run.h"

namespace {

// The dot stands for the root group, and a dotted path makes the groups on its way: slots has no
// group line of its own and exists only through slots.inner. The image and hit lines belong to the
// layer line above them, here zeta. Groups, layers and nodes are all given in an order or form
// that the writer has to rearrange.
const char kDescription[] =
    "# two groups below the root, layers listed out of order\n"
    "module inv inventory\n"
    "layer . zeta text k.z style @plain\n"
    "image main tz at -4 5 size 64 32 alpha 0.5 blend 7 order 3 pivot 1 2 angle 90 fps 12"
    " atlas 3 0 0.5 0.25 1\n"
    "image overlay ov\n"
    "hit flags 8 name hitmask margins 1 2 3 4 point 0.25 0.75\n"
    "layer . alpha\n"
    "layer slots.inner s1\n"
    "group bag\n"
    "node open.now\n"
    "node shut\n";

// The same module put down by hand: layers sorted by id with the index
// array in the order of their lines, groups sorted by name.
std::string expectedBytes() {
  sf_bytes::Layer zeta;
  zeta.id = "zeta", zeta.text = "k.z", zeta.style = "@plain";
  zeta.main.texture = "tz", zeta.main.x = -4, zeta.main.y = 5, zeta.main.w = 64, zeta.main.h = 32;
  zeta.main.alpha = 0.5f, zeta.main.blend = 7, zeta.main.order = 3, zeta.main.rx = 1;
  // The pivot's two numbers go to rx and ry. The first number after atlas is its flags, here 3,
  // and the four after it fill the atlas array in the order written.
  zeta.main.ry = 2, zeta.main.angle = 90, zeta.main.fps = 12, zeta.main.atlasFlags = 3;
  zeta.main.atlas[0] = 0, zeta.main.atlas[1] = 0.5f, zeta.main.atlas[2] = 0.25f;
  zeta.main.atlas[3] = 1;
  zeta.overlay.texture = "ov";
  // The text says flags 8 but the file holds 9: the writer adds bit 1 to what this hit line
  // states.
  zeta.hit.flags = 8 | 1, zeta.hit.name = "hitmask";
  // The four margins are read as left, right, top, bottom, which is not the clockwise order known
  // from style sheets.
  zeta.hit.marginLeft = 1, zeta.hit.marginRight = 2, zeta.hit.marginTop = 3;
  zeta.hit.marginBottom = 4, zeta.hit.cx = 0.25f, zeta.hit.cy = 0.75f;
  sf_bytes::Layer alpha;
  alpha.id = "alpha";
  sf_bytes::Layer s1;
  s1.id = "s1";
  // A group is given as its name, its sorted layers, the index array and its child groups. With a
  // single layer the index array is just 0.
  sf_bytes::Group inner{"inner", {s1}, {0}, {}};
  sf_bytes::Group slots{"slots", {}, {}, {inner}};
  sf_bytes::Group bag{"bag", {}, {}, {}};
  // Index entries are positions in the sorted layers, listed in the order of the text: zeta came
  // first and sits at 1, alpha second at 0, hence {1, 0}. The child groups have no such array, so
  // bag stands before slots although slots came first in the text.
  sf_bytes::Group root{"", {alpha, zeta}, {1, 0}, {bag, slots}};
  const sf_bytes::Node now{"now", {}};
  // The dotted node path nests in the same way as a group path: open.now gives open with now
  // inside it.
  const sf_bytes::Node rootNode{"", {sf_bytes::Node{"open", {now}}, sf_bytes::Node{"shut", {}}}};
  return sf_bytes::file("inv", "inventory", root, rootNode);
}

TEST(ContentgenSf, WritesTheModuleFieldByField) {
  TempDir dir;
  dir.writeFile("inv.txt", kDescription);
  std::string out;
  // The last word is a directory, and the file in it takes its name from the source, inv.txt
  // giving inv.sf.
  ASSERT_EQ(0, runContentgenCode({"sf", dir.hostPath("inv.txt"), dir.host()}, &out));
  const std::string written = readHostFile(dir.hostPath("inv.sf"));
  EXPECT_EQ(written, expectedBytes());
  EXPECT_NE(out.find("inv.sf: " + std::to_string(written.size()) + " bytes"), std::string::npos);
  // The --name option changes only the file's name. The bytes stay the same because the code name
  // and class inside come from the module line.
  ASSERT_EQ(0, runContentgenCode({"sf", dir.hostPath("inv.txt"), dir.host(), "--name", "other"}));
  EXPECT_EQ(readHostFile(dir.hostPath("other.sf")), written);
}

// Compares files rather than texts at the end, since the description may differ from the original
// in its layout, its comment and the order of its groups and still mean the same module.
TEST(ContentgenSf, DescribeGivesADescriptionThatWritesTheSameFile) {
  TempDir dir;
  dir.writeFile("inv.txt", kDescription);
  ASSERT_EQ(0, runContentgenCode({"sf", dir.hostPath("inv.txt"), dir.host()}));
  std::string described;
  ASSERT_EQ(0, runContentgenCode({"describe", dir.hostPath("inv.sf")}, &described));
  // Only a few lines are looked for in the description; the options not checked here, such as the
  // image and hit numbers, are covered by the byte comparison at the end.
  EXPECT_NE(described.find("module inv inventory\n"), std::string::npos);
  EXPECT_NE(described.find("layer . zeta text k.z style @plain\n"), std::string::npos);
  // The index array's order: zeta before alpha.
  EXPECT_LT(described.find("layer . zeta"), described.find("layer . alpha"));
  EXPECT_NE(described.find("layer slots.inner s1\n"), std::string::npos);
  EXPECT_NE(described.find("node open.now\n"), std::string::npos);
  dir.writeFile("again.txt", described);
  ASSERT_EQ(0, runContentgenCode({"sf", dir.hostPath("again.txt"), dir.host()}));
  EXPECT_EQ(readHostFile(dir.hostPath("again.sf")), readHostFile(dir.hostPath("inv.sf")));
}

TEST(ContentgenSf, RefusesBadDescriptionsWithTheirLine) {
  struct Case {
    const char* text;
    const char* message;
  };
  // The messages are matched as parts of the error output, so most rows leave out the file name.
  // Paths are split at each dot: "a..b" gives a, an empty name and b, and ".x" starts with an
  // empty name, so both fail on the length rule with [] as the name.
  const Case cases[] = {
      {"layer . a\n", "m.txt line 1: the module line comes first"},
      {"# nothing\n", "m.txt: the module line is missing"},
      {"module m m\nmodule m m\n", "line 2: module is given twice"},
      {"module m m\nimage main t\n", "line 2: image comes after its layer"},
      {"module m m\nhit flags 1\n", "line 2: hit comes after its layer"},
      {"module m m\nlayer . a\nlayer . a\n", "line 3: layer [a] is listed twice in its group"},
      {"module m m\nlayer . a\nimage side t\n", "line 3: unknown image [side]"},
      {"module m m\nlayer . a\nimage main t size 1\n", "line 3: [size] needs"},
      {"module m m\nlayer . a\nimage main t glow 1\n", "line 3: unknown option [glow] for image"},
      {"module m m\ngroup a..b\n", "line 2: the name [] is not 1 to 127 characters"},
      {"module m m\nnode .x\n", "line 2: the name [] is not 1 to 127 characters"},
      {"module m m\nsparkle\n", "line 2: unknown statement [sparkle]"},
  };
  // One directory serves every row, as m.txt is overwritten each time.
  TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    dir.writeFile("m.txt", c.text);
    EXPECT_TRUE(contentgenRefuses({"sf", dir.hostPath("m.txt"), dir.host()}, 1, c.message));
  }
  // Leaving out the output directory is a usage error with code 2, while a source that does not
  // exist gives 1 and is named in the message.
  EXPECT_TRUE(contentgenRefuses({"sf", dir.hostPath("m.txt")}, 2, "usage: contentgen sf"));
  EXPECT_TRUE(contentgenRefuses({"sf", dir.hostPath("none.txt"), dir.host()}, 1, "none.txt"));
}

TEST(ContentgenSf, DescribeRefusesWhatTheEngineDoesNotRead) {
  TempDir dir;
  // Starts from the hand-made bytes and not from a run of the sf command, so these refusals do not
  // depend on the writer.
  std::string bytes = expectedBytes();
  dir.writeFile("cut.sf", bytes.substr(0, bytes.size() - 3));
  EXPECT_TRUE(contentgenRefuses({"describe", dir.hostPath("cut.sf")}, 1, "is not module data"));
  dir.writeFile("long.sf", bytes + "xy");
  EXPECT_TRUE(contentgenRefuses({"describe", dir.hostPath("long.sf")}, 1,
                                "has 2 bytes after the module data"));
}

// Reads from the build directory, so the sample's content must have been built before these tests
// run. The checks inside are EXPECT and not ASSERT because ASSERT needs a function that returns
// void; after a failure the caller still gets data, which is why the tests assert each pointer
// before using it.
SFModuleDataHeader readSampleModule(const std::string& relative) {
  const std::string bytes =
      readHostFile(std::string(testBinaryDir()) + "/sample-source/.texture/en/" + relative);
  SFModuleDataHeader data;
  MemoryStream stream(bytes.data(), int32_t(bytes.size()));
  EXPECT_FALSE(bytes.empty()) << relative;
  EXPECT_EQ(data.read(stream, relative.c_str()), int32_t(bytes.size()));
  return data;
}

TEST(ContentgenSf, TheSampleParticleModuleFramesTheEffects) {
  const SFModuleDataHeader data = readSampleModule("particles/particles.sf");
  EXPECT_EQ(data.codeName, "particles");
  const SFModuleDataGroup* sparks = data.findGroup("sparks");
  const SFModuleDataGroup* glow = data.findGroup("glow");
  ASSERT_NE(sparks, nullptr);
  ASSERT_NE(glow, nullptr);
  // The three frames share one texture, so they are told apart by their layer ids and atlas
  // settings and not by their image.
  for (const char* frame : {"0_0", "0_1", "1_0"}) {
    const ZelkSFLayer* layer = sparks->findLayer(frame);
    ASSERT_NE(layer, nullptr) << frame;
    EXPECT_EQ(layer->mainImage.texture, "p_spark_tail");
    EXPECT_EQ(layer->mainImage.atlasFlags, 1u);
  }
  ASSERT_NE(glow->findLayer("0_0"), nullptr);
  EXPECT_EQ(glow->findLayer("0_0")->mainImage.texture, "sample_glass");
}

TEST(ContentgenSf, TheSampleMenuHasItsParts) {
  const SFModuleDataHeader data = readSampleModule("game/.menu/menu.sf");
  EXPECT_EQ(data.className, "menu");
  ASSERT_NE(data.root->findLayer("background"), nullptr);
  ASSERT_NE(data.root->findLayer("movie"), nullptr);
  EXPECT_EQ(data.root->findLayer("movie")->mainImage.texture, ":intro");
  ASSERT_NE(data.root->findLayer("title"), nullptr);
  EXPECT_FALSE(data.root->findLayer("title")->text.empty());
  ASSERT_NE(data.findGroup("frame"), nullptr);
  const SFModuleDataGroup* buttons = data.findGroup("buttons");
  ASSERT_NE(buttons, nullptr);
  // Makes sure that the loop below has something to check; with an empty group it would pass
  // without testing a button.
  ASSERT_GE(buttons->layers.size(), 2u);
  for (const auto& button : buttons->layers) {
    SCOPED_TRACE(button->id);
    EXPECT_EQ(button->style, "button.normal");
    EXPECT_TRUE(button->overlayImage.present());
    EXPECT_FALSE(button->hitArea.name.empty());
    // The pattern's star stands for the rest of the id, so the value must be what follows the four
    // letters of "btn_": an id btn_x gives x.
    EXPECT_STREQ(button->valueAfter("btn_*"), button->id.c_str() + 4);
    // A button is a light plate under its label, hit by the plate's image.
    EXPECT_EQ(button->mainImage.texture, "sample_button");
  }
  // The backdrop covers the whole interface screen.
  EXPECT_EQ(data.root->findLayer("background")->mainImage.texture, "menu_background");
}

// The options screen and the story's screen: modules of their own classes
// whose items the start script makes, each with its dark card.
TEST(ContentgenSf, TheSampleScreensAreModulesOfTheirOwn) {
  struct Case {
    const char* file;
    const char* className;
    const char* layer;
    const char* card;
  };
  // The options' panel is opaque: it covers the menu it lies over.
  for (const Case& c : {Case{"game/.menu/options.sf", "options", "panel", "sample_card"},
                        Case{"game/.menu/hud.sf", "hud", "band", "sample_band"}}) {
    SCOPED_TRACE(c.file);
    const SFModuleDataHeader data = readSampleModule(c.file);
    EXPECT_EQ(data.className, c.className);
    // The code name is compared with the class name on purpose: in these two modules both are the
    // same word.
    EXPECT_EQ(data.codeName, c.className);
    const ZelkSFLayer* layer = data.root->findLayer(c.layer);
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(layer->mainImage.texture, c.card);
  }
}

}  // namespace
