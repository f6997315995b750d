// The variable trees: built-in defaults, resets, the saved changed cells,
// variable resources attached by path, the single file, scratch cells and
// the locations of cells.
#include "script/script_variables.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "core/compressed_block.h"
#include "core/config_store.h"
#include "files/file_database.h"
#include "tests/script/variable_fixture.h"
#include "tests/support/test_support.h"

namespace {

// Resource bytes: the attach path and one tree.
std::string resourceOf(const std::string& attach, const ScriptVariable& tree) {
  MemoryStream stream;
  stream.writeString16(attach);
  tree.write(stream);
  return streamBytes(stream);
}

const char* const kGlobals =
    "sounds.volume = 0.5\n"
    "sounds.music = 0.7\n"
    "style.text.header = \"big\"\n"
    "module.x = 1\n"
    "module.y = 2\n";

// Trees from small blocks of the test's own.
class ScriptVariablesTest : public VariableTreesTest {
 protected:
  void SetUp() override { loadTrees(kGlobals, "system.ApplicationName = L\"Title\"\n"); }
  int32_t attach(const char* name, const std::string& attachPath, const ScriptVariable& tree,
                 bool update = false) {
    std::string bytes = resourceOf(attachPath, tree);
    MemoryStream in(bytes.data(), int32_t(bytes.size()));
    return vars.globals().readResource(in, name, update);
  }
};

}  // namespace

TEST(ScriptVariablesDefaults, BothTreesLoadFromTheBuiltInBlocks) {
  ScriptVariables vars;
  ASSERT_TRUE(vars.loadDefaults());
  ScriptVariable* title = vars.find(VAR_LOCALES, -1, "system.ApplicationName");
  ASSERT_NE(nullptr, title);
  EXPECT_EQ(SV_WSTRING, title->type());
  EXPECT_FALSE(title->wstringValue().empty());
  EXPECT_EQ("root", vars.root(VAR_GLOBALS)->name());
  EXPECT_EQ("root", vars.root(VAR_LOCALES)->name());
  EXPECT_EQ(SV_2D_ARRAY, ScriptVariables::cellType(vars.find(VAR_GLOBALS, -1, "style.text.shadow")));
  EXPECT_NE(nullptr, vars.find(VAR_GLOBALS, -1, "sounds.alias.alias_shared.ogg"));
  EXPECT_EQ(0, vars.root(VAR_GLOBALS)->changedCount());
  vars.release();
  EXPECT_EQ(nullptr, vars.root(VAR_GLOBALS));
  EXPECT_EQ(nullptr, vars.root(VAR_LOCALES));
}

TEST(ScriptVariablesDefaults, ACorruptedBlockFailsTheLoad) {
  std::string good = blockOf(kGlobals);
  std::string flipped = good;
  flipped[kBlockHeaderSize + 4] ^= 0x5A;
  std::string notATree = "\x01\x00";  // bare bytes, not a whole cell record
  struct Case {
    const char* what;
    std::string block;
  } cases[] = {
      {"cut short", good.substr(0, good.size() - 3)},
      {"damaged data", flipped},
      {"not a tree", notATree},
      {"nothing", ""},
  };
  for (const auto& c : cases) {
    script_test::overrideDefaultsBlock(VAR_GLOBALS, &c.block);
    ScriptVariables vars;
    LogCapture log;
    EXPECT_FALSE(vars.loadDefaults()) << c.what;
    EXPECT_FALSE(vars.resetGlobals()) << c.what;
    EXPECT_TRUE(log.has("Can't reset globals data")) << c.what;
  }
  script_test::overrideDefaultsBlock(VAR_GLOBALS, nullptr);
}

// The built-in tree is read once and copied at every reset; a replaced
// block is still read while it is in place, and the built-in one comes back
// when it goes.
TEST(ScriptVariablesDefaults, ResetsReadTheBlockInPlaceAtTheTime) {
  ScriptVariables vars;
  ASSERT_TRUE(vars.loadDefaults());
  ASSERT_NE(nullptr, vars.find(VAR_GLOBALS, -1, "sounds.alias.alias_shared.ogg"));
  vars.find(VAR_GLOBALS, -1, "style.text.shadow")->setChanged(true);
  ASSERT_TRUE(vars.resetGlobals());
  EXPECT_EQ(0, vars.root(VAR_GLOBALS)->changedCount());
  ASSERT_NE(nullptr, vars.find(VAR_GLOBALS, -1, "sounds.alias.alias_shared.ogg"));

  const std::string replaced = blockOf(kGlobals);
  script_test::overrideDefaultsBlock(VAR_GLOBALS, &replaced);
  ASSERT_TRUE(vars.resetGlobals());
  EXPECT_EQ(nullptr, vars.find(VAR_GLOBALS, -1, "sounds.alias.alias_shared.ogg"));
  ASSERT_NE(nullptr, vars.find(VAR_GLOBALS, -1, "sounds.music"));
  EXPECT_FLOAT_EQ(0.7f, vars.find(VAR_GLOBALS, -1, "sounds.music")->numberValue());

  script_test::overrideDefaultsBlock(VAR_GLOBALS, nullptr);
  ASSERT_TRUE(vars.resetGlobals());
  EXPECT_NE(nullptr, vars.find(VAR_GLOBALS, -1, "sounds.alias.alias_shared.ogg"));
  EXPECT_EQ(nullptr, vars.find(VAR_GLOBALS, -1, "module.x"));
}

