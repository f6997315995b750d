#include "core/path_table.h"

#include <gtest/gtest.h>

#include <string>

#include "core/path_parts.h"
#include "tests/support/test_support.h"

namespace {

// A table as start-up leaves it for an executable in "\opt\Game Dir\bin".
void fillLikeStartUp(PathTable& t) {
  t.set(0, "game");
  for (int slot : {31, 30, 29, 28, 2}) t.set(slot, "\\opt\\Game Dir\\bin");
  t.set(1, "\\opt\\Game Dir");
  t.set(3, "\\home\\User\\.local\\share");
  t.set(4, "Fenwold\\Harbour Lights");
  for (int slot : {5, 6, 11}) t.set(slot, "game");
  t.set(22, "en");
  t.set(24, "quicksave");
  t.set(41, "2026-01-04 12-00-00");
}

}  // namespace

TEST(PathTable, StartsEmptyButForTheDebugLanguageAndTheAlternativeRoot) {
  PathTable t;
  for (int slot = 0; slot < PathTable::kBaseSlots; ++slot) {
    if (slot == 23 || slot == 31) continue;
    EXPECT_EQ(t.get(slot), "") << slot;
  }
  EXPECT_EQ(t.get(23), "ru");
  EXPECT_EQ(t.get(31), "r:\\");
  EXPECT_EQ(t.get(-1), "");
  EXPECT_EQ(t.get(142), "");
  // Without an executable there are no log files.
  EXPECT_EQ(t.get(111), "");
  EXPECT_EQ(t.get(112), "");
}

TEST(PathTable, NamesAreLowerCasedWhileHostPathsKeepTheirCase) {
  PathTable t;
  fillLikeStartUp(t);
  EXPECT_EQ(t.get(4), "fenwold\\harbour lights");
  EXPECT_EQ(t.get(3), "\\home\\User\\.local\\share");
  EXPECT_EQ(t.get(45), "\\home\\User\\.local\\share\\fenwold\\harbour lights");
  EXPECT_EQ(t.get(96), "\\home\\User\\.local\\share\\fenwold\\harbour lights\\setup.ini");
  t.set(22, "DE");
  EXPECT_EQ(t.get(22), "de");
}

TEST(PathTable, DerivedSlotsFollowTheirRules) {
  PathTable t;
  fillLikeStartUp(t);
  t.set(7, "hero");
  t.set(10, "walk");
  t.set(13, "shader.log");
  t.set(21, "vars");
  const std::string user = "\\home\\User\\.local\\share\\fenwold\\harbour lights";
  const std::string exe = "\\opt\\Game Dir\\bin";
  struct Case {
    int slot;
    std::string value;
  };
  const Case cases[] = {
      {43, "\\opt\\Game Dir"},
      {44, exe},
      {46, exe + "\\rules_export.h"},
      {51, "\\opt\\Game Dir\\data.txt"},
      {52, "\\opt\\Game Dir\\ext_data.txt"},
      {56, exe + "\\.export"},
      {58, exe + "\\.particles\\source"},
      {65, exe + "\\.export\\scenes\\game"},
      {69, exe + "\\.export\\scenes\\game\\game.ms4"},
      {70, exe + "\\.export\\models\\game\\hero.mx4"},
      {71, exe + "\\.export\\animations\\game\\walk.ani4"},
      {72, exe + "\\.texture\\en\\game"},
      {77, exe + "\\.sound\\voice\\en"},
      {84, exe + "\\.text\\locales\\en"},
      {87, exe + "\\.text\\animation\\map"},
      {95, exe + "\\.text\\setup\\rain"},
      {97, exe + "\\game.ini"},
      {104, user + "\\save"},
      {105, user + "\\save\\quicksave.jpg"},
      {107, user + "\\save\\quicksave.jpg"},
      {108, exe + "\\.data\\sky\\game.rmap"},
      {109, exe + "\\game"},
      {110, user + "\\game"},
      {111, user + "\\log\\game.log"},
      {112, user + "\\log\\game_error.log"},
      {114, user + "\\log\\game~ Script Log.log"},
      {115, user + "\\log\\game_sound.txt"},
      {120, user + "\\log\\game_resource.log"},
      {121, user + "\\log\\game.log\\backup\\2026-01-04 12-00-00\\backup.log"},
      {125, user + "\\log\\game.log\\backup\\2026-01-04 12-00-00\\backup_sound.txt"},
      {130, user + "\\log\\game.log\\backup\\2026-01-04 12-00-00\\backup_resource.log"},
      {134, user + "\\.log\\shader\\shader.log"},
      {136, user + "\\.log\\var\\vars__value.xml"},
      {137, user + "\\.log\\game_hero_walk.cam"},
      {139, exe + "\\.shaders\\.recompile.txt"},
      {141, "\\opt\\Game Dir\\.version"},
  };
  for (const Case& c : cases) EXPECT_EQ(t.get(c.slot), c.value) << "slot " << c.slot;

  t.setSavedGameExtension(".sav");
  EXPECT_EQ(t.get(107), user + "\\save\\quicksave.sav");
}

