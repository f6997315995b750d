// The content writer's sprite command: the ".sprite" file it writes through
// the engine's writer, its XML description, its exit codes, and the
// sample's screen sprite as the build packs it.
#include "tools/contentgen/sprite_command.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/memory_stream.h"
#include "geometry/model_files.h"
#include "geometry/zelk_model_sprite.h"
#include "tests/support/golden_bytes.h"
#include "tests/support/test_support.h"
#include "tools/contentgen/contentgen.h"
#include "tools/respack/respack.h"
#include "tests/tools/contentgen_run.h"

namespace {

// Runs the content writer on the sample's screen description and on bad input, then checks exit
// codes, messages and the files left behind. The sprite's bytes are compared with hand-written hex
// and also read back through readModelHeader. Both the freshly written sprite and the one the
// build staged go through expectScreenElements, so the two must describe the same screen. The last
// test runs no command: it reads the staged sprite and art.dat below the binary directory, so the
// build has to make them first.
std::string screenSourcePath() {
  return std::string(testSourceDir()) + "/sample/source/.sprite/screen.txt";
}

// The sample screen's description, written by hand from the description
// and the XML layout of the sprite data.
const char kScreenXml[] =
    "<model-header name='screen'>\n"
    "  <elements>\n"
    "    <count>3</count>\n"
    "    <sprite id='background' texture='sample_checker' x='0' y='0' dx='640' dy='480' "
    "depth='1.000000'/>\n"
    "    <sprite id='bg-sky' texture='sample_glass' x='0' y='0' dx='640' dy='160' "
    "depth='0.900000'>\n"
    "      <has-alpha/>\n"
    "    </sprite>\n"
    "    <sprite id='door' texture='sample_checker' x='280' y='200' dx='80' dy='160' "
    "depth='0.500000'/>\n"
    "  </elements>\n"
    "</model-header>\n";

// The sample's elements, in order, with the textures that show them.
void expectScreenElements(const ZelkModelSprite& sprite) {
  // A wrong count leaves only this helper, before the loop can index past the elements; the
  // calling test still goes on to its release().
  ASSERT_EQ(3, sprite.elementCount());
  const char* const names[] = {"background", "bg-sky", "door"};
  const char* const textures[] = {"sample_checker", "sample_glass", "sample_checker"};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(names[i], sprite.element(i)->name);
    EXPECT_EQ(textures[i], sprite.element(i)->texture);
  }
  // The lookup gives an index: "door" is the third element, so 2.
  EXPECT_EQ(2, sprite.findElement("door"));
}

}  // namespace

TEST(SpriteCommand, WritesTheSpriteFileAndDescribesIt) {
  TempDir dir;
  LogCapture log;
  CommandRun made = runContentgen({"sprite", screenSourcePath(), dir.hostPath("out")});
  ASSERT_EQ(0, made.code) << made.err;
  EXPECT_NE(std::string::npos, made.out.find("screen.sprite: 3 elements")) << made.out;
  // The prefix compared below is 108 bytes: a 60-byte header (12 from hex, 48 zeros), 4 for the
  // count, 2 + 10 and 2 + 14 for the two length-prefixed names, then 16 for the numbers. Those are
  // little-endian: 80 02 is 640, e0 01 is 480 and 00 00 80 3f is the float 1.0.
  const std::string bytes = readHostFile(dir.hostPath("out/screen.sprite"));
  // Magic, kind 1, header word 0, the header block, then three elements,
  // the first "background" shown by "sample_checker".
  EXPECT_EQ(hexOf(hex("97 00 84 fa 01 00 00 00 00 00 00 00") + std::string(48, '\0') +
                  hex("03 00 00 00 0a 00") + "background" + hex("0e 00") + "sample_checker" +
                  hex("00 00 00 00 80 02 e0 01 00 00 80 3f 00 00 00 00")),
            hexOf(bytes.substr(0, 60 + 4 + 2 + 10 + 2 + 14 + 16)));

  MemoryStream in(bytes.data(), int32_t(bytes.size()));
  ZelkModel* model = nullptr;
  // The result has to equal the file's size, so a reader that stops early or leaves bytes over
  // fails here.
  ASSERT_EQ(int32_t(bytes.size()), readModelHeader("screen", in, model));
  std::unique_ptr<ZelkModel> owned(model);
  // static_cast checks nothing at run time, so the kind has to be proved before the model is used
  // as a ZelkModelSprite.
  ASSERT_EQ(1u, model->modelKind());
  expectScreenElements(static_cast<ZelkModelSprite&>(*model));
  // Called while owned still holds the model, which is deleted at the end of the test.
  model->release();

  // Under another name the bytes stay the same, so the name decides the file's name and isn't
  // stored inside it.
  ASSERT_EQ(0, runContentgen({"sprite", screenSourcePath(), dir.host(), "--name", "other"}).code);
  EXPECT_EQ(hexOf(bytes), hexOf(readHostFile(dir.hostPath("other.sprite"))));

  CommandRun described = runContentgen({"describe", dir.hostPath("out/screen.sprite")});
  ASSERT_EQ(0, described.code) << described.err;
  // The whole output has to match, including name='screen', which the bytes themselves don't
  // carry.
  EXPECT_EQ(kScreenXml, described.out);
}