namespace {

// The built-in globals as a first read of their block gives them.
std::string builtinGlobalsBytes() {
  MemoryStream packed, unpacked;
  EXPECT_GT(writeDefaultsBlock(VAR_GLOBALS, packed), 0);
  packed.seekTo(0);
  EXPECT_TRUE(FileDatabase::readBlock(unpacked, packed, true));
  unpacked.seekTo(0);
  ScriptVariable root;
  EXPECT_GT(readVariableTree(root, unpacked), 0);
  return treeBytes(root);
}

int32_t flaggedCells(const ScriptVariable& cell) {
  int32_t n = cell.flags() != 0 ? 1 : 0;
  for (const auto& c : cell.children()) n += flaggedCells(c);
  return n;
}

}  // namespace

// Whatever scripts and saved games made of the globals, a reset gives the
// built-in tree again, cell for cell; the cells below the root are new ones.
TEST(ScriptVariablesDefaults, ABuiltInResetUndoesEveryKindOfChange) {
  const std::string expected = builtinGlobalsBytes();
  struct Case {
    const char* what;
    std::function<void(ScriptVariables&)> change;
  } cases[] = {
      {"nothing", [](ScriptVariables&) {}},
      {"values and flags",
       [](ScriptVariables& v) {
         ScriptVariable* shadow = v.find(VAR_GLOBALS, -1, "style.text.shadow");
         ASSERT_NE(nullptr, shadow);
         shadow->setChanged(true);
         shadow->setMetatable("meta");
         v.root(VAR_GLOBALS)->setChanged(true);
         v.root(VAR_GLOBALS)->child(0).setString(std::string(300, 'x'));
       }},
      {"cells added at every level",
       [](ScriptVariables& v) {
         ScriptVariable::createPath(v.root(VAR_GLOBALS), "module.extra.deeper");
         ScriptVariable* root = v.root(VAR_GLOBALS);
         for (int i = 0; i < 50; ++i) root->appendChild("more", i).setNumber(float(i));
         root->child(0).appendChild("kid", 0).setBool(true);
       }},
      {"cells taken away",
       [](ScriptVariables& v) {
         ScriptVariable* root = v.root(VAR_GLOBALS);
         root->resizeChildren(root->childCount() / 2);
         root->child(0).resizeChildren(0);
       }},
      {"the whole tree cleared", [](ScriptVariables& v) { v.root(VAR_GLOBALS)->clear(false); }},
      {"the tree released", [](ScriptVariables& v) { v.globals().releaseAll(); }},
  };
  for (const auto& c : cases) {
    ScriptVariables vars;
    ASSERT_TRUE(vars.loadDefaults()) << c.what;
    ASSERT_EQ(expected, treeBytes(*vars.root(VAR_GLOBALS))) << c.what;
    ScriptVariable* alias = vars.find(VAR_GLOBALS, -1, "sounds.alias.alias_shared.ogg");
    ASSERT_NE(nullptr, alias);
    auto belowRoot = alias->anchor();
    c.change(vars);
    const ScriptVariable* kept = vars.root(VAR_GLOBALS);
    std::shared_ptr<VariableAnchor> ofRoot = kept ? vars.root(VAR_GLOBALS)->anchor() : nullptr;
    ASSERT_TRUE(vars.resetGlobals()) << c.what;
    ASSERT_NE(nullptr, vars.root(VAR_GLOBALS)) << c.what;
    EXPECT_EQ(expected, treeBytes(*vars.root(VAR_GLOBALS))) << c.what;
    EXPECT_EQ(0, flaggedCells(*vars.root(VAR_GLOBALS))) << c.what;
    EXPECT_EQ("root", vars.root(VAR_GLOBALS)->name()) << c.what;
    EXPECT_EQ(nullptr, belowRoot->cell) << c.what;
    if (kept) {
      EXPECT_EQ(kept, vars.root(VAR_GLOBALS)) << c.what;
      EXPECT_EQ(kept, ofRoot->cell) << c.what;
    }
    MemoryStream none;
    EXPECT_EQ(4, vars.save(none)) << c.what;  // nothing changed to save
    // A second reset (the next loaded game) gives the same again.
    ASSERT_TRUE(vars.resetGlobals()) << c.what;
    EXPECT_EQ(expected, treeBytes(*vars.root(VAR_GLOBALS))) << c.what;
  }
}

