// The content writer's scene commands: the ".ms4" bytes written from a
// description against the record tables, describe and back giving the same
// bytes, the refused lines with their numbers, and the sample scene.
#include "tools/contentgen/scene_command.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "core/memory_stream.h"
#include "geometry/zelk_light.h"
#include "geometry/zelk_pose.h"
#include "tests/support/golden_bytes.h"
#include "tests/support/test_support.h"
#include "tests/world/scene_data_fixture.h"
#include "tools/contentgen/contentgen.h"
#include "world/scene_data.h"
#include "tests/tools/contentgen_run.h"

namespace {

// Writes `description` as scene.txt, runs the scene command and answers
// the written file's bytes ("" when the command failed).
std::string compile(TempDir& dir, const std::string& description, const std::string& name,
                    CommandRun* result = nullptr) {
  // Each call overwrites scene.txt and writes under the same out directory, so a test can compile
  // several times in one TempDir: the bytes of an earlier run are already held in a string by
  // then.
  dir.writeFile("scene.txt", description);
  const CommandRun r =
      runContentgen({"scene", dir.hostPath("scene.txt"), dir.hostPath("out"), "--name", name});
  // Handed over before the exit code is looked at, so a caller that gets "" back can still print
  // or compare the errors.
  if (result) *result = r;
  return r.code == 0 ? dir.readFile("out/" + name + ".ms4") : "";
}

// The bytes always go to in.ms4, which is why the refusals further down expect that path in their
// messages.
CommandRun describe(TempDir& dir, const std::string& bytes) {
  dir.writeFile("in.ms4", bytes);
  return runContentgen({"describe", dir.hostPath("in.ms4")});
}

// Goes from bytes to text and back to bytes, starting from a file that the scene command did not
// write. An error made alike in the writer and in describe would still show, since the text in
// between is pinned as well.
TEST(ContentgenScene, ATableWrittenFileDescribesAndCompilesBackToItsBytes) {
  // The fixture's box carries a stored sphere radius of its own, which the
  // description keeps.
  const std::string golden = yardSceneBytes();
  TempDir dir;
  const CommandRun described = describe(dir, golden);
  ASSERT_EQ(0, described.code) << described.err;
  // A box line belongs to the area or portal line above it. The area's half extents 4 2 6 have a
  // diagonal of sqrt(56), about 7.48, so the stored radius 7.5 cannot be worked out from them and
  // must be printed; the portal's box is printed without a sphere.
  EXPECT_EQ(
      "name yard\n"
      "model crate_1 data crate at 2 0 -4 texture_set 1 lightrule day day_set\n"
      "sprite screen_1 data screen at 0 3 0 axes 2 0 0 0 2 0 0 0 2\n"
      "area hall portals 0\n"
      "box at 0 1 -5 half 4 2 6 sphere 0 1 -5 7.5\n"
      "exclude statue\n"
      "portal gate between 0 0 a_list 7 link door link_index 3 values 1 2 3 block_portals 0\n"
      "box at 0 1 1 half 1 2 0.25\n",
      described.out);
  EXPECT_EQ(hexOf(golden), hexOf(compile(dir, described.out, "yard")));
}

// Takes one text through four steps: compile it, read the bytes with the engine's own reader,
// describe them, then compile the description again. The engine's reader stands in the middle so
// that the writer and describe cannot merely agree with each other.
TEST(ContentgenScene, EveryStatementRoundTripsThroughDescribe) {
  // Order matters here: rule lines attach to the model above, animation lines to the rule above,
  // and box, exclude and hide to the latest area or portal. Portals are named by their zero-based
  // place in the text, so "portals 0,1" on dock means gate and alley, both of which are stated
  // further down.
  const std::string description =
      "name harbor\n"
      "model boat_1 data boat at 1 2 3 axes 0 0 1 0 1 0 -1 0 0 texture_set 2 lightrule morning "
      "dawn lightrule nighttime dark\n"
      "rule idle\n"
      "animation sway speed 0.5 flags loop,rnd-dir,0x400\n"
      "animation bob speed 1.25\n"
      "rule wave\n"
      "sprite sign_1 data sign at 0 1 0\n"
      "light point lamp colour 1 0.5 0.25 radius 4 at 0 3 0 bone mast lightset day noon "
      "material interior mode add attenuated starts_off flags 0x20000\n"
      "light direct shadow_sun colour 0.9 0.9 1 radius 20 distance 50 axes 1 0 0 0 0 1 0 -1 0 "
      "base 0 1 0\n"
      "volume pool at 1 0 1 points 0 0 0 4 0 0 4 0 4\n"
      "volume marker\n"
      "area dock portals 0,1\n"
      "box at 0 0 0 half 5 5 5\n"
      "box at 10 0 0 half 2 3 4 axes 0 1 0 -1 0 0 0 0 1\n"
      "exclude crane index 4\n"
      "hide boat_1\n"
      "area town portals 1\n"
      "portal gate between 0 1 b_list 3,4 link boat_1 values 7 8 9 block_areas 1\n"
      "box at 5 0 0 half 0.5 3 3\n"
      "portal alley between 1 0 block_portals 0\n"
      "box at 0 0 9 half 1 2 3 sphere 0 0 9 6.5 sphere_axes 0 1 0 1 0 0 0 0 1\n";
  TempDir dir;
  CommandRun made;
  const std::string bytes = compile(dir, description, "harbor", &made);
  ASSERT_FALSE(bytes.empty()) << made.err;
  EXPECT_EQ(
      "contentgen: " + dir.hostPath("out") +
          "/harbor.ms4: 1 models, 1 sprites, 2 lights, 2 volumes, 2 areas, 2 portals\n",
      made.out);

  // The engine reads what the tool wrote.
  SceneData scene;
  MemoryStream stream(bytes.data(), int32_t(bytes.size()));
  // The read answers how many bytes it took, so equality with the size also shows that the writer
  // left nothing after the last record.
  ASSERT_EQ(int32_t(bytes.size()), scene.read(stream));
  EXPECT_EQ("harbor", scene.name);
  ASSERT_EQ(2u, scene.models[0].properties.rules.size());
  // Names and raw numbers mix in one flags list and are joined bit by bit: loop,rnd-dir,0x400
  // gives 0x405.
  EXPECT_EQ(0x1u | 0x4u | 0x400u, scene.models[0].properties.rules[0].animations[0].flags);
  // The light rules are stored by time of day, not in the order of the text: nighttime is the
  // second lightrule on the line but lands in slot 3.
  EXPECT_EQ("dark", scene.models[0].properties.lightRules[3]);
  ASSERT_EQ(2u, scene.lights.size());
  // An exact comparison: the words attenuated and starts_off add their bits to the stated 0x20000,
  // and the bone, lightset, mode and material options leave no further bit behind.
  EXPECT_EQ(ZelkLight::kAttenuated | ZelkLight::kStartsOff | 0x20000u, scene.lights[0]->flags);
  EXPECT_EQ(uint32_t(LightMaterial_Interior), scene.lights[0]->material);
  // The light's line states no flags. The bit comes from its name, shadow_sun, which is why a
  // flags option that sets such bits itself is refused in the bad-line test.
  EXPECT_TRUE(scene.lights[1]->flags & ZelkLight::kShadow);
  EXPECT_FLOAT_EQ(50.0f, scene.lights[1]->distance());
  EXPECT_EQ(3, scene.volumes[0]->outline.count());
  // A volume without points is allowed and gets an empty outline; the nine numbers given for pool
  // make three corners.
  EXPECT_EQ(0, scene.volumes[1]->outline.count());
  EXPECT_EQ(2u, scene.pvs.area(0).boxes.size());
  EXPECT_EQ(4, scene.pvs.area(0).excluded[0].index);
  // Without an index option the record holds -1, while "index 4" on the exclude line is kept as 4.
  EXPECT_EQ(-1, scene.pvs.area(0).hidden[0].index);
  EXPECT_EQ(9u, scene.pvs.portal(0).carried[2]);
  // Half extents 1 2 3 would give a diagonal of about 3.74, so 6.5 can only come from the sphere
  // option.
  EXPECT_FLOAT_EQ(6.5f, scene.pvs.portal(1).box.radius());

  const CommandRun described = describe(dir, bytes);
  ASSERT_EQ(0, described.code) << described.err;
  EXPECT_EQ(hexOf(bytes), hexOf(compile(dir, described.out, "harbor")));
  // The second description must match the first too, so describing is stable and does not drift
  // with each pass.
  EXPECT_EQ(described.out, describe(dir, compile(dir, described.out, "harbor")).out);
}

// With neither a name line nor --name, the source's file name without its ending serves as both
// the scene's name and the output's name, with its capital letter kept.
TEST(ContentgenScene, TheSceneNameDefaultsToTheFileName) {
  TempDir dir;
  dir.writeFile("Quay.txt", "area a\n");
  const CommandRun r = runContentgen({"scene", dir.hostPath("Quay.txt"), dir.hostPath("out")});
  ASSERT_EQ(0, r.code) << r.err;
  // Four empty lists come first, then a count of 1 with the area's name; the zeros after it cover
  // the area's own empty lists and the empty portal list.
  EXPECT_EQ(LeBytes().u32(0x9A70DE16u).text8("Quay").u32(0).u32(0).u32(0).u32(0).u32(1)
                .text8("a").u32(0).u32(0).u32(0).u32(0).u32(0).str(),
            dir.readFile("out/Quay.ms4"));
}

TEST(ContentgenScene, ABadLineIsReportedWithItsNumber) {
  struct Case {
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {"# fine\nmodel a data b\nfog 1\n", "line 3: unknown statement [fog]"},
      {"model a\n", "line 1: model [a] needs data"},
      {"model a data b\nmodel a data c\n", "line 2: model [a] is listed twice"},
      {"rule idle\n", "line 1: rule comes after a model"},
      {"model a data b\nanimation x speed 1\n", "line 2: animation comes after a rule"},
      {"model a data b\nrule r\nanimation x speed 1 flags loop,jump\n",
       "line 3: unknown animation flag [jump]"},
      {"model a data b lightrule noon x\n", "line 1: unknown time of day [noon]"},
      {"model a data b at 1 2\n", "line 1: [at] needs a number"},
      {"sprite s data t at 1 2 x\n", "line 1: [x] is not a number (for at)"},
      {"light spot l colour 1 1 1\n", "line 1: unknown light kind [spot]"},
      {"light point l radius 2\n", "line 1: light [l] needs a colour"},
      {"light point l colour 1 1 1 distance 3\n", "line 1: distance is for direct lights"},
      {"light point l colour 1 1 1 flags 0x800\n",
       "line 1: light [l] states flag bits that the name or the engine sets"},
      {"light point l colour 1 1 1 material glass\n", "line 1: unknown material [glass]"},
      {"volume v points 1 2\n", "line 1: [points] needs a number"},
      {"box at 0 0 0 half 1 1 1\n", "line 1: box comes after an area or a portal"},
      {"area a\nbox at 0 0 0\n", "line 2: box needs at and half"},
      {"area a portals 1,,2\n", "line 1: [1,,2] is not a list (for portals)"},
      {"exclude x\n", "line 1: exclude comes after an area"},
      {"area a\nhide x index 1.5\n", "line 2: [1.5] is not a whole number (for index)"},
      {"area a\nportal p\n", "line 2: portal [p] needs between A B"},
      {"area a\nportal p between 0 0\nbox at 0 0 0 half 1 1 1\nbox at 0 0 0 half 1 1 1\n",
       "line 4: a portal has one box"},
      {"area a\nmodel m data d extra\n", "line 2: unknown option [extra] for model"},
      {"name a\nname b\n", "line 2: name is given twice"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    TempDir dir;
    CommandRun r;
    EXPECT_EQ("", compile(dir, c.text, "bad", &r));
    EXPECT_EQ(1, r.code);
    // The whole error output is compared, so one bad line must give exactly one message. The
    // message names the source by its file name alone, not by its path.
    EXPECT_EQ(std::string("contentgen: scene.txt ") + c.error + "\n", r.err);
  }
}

TEST(ContentgenScene, IndicesOutsideTheListsAndAPortalWithoutABoxAreRefused) {
  struct Case {
    const char* text;
    const char* error;
  };
  // These faults show only once the whole text is read, since an area may name a portal stated
  // later, so the messages carry no line number. In the last case area 1 is asked for while the
  // one area has index 0.
  const Case cases[] = {
      {"area a\nportal p between 0 0\n", "contentgen: scene.txt: portal [p] needs a box\n"},
      {"area a portals 2\n", "contentgen: scene.txt: area [a] names portal 2 of 0\n"},
      {"area a\nportal p between 0 1\nbox at 0 0 0 half 1 1 1\n",
       "contentgen: scene.txt: portal [p] names an area or portal outside the lists (1 areas, 1 "
       "portals)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    TempDir dir;
    CommandRun r;
    EXPECT_EQ("", compile(dir, c.text, "bad", &r));
    EXPECT_EQ(1, r.code);
    EXPECT_EQ(c.error, r.err);
  }
}

// Exit code 2 stands for a wrong command line, 1 for a file that cannot be read, described or
// found.
TEST(ContentgenScene, UsageAndUnreadableFiles) {
  TempDir dir;
  EXPECT_EQ(2, runContentgen({"scene", "only.txt"}).code);
  // The test writes no a.txt, yet the code is 2 and not 1: the slash in the name is refused as a
  // usage error before the source matters.
  EXPECT_EQ(2, runContentgen({"scene", "a.txt", "out", "--name", "a/b"}).code);
  EXPECT_EQ(1, runContentgen({"scene", dir.hostPath("missing.txt"), dir.hostPath("out")}).code);

  const CommandRun broken = describe(dir, yardSceneBytes().substr(0, 30));
  EXPECT_EQ(1, broken.code);
  EXPECT_EQ("contentgen: [" + dir.hostPath("in.ms4") + "] is not a readable scene file\n",
            broken.err);
  // The scene itself reads completely here, so the message can count what is left over, unlike the
  // cut file above, which fails inside the read.
  const CommandRun trailing = describe(dir, yardSceneBytes() + "xy");
  EXPECT_EQ(1, trailing.code);
  EXPECT_EQ("contentgen: [" + dir.hostPath("in.ms4") + "] holds 2 bytes after the scene\n",
            trailing.err);

  // An empty name cannot be said in a description.
  LeBytes unnamed;
  // A well-formed file with an empty name and six empty lists. It gets past the reader and is
  // refused only when the name has to be put into words.
  unnamed.u32(0x9A70DE16u).text8("").u32(0).u32(0).u32(0).u32(0).u32(0).u32(0);
  const CommandRun empty = describe(dir, unnamed.str());
  EXPECT_EQ(1, empty.code);
  EXPECT_EQ("contentgen: scene name [] cannot be described\n", empty.err);
}

TEST(ContentgenScene, TheSampleSceneHoldsItsRecordsAndRoundTrips) {
  const std::string source =
      readHostFile(std::string(testSourceDir()) + "/sample/source/.scene/game.txt");
  ASSERT_FALSE(source.empty());
  TempDir dir;
  CommandRun made;
  const std::string bytes = compile(dir, source, "game", &made);
  ASSERT_FALSE(bytes.empty()) << made.err;

  SceneData scene;
  MemoryStream stream(bytes.data(), int32_t(bytes.size()));
  ASSERT_EQ(int32_t(bytes.size()), scene.read(stream));
  EXPECT_EQ("game", scene.name);
  // Pairs each placed name with the model it shows, in file order. The checks below index into
  // that order, models[2] being crate_far, so adding a model before it in the sample means
  // changing them as well.
  std::vector<std::string> models;
  for (const SceneModelRecord& m : scene.models) models.push_back(m.name + ":" + m.modelName);
  EXPECT_EQ((std::vector<std::string>{"crate_1:crate", "visitor:crate", "crate_far:crate",
                                      "yard:yard_ground", "quay:ground",
                                      "quay_wall:yard_ground"}),
            models);
  // crate_far lies on its face on the quay: its y axis points down minus z.
  EXPECT_EQ(0.0f, scene.models[2].placement.t.x);
  EXPECT_EQ(-2.5f, scene.models[2].placement.t.y);
  EXPECT_EQ(10.0f, scene.models[2].placement.t.z);
  // Row 1 of the axes is the model's y axis and row 2 its z axis, so the two values together
  // describe a quarter turn about x.
  EXPECT_EQ(-1.0f, scene.models[2].placement.axes.row[1].z);
  EXPECT_EQ(1.0f, scene.models[2].placement.axes.row[2].y);
  ASSERT_EQ(1u, scene.sprites.size());
  EXPECT_EQ("screen_1", scene.sprites[0].name);
  EXPECT_EQ("screen", scene.sprites[0].spriteName);
  ASSERT_EQ(1u, scene.lights.size());
  EXPECT_EQ("lamp", scene.lights[0]->name);
  EXPECT_EQ(0, scene.lights[0]->kind());
  ASSERT_EQ(1u, scene.volumes.size());
  EXPECT_EQ(2, scene.pvs.areaCount());
  // Asserted rather than expected, because the next two lines take portal 0 without a further
  // check.
  ASSERT_EQ(1, scene.pvs.portalCount());
  EXPECT_EQ(0, scene.pvs.portal(0).sideA.area);
  EXPECT_EQ(1, scene.pvs.portal(0).sideB.area);

  const CommandRun described = describe(dir, bytes);
  ASSERT_EQ(0, described.code) << described.err;
  EXPECT_EQ(hexOf(bytes), hexOf(compile(dir, described.out, "game")));
}

}  // namespace
