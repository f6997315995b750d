// The content writer's bone-map commands: the ".amap" bytes against the
// file's field table, describe and write again, the table's refusals, and
// the sample's maps in their package and through the engine's lookup.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "animation/bone_map.h"
#include "core/memory_stream.h"
#include "core/path_table.h"
#include "files/file_database.h"
#include "platform/files.h"
#include "render/resource_holder.h"
#include "tests/support/golden_bytes.h"
#include "tests/support/test_streams.h"
#include "tests/support/test_support.h"
#include "tools/contentgen/amap_command.h"
#include "tools/contentgen/contentgen.h"
#include "tools/respack/respack.h"
#include "tests/tools/contentgen_run.h"
#include "tests/support/package_roots.h"
#include "tests/tools/sample_runtime_database.h"

namespace {

// Given out of order; a name of two words.
const char* const kTable =
    "# a small map\n"
    "bone 1 0 0 0 0.5 bip01  head\n"
    "bone 0 1 2 1 0 jaw\n";

// The field table: i32 count, then per bone a zero-filled char[128] name and
// five f32, sorted by name.
std::string expectedAmapBytes() {
  // Little-endian floats: 1.0f is 0x3f800000, so its bytes read 00 00 80 3f.
  const std::string zero = hex("00 00 00 00");
  const std::string one = hex("00 00 80 3f");
  // Each name is padded to 128 bytes: "bip01 head" has 10 characters and 118 zeros, "jaw" has 3
  // and 125. A bone then takes 128 + 5 * 4 = 148 bytes, and the file 4 + 2 * 148 = 300. The two
  // spaces inside the first name in kTable come out as one, and bip01 sorts before jaw although
  // jaw would come first by its leading weight.
  return hex("02 00 00 00") + "bip01 head" + std::string(118, '\0') + one + zero + zero + zero +
         hex("00 00 00 3f") + "jaw" + std::string(125, '\0') + zero + one + hex("00 00 00 40") + one +
         zero;
}

}  // namespace

TEST(ContentgenAmap, WritesTheFieldTableSortedByName) {
  TempDir dir;
  dir.writeFile("map.txt", kTable);
  std::string output, errors;
  ASSERT_EQ(0, runContentgenCode({"amap", dir.hostPath("map.txt"), dir.hostPath("hero.amap")}, &output, &errors))
      << errors;
  // Compared as hex text, so that a mismatch prints as readable bytes, not as a string full of
  // zeros.
  EXPECT_EQ(hexOf(expectedAmapBytes()), hexOf(dir.readFile("hero.amap")));
  EXPECT_NE(std::string::npos, output.find("2 bones")) << output;
}

TEST(ContentgenAmap, DescribeGivesATableThatWritesTheSameFile) {
  TempDir dir;
  // The input is built by hand, not by the amap command, so describe is checked against the layout
  // itself and can't share an error with the writer.
  dir.writeFile("hero.amap", expectedAmapBytes());
  std::string described, errors;
  ASSERT_EQ(0, runContentgenCode({"describe", dir.hostPath("hero.amap")}, &described, &errors)) << errors;
  EXPECT_NE(std::string::npos, described.find("bone 1 0 0 0 0.5 bip01 head\n")) << described;
  // The described text goes back in unchanged. The bytes match only if describe loses no name,
  // weight or digit that the writer needs.
  dir.writeFile("again.txt", described);
  ASSERT_EQ(0, runContentgenCode({"amap", dir.hostPath("again.txt"), dir.hostPath("again.amap")}, nullptr, &errors))
      << errors;
  EXPECT_EQ(hexOf(expectedAmapBytes()), hexOf(dir.readFile("again.amap")));
}

TEST(ContentgenAmap, RefusesBadTables) {
  // Each table breaks one rule. In "bone 1 1 1 1 a" the name lands in the fifth number's place, so
  // the message speaks of the tracker weight; in "bone 1 1 1 1 1" the numbers use up the words and
  // the name is left empty. The word nan is refused although a float could hold it.
  const struct {
    const char* table;
    const char* message;
  } cases[] = {
      {"bones 1 1 1 1 1 a\n", "line 1: unknown statement [bones]"},
      {"bone 1 1 1 1 a\n", "[a] is not a number (for tracker)"},
      {"bone 1 1 1 1 1\n", "the name [] is not 1 to 127 characters"},
      {"bone 1 1 1 1 1 a\nbone 0 0 0 0 0 a\n", "line 2: the bone [a] is listed twice"},
      {"bone 1 1 1 1 nan a\n", "[nan] is not a number"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.table);
    TempDir dir;
    dir.writeFile("bad.txt", c.table);
    // Exit code 1 stands for input that can't be used; a wrong command line gives 2.
    EXPECT_TRUE(contentgenRefuses({"amap", dir.hostPath("bad.txt"), dir.hostPath("bad.amap")}, 1,
                                  c.message));
    // A refused table must leave no output behind, not even an empty file.
    EXPECT_FALSE(std::ifstream(dir.hostPath("bad.amap")).good());
  }
  TempDir dir;
  // One character over the limit: the name field has 128 bytes, and a name of 127 still leaves a
  // zero at its end.
  dir.writeFile("long.txt", "bone 1 1 1 1 1 " + std::string(128, 'b') + "\n");
  std::string errors;
  EXPECT_EQ(1, runContentgenCode({"amap", dir.hostPath("long.txt"), dir.hostPath("long.amap")}, nullptr, &errors));
  EXPECT_NE(std::string::npos, errors.find("is not 1 to 127 characters")) << errors;
}