TEST(PathTable, WithoutARunTimeRootDataFilesAreRelative) {
  PathTable t;
  fillLikeStartUp(t);
  t.set(1, "");
  EXPECT_EQ(t.get(51), "data.txt");
  EXPECT_EQ(t.get(52), "ext_data.txt");
  EXPECT_EQ(t.get(141), ".version");
}

TEST(PathTable, AReplacementDataIndexFileGetsItsExtPrefix) {
  PathTable t;
  t.set(42, "\\srv\\Data\\Index.TXT");
  EXPECT_EQ(t.get(51), "\\srv\\Data\\Index.TXT");
  EXPECT_EQ(t.get(52), "\\srv\\Data\\ext_Index.TXT");

  LogCapture log;
  std::string longName(1021, 'n');
  t.set(42, longName);
  EXPECT_EQ(t.get(52), longName);
  EXPECT_TRUE(log.has("Can't add string to start : Out of pre-allocated buffer size"));
}

TEST(PathTable, TextsAreCutTo1023Characters) {
  PathTable t;
  t.set(5, std::string(1024, 'a'));
  EXPECT_EQ(t.get(5).size(), 1023u);
  t.setf(6, "%s-%d", std::string(3000, 'b').c_str(), 7);
  EXPECT_EQ(t.get(6), std::string(1023, 'b'));
  // Derived results are cut as well.
  t.set(29, std::string(1000, 'c'));
  t.set(6, std::string(1000, 'd'));
  EXPECT_EQ(t.get(67).size(), 1023u);
}

TEST(PathTable, ChangingAnyBaseSlotRebuildsEveryDerivedSlot) {
  PathTable t;
  fillLikeStartUp(t);
  PathTable reference;
  fillLikeStartUp(reference);
  // Scribble over every derived slot, then change an unrelated base slot.
  for (int slot = PathTable::kBaseSlots; slot < PathTable::kSlotCount; ++slot) t.set(slot, "x");
  EXPECT_EQ(t.get(96), "x");
  t.set(40, "unused");
  reference.set(40, "unused");
  for (int slot = PathTable::kBaseSlots; slot < PathTable::kSlotCount; ++slot) {
    EXPECT_EQ(t.get(slot), reference.get(slot)) << slot;
  }
}

TEST(PathTable, SetFromPathJoinsTheComponents) {
  PathTable t;
  PathParts p("\\home\\u");
  p.split("Docs\\file.txt");
  t.setFromPath(3, p);
  EXPECT_EQ(t.get(3), "\\home\\u\\Docs\\file.txt");
}

TEST(PathTable, JoinPathKeepsTheRootAndOneSeparator) {
  struct Case {
    const char* a;
    const char* b;
    const char* joined;
  };
  const Case cases[] = {
      {"\\home\\u\\", "\\data.txt", "\\home\\u\\data.txt"},
      {"", "x\\y", "x\\y"},
      {"a/b", "", "a\\b"},
      {"\\", "data.txt", "\\data.txt"},
      {"c:\\a", "d:\\b", "d:\\b"},
  };
  for (const Case& c : cases) EXPECT_EQ(joinPath(c.a, c.b), c.joined) << c.a << " + " << c.b;
}

TEST(PathTable, TheRunTimeRootIsFoundUpwardsFromANestedFolder) {
  TempDir dir;
  dir.writeFile("Root/data.txt", "");
  dir.writeFile("Root/bin/deeper/still/file", "");
  EXPECT_EQ(findRuntimeRoot(dir.enginePath("Root/bin/deeper/still")),
            dir.enginePath("Root"));
  TempDir none;
  none.writeFile("a/b/c/file", "");
  EXPECT_EQ(findRuntimeRoot(none.enginePath("a/b/c")), "");
}

TEST(PathTable, TheRuntimeRootIsTheFirstFolderUpwardsHoldingDataTxt) {
  TempDir dir;
  dir.writeFile("root/data.txt", "");
  dir.writeFile("root/bin/deep/file", "");
  EXPECT_EQ(dir.enginePath("root"), findRuntimeRoot(dir.enginePath("root/bin/deep")));
  EXPECT_EQ(dir.enginePath("root"), findRuntimeRoot(dir.enginePath("root")));
  TempDir empty;
  EXPECT_EQ("", findRuntimeRoot(empty.engine()));
}
