// Screen-actions content: the cell layout, the ".as" fields written by hand
// from the field table, sorting and damaged files, the text form and its
// messages, and mutation loops over both forms.
#include "world/screen_action_data.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/folders.h"
#include "core/memory_stream.h"
#include "render/world_data_managers.h"
#include "tests/support/le_bytes.h"
#include "tests/support/stream_mutator.h"
#include "tests/support/test_support.h"

namespace {

// Takes exactly size() bytes from the buffer, so zero bytes inside the output are kept and a
// comparison covers the whole length.
std::string actionBytesOf(MemoryStream& stream) {
  return std::string(stream.buffer(), stream.buffer() + stream.size());
}

// A layer record by the field table; `setWords` are (word index, value).
LeBytes& actionLayerBytes(LeBytes& b, const std::string& name, int32_t order,
                          const std::vector<std::pair<int, uint32_t>>& setWords = {}) {
  // After the name come order, help x 3, help y 4 and the three colours, then the cell words, then
  // flags 6. The round-trip test sets these same constants on its layers, so a change here must be
  // made there too.
  b.text(name).i32(order).i32(3).i32(4).f32(1.0f).f32(0.5f).f32(0.0f);
  // One bit per cell: 320 * 256 / 32 = 2560 words. With 24 bytes of fields before them and 4 of
  // flags after, a record takes 10268 bytes beyond its name.
  std::vector<uint32_t> words(2560, 0u);
  for (const auto& w : setWords) words[size_t(w.first)] = w.second;
  for (uint32_t word : words) b.u32(word);
  return b.i32(6);
}

// The text of one layer: the fields, then 256 rows of '.', with the given
// rows replaced.
std::string actionLayerText(const std::string& name, const std::string& order,
                            const std::vector<std::pair<int, std::string>>& rows = {}) {
  // The order is passed as text and pasted in unchecked. The other values are fixed, and the
  // colours are fractions that a float holds exactly.
  std::string text = "grid " + name + "\norder " + order +
                     "\nhelp.x 10\nhelp.y 20\ncolor.r 0.25\ncolor.g 0.5\ncolor.b 1\nflags 0\n";
  for (int y = 0; y < 256; ++y) {
    std::string row(320, '.');
    for (const auto& r : rows) {
      // There is no break, so if a row number is given twice the last entry wins. The replacement
      // is used at whatever length it has, which lets a test write short and overlong rows.
      if (r.first == y) row = r.second;
    }
    char key[16];
    // The width is a minimum: the keys run d00 to d99, then d100 to d255.
    std::snprintf(key, sizeof key, "d%02i", y);
    text += std::string(key) + " " + row + "\n";
  }
  return text;
}

// The tests here expect 0 from readText even for broken text, so a caller has to look at the log
// and the resulting screens to see what went wrong.
int32_t readActionText(ScreenActionData& data, const std::string& text) {
  MemoryStream in(text.data(), int32_t(text.size()));
  return data.readText(in, "actions.txt");
}

}  // namespace

TEST(ScreenActionData, CellsAreColumnMajorBitsOfWords) {
  // The word is (x / 32) * 256 + y and the bit is x % 32, lowest first. For (319, 255) that is 9 *
  // 256 + 255 = 2559 and bit 31; for (1, 2) it is word 2 and bit 1, value 2.
  const struct {
    int32_t x, y;
    int word;
    uint32_t bit;
  } cases[] = {{0, 0, 0, 1u},
               {31, 0, 0, 0x80000000u},
               {32, 0, 256, 1u},
               {1, 2, 2, 2u},
               {319, 255, 2559, 0x80000000u}};
  for (const auto& c : cases) {
    ScreenActionLayer layer;
    layer.setCell(c.x, c.y, true);
    EXPECT_TRUE(layer.cell(c.x, c.y));
    EXPECT_EQ(c.bit, layer.cells[size_t(c.word)]) << c.x << "," << c.y;
    // The word was zero before the set, so finding it zero again shows that clearing takes out the
    // very bit that setting put in.
    layer.setCell(c.x, c.y, false);
    EXPECT_EQ(0u, layer.cells[size_t(c.word)]);
  }
  ScreenActionLayer layer;
  // Coordinates outside the grid must be ignored on writing and read as clear. By the word formula
  // (0, 256) would land in word 256, which belongs to (32, 0), and (320, 0) would be word 2560,
  // one past the end.
  for (auto xy : {std::pair<int, int>{320, 0}, {-1, 0}, {0, 256}, {0, -1}}) {
    layer.setCell(xy.first, xy.second, true);
    EXPECT_FALSE(layer.cell(xy.first, xy.second));
  }
  // The whole array is compared, since a stray write could hit a cell other than the one asked
  // for.
  EXPECT_EQ(std::vector<uint32_t>(2560, 0u), layer.cells);
}

