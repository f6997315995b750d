// The content writer's screen-actions compiler and the sample's screen
// actions: the ".as" file it writes reads back through the engine's reader
// into the text's screens, layers and cells.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "core/memory_stream.h"
#include "tests/support/test_streams.h"
#include "tests/support/test_support.h"
#include "tests/tools/contentgen_run.h"
#include "tools/respack/respack.h"
#include "world/screen_action_data.h"

namespace {

// One layer's text with the cells of `set` rows given in full.
std::string contentgenActionLayer(const std::string& name, int order,
                                  const std::vector<std::pair<int, std::string>>& rows) {
  std::string text = "grid " + name + "\norder " + std::to_string(order) +
                     "\nhelp.x 1\nhelp.y 2\ncolor.r 1\ncolor.g 0\ncolor.b 0.5\nflags 0\n";
  for (int y = 0; y < 256; ++y) {
    std::string row(320, '.');
    for (const auto& r : rows) {
      if (r.first == y) row = r.second;
    }
    char key[16];
    std::snprintf(key, sizeof key, "d%02i", y);
    text += std::string(key) + " " + row + "\n";
  }
  return text;
}

bool readCompiledActions(const std::string& bytes, ScreenActionData& data) {
  MemoryStream stream;
  fillStream(stream, bytes);
  return data.read(stream) == int32_t(bytes.size());
}

}  // namespace

TEST(ContentgenActions, CompilesTheTextThroughTheEnginesReader) {
  TempDir dir;
  dir.writeFile("game.txt",
                "screen screen_1\n" +
                    contentgenActionLayer("spr:door", 2, {{255, std::string(319, '.') + "X"}}) +
                    contentgenActionLayer("door_hint", 1, {{0, "X" + std::string(319, '.')}}));
  std::string out;
  ASSERT_EQ(0, runContentgenCode({"actions", dir.hostPath("game.txt"), dir.hostPath("out/game.as")},
                                 &out));
  EXPECT_EQ("contentgen: " + dir.hostPath("out/game.as") + ": 1 screen(s), 2 layer(s)\n", out);
  ScreenActionData data;
  const std::string bytes = dir.readFile("out/game.as");
  ASSERT_TRUE(readCompiledActions(bytes, data));
  ASSERT_EQ(1u, data.screens.size());
  const ScreenActionScreen& screen = data.screens[0];
  ASSERT_EQ(2u, screen.layers.size());
  EXPECT_EQ("door_hint", screen.layers[0].name);
  EXPECT_TRUE(screen.layers[0].cell(0, 0));
  EXPECT_FALSE(screen.layers[0].cell(1, 0));
  EXPECT_EQ(2, screen.layers[1].order);
  EXPECT_TRUE(screen.layers[1].cell(319, 255));
  EXPECT_FLOAT_EQ(0.5f, screen.layers[1].color[2]);
  // u32 count, u16 + 8 name bytes, u32 layers, two layers of 2 + name + 24 +
  // 10,240 + 4 bytes.
  EXPECT_EQ(4u + 2 + 8 + 4 + (2 + 9 + 10268) + (2 + 8 + 10268), bytes.size());
}

TEST(ContentgenActions, RefusesBadArgumentsAndReportedTexts) {
  TempDir dir;
  dir.writeFile("short.txt",
                "screen s\n" + contentgenActionLayer("a", 1, {{3, std::string(319, 'X')}}));
  dir.writeFile("cut.txt", "screen s\n" + contentgenActionLayer("a", 1, {}).substr(0, 2000));
  const struct {
    std::vector<std::string> words;
    int code;
  } cases[] = {
      {{"actions", dir.hostPath("a.txt")}, 2},
      {{"actions", dir.hostPath("missing.txt"), dir.hostPath("a.as")}, 1},
      {{"actions", dir.hostPath("short.txt"), dir.hostPath("a.as")}, 1},
      {{"actions", dir.hostPath("cut.txt"), dir.hostPath("a.as")}, 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.code, runContentgenCode(c.words)) << c.words.back();
  }
  EXPECT_EQ("", dir.readFile("a.as"));
}

TEST(ContentgenActions, TheSamplePacksTheScreenOfTheDoor) {
  const std::string game = std::string(testBinaryDir()) + "/runtime/bin/game.dat";
  std::ostringstream out, err;
  ASSERT_TRUE(listPackage(game, out, err)) << err.str();
  EXPECT_NE(std::string::npos, out.str().find("section .as (extension .as")) << out.str();
  const std::string compiled =
      readHostFile(std::string(testBinaryDir()) + "/sample-source/.actions/game.as");
  ScreenActionData data;
  ASSERT_TRUE(readCompiledActions(compiled, data));
  ASSERT_EQ(0, data.findScreen("screen_1"));
  const ScreenActionScreen& screen = data.screens[0];
  ASSERT_EQ(2u, screen.layers.size());
  const ScreenActionLayer& door = screen.layers[size_t(screen.findLayer("spr:door"))];
  const ScreenActionLayer& hint = screen.layers[size_t(screen.findLayer("door_hint"))];
  // The door sprite element (280..359 x 200..359 pointer pixels) is the
  // cells 70..89 x 50..89; the hint frames it and orders below it.
  EXPECT_TRUE(door.cell(70, 50));
  EXPECT_TRUE(door.cell(89, 89));
  EXPECT_FALSE(door.cell(90, 50));
  EXPECT_TRUE(hint.cell(60, 40));
  EXPECT_GT(door.order, hint.order);
}