TEST_F(ScriptVariablesTest, ResetGlobalsRebuildsTheSameRoot) {
  ScriptVariable* root = vars.root(VAR_GLOBALS);
  auto anchor = global("sounds.volume")->anchor();
  global("sounds.volume")->setNumber(9);
  ASSERT_TRUE(vars.resetGlobals());
  EXPECT_EQ(root, vars.root(VAR_GLOBALS));
  EXPECT_EQ(nullptr, anchor->cell);  // the old cell is gone, safely
  EXPECT_FLOAT_EQ(0.5f, global("sounds.volume")->numberValue());
}

TEST_F(ScriptVariablesTest, SavedChangedCellsRestoreAfterAReset) {
  ScriptVariable* volume = global("sounds.volume");
  volume->setChanged(true);
  volume->setNumber(0.2f);
  volume->setNumber(0.3f);  // changed twice, saved once
  MemoryStream saved;
  int32_t written = vars.save(saved);
  ASSERT_GT(written, 0);
  EXPECT_EQ(written, saved.size());
  saved.seekTo(0);
  uint32_t count = 0;
  saved.readValue(count);
  EXPECT_EQ(1u, count);
  std::string path;
  saved.readString16(path);
  EXPECT_EQ("sounds.volume", path);

  ASSERT_TRUE(vars.resetGlobals());
  EXPECT_FLOAT_EQ(0.5f, global("sounds.volume")->numberValue());
  EXPECT_FALSE(global("sounds.volume")->isChanged());
  saved.seekTo(0);
  EXPECT_EQ(written, vars.restore(saved));
  EXPECT_FLOAT_EQ(0.3f, global("sounds.volume")->numberValue());
  EXPECT_TRUE(global("sounds.volume")->isChanged());
  EXPECT_EQ(1, vars.root(VAR_GLOBALS)->changedCount());
}

TEST_F(ScriptVariablesTest, AResetLeavesNothingChangedNotEvenTheRoot) {
  vars.root(VAR_GLOBALS)->setChanged(true);
  MemoryStream out;
  EXPECT_EQ(-1, vars.save(out));
  ASSERT_TRUE(vars.resetGlobals());
  EXPECT_EQ(0, vars.root(VAR_GLOBALS)->changedCount());
  EXPECT_EQ(4, vars.save(out));
}

TEST_F(ScriptVariablesTest, AnEmptySectionLeavesTheDefaults) {
  std::string defaults = treeBytes(*vars.root(VAR_GLOBALS));
  uint32_t zero = 0;
  MemoryStream section(&zero, 4);
  EXPECT_EQ(4, vars.restore(section));
  EXPECT_EQ(defaults, treeBytes(*vars.root(VAR_GLOBALS)));
}

TEST_F(ScriptVariablesTest, DeletedVariablesAreSkippedOnRestore) {
  // Two records: one whose path no longer exists, then a good one.
  ScriptVariable old("root");
  ScriptVariable::createPath(&old, "gone.cell");
  ScriptVariable::findByPath(&old, "gone.cell")->setString("lost");
  ScriptVariable::findByPath(&old, "gone.cell")->setChanged(true);
  ScriptVariable::createPath(&old, "sounds.music");
  ScriptVariable::findByPath(&old, "sounds.music")->setNumber(0.1f);
  ScriptVariable::findByPath(&old, "sounds.music")->setChanged(true);
  MemoryStream section;
  section.writeValue(uint32_t(2));
  std::string path;
  old.write(section, true, path);
  section.seekTo(0);
  LogCapture log;
  EXPECT_EQ(section.size(), vars.restore(section));
  EXPECT_TRUE(log.has("Variable format changed: Ignoring deleted variable [gone.cell]"));
  EXPECT_FLOAT_EQ(0.1f, global("sounds.music")->numberValue());
  EXPECT_FALSE(ScriptVariable::test(vars.root(VAR_GLOBALS), "gone"));
}

