/*
 * Checks the table of path slots, where base slots are set by the caller and derived slots are
 * built from them by rules. Setting a base slot rebuilds the derived ones at once, or at the end
 * of the outermost Batch; a derived slot may also be set directly and keeps that text until a
 * rebuild. Most expectations are either written out in full or taken from a second table that
 * receives the same sets. Randomised tests compare the selective rebuild with a full one, and
 * JoinedPath with PathParts. The last tests cover joining two texts and finding the run-time root
 * by walking up the folders.
 */
#include "core/path_table.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "core/path_parts.h"
#include "tests/support/test_support.h"

namespace {

// A table as start-up leaves it for an executable in "\opt\Game Dir\bin".
void fillLikeStartUp(PathTable& t) {
  t.set(PATH_EXE_NAME, "game");
  // These five slots get the executable's folder while the run-time root gets its parent, so the
  // presence of "\bin" in an expected path shows which of the two a rule builds on.
  for (int slot : {PATH_RULES_ALT_ROOT, PATH_RULES_ROOT, PATH_EXTERNAL_ROOT, PATH_RULES_MAIN_ROOT,
                   PATH_EXE_FOLDER}) {
    t.set(slot, "\\opt\\Game Dir\\bin");
  }
  t.set(PATH_RUNTIME_ROOT, "\\opt\\Game Dir");
  t.set(PATH_APP_DATA, "\\home\\User\\.local\\share");
  t.set(PATH_USER_FOLDER_NAME, "Fenwold\\Harbour Lights");
  for (int slot : {PATH_QUEST_SCENE_NAME, PATH_EXPORT_NAME, PATH_SCENE_NAME}) t.set(slot, "game");
  t.set(PATH_LANGUAGE, "en");
  t.set(PATH_SAVED_GAME_NAME, "quicksave");
  t.set(PATH_START_TIME, "2026-01-04 12-00-00");
}

}  // namespace

TEST(PathTable, StartsEmptyButForTheDebugLanguageAndTheAlternativeRoot) {
  PathTable t;
  // The two slots skipped here have starting texts of their own, checked after the loop.
  for (int slot = 0; slot < PathTable::kBaseSlots; ++slot) {
    if (slot == PATH_DEBUG_LANGUAGE || slot == PATH_RULES_ALT_ROOT) continue;
    EXPECT_EQ(t.get(slot), "") << slot;
  }
  EXPECT_EQ(t.get(PATH_DEBUG_LANGUAGE), "ru");
  EXPECT_EQ(t.get(PATH_RULES_ALT_ROOT), "r:\\");
  EXPECT_EQ(t.get(-1), "");
  EXPECT_EQ(t.get(142), "");
  // Without an executable there are no log files.
  EXPECT_EQ(t.get(PATH_LOG_FILE), "");
  EXPECT_EQ(t.get(PATH_ERROR_LOG), "");
}

TEST(PathTable, NamesAreLowerCasedWhileHostPathsKeepTheirCase) {
  PathTable t;
  fillLikeStartUp(t);
  EXPECT_EQ(t.get(PATH_USER_FOLDER_NAME), "fenwold\\harbour lights");
  EXPECT_EQ(t.get(PATH_APP_DATA), "\\home\\User\\.local\\share");
  // The derived folder mixes both treatments: the "User" part keeps its capital because it comes
  // from the application data path, while the folder name arrives already lower-cased.
  EXPECT_EQ(t.get(PATH_USER_FOLDER), "\\home\\User\\.local\\share\\fenwold\\harbour lights");
  EXPECT_EQ(t.get(PATH_SETUP_INI),
            "\\home\\User\\.local\\share\\fenwold\\harbour lights\\setup.ini");
  t.set(PATH_LANGUAGE, "DE");
  EXPECT_EQ(t.get(PATH_LANGUAGE), "de");
}