TEST(ScreenActionData, TheFileLayoutRoundTrips) {
  LeBytes expected;
  // Written by hand in sorted order, "door_hint" before "spr:door". Word 2 with value 2 is cell
  // (1, 2), and the top bit of word 2559 is cell (319, 255).
  expected.u32(1).text("screen_1").u32(2);
  actionLayerBytes(expected, "door_hint", 5, {{2, 2u}});
  actionLayerBytes(expected, "spr:door", 7, {{2559, 0x80000000u}});

  ScreenActionData data;
  ScreenActionScreen screen;
  screen.name = "screen_1";
  // The layers go in against name order, so the bytes match only if insertLayer sorts them. The
  // third colour is not set here and has to be 0 by default.
  for (const char* name : {"spr:door", "door_hint"}) {
    ScreenActionLayer layer;
    layer.name = name;
    layer.order = name[0] == 's' ? 7 : 5;
    layer.helpX = 3;
    layer.helpY = 4;
    layer.color[0] = 1.0f;
    layer.color[1] = 0.5f;
    layer.flags = 6;
    layer.setCell(name[0] == 's' ? 319 : 1, name[0] == 's' ? 255 : 2, true);
    ASSERT_TRUE(screen.insertLayer(layer));
  }
  ASSERT_TRUE(data.insertScreen(screen));
  MemoryStream out;
  // write returns the number of bytes written and read the number consumed; both must equal the
  // size of the hand-made file.
  ASSERT_EQ(int32_t(expected.bytes.size()), data.write(out));
  EXPECT_EQ(expected.bytes, actionBytesOf(out));

  MemoryStream in(expected.bytes.data(), int32_t(expected.bytes.size()));
  ScreenActionData back;
  ASSERT_EQ(int32_t(expected.bytes.size()), back.read(in));
  MemoryStream again;
  back.write(again);
  EXPECT_EQ(expected.bytes, actionBytesOf(again));
  // The index is the place in sorted order, and the name must match in case.
  EXPECT_EQ(1, back.screens[0].findLayer("spr:door"));
  EXPECT_EQ(-1, back.screens[0].findLayer("spr:Door"));
  EXPECT_EQ(0, back.findScreen("screen_1"));
}

TEST(ScreenActionData, ReadingSortsDropsRepeatsAndCutsLongNames) {
  const std::string longName(200, 'n');
  LeBytes file;
  // The count of 3 includes the second "b". Dropped records are still consumed, which is why read
  // must return the full file size although two screens remain.
  file.u32(3).text("b").u32(0).text(longName).u32(2);
  actionLayerBytes(file, "z", 1);
  actionLayerBytes(file, "z", 2);
  file.text("b").u32(0);
  ScreenActionData data;
  MemoryStream in(file.bytes.data(), int32_t(file.bytes.size()));
  ASSERT_EQ(int32_t(file.bytes.size()), data.read(in));
  ASSERT_EQ(2u, data.screens.size());
  EXPECT_EQ("b", data.screens[0].name);
  // Names are cut to 127 characters, here from 200.
  EXPECT_EQ(std::string(127, 'n'), data.screens[1].name);
  ASSERT_EQ(1u, data.screens[1].layers.size());
  EXPECT_EQ(1, data.screens[1].layers[0].order);  // the first "z" stays
}

