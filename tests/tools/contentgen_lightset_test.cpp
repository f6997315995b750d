// The content writer's light-set compiler and the sample's compiled sets.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "core/compressed_block.h"
#include "core/memory_stream.h"
#include "geometry/light_set.h"
#include "tests/support/test_support.h"
#include "tools/contentgen/contentgen.h"
#include "tools/respack/respack.h"
#include "tests/tools/contentgen_run.h"

namespace {

// Unpacks a compiled file into its record; false when it is not one block
// of 304 bytes.
bool readCompiled(const std::string& hostPath, LightSet& set) {
  const std::string bytes = readHostFile(hostPath);
  // The size test comes first because it keeps bytes[0] from being read on an empty string, which
  // is what readHostFile gives for a file that was never written. A file holding a block header
  // and nothing more is refused too.
  if (bytes.size() <= size_t(kBlockHeaderSize) || bytes[0] != 1) return false;  // compressed
  MemoryStream file;
  file.write(bytes.data(), int32_t(bytes.size()));
  // The write leaves the position at the end, so the stream is rewound before the block is read.
  // The unpacked record is rewound below as well.
  file.seekTo(0);
  MemoryStream record;
  if (record.readBlock(false, file, file.size()) <= 0) return false;
  if (record.size() != LightSet::kRecordSize) return false;
  record.seekTo(0);
  return set.read(record) == LightSet::kRecordSize;
}

}  // namespace

TEST(ContentgenLightset, WritesOneCompressedBlockHoldingTheRecord) {
  TempDir dir;
  dir.writeFile("dusk.txt", "Exterior: Diffuse 255 128 0. shadow: density 4 color 0 0 255");
  ASSERT_EQ(0, runContentgenCode({"lightset", dir.hostPath("dusk.txt"), dir.hostPath("out/dusk.ls")}));
  LightSet set;
  ASSERT_TRUE(readCompiled(dir.hostPath("out/dusk.ls"), set));
  // Without --name the set is called after its source file, so dusk.txt gives "dusk".
  EXPECT_STREQ("dusk", set.name);
  // Colours are written 0 to 255 and stored as fractions: 255 becomes 1 and 128 becomes about
  // 0.502. The density is not scaled, so 4 stays 4.
  EXPECT_FLOAT_EQ(1.0f, set.exterior.diffuse.r);
  EXPECT_NEAR(128.0f / 255.0f, set.exterior.diffuse.g, 1e-6);
  EXPECT_FLOAT_EQ(4.0f, set.shadowDensity);
  EXPECT_FLOAT_EQ(1.0f, set.shadowColor.b);
  EXPECT_EQ(0u, set.flags);

  ASSERT_EQ(0, runContentgenCode({"lightset", dir.hostPath("dusk.txt"), dir.hostPath("x.ls"), "--name",
                    "evening"}));
  LightSet named;
  ASSERT_TRUE(readCompiled(dir.hostPath("x.ls"), named));
  EXPECT_STREQ("evening", named.name);
  EXPECT_FLOAT_EQ(1.0f, named.exterior.diffuse.r);
}

TEST(ContentgenLightset, RefusesBadCommandLinesAndMissingSources) {
  TempDir dir;
  std::string errors;
  // Exit code 2 means the command line was wrong. Code 1, expected further down, means the line
  // was good but the work failed.
  EXPECT_EQ(2, runContentgenCode({"lightset", dir.hostPath("a.txt")}, nullptr, &errors));
  EXPECT_NE(std::string::npos, errors.find("usage: contentgen lightset"));
  EXPECT_EQ(2, runContentgenCode({"lightset", "a.txt", "b.ls", "--label", "x"}));
  LogCapture log;
  EXPECT_EQ(1, runContentgenCode({"lightset", dir.hostPath("missing.txt"), dir.hostPath("m.ls")}, nullptr, &errors));
  EXPECT_NE(std::string::npos, errors.find("cannot read light-set source"));
  EXPECT_TRUE(readHostFile(dir.hostPath("m.ls")).empty());
}

TEST(SampleContent, TheGamePackageHoldsTheSampleLightSets) {
  const std::string game = std::string(testBinaryDir()) + "/runtime/bin/game.dat";
  std::ostringstream out, err;
  ASSERT_TRUE(listPackage(game, out, err)) << err.str();
  const std::string text = out.str();
  // The blanks and " offset " around each name make it match whole: "sample_day offset" can't be
  // satisfied by the "sample_day-ffp" entry.
  for (const char* line : {"section .ls", "  sample_day offset ", "  sample_day-ffp offset "}) {
    EXPECT_NE(std::string::npos, text.find(line)) << line << " in\n" << text;
  }
}