TEST(PathTable, DerivedSlotsFollowTheirRules) {
  PathTable t;
  fillLikeStartUp(t);
  t.set(PATH_MODEL_NAME, "hero");
  t.set(PATH_ANIMATION_NAME, "walk");
  t.set(PATH_SHADER_LOG_NAME, "shader.log");
  t.set(PATH_VARIABLES_DUMP_NAME, "vars");
  const std::string user = "\\home\\User\\.local\\share\\fenwold\\harbour lights";
  const std::string exe = "\\opt\\Game Dir\\bin";
  // The backup folder lies beneath a folder named like the log file, and the start time names the
  // last level.
  const std::string backup = user + "\\log\\game.log\\backup\\2026-01-04 12-00-00";
  struct Case {
    int slot;
    std::string value;
  };
  const Case cases[] = {
      {PATH_RUNTIME_DIR, "\\opt\\Game Dir"},
      {PATH_EXE_DIR, exe},
      {PATH_RULES_EXPORT_HEADER, exe + "\\rules_export.h"},
      {PATH_DATA_INDEX, "\\opt\\Game Dir\\data.txt"},
      {PATH_EXT_DATA_INDEX, "\\opt\\Game Dir\\ext_data.txt"},
      {PATH_EXPORT_FOLDER, exe + "\\.export"},
      {PATH_PARTICLES_SOURCE, exe + "\\.particles\\source"},
      {PATH_GAME_EXPORT_SCENES, exe + "\\.export\\scenes\\game"},
      {PATH_SCENE_EXPORT_FILE, exe + "\\.export\\scenes\\game\\game.ms4"},
      {PATH_MODEL_EXPORT_FILE, exe + "\\.export\\models\\game\\hero.mx4"},
      {PATH_ANIMATION_EXPORT_FILE, exe + "\\.export\\animations\\game\\walk.ani4"},
      {PATH_GAME_TEXTURES, exe + "\\.texture\\en\\game"},
      {PATH_SOUND_VOICE, exe + "\\.sound\\voice\\en"},
      {PATH_TEXT_LOCALES, exe + "\\.text\\locales\\en"},
      {PATH_ANIMATION_MAP, exe + "\\.text\\animation\\map"},
      {PATH_RAIN_SETUP_FOLDER, exe + "\\.text\\setup\\rain"},
      {PATH_GAME_INI, exe + "\\game.ini"},
      {PATH_SAVE_FOLDER_FIRST, user + "\\save"},
      {PATH_SAVE_FILE_FIRST, user + "\\save\\quicksave.jpg"},
      {PATH_SAVE_FILE, user + "\\save\\quicksave.jpg"},
      {PATH_SCENE_SKY_MAP, exe + "\\.data\\sky\\game.rmap"},
      {PATH_EXE_PATH, exe + "\\game"},
      {PATH_USER_EXE_PATH, user + "\\game"},
      {PATH_LOG_FILE, user + "\\log\\game.log"},
      {PATH_ERROR_LOG, user + "\\log\\game_error.log"},
      {PATH_SCRIPT_LOG_ALT, user + "\\log\\game~ Script Log.log"},
      {PATH_SOUND_LOG, user + "\\log\\game_sound.txt"},
      {PATH_RESOURCE_LOG, user + "\\log\\game_resource.log"},
      {PATH_BACKUP_LOG_FILE, backup + "\\backup.log"},
      {PATH_BACKUP_SOUND_LOG, backup + "\\backup_sound.txt"},
      {PATH_BACKUP_RESOURCE_LOG, backup + "\\backup_resource.log"},
      {PATH_SHADER_LOG, user + "\\.log\\shader\\shader.log"},
      {PATH_VARIABLES_VALUE_DUMP, user + "\\.log\\var\\vars__value.xml"},
      {PATH_CAMERA_DUMP, user + "\\.log\\game_hero_walk.cam"},
      {PATH_SHADER_RECOMPILE_LIST, exe + "\\.shaders\\.recompile.txt"},
      {PATH_RUNTIME_VERSION, "\\opt\\Game Dir\\.version"},
  };
  for (const Case& c : cases) EXPECT_EQ(t.get(c.slot), c.value) << "slot " << c.slot;

  // The extension is an input of the rules as well: changing it alone rebuilds the save file from
  // "quicksave.jpg" to "quicksave.sav".
  t.setSavedGameExtension(".sav");
  EXPECT_EQ(t.get(PATH_SAVE_FILE), user + "\\save\\quicksave.sav");
}