TEST_F(ScriptVariablesTest, BadSectionsAreRefused) {
  LogCapture log;
  uint32_t many = 1000000;
  MemoryStream huge(&many, 4);
  EXPECT_LT(vars.restore(huge), 0);
  EXPECT_TRUE(log.has("Invalid count 1000000 of changed script variables"));

  ScriptVariable* volume = global("sounds.volume");
  volume->setChanged(true);
  MemoryStream saved;
  vars.save(saved);
  std::string bytes = streamBytes(saved);
  for (size_t n = 0; n < bytes.size(); ++n) {
    MemoryStream cut(bytes.data(), int32_t(n));
    LogCapture cutLog;
    EXPECT_LT(vars.restore(cut), 0) << n;
    // One line says where the section ends: in a field, or before what
    // its count promises.
    ASSERT_EQ(1u, cutLog.texts().size()) << n;
    const std::string line = cutLog.texts()[0];
    EXPECT_TRUE(line.find("Can't load saved game section [script variables]: ") == 0 ||
                line.find("Invalid count ") == 0)
        << line;
  }
  {
    LogCapture cutLog;
    MemoryStream cut(bytes.data(), 2);
    vars.restore(cut);
    EXPECT_TRUE(cutLog.has("Can't load saved game section [script variables]: its field [count] "
                           "runs past the end of the data"));
    MemoryStream inPath(bytes.data(), 16);  // the count, the path's length and 10 of its 13 bytes
    vars.restore(inPath);
    EXPECT_TRUE(cutLog.has("Can't load saved game section [script variables]: changed variable "
                           "[1] of [1]: its field [path] of [13] bytes runs past the end of the "
                           "data"));
  }

  ScriptVariables empty;
  log.clear();
  MemoryStream out;
  EXPECT_EQ(-1, empty.save(out));
  EXPECT_EQ(-1, empty.restore(out));
  EXPECT_EQ(2, log.count("[Game global variables data] data not created"));
}

TEST_F(ScriptVariablesTest, ARenamingResourceAttachesUnderItsName) {
  ScriptVariable content = treeFrom("door = \"open\"\nlamp = 1\n");
  content.setName("whatever");
  ASSERT_GT(attach("%%hall", "Module.%%hall", content), 0);
  ScriptVariable* hall = global("module.hall");
  ASSERT_NE(nullptr, hall);
  EXPECT_EQ("hall", hall->name());
  EXPECT_EQ("open", global("module.hall.door")->toString());
  EXPECT_EQ(2, hall->childCount());
  EXPECT_EQ(3, global("module")->childCount());

  // Again: same names merge, new ones are added.
  ScriptVariable more = treeFrom("door = \"shut\"\nchair = 2\n");
  ASSERT_GT(attach("%%hall", "module.%%hall", more), 0);
  EXPECT_EQ("shut", global("module.hall.door")->toString());
  EXPECT_EQ(3, global("module.hall")->childCount());
}

TEST_F(ScriptVariablesTest, DuplicatedChildrenAreReportedAndTheRestAdded) {
  ScriptVariable content = treeFrom("y = 20\nz = 30\n");
  LogCapture log;
  EXPECT_EQ(-1, attach("extra", "module", content));
  EXPECT_TRUE(log.has("Duplicated  var y"));
  EXPECT_TRUE(log.has("Fail, while attach variable [root] data"));
  EXPECT_FLOAT_EQ(2.0f, global("module.y")->numberValue());  // kept
  ASSERT_NE(nullptr, global("module.z"));
  EXPECT_FLOAT_EQ(30.0f, global("module.z")->numberValue());

  // A new place takes the content whole, and the content's name.
  ScriptVariable fresh = treeFrom("a = 1\n");
  fresh.setName("first");
  ASSERT_GT(attach("fresh", "levels.first", fresh), 0);
  EXPECT_NE(nullptr, global("levels.first.a"));
}

TEST_F(ScriptVariablesTest, UpdatingResourcesSpareChangedCells) {
  global("sounds.music")->setChanged(true);
  global("sounds.music")->setNumber(0.9f);
  ScriptVariable content = treeFrom("volume = 0.25\nmusic = 0.25\nbrand_new = 1\n");
  content.setName("sounds");
  LogCapture log;
  ASSERT_GT(attach("update", "sounds", content, true), 0);
  EXPECT_FLOAT_EQ(0.25f, global("sounds.volume")->numberValue());
  EXPECT_FLOAT_EQ(0.9f, global("sounds.music")->numberValue());
  EXPECT_FLOAT_EQ(1.0f, global("sounds.brand_new")->numberValue());
  EXPECT_TRUE(log.has("Update variable value [volume]"));
}