// Reading keeps what inserting the records one by one in file order keeps,
// in the same order: a repeated name keeps its first record, and names
// that differ only after an embedded zero byte stay side by side as the
// inserts leave them.
TEST(ScreenActionData, ReadingKeepsWhatInsertingOneByOneKeeps) {
  // Built from a count and a character because a zero byte in a plain literal would end the string
  // there.
  const std::string z(1, '\0');
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"a"},
      {"c", "b", "a"},
      {"a", "b", "c"},
      {"b", "a", "b", "a", "c"},
      {"ab" + z + "c", "ab" + z + "d", "ab" + z + "c", "ab", "ab" + z + "d", "ab"},
      {z, "", z + "x", "", z},
  };
  // And sequences drawn from a few names, zero bytes among them.
  std::vector<std::vector<std::string>> all = cases;
  // There are eight pieces, and the draw below indexes with next(8); the two numbers must change
  // together.
  const std::string pieces[] = {"", "a", "b", z, "a" + z + "b", "a" + z, "ba", "b" + z + "a"};
  // The fixed seed gives the same sequences in each run, so a failure can be repeated.
  StreamMutator random(77);
  for (int round = 0; round < 60; ++round) {
    std::vector<std::string> names;
    for (uint32_t n = random.next(12); n > 0; --n) names.push_back(pieces[random.next(8)]);
    all.push_back(names);
  }
  for (const std::vector<std::string>& names : all) {
    SCOPED_TRACE(::testing::PrintToString(names));
    // As screens: each screen's single layer carries its record's place in
    // the file as its order, so the record that was kept shows.
    LeBytes file;
    // The count is that of the records written, repeats included, not of the screens that will be
    // kept. For b, a, b, a, c it is 5, and the kept screens are a, b, c with orders 1, 0 and 4.
    file.u32(uint32_t(names.size()));
    ScreenActionData inserted;
    ScreenActionScreen insertedLayers;
    LeBytes layers;
    // This buffer starts at the layer count. The screen name that belongs before it is added when
    // the layers are read back.
    layers.u32(uint32_t(names.size()));
    for (size_t i = 0; i < names.size(); ++i) {
      file.text(names[i]).u32(1);
      actionLayerBytes(file, "l", int32_t(i));
      actionLayerBytes(layers, names[i], int32_t(i));
      ScreenActionScreen screen;
      screen.name = names[i];
      ScreenActionLayer layer;
      layer.name = "l";
      layer.order = int32_t(i);
      screen.layers.push_back(layer);
      // The result is not checked because repeated names are part of the cases; what was kept is
      // compared afterwards.
      inserted.insertScreen(screen);
      // The screen above holds its own copy of the layer, so renaming this one for the second
      // comparison leaves it alone.
      layer.name = names[i];
      insertedLayers.insertLayer(layer);
    }
    ScreenActionData read;
    MemoryStream in(file.bytes.data(), int32_t(file.bytes.size()));
    ASSERT_EQ(int32_t(file.bytes.size()), read.read(in));
    // The sizes must agree before the loop, which indexes both lists with the same i.
    ASSERT_EQ(inserted.screens.size(), read.screens.size());
    for (size_t i = 0; i < read.screens.size(); ++i) {
      EXPECT_EQ(inserted.screens[i].name, read.screens[i].name) << i;
      EXPECT_EQ(inserted.screens[i].layers[0].order, read.screens[i].layers[0].order) << i;
    }
    // As the layers of one screen.
    const std::string screenBytes = LeBytes().text("s").bytes + layers.bytes;
    ScreenActionScreen readLayers;
    MemoryStream layerIn(screenBytes.data(), int32_t(screenBytes.size()));
    ASSERT_EQ(int32_t(screenBytes.size()), readLayers.read(layerIn));
    ASSERT_EQ(insertedLayers.layers.size(), readLayers.layers.size());
    for (size_t i = 0; i < readLayers.layers.size(); ++i) {
      EXPECT_EQ(insertedLayers.layers[i].name, readLayers.layers[i].name) << i;
      EXPECT_EQ(insertedLayers.layers[i].order, readLayers.layers[i].order) << i;
    }
  }
}