TEST(PathTable, WithoutARunTimeRootDataFilesAreRelative) {
  PathTable t;
  fillLikeStartUp(t);
  // An empty root must leave no separator in front, or "data.txt" would turn into a path from the
  // host root.
  t.set(PATH_RUNTIME_ROOT, "");
  EXPECT_EQ(t.get(PATH_DATA_INDEX), "data.txt");
  EXPECT_EQ(t.get(PATH_EXT_DATA_INDEX), "ext_data.txt");
  EXPECT_EQ(t.get(PATH_RUNTIME_VERSION), ".version");
}

TEST(PathTable, AReplacementDataIndexFileGetsItsExtPrefix) {
  PathTable t;
  // The replacement is used as it stands, case included, and "ext_" goes in front of its last
  // component only: "Index.TXT" becomes "ext_Index.TXT" in the same folder.
  t.set(PATH_DATA_INDEX_OVERRIDE, "\\srv\\Data\\Index.TXT");
  EXPECT_EQ(t.get(PATH_DATA_INDEX), "\\srv\\Data\\Index.TXT");
  EXPECT_EQ(t.get(PATH_EXT_DATA_INDEX), "\\srv\\Data\\ext_Index.TXT");

  LogCapture log;
  // With the four characters of "ext_" the name would reach 1025, beyond the limit of 1023. The
  // prefix is then left out with a log message, so both index slots hold the same name.
  std::string longName(1021, 'n');
  t.set(PATH_DATA_INDEX_OVERRIDE, longName);
  EXPECT_EQ(t.get(PATH_EXT_DATA_INDEX), longName);
  EXPECT_TRUE(log.has("Can't add string to start : Out of pre-allocated buffer size"));
}

TEST(PathTable, TextsAreCutTo1023Characters) {
  PathTable t;
  t.set(PATH_QUEST_SCENE_NAME, std::string(1024, 'a'));
  EXPECT_EQ(t.get(PATH_QUEST_SCENE_NAME).size(), 1023u);
  // The formatted text is cut like a plain one: the 3000 letters already fill the slot, so "-7" is
  // lost.
  t.setf(PATH_EXPORT_NAME, "%s-%d", std::string(3000, 'b').c_str(), 7);
  EXPECT_EQ(t.get(PATH_EXPORT_NAME), std::string(1023, 'b'));
  // Derived results are cut as well.
  t.set(PATH_EXTERNAL_ROOT, std::string(1000, 'c'));
  // Each of the two names fits within a component, but a path holding both passes 2000 characters,
  // so here it is the length of the whole slot that cuts it.
  t.set(PATH_EXPORT_NAME, std::string(1000, 'd'));
  EXPECT_EQ(t.get(PATH_GAME_EXPORT_TEXTURES).size(), 1023u);
}

TEST(PathTable, ChangingAnyBaseSlotRebuildsEveryDerivedSlot) {
  PathTable t;
  fillLikeStartUp(t);
  PathTable reference;
  fillLikeStartUp(reference);
  // Scribble over every derived slot, then change an unrelated base slot.
  for (int slot = PathTable::kBaseSlots; slot < PathTable::kSlotCount; ++slot) t.set(slot, "x");
  EXPECT_EQ(t.get(PATH_SETUP_INI), "x");
  // The reference gets the same set, so the base slots of both tables agree and any difference
  // left in a derived slot means that it was not rebuilt.
  t.set(40, "unused");
  reference.set(40, "unused");
  for (int slot = PathTable::kBaseSlots; slot < PathTable::kSlotCount; ++slot) {
    EXPECT_EQ(t.get(slot), reference.get(slot)) << slot;
  }
}