TEST_F(ScriptVariablesTest, BadResourcesAreRefused) {
  LogCapture log;
  std::string bytes = resourceOf("module", treeFrom("a = 1\n"));
  for (size_t n = 0; n < bytes.size(); ++n) {
    MemoryStream in(bytes.data(), int32_t(n));
    EXPECT_LT(vars.globals().readResource(in, "cut", false), 0) << n;
  }
  EXPECT_TRUE(log.has("Can't read script variables data from variable resource [cut]"));
  MemoryStream longPath;
  longPath.writeString16(std::string(1500, 'a'));
  longPath.seekTo(0);
  EXPECT_LT(vars.globals().readResource(longPath, "long", false), 0);
}

TEST_F(ScriptVariablesTest, TheSingleFileRoundTrips) {
  MemoryStream file;
  ASSERT_GT(vars.globals().writeSinglePackage(file, "globals"), 0);
  file.seekTo(0);
  EXPECT_EQ(-1, vars.locales().readSingleFile(file, "globals", 1));
  ASSERT_EQ(file.size(), vars.locales().readSingleFile(file, "globals", 0));
  EXPECT_EQ(treeBytes(*vars.root(VAR_GLOBALS)), treeBytes(*vars.root(VAR_LOCALES)));

  LogCapture log;
  const char junkBytes[] = {5, 0, 'a', 'b'};
  MemoryStream junk(junkBytes, 4);
  EXPECT_LT(vars.locales().readSingleFile(junk, "junk", 0), 0);
  EXPECT_TRUE(log.has("Can't read single-file variables [junk] data"));
  ScriptLocales none;
  EXPECT_EQ(-1, none.writeSinglePackage(file, "x"));
  EXPECT_TRUE(log.has("Can't write single data package to x: Create first"));
}

TEST_F(ScriptVariablesTest, DescribesTheManagers) {
  ScriptVariableTemplate* managers[] = {&vars.globals(), &vars.locales()};
  const char* titles[] = {"Game global variables data", "Game locales variables data"};
  const char* groups[] = {"var", "loc"};
  const char* files[] = {"globals", "locale"};
  for (int i = 0; i < 2; ++i) {
    EXPECT_STREQ(".xls", managers[i]->sourceExtension());
    EXPECT_STREQ(".txt4", managers[i]->packageExtension());
    EXPECT_EQ(40 + i, managers[i]->kindNumber());
    EXPECT_STREQ(titles[i], managers[i]->title());
    EXPECT_STREQ(groups[i], managers[i]->group());
    EXPECT_STREQ(".ptxt4", managers[i]->singleFileExtension());
    EXPECT_STREQ(files[i], managers[i]->singleFileName());
    EXPECT_FALSE(managers[i]->isEnabled());
    EXPECT_EQ(i, managers[i]->domain());
  }
}

TEST_F(ScriptVariablesTest, ScratchCellsAreMadeExactly) {
  ConfigStore* saved = g_config;
  ConfigStore none, three;
  g_config = &none;
  readScriptVariablesConfig();
  EXPECT_EQ(10, scriptTempVarsCount());
  three.category("script").variable("temp_vars_count", 0).setText("3");
  g_config = &three;
  readScriptVariablesConfig();
  vars.makeScratchCells(scriptTempVarsCount());
  g_config = &none;
  readScriptVariablesConfig();  // back to the default for the tests that follow
  g_config = saved;
  ASSERT_EQ(3, vars.scratchCount());
  for (int i = 1; i <= 3; ++i) EXPECT_EQ("locales_temp" + std::to_string(i), vars.scratch(i)->name());
  EXPECT_EQ(nullptr, vars.scratch(0));
  EXPECT_EQ(nullptr, vars.scratch(4));
  vars.makeScratchCells(1);
  EXPECT_EQ(1, vars.scratchCount());
}

TEST_F(ScriptVariablesTest, LocatesCellsInTheirTree) {
  std::string where;
  EXPECT_TRUE(vars.pathOf(global("style.text.header"), where));
  EXPECT_EQ("globals.root.style.text.header", where);
  EXPECT_TRUE(vars.pathOf(vars.find(VAR_LOCALES, -1, "system.ApplicationName"), where));
  EXPECT_EQ("locales.root.system.ApplicationName", where);
  ScriptVariable loose("loose");
  EXPECT_FALSE(vars.pathOf(&loose, where));
  EXPECT_EQ("locales", where);
}