// Many screens whose names come in descending order, each read record going
// to the front of the list: all are read, in name order, and found again.
// (The time this takes grows with n log n; bench/screen_actions_bench.cpp
// compares sizes.)
TEST(ScreenActionData, ManyScreensInDescendingOrderReadSorted) {
  constexpr int kScreens = 30000;
  LeBytes file;
  file.u32(kScreens);
  std::string text;
  for (int i = kScreens - 1; i >= 0; --i) {
    char name[16];
    // Padding to six digits makes name order equal number order, so after sorting screen i sits at
    // index i.
    std::snprintf(name, sizeof name, "s%06d", i);
    file.text(name).u32(0);
    // Lines joined by breaks, none after the last.
    text += std::string(text.empty() ? "" : "\n") + "screen " + name;
  }
  ScreenActionData data;
  MemoryStream in(file.bytes.data(), int32_t(file.bytes.size()));
  ASSERT_EQ(int32_t(file.bytes.size()), data.read(in));
  ASSERT_EQ(size_t(kScreens), data.screens.size());
  for (int i = 0; i < kScreens; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "s%06d", i);
    ASSERT_EQ(name, data.screens[size_t(i)].name);
  }
  EXPECT_EQ(12345, data.findScreen("s012345"));
  // The text form: each "screen" line without layers is a screen.
  ScreenActionData fromText;
  LogCapture log;
  EXPECT_EQ(0, readActionText(fromText, text));
  ASSERT_EQ(size_t(kScreens), fromText.screens.size());
  EXPECT_EQ("s000000", fromText.screens.front().name);
  EXPECT_EQ(kScreens - 1, fromText.findScreen("s029999"));
}

// Every case promises more than its bytes hold. The 100 zero bytes can give an empty layer name
// but not the 10268 bytes that follow it, and the cut layer has 10267 of them, one short.
TEST(ScreenActionData, CountsAndLengthsBeyondTheBytesFail) {
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"huge screen count", LeBytes().u32(0xFFFFFFFFu).bytes},
      {"two screens, one there", LeBytes().u32(2).text("a").u32(0).bytes},
      {"layer count beyond the bytes",
       LeBytes().u32(1).text("a").u32(1).raw(std::string(100, 0)).bytes},
      {"name length beyond the bytes", LeBytes().u32(1).u16(500).raw("abc").bytes},
      {"cut layer", LeBytes().u32(1).text("a").u32(1).text("l").raw(std::string(10267, 0)).bytes},
  };
  for (const auto& c : cases) {
    ScreenActionData data;
    // The holder starts with a screen in it, so the check below shows that a failed read empties
    // the data instead of leaving the old content.
    data.screens.resize(1);
    MemoryStream in(c.bytes.data(), int32_t(c.bytes.size()));
    EXPECT_LT(data.read(in), 0) << c.what;
    EXPECT_TRUE(data.screens.empty()) << c.what;
  }
}

TEST(ScreenActionData, TheTextFormGivesScreensAndLayers) {
  // Blank lines at the start and between layers are allowed. The "door_hint" row has 322
  // characters: the first X is column 0, the dots fill columns 1 to 320, and the last X lies at
  // column 321, beyond the grid.
  const std::string text =
      "\nscreen screen_1\n" +
      actionLayerText("spr:door", "7", {{255, std::string(319, '.') + "X"}}) + "\n" +
      actionLayerText("door_hint", "5", {{0, "X" + std::string(320, '.') + "X"}}) +
      "screen other\n" + actionLayerText("a", "1");
  ScreenActionData data;
  LogCapture log;
  EXPECT_EQ(0, readActionText(data, text));
  // Neither the blank lines nor the overlong row may produce a message.
  EXPECT_TRUE(log.texts().empty()) << ::testing::PrintToString(log.texts());
  ASSERT_EQ(2u, data.screens.size());
  EXPECT_EQ("other", data.screens[0].name);
  // "other" sorts before "screen_1", so the first screen of the text is at index 1; its layers are
  // reordered in the same way.
  const ScreenActionScreen& screen = data.screens[1];
  ASSERT_EQ(2u, screen.layers.size());
  const ScreenActionLayer& hint = screen.layers[0];
  EXPECT_EQ("door_hint", hint.name);
  EXPECT_EQ(5, hint.order);
  EXPECT_EQ(10, hint.helpX);
  EXPECT_EQ(20, hint.helpY);
  EXPECT_FLOAT_EQ(0.25f, hint.color[0]);
  EXPECT_FLOAT_EQ(1.0f, hint.color[2]);
  // The 321st character is passed over.
  EXPECT_TRUE(hint.cell(0, 0));
  EXPECT_FALSE(hint.cell(319, 0));
  EXPECT_TRUE(screen.layers[1].cell(319, 255));
  EXPECT_EQ(7, screen.layers[1].order);
}