TEST(PathTable, ABatchRebuildsOnceAtItsEndAndEndsWhereOneSetAtATimeEnds) {
  PathTable batched;
  fillLikeStartUp(batched);
  PathTable oneByOne;
  fillLikeStartUp(oneByOne);
  // These texts must be read before the batch opens, as they are what the derived slots should go
  // on showing until it ends.
  const std::string setupBefore = batched.get(PATH_SETUP_INI);
  const std::string saveBefore = batched.get(PATH_SAVE_FILE);
  struct Set {
    int slot;
    const char* text;
  };
  const Set sets[] = {
      {PATH_USER_FOLDER_NAME, "Other Maker\\Other Game"},
      {PATH_LANGUAGE, "DE"},
      {PATH_SAVED_GAME_NAME, "Slot 3"},
      {PATH_EXTERNAL_ROOT, "\\srv\\Ext"},
      {PATH_RULE_FOLDER, ".texture\\de\\game"},
      {PATH_EXE_NAME, "Game2"},
  };
  {
    // Batches nest: the end of the inner one must not rebuild, which the checks between the two
    // closing braces prove. The outer one needs its own scope so that its destructor runs before
    // the tables are compared.
    PathTable::Batch outer(batched);
    {
      PathTable::Batch inner(batched);
      for (const Set& s : sets) batched.set(s.slot, s.text);
      batched.setSavedGameExtension(".sav");
    }
    // Only the outermost batch rebuilds: the derived slots still show the
    // values from before, the base slots their new texts.
    EXPECT_EQ(batched.get(PATH_SETUP_INI), setupBefore);
    EXPECT_EQ(batched.get(PATH_SAVE_FILE), saveBefore);
    EXPECT_EQ(batched.get(PATH_EXTERNAL_ROOT), "\\srv\\Ext");
  }
  for (const Set& s : sets) oneByOne.set(s.slot, s.text);
  oneByOne.setSavedGameExtension(".sav");
  for (int slot = 0; slot < PathTable::kSlotCount; ++slot) {
    EXPECT_EQ(batched.get(slot), oneByOne.get(slot)) << slot;
  }
  // Spelled out because two tables that were wrong in the same way would still agree. The value
  // joins three inputs set within the batch: the folder name, the lower-cased "Slot 3" and the new
  // extension.
  EXPECT_EQ(batched.get(PATH_SAVE_FILE),
            "\\home\\User\\.local\\share\\other maker\\other game\\save\\slot 3.sav");
}

TEST(PathTable, ABatchWithoutABaseSlotSetRebuildsNothing) {
  PathTable t;
  fillLikeStartUp(t);
  // A text set directly works as a marker here: it survives only while no rebuild runs.
  t.set(PATH_SETUP_INI, "set directly");
  { PathTable::Batch batch(t); }
  EXPECT_EQ(t.get(PATH_SETUP_INI), "set directly");
  {
    PathTable::Batch batch(t);
    t.set(PATH_LANGUAGE, "fr");
  }
  EXPECT_EQ(t.get(PATH_SETUP_INI),
            "\\home\\User\\.local\\share\\fenwold\\harbour lights\\setup.ini");
}

// A derived slot set directly to the very text its rule gives at the next
// rebuild: the slots built from it must still follow the new value.
TEST(PathTable, ADerivedSlotSetDirectlyToItsNextTextStillPassesItOn) {
  // This table exists to learn the text that the user folder will get from its rule, so that the
  // other table can be given it in advance.
  PathTable next;
  fillLikeStartUp(next);
  next.set(PATH_USER_FOLDER_NAME, "Other Maker\\Other Game");
  PathTable t;
  fillLikeStartUp(t);
  t.set(PATH_USER_FOLDER, next.get(PATH_USER_FOLDER));
  t.set(PATH_USER_FOLDER_NAME, "Other Maker\\Other Game");
  for (int slot = 0; slot < PathTable::kSlotCount; ++slot) {
    EXPECT_EQ(t.get(slot), next.get(slot)) << slot;
  }
  EXPECT_EQ(t.get(PATH_SETUP_INI),
            "\\home\\User\\.local\\share\\other maker\\other game\\setup.ini");
}