TEST(SpriteCommand, ExitCodesOfBadCommandLinesAndFiles) {
  TempDir dir;
  LogCapture log;
  dir.writeFile("bad.txt", "element door\n");
  // A full 60-byte header of kind 1 (8 + 52), then a count of 5 with no element behind it: the
  // reader has to refuse the count when the bytes run out.
  dir.writeFile("cut.sprite", hex("97 00 84 fa 01 00 00 00") + std::string(52, '\0') +
                                  hex("05 00 00 00"));
  // Code 2 goes with a wrong command line, 1 with a file that can't be read or understood. This
  // test never writes a.txt, yet those cases expect 2, so the words have to be judged before the
  // source is opened.
  struct Case {
    std::vector<std::string> words;
    int code;
    const char* message;
  } cases[] = {
      {{"sprite"}, 2, "usage: contentgen sprite"},
      {{"sprite", "a.txt"}, 2, "usage: contentgen sprite"},
      {{"sprite", "a.txt", "out", "--label", "x"}, 2, "usage: contentgen sprite"},
      {{"sprite", "a.txt", "out", "--name", ""}, 2, "a sprite name has 1 to 127 characters"},
      {{"sprite", "a.txt", "out", "--name", "a\\b"}, 2, "no path separator"},
      {{"sprite", dir.hostPath("missing.txt"), dir.host()}, 1, "can't read ["},
      {{"sprite", dir.hostPath("bad.txt"), dir.host()}, 1,
       "bad.txt line 1: element [door] needs a texture"},
      {{"describe", dir.hostPath("cut.sprite")}, 1, "cut.sprite] is not a readable model header"},
  };
  for (const Case& c : cases) {
    CommandRun result = runContentgen(c.words);
    EXPECT_EQ(c.code, result.code) << c.words[0] << " " << c.message;
    // Only a part of the message is looked up, because the full text can hold the temporary
    // directory's path.
    EXPECT_NE(std::string::npos, result.err.find(c.message)) << result.err;
    EXPECT_EQ("", result.out);
  }
  EXPECT_TRUE(readHostFile(dir.hostPath("bad.sprite")).empty())
      << "nothing written for a bad description";
}

// The build writes the screen into the staged sources and packs it, beside
// the textures its elements name, into the art package.
TEST(SampleContent, TheArtPackageHoldsTheScreenSpriteAndItsTextures) {
  const std::string staged = std::string(testBinaryDir()) + "/sample-source/.sprite/screen.sprite";
  const std::string bytes = readHostFile(staged);
  ASSERT_FALSE(bytes.empty()) << staged;
  MemoryStream in(bytes.data(), int32_t(bytes.size()));
  ZelkModel* model = nullptr;
  ASSERT_EQ(int32_t(bytes.size()), readModelHeader("screen", in, model));
  std::unique_ptr<ZelkModel> owned(model);
  ASSERT_EQ(1u, model->modelKind());
  expectScreenElements(static_cast<ZelkModelSprite&>(*model));
  model->release();

  const std::string art = std::string(testBinaryDir()) + "/runtime/bin/art.dat";
  std::ostringstream out, err;
  ASSERT_TRUE(listPackage(art, out, err)) << err.str();
  const std::string text = out.str();
  // The leading blanks and " offset " enclose the entry's whole name, so a longer name that merely
  // starts or ends with "screen" doesn't count. The order of the lines isn't checked.
  for (const char* line : {"section .sprite ", "  screen offset ", "  sample_checker offset ",
                           "  sample_glass offset "}) {
    EXPECT_NE(std::string::npos, text.find(line)) << line << " in\n" << text;
  }
}