// Broken text still returns 0 and keeps the screen; the cases differ in whether the layer
// survives. A short row or a wrong key keeps it, while a strange character or a missing row drops
// it. The [41] in the message is the hexadecimal code of 'A'.
TEST(ScreenActionData, BrokenTextIsReported) {
  const struct {
    const char* what;
    std::string text;
    const char* message;
    size_t layers;  // in the screen "s"
  } cases[] = {
      {"short row", "screen s\n" + actionLayerText("a", "1", {{3, std::string(319, 'X')}}),
       "broken screen action image character. Expected line len 320, but found "
       "319",
       1},
      {"strange character",
       "screen s\n" + actionLayerText("a", "1", {{3, "A" + std::string(319, '.')}}),
       "broken screen action image character. Expected [X] or [.], but found "
       "[41]",
       0},
      {"missing row", "screen s\n" + actionLayerText("a", "1").substr(0, 1000),
       "broken screen action image character. Expected data field [d", 0},
      {"wrong key",
       "screen s\n" +
           [] {
             // The order is 9, not 0, so that the final check can tell a value that was passed
             // over from one that was read.
             std::string t = actionLayerText("a", "9");
             t.replace(t.find("order"), 5, "ordex");
             return t;
           }(),
       "readValidData: Expected [order] field, but found [ordex].", 1},
  };
  for (const auto& c : cases) {
    ScreenActionData data;
    LogCapture log;
    EXPECT_EQ(0, readActionText(data, c.text)) << c.what;
    EXPECT_TRUE(log.contains(c.message)) << c.what << ::testing::PrintToString(log.texts());
    ASSERT_EQ(1u, data.screens.size()) << c.what;
    EXPECT_EQ(c.layers, data.screens[0].layers.size()) << c.what;
  }
  // The short row stays clear; the wrong key leaves its value 0.
  ScreenActionData data;
  readActionText(data, cases[0].text);
  EXPECT_FALSE(data.screens[0].layers[0].cell(0, 3));
  // The same object is read into again. The earlier layer "a" had order 1, so the 0 below also
  // shows that the second read replaced the first one's screens.
  readActionText(data, cases[3].text);
  EXPECT_EQ(0, data.screens[0].layers[0].order);
}

TEST(ScreenActionData, MutatedFilesReadCleanly) {
  LeBytes seed;
  seed.u32(2).text("a").u32(1);
  // Word 5 with value 7 sets cells (0, 5), (1, 5) and (2, 5).
  actionLayerBytes(seed, "l", 1, {{5, 7u}});
  seed.text("b").u32(0);
  StreamMutator mutator(51);
  for (int round = 0; round < 400; ++round) {
    const std::string bytes = mutator.mutate(seed.bytes, 0);
    MemoryStream in(bytes.data(), int32_t(bytes.size()));
    ScreenActionData data;
    const int32_t got = data.read(in);
    // A damaged file may read well or fail, but the returned count must not pass the end of the
    // input, and a failure must leave no screens.
    EXPECT_LE(got, int32_t(bytes.size()));
    if (got < 0) {
      EXPECT_TRUE(data.screens.empty());
    }
  }
  // The text loop draws from the same mutator, so changing the number of rounds above also changes
  // the texts tried here.
  const std::string text = "screen s\n" + actionLayerText("a", "1", {{0, "X..X"}});
  for (int round = 0; round < 200; ++round) {
    const std::string bytes = mutator.mutate(text, 0);
    ScreenActionData data;
    LogCapture log;
    EXPECT_EQ(0, readActionText(data, bytes));
    // The 127-character limit on screen names holds for the text form as well as for the file.
    for (const ScreenActionScreen& screen : data.screens) EXPECT_LE(screen.name.size(), 127u);
  }
}

TEST(ScreenActionData, TheHeaderReaderFillsTheHolderOrLeavesItEmpty) {
  LeBytes good;
  good.u32(1).text("screen_1").u32(0);
  const struct {
    const char* what;
    std::string bytes;
    bool read;
  } cases[] = {
      {"one empty screen", good.bytes, true},
      {"cut", good.bytes.substr(0, 9), false},
      {"empty", "", false},
  };
  for (const auto& c : cases) {
    ResourceHolder<ZelkSceneActionData> holder(kSceneActionResourceKind, "game");
    MemoryStream in(c.bytes.data(), int32_t(c.bytes.size()));
    const int32_t got = readSceneActionData("game", in, holder);
    EXPECT_EQ(c.read, got >= 0) << c.what;
    if (!c.read) {
      EXPECT_EQ(nullptr, holder.resource) << c.what;
      continue;
    }
    EXPECT_EQ(int32_t(c.bytes.size()), got);
    // The holder is typed for ZelkSceneActionData; the cast checks that the reader filled it with
    // a ScreenActionData, whose findScreen is needed below.
    auto* data = dynamic_cast<ScreenActionData*>(holder.resource);
    ASSERT_NE(nullptr, data);
    EXPECT_EQ(0, data->findScreen("screen_1"));
  }
}