// A rebuild evaluates only the rules whose inputs changed. Over a long run
// of random sets, derived slots set directly, saved-game extensions and
// batches, every slot must hold what evaluating every rule gives.
TEST(PathTable, RebuildingWhatChangedEndsWhereRebuildingEverythingEnds) {
  // The fixed seed makes a failing step repeatable. Values are drawn with a plain remainder
  // because the standard fixes the output of mt19937 but not that of its distributions.
  std::mt19937 random(20260104);
  // The two overlong texts must stay last: pick() leaves out the final two entries for the
  // replacement data index slot.
  const std::vector<std::string> texts = {"",
                                          "game",
                                          "Other Game",
                                          "\\opt\\Game Dir\\bin",
                                          "c:\\Drive\\x.y",
                                          "a/b/c.ext",
                                          "EN",
                                          "name.with.dots",
                                          "\\",
                                          "\"quoted\"\\x",
                                          std::string(1030, 'L'),
                                          "x\\" + std::string(1500, 'p')};
  const char* const extensions[] = {".sav", ".jpg", "", ".a.b"};
  auto pick = [&](int slot) {
    // A long replacement data index file logs at every rebuild; kept short.
    size_t n = slot == PATH_DATA_INDEX_OVERRIDE ? texts.size() - 2 : texts.size();
    return texts[random() % n];
  };
  PathTable table;
  fillLikeStartUp(table);
  PathTable reference;
  fillLikeStartUp(reference);
  for (int step = 0; step < 1500; ++step) {
    // Of ten outcomes, six set one base slot, one sets a derived slot directly, one changes the
    // extension and two run a batch of one to eight sets.
    const unsigned what = random() % 10;
    if (what < 6) {
      int slot = int(random() % PathTable::kBaseSlots);
      std::string text = pick(slot);
      table.set(slot, text);
      reference.set(slot, text);
      // The explicit recompute evaluates every rule, which makes this table the yardstick. It also
      // demands that setting a base slot to the text it already holds still puts back derived
      // slots that were set directly.
      reference.recompute();
    } else if (what == 6) {
      int slot =
          PathTable::kBaseSlots + int(random() % (PathTable::kSlotCount - PathTable::kBaseSlots));
      // No recompute follows here, since it would wipe the direct text from the reference while
      // the other table keeps it until its next rebuild.
      table.set(slot, "set directly");
      reference.set(slot, "set directly");
    } else if (what == 7) {
      const char* extension = extensions[random() % 4];
      table.setSavedGameExtension(extension);
      reference.setSavedGameExtension(extension);
      reference.recompute();
    } else {
      // The batch ends with this branch, so its rebuild is done before the slots are compared. The
      // reference recomputes after each set instead, and only the final state has to match.
      PathTable::Batch batch(table);
      for (unsigned n = 1 + random() % 8; n > 0; --n) {
        int slot = int(random() % PathTable::kBaseSlots);
        std::string text = pick(slot);
        table.set(slot, text);
        reference.set(slot, text);
        reference.recompute();
      }
    }
    for (int slot = 0; slot < PathTable::kSlotCount; ++slot) {
      // An assertion that stops the test, because once the tables differ the later steps would
      // only repeat the same failure.
      ASSERT_EQ(table.get(slot), reference.get(slot)) << "step " << step << " slot " << slot;
    }
  }
  table.set(PATH_LANGUAGE, "en");
  reference.set(PATH_LANGUAGE, "en");
  reference.recompute();
  for (int slot = 0; slot < PathTable::kSlotCount; ++slot) {
    EXPECT_EQ(table.get(slot), reference.get(slot)) << slot;
  }
}

