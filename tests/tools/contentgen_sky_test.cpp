// The content writer's sky compiler and the sample's sky text.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "core/memory_stream.h"
#include "render/sky_data.h"
#include "tests/support/test_streams.h"
#include "tests/support/test_support.h"
#include "tools/contentgen/contentgen.h"
#include "tests/tools/contentgen_run.h"

namespace {

// The records of a compiled sky; false unless it is exactly 1728 bytes.
bool readCompiled(const std::string& bytes, ZelkSkyDataInstance& data) {
  // Checked before reading, because the read's own count would not show extra bytes after the
  // records.
  if (bytes.size() != size_t(ZelkSkyDataInstance::kBytes)) return false;
  MemoryStream stream;
  fillStream(stream, bytes);
  return data.read(stream) == ZelkSkyDataInstance::kBytes;
}

}  // namespace

TEST(ContentgenSky, CompilesTheTextThroughTheEnginesParser) {
  TempDir dir;
  const std::string text = "[Day]\n(clouds)\nskycolor = 128, 128, 128\nfogtime = 20, 300\n";
  dir.writeFile("isle.txt", text);
  std::string out;
  // Unlike the scene and sf commands, sky takes the full path of the output file. The sky's name
  // in the printed line comes from the source's file name, isle.
  ASSERT_EQ(0, runContentgenCode({"sky", dir.hostPath("isle.txt"), dir.hostPath("out/isle.sky")}, &out));
  EXPECT_EQ("contentgen: " + dir.hostPath("out/isle.sky") + ": sky isle\n", out);
  ZelkSkyDataInstance compiled;
  ASSERT_TRUE(readCompiled(dir.readFile("out/isle.sky"), compiled));
  // The same text parsed in place gives the same records.
  ZelkSkyDataInstance expected;
  MemoryStream source;
  fillStream(source, text);
  ASSERT_TRUE(parseSkyKeys(source, "isle", expected));
  // Writing both instances out and comparing the streams covers all the written fields at once,
  // not just the two looked at below.
  MemoryStream a, b;
  compiled.write(a);
  expected.write(b);
  EXPECT_EQ(streamBytes(b), streamBytes(a));
  // Colours are scaled from 0..255 to 0..1, so 128 becomes about 0.502. Record (1, 1) is the one
  // that [Day] with (clouds) fills.
  EXPECT_FLOAT_EQ(128 * 0.003921569f, compiled.record(1, 1)->skyColour[0]);
  EXPECT_EQ(300.0f, compiled.record(1, 1)->fogEnd);
}

TEST(ContentgenSky, RefusesBadArgumentsAndMissingSources) {
  TempDir dir;
  struct Case {
    std::vector<std::string> words;
    int code;
  };
  // A missing output path and an unknown option are usage errors with code 2; a source that is not
  // there gives 1.
  const Case cases[] = {
      {{"sky", dir.hostPath("a.txt")}, 2},
      {{"sky", dir.hostPath("a.txt"), dir.hostPath("a.sky"), "--label", "x"}, 2},
      {{"sky", dir.hostPath("missing.txt"), dir.hostPath("a.sky")}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words.size());
    std::string errors;
    EXPECT_EQ(c.code, runContentgenCode(c.words, nullptr, &errors));
    EXPECT_FALSE(errors.empty());
  }
}

TEST(ContentgenSky, TheSampleSkyTextSetsEveryTimeOfDay) {
  const std::string path = std::string(testSourceDir()) + "/sample/source/.sky/game.txt";
  TempDir dir;
  LogCapture log;
  std::string errors;
  ASSERT_EQ(0, runContentgenCode({"sky", path, dir.hostPath("game.sky"), "--name", "game"}, nullptr, &errors))
      << errors;
  // The command can succeed and still log messages, so an empty log is checked apart from the exit
  // code.
  EXPECT_TRUE(log.messages().empty());
  ZelkSkyDataInstance sky;
  ASSERT_TRUE(readCompiled(dir.readFile("game.sky"), sky));
  // The clouded day is grey, the night dark with its stars.
  const SkyRecord& cloudy = *sky.record(1, 1);
  EXPECT_FLOAT_EQ(cloudy.skyColour[0], cloudy.skyColour[1]);
  EXPECT_LT(cloudy.skyColour[0], 0.7f);
  EXPECT_FLOAT_EQ(0.02f, cloudy.cloudsSpeed);
  EXPECT_EQ(900.0f, cloudy.fogEnd);
  EXPECT_EQ(0.0f, sky.record(3, 0)->skyColour[0]);
  EXPECT_FLOAT_EQ(1.0f, sky.record(3, 0)->starsColour[2]);
  EXPECT_FLOAT_EQ(80.0f, sky.record(0, 0)->fogStart);
}