TEST(ScreenActionData, ImportLeavesTheDestinationAsItWas) {
  TempDir dir;
  const std::string source = "screen s\n" + actionLayerText("a", "1");
  dir.writeFile("game.txt", source);
  dir.writeFile("old.as", "keep");
  dir.writeFile("bad.txt", "grid a\n");
  // The maker and the installed reader are shared by the whole process. They are saved before
  // installSceneActionReader and put back at the end, so other tests see them unchanged.
  ZelkSceneActionData::Maker saved = ZelkSceneActionData::maker();
  WorldDataReader<ZelkSceneActionData>* savedReader =
      WorldDataReader<ZelkSceneActionData>::installed();
  installSceneActionReader();
  SceneActionDataManager manager;
  // The message tells how far each import got: opening the source, opening the destination, or
  // writing. The import returns false in all four cases, even with a readable source.
  const struct {
    const char* what;
    std::string source, destination;
    const char* message;
  } cases[] = {
      {"new file", dir.enginePath("game.txt"), dir.enginePath("new.as"),
       "Failed while write actions to file ["},
      {"existing file", dir.enginePath("game.txt"), dir.enginePath("old.as"),
       "Failed while write actions to file ["},
      {"missing source", dir.enginePath("none.txt"), dir.enginePath("new.as"),
       "Can't open actions source file ["},
      {"no folder", dir.enginePath("game.txt"), dir.enginePath("none\\x.as"),
       "Can't open actions destination file ["},
  };
  for (const auto& c : cases) {
    LogCapture log;
    EXPECT_FALSE(manager.importText(c.source.c_str(), c.destination.c_str(), "game")) << c.what;
    EXPECT_TRUE(log.contains(c.message)) << c.what << ::testing::PrintToString(log.texts());
  }
  EXPECT_EQ("keep", readHostFile(dir.hostPath("old.as")));
  // Two of the cases name new.as as the destination, and neither may leave a file there.
  EXPECT_FALSE(fileExists(dir.enginePath("new.as")));
  // The checks since the install are EXPECTs, which carry on after a failure; a failing ASSERT
  // would return before this restore.
  ZelkSceneActionData::maker() = saved;
  WorldDataReader<ZelkSceneActionData>::installed() = savedReader;
}

TEST(ScreenActionData, ExportWritesTheLoadedLayout) {
  SceneActionDataManager manager;
  ScreenActionResource* item = manager.request("game");
  ASSERT_NE(nullptr, item);
  auto* data = new ScreenActionData;
  ScreenActionScreen screen;
  screen.name = "screen_1";
  data->insertScreen(screen);
  // The raw pointer is handed to the item's holder, and the test does not delete it.
  item->holder.resource = data;
  // Marks the data as already loaded, so the export takes the screen placed here without a
  // packaged file.
  item->holder.flags |= ResourceHolderBase::kHeaderLoaded;
  LeBytes expected;
  expected.u32(1).text("screen_1").u32(0);
  MemoryStream out;
  // Requested as "game" and exported as "GAME": the manager finds the item regardless of case,
  // unlike findLayer.
  EXPECT_EQ(int32_t(expected.bytes.size()), manager.exportData(out, "GAME"));
  EXPECT_EQ(expected.bytes, actionBytesOf(out));

  // An item that cannot load: the message and -1.
  ScreenActionResource* harbor = manager.request("harbor");
  ASSERT_NE(nullptr, harbor);
  // The busy flag is what keeps this item from loading. The export must then fail before writing
  // anything, as the empty stream below shows.
  harbor->holder.flags |= ResourceHolderBase::kBusy;
  LogCapture log;
  MemoryStream none;
  EXPECT_EQ(-1, manager.exportData(none, "harbor"));
  EXPECT_TRUE(log.has("Can't export to file screen actions resource [harbor]"));
  EXPECT_EQ(0, none.size());
}