// The rules build their paths with JoinedPath; it must give what splitting
// the same texts into PathParts and joining them gives, for any texts.
TEST(JoinedPath, GivesWhatPathPartsGives) {
  std::mt19937 random(1023);
  // The dot and the backslash are listed twice to come up more often, since extensions and
  // separators are where the two classes could disagree. The array has no terminating zero, so
  // sizeof gives exactly the number of characters.
  const char alphabet[] = {'a', 'B', '.', '.', '\\', '\\', '/', '"', ':', 'c', ' '};
  auto text = [&] {
    switch (random() % 12) {
      case 0: return std::string(1030 + random() % 3, 'l');  // a component beyond its limit
      // Lengths run from 2040 to 2055 and so fall on both sides of the limit: up to 2047 the text
      // is split, from 2048 on it adds nothing.
      case 1: return std::string(2040 + random() % 16, 'm');  // around the longest text split
      default: {
        std::string t;
        for (unsigned n = random() % 10; n > 0; --n) t += alphabet[random() % sizeof alphabet];
        return t;
      }
    }
  };
  const char* const extensions[] = {".log", "", ".a\\b", "..", "x", ".sav"};
  for (int round = 0; round < 20000; ++round) {
    JoinedPath joined;
    PathParts parts;
    std::string what;
    for (unsigned n = 1 + random() % 4; n > 0; --n) {
      std::string t = text();
      joined.add(t);
      parts.split(t);
      // Only the first 40 characters of each text go into the failure message, which keeps the
      // overlong ones readable.
      what += "[" + t.substr(0, 40) + "]";
    }
    const char* extension = extensions[random() % 6];
    switch (random() % 3) {
      case 0:
        break;
      case 1:
        joined.setExtension(extension);
        parts.setExtension(extension);
        what += " extension " + std::string(extension);
        break;
      default:
        // The suffix goes between stem and extension: "game.log" with "_error" and ".log" becomes
        // "game_error.log". The PathParts side does this in two steps and skips an empty path, so
        // JoinedPath must stay empty in that case too.
        joined.addStemSuffix("_error", extension);
        if (!parts.empty()) {
          parts.stripExtension();
          parts.setLast(parts.last() + "_error" + extension);
        }
        what += " stem suffix, extension " + std::string(extension);
        break;
    }
    ASSERT_EQ(joined.text(), parts.join()) << what;
    ASSERT_EQ(joined.empty(), parts.empty()) << what;
    // Taking the text empties the object, so this has to come after the other comparisons; the two
    // checks that follow confirm that nothing is left behind.
    ASSERT_EQ(joined.takeText(), parts.join()) << what;
    ASSERT_TRUE(joined.empty());
    ASSERT_EQ(joined.text(), "");
  }
}

TEST(PathTable, SetFromPathJoinsTheComponents) {
  PathTable t;
  PathParts p("\\home\\u");
  p.split("Docs\\file.txt");
  t.setFromPath(PATH_APP_DATA, p);
  EXPECT_EQ(t.get(PATH_APP_DATA), "\\home\\u\\Docs\\file.txt");
}

TEST(PathTable, JoinPathKeepsTheRootAndOneSeparator) {
  struct Case {
    const char* a;
    const char* b;
    const char* joined;
  };
  // A leading separator of the second text does not make it absolute, but a drive there replaces
  // the first text. Slashes come out as backslashes even when one side is empty.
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
  // The file is empty because its presence alone marks the root. From "still" the search passes
  // "deeper" and "bin" before it finds "Root".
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
  // The starting folder itself is examined first, so a root finds itself.
  EXPECT_EQ(dir.enginePath("root"), findRuntimeRoot(dir.enginePath("root")));
  TempDir empty;
  EXPECT_EQ("", findRuntimeRoot(empty.engine()));
}