TEST(ContentgenAmap, RefusesBadArgumentsAndUnreadableFiles) {
  TempDir dir;
  dir.writeFile("map.txt", kTable);
  // The first 100 bytes hold the count and 96 bytes of the first name, so the data ends in the
  // middle of a bone.
  dir.writeFile("short.amap", expectedAmapBytes().substr(0, 100));
  // The map itself is whole here; the two extra bytes are what describe has to notice and count.
  dir.writeFile("long.amap", expectedAmapBytes() + "xy");
  // The first two cases fail on the command line, with code 2: one has no output path, the other
  // an output that doesn't end in ".amap". The rest get as far as the files and end with code 1.
  const struct {
    std::vector<std::string> words;
    int code;
    const char* message;
  } cases[] = {
      {{"amap", dir.hostPath("map.txt")}, 2, "usage: contentgen amap"},
      {{"amap", dir.hostPath("map.txt"), dir.hostPath("map.bin")}, 2, "usage: contentgen amap"},
      {{"amap", dir.hostPath("missing.txt"), dir.hostPath("a.amap")}, 1, "can't read"},
      {{"describe", dir.hostPath("short.amap")}, 1, "is not a readable bone map"},
      {{"describe", dir.hostPath("long.amap")}, 1, "holds 2 bytes after the bone map"},
      {{"describe", dir.hostPath("missing.amap")}, 1, "can't read"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.words.back());
    LogCapture log;
    EXPECT_TRUE(contentgenRefuses(c.words, c.code, c.message));
  }
}

TEST(ContentgenAmap, TheSampleMapsAreWellFormed) {
  const std::string folder = std::string(testSourceDir()) + "/sample/source/.amap/";
  TempDir dir;
  for (const char* name : {"crate", "default"}) {
    SCOPED_TRACE(name);
    std::string errors;
    // ASSERT stops the test here, since the reads below need both written maps.
    ASSERT_EQ(0, runContentgenCode({"amap", folder + name + ".txt", dir.hostPath(std::string(name) + ".amap")},
                     nullptr, &errors))
        << errors;
  }
  MemoryStream stream;
  fillStream(stream, dir.readFile("crate.amap"));
  AnimationMapData crate;
  // The engine's own reader is used, not describe, and a result above zero means that it took the
  // map.
  ASSERT_GT(crate.read(stream), 0);
  for (const char* bone : {"root", "hinge"}) {
    const BoneMapEntry* entry = crate.find(bone);
    ASSERT_NE(nullptr, entry) << bone;
    // Both crate bones must carry full weight in kLayer0 and none in kNoLayer0.
    EXPECT_EQ(1.0f, entry->weights[BoneMapEntry::kLayer0]);
    EXPECT_EQ(0.0f, entry->weights[BoneMapEntry::kNoLayer0]);
  }
  MemoryStream second;
  fillStream(second, dir.readFile("default.amap"));
  AnimationMapData fallback;
  ASSERT_GT(fallback.read(second), 0);
  // ASSERT before the pointer is used: a missing bone ends the test instead of crashing it.
  ASSERT_NE(nullptr, fallback.find("bip01 head"));
  EXPECT_EQ(1.0f, fallback.find("bip01 head")->weights[BoneMapEntry::kTracker]);
  ASSERT_NE(nullptr, fallback.find("jaw"));
  EXPECT_NE(0.0f, fallback.find("jaw")->weights[BoneMapEntry::kNoLayer0]);
}

TEST(ContentgenAmap, TheEngineFindsTheSampleMapsInTheAnimationPackage) {
  EXPECT_TRUE(samplePackageLists("anim.dat", {"section .amap", "  crate offset ", "  default offset "}));

  // The database must be open before the holder loads, because the holder is given just a kind and
  // the name "crate", not a path.
  SampleRuntimeDatabase sample;
  LogCapture log;
  ASSERT_TRUE(sample.open());
  ResourceHolder<AnimationMapData> holder(kAnimationMapResourceKind, "crate");
  EXPECT_TRUE(holder.loadHeader());
  ASSERT_NE(nullptr, holder.resource);
  EXPECT_NE(nullptr, holder.resource->find("hinge"));
  // Released while the sample database is still in scope.
  holder.release();
}
