// What "game" offers the scripts beside scene loading: registry numbers,
// configuration values, the export and tools INI files, resource lists,
// loose INI files, the mode questions, and the save entry points ("save",
// "enum_saves", "restore", "delete") with the checks on save names. Each
// case runs in a delayed call of its own start script.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "app/application.h"
#include "core/config_store.h"
#include "core/path_table.h"
#include "platform/files.h"
#include "platform/text.h"
#include "tests/app/script_run.h"
#include "tests/script/script_host.h"
#include "tests/support/test_support.h"

namespace {

// The per-user folder's files of a run (host paths, and the save folder as
// the engine names it too), taken at the first frame.
struct UserFiles {
  std::string tools;
  std::string exportIni;
  // The host's form of the save folder, for tests that create or look up files themselves.
  std::string saveFolder;
  // The engine's form of the same folder, with which the expected log lines are built, as in
  // "Can't find save file [<folder>\nothing_here.sav]".
  std::string saveFolderEngine;
};

// The parent folders are made first, because opening a stream does not create them. Binary mode
// keeps the line ends as given, and the temporary stream closes at the end of its statement, so
// the file is complete before the script goes on.
void writeHost(const std::string& path, const std::string& text) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// Each test gets its own surroundings, scripts and application, runs one script body through run()
// and then checks the captured log or the files left on disk. Files the game should find are
// written either before run() or in its `prepare` callback, which is the first place where the
// paths in `files` are known.
class GameStoresTest : public ::testing::Test {
 protected:
  // The body runs in a delayed call, after `prepare` saw the first frame.
  int run(const std::string& body, const std::function<void()>& prepare = {}) {
    // The body is pasted in as plain text between the head of body() and the last "end". A test
    // may therefore close body() itself and open another function, which this "end" then closes.
    // game_start only sends the event, so that the callback below comes before the body.
    const std::string source =
        "function game_start() sendEvent('body') end\n"
        "function body()\n" +
        body + "\nend\n";
    // `files` stays empty until this callback has run. Tests can use it in `prepare` or after
    // run() returns, but not while putting together the body they pass in.
    return runStartScript(app, scripts, source, 4, 0.02, {}, [&](lua_State*) {
      files.tools = platform::toHostPath(g_paths->get(PATH_TOOLS_INI));
      files.exportIni = platform::toHostPath(g_paths->get(PATH_EXPORT_INI));
      files.saveFolderEngine = g_paths->get(PATH_SAVE_FOLDER);
      files.saveFolder = platform::toHostPath(files.saveFolderEngine);
      // Called last because it may write to the paths just stored. The check is needed since
      // calling an empty std::function throws.
      if (prepare) prepare();
    });
  }

  RunSurroundings surroundings;  // before the application, gone after it
  // Members are destroyed in reverse order, so the scripts too outlive the application.
  MemoryScripts scripts;
  Application app;
  UserFiles files;
};

// The parameter comes in through an interface, so the table's cases share run() with the TEST_F
// tests while the base fixture stays without parameters.
class GameStoresCaseTest : public GameStoresTest,
                           public ::testing::WithParamInterface<ScriptCase> {};

// Each row holds a name, a script body and the log lines expected, each with its count.
// Backslashes are escaped for C++ and again for Lua: four here are one in the script's string.
// Calls that fail are expected to give the default or false: the registry key above the one
// written answers 5, and the key with a line break is refused and still reads 1. A missing export
// file is logged at each read, hence the count of 2, while a missing tools file goes unmentioned.
const ScriptCase kStoreCases[] = {
    {"registry_default_and_round_trip",
     "msg('missing ', game:get_registry('Software\\\\Test\\\\Game', 'count', 7))\n"
     "msg('set ', tostring(game:set_registry('Software\\\\Test\\\\Game', 'count', 42)))\n"
     "msg('read ', game:get_registry('software\\\\TEST\\\\game', 'COUNT', 7))\n"
     "msg('other value ', game:get_registry('Software\\\\Test\\\\Game', 'other', -3))\n"
     "msg('negative ', tostring(game:set_registry('Software\\\\Test\\\\Game', 'neg', -2)),\n"
     "    ' ', game:get_registry('Software\\\\Test\\\\Game', 'neg', 0))\n"
     "msg('above ', game:get_registry('Software\\\\Test', 'count', 5))\n"
     // A line break would split the store's line and move the value.
     "msg('broken key ', tostring(game:set_registry('Software\\\\Test\\nGame', 'count', 9)),\n"
     "    ' ', game:get_registry('Software\\\\Test\\nGame', 'count', 1))\n"
     "msg('broken name ', tostring(game:set_registry('Software\\\\Test\\\\Game', 'a\\rb', 9)))\n",
     {{"msg(): missing 7", 1},
      {"msg(): set true", 1},
      {"msg(): read 42", 1},
      {"msg(): other value -3", 1},
      {"msg(): negative true -2", 1},
      {"msg(): above 5", 1},
      {"msg(): broken key false 1", 1},
      {"msg(): broken name false", 1}}},
    {"export_file_missing",
     "msg('first ', game:read_export_var('paths', 'scenes', 'none'))\n"
     "msg('second ', game:read_export_var('paths', 'scenes', 'still none'))\n",
     {{"Can't read export  variable: [export.ini] NOT exist", 2},
      {"msg(): first none", 1},
      {"msg(): second still none", 1}}},
    {"tools_file_missing_is_quiet",
     "msg('tools ', game:read_tools_var('view', 'zoom', '1.5'))\n",
     {{"msg(): tools 1.5", 1}}},
    {"tools_names_the_file_cannot_hold",
     "msg('section ', tostring(game:write_tools_var('view]\\n[x', 'zoom', '2')))\n"
     "msg('key ', tostring(game:write_tools_var('view', 'zoom=1', '2')))\n",
     {{"msg(): section false", 1}, {"msg(): key false", 1}}},
    {"ini_variables",
     "msg('missing [', game:get_ini_var('no_such_key', 'fallback'), ']')\n"
     "msg('first quest [', game:first_quest(), ']')\n",
     {{"msg(): missing [fallback]", 1}, {"msg(): first quest []", 1}}},
    {"modes_camera_screenshot",
     "msg('game mode ', tostring(game:isGameMode()), ' release ',\n"
     "    tostring(game:isReleaseMode()))\n"
     // No scene, no camera to run a command on.
     "msg('camera ', tostring(game:camera('')))\n"
     // Without use_screenshot there is nothing to build, and nothing fails.
     "msg('screenshot ', tostring(game:buildScreenShot()))\n",
     {{"msg(): game mode true release true", 1},
      {"msg(): camera false", 1},
      {"msg(): screenshot true", 1}}},
    {"refused_names",
     "msg('save ', tostring(game:save('..\\\\escape')))\n"
     "msg('save2 ', tostring(game:save('a/b', globals)))\n"
     "msg('delete ', tostring(game:delete('c:evil')))\n"
     "msg('delete2 ', tostring(game:delete('..')))\n"
     "msg('restored ', tostring(game:restore('\\\\rooted')))\n",
     {{"Invalid save name [..\\escape]: folder separators are not allowed", 1},
      {"Invalid save name [a/b]: folder separators are not allowed", 1},
      {"Invalid save name [c:evil]: drive prefixes are not allowed", 1},
      {"Invalid save name [..]: folder names are not allowed", 1},
      {"Invalid save name [\\rooted]: folder separators are not allowed", 1},
      {"msg(): save false", 1},
      {"msg(): save2 false", 1},
      {"msg(): delete false", 1},
      {"msg(): delete2 false", 1},
      {"msg(): restored false", 1}}},
    {"ext_ini_missing",
     "local t = game:enum_ext_ini('nowhere')\n"
     "msg('entries ', type(t), ' ', tostring(next(t)))\n",
     {{"Can't read ext INI [nowhere]", 1}, {"msg(): entries table nil", 1}}},
};

TEST_P(GameStoresCaseTest, Runs) {
  LogCapture log;
  EXPECT_EQ(0, run(GetParam().body));
  expectScriptCaseLines(GetParam(), log);
  // The whole log is printed with a failed check, since the missing line alone would not show what
  // the script did instead.
  const std::string texts = ::testing::PrintToString(log.texts());
  // No case reaches a load, and none leaves a script error behind.
  EXPECT_FALSE(log.contains("LOAD GAME")) << texts;
  EXPECT_FALSE(log.contains("No matching overload")) << texts;
}

INSTANTIATE_TEST_SUITE_P(Game, GameStoresCaseTest, ::testing::ValuesIn(kStoreCases),
                         scriptCaseName);

TEST_F(GameStoresTest, SetRegistryKeepsTheNumberInTheStoresFile) {
  // The two names differ only in case, so the second write must replace the first: 11 is stored as
  // dword:0000000b.
  EXPECT_EQ(0, run("game:set_registry('Software\\\\Test\\\\Game', 'Volume', 10)\n"
                   "game:set_registry('Software\\\\Test\\\\Game', 'volume', 11)\n"));
  // The file is lowered before the search, so the check does not depend on the case in which the
  // store writes its names.
  const std::string store =
      platform::lowerAnsi(readHostFile(surroundings.home.hostPath("data/registry.txt")));
  // One value, whatever the case of the names used.
  EXPECT_NE(std::string::npos,
            store.find("[hkey_local_machine\\software\\test\\game]\n\"volume\"=dword:0000000b\n"))
      << store;
  // The first and the last match being the same place means there is a single entry. Were there no
  // match at all, the check above would already have failed.
  EXPECT_EQ(store.find("volume\"="), store.rfind("volume\"=")) << store;
}

TEST_F(GameStoresTest, WriteToolsVarCreatesTheFileWithThatValueOnly) {
  LogCapture log;
  // The read asks for "none" as its default, so an answer of 2.5 can only come from the value just
  // written.
  EXPECT_EQ(0, run("msg('write ', tostring(game:write_tools_var('view', 'zoom', '2.5')))\n"
                   "msg('read ', game:read_tools_var('view', 'zoom', 'none'))\n"));
  EXPECT_EQ(1, log.count("msg(): write true"));
  EXPECT_EQ(1, log.count("msg(): read 2.5")) << ::testing::PrintToString(log.texts());
  // The whole text is compared: CRLF line ends, a blank line after the section, and no [status]
  // section, which appears only in the tests where an existing file was read first.
  EXPECT_EQ("[view]\r\nzoom = 2.5\r\n\r\n", readHostFile(files.tools));
}

TEST_F(GameStoresTest, AToolsFileReadOnceIsWrittenBackWithItsStatus) {
  LogCapture log;
  // The file is put in place before the body runs. Its key "blank" has no value and counts as
  // unset, so the read answers the default "dflt" rather than an empty text.
  EXPECT_EQ(0, run("msg('old ', game:read_tools_var('view', 'zoom', 'none'),\n"
                   "    ' blank [', game:read_tools_var('view', 'blank', 'dflt'), ']')\n"
                   "msg('write ', tostring(game:write_tools_var('edit', 'last', 'hall')))\n",
                   [&] { writeHost(files.tools, "[view]\nzoom = 3\nblank =\n"); }));
  EXPECT_EQ(1, log.count("msg(): old 3 blank [dflt]")) << ::testing::PrintToString(log.texts());
  EXPECT_EQ(1, log.count("msg(): write true"));
  // The file written by the test has no [status] section, and that must not be taken for a failed
  // read.
  EXPECT_FALSE(log.contains("Failed read INI data"));
  // Writing one value puts out the whole file again: the old zoom is kept, [status] is added, the
  // sections come in alphabetical order and the bare line feeds become CRLF.
  EXPECT_EQ(
      "[edit]\r\nlast = hall\r\n\r\n[status]\r\nvalid = yes\r\n\r\n[view]\r\nzoom  = 3\r\n\r\n",
      readHostFile(files.tools));
  // (A section's keys are aligned: the unset "blank" still counts.)
}

TEST_F(GameStoresTest, WriteToolsVarKeepsWhatAVariableSavedMeanwhile) {
  LogCapture log;
  // The order matters: the variable saves to the same file between two writes made through "game".
  // If the last write put out a copy held from before, the variable's line would be lost.
  EXPECT_EQ(0, run("game:write_tools_var('view', 'zoom', '2')\n"
                   "game:write_tools_var('view', 'pan', '1')\n"
                   "locales_temp1.value = 'hall'\n"
                   "msg('saved ', tostring(locales_temp1:tools_save('edit', 'last')))\n"
                   "msg('write ', tostring(game:write_tools_var('view', 'tilt', '3')))\n"));
  EXPECT_EQ(1, log.count("msg(): saved true")) << ::testing::PrintToString(log.texts());
  EXPECT_EQ(1, log.count("msg(): write true"));
  const std::string ini = readHostFile(files.tools);
  // The variable is stored under the key asked for plus its own name, "last.locales_temp1". "pan"
  // is padded to the four letters of "zoom" and "tilt", hence its two spaces. Each line is
  // searched for by itself, so their order is not checked.
  for (const char* line : {"last.locales_temp1 = hall\r\n", "zoom = 2\r\n", "pan  = 1\r\n",
                           "tilt = 3\r\n", "valid = yes\r\n"}) {
    EXPECT_NE(std::string::npos, ini.find(line)) << line << " in " << ini;
  }
}

TEST_F(GameStoresTest, IniVariablesComeFromTheConfiguration) {
  // "setup.ini" in the per-user folder, named after the built-in company and
  // application name.
  ConfigStore builtIn;
  // A second store, loaded with the defaults alone, supplies the company and application name, so
  // the folder is not spelled out here and follows the built-in configuration.
  ASSERT_TRUE(builtIn.loadDefaults());
  const std::string userFolder = platform::lowerAnsi(
      builtIn.readString("game", "company", "") + "/" + builtIn.readString("game", "app_name", ""));
  // The application already exists as a member at this point, so the file is in time only because
  // the configuration is read during run(). The greeting comes from [script], the first quest from
  // start_quest in [game].
  surroundings.home.writeFile("data/" + userFolder + "/setup.ini",
                              "[game]\nstart_quest = quest_one\n[script]\ngreeting = hello\n");
  LogCapture log;
  EXPECT_EQ(0, run("msg('greeting ', game:get_ini_var('greeting', 'none'),\n"
                   "    ' quest ', game:first_quest())\n"));
  EXPECT_EQ(1, log.count("msg(): greeting hello quest quest_one"))
      << ::testing::PrintToString(log.texts());
}

TEST_F(GameStoresTest, AnExportFileIsReadOnDemand) {
  LogCapture log;
  // The file appears only at the first frame, and the script's read must still find it. The key
  // "models" is not in it and gives the default.
  EXPECT_EQ(0, run("msg('scenes ', game:read_export_var('paths', 'scenes', 'none'),\n"
                   "    ' missing ', game:read_export_var('paths', 'models', 'none'))\n",
                   [&] { writeHost(files.exportIni, "[paths]\nscenes = d:\\export\n"); }));
  EXPECT_EQ(1, log.count("msg(): scenes d:\\export missing none"))
      << ::testing::PrintToString(log.texts());
  // A key missing from a file that exists must not be reported as a missing file.
  EXPECT_FALSE(log.contains("NOT exist"));
}

TEST_F(GameStoresTest, DeleteOfAMissingSaveFails) {
  LogCapture log;
  // The capitals are deliberate: the save name is lowered to make the file name, so the log names
  // nothing_here.sav.
  EXPECT_EQ(0, run("msg('deleted ', tostring(game:delete('Nothing_Here')))\n"));
  const std::string texts = ::testing::PrintToString(log.texts());
  EXPECT_EQ(1, log.count("Can't find save file [" + files.saveFolderEngine + "\\nothing_here.sav]"))
      << texts;
  EXPECT_EQ(1, log.count("msg(): deleted false")) << texts;
}

TEST_F(GameStoresTest, DeleteRemovesAnExistingSave) {
  LogCapture log;
  // Kept outside the callback because the save folder is known only once the run has begun, while
  // the path is needed again after it.
  std::string save;
  EXPECT_EQ(0, run("msg('deleted ', tostring(game:delete('Old')))\n", [&] {
              save = files.saveFolder + "/old.sav";
              // The content is no save at all, which shows that delete goes by the file name and
              // does not need a readable save. 'Old' has to reach old.sav.
              writeHost(save, "not even a save");
            }));
  EXPECT_EQ(1, log.count("msg(): deleted true")) << ::testing::PrintToString(log.texts());
  EXPECT_FALSE(std::filesystem::exists(save));
}

TEST_F(GameStoresTest, LooseIniFilesAndResourceLists) {
  // The values cover three forms: plain, empty and quoted. The empty "music" must arrive as an
  // empty text, and "dock yard" must lose its quotes but keep its space.
  surroundings.program.writeFile("bin/assets/levels.ini",
                                 "; the level list\n[level1]\nscene = hall\nmusic =\n"
                                 "[level2]\nscene = \"dock yard\"\n");
  // A file with only a comment is readable but has no sections, so the script gets an empty table,
  // whose next() is nil.
  surroundings.program.writeFile("bin/assets/empty.ini", "; nothing\n");
  LogCapture log;
  // The resource names come back without their extension, and they are sorted before printing so
  // that the check does not depend on the order of the list. An empty mask still finds both files,
  // and an unknown extension gives an empty list rather than nil.
  EXPECT_EQ(0, run("local t = game:enum_ext_ini('levels')\n"
                   "msg('level1 ', t.level1.scene, ' [', t.level1.music, '] level2 ',\n"
                   "    t.level2.scene)\n"
                   "msg('empty ', tostring(next(game:enum_ext_ini('empty'))))\n"
                   "local names = {}\n"
                   "for i, name in ipairs(game:enum_resources('.ini', 'ext')) do\n"
                   "  names[i] = name\n"
                   "end\n"
                   "table.sort(names)\n"
                   "msg('ini ', table.concat(names, ' '))\n"
                   "msg('no mask ', #game:enum_resources('.ini', ''),\n"
                   "    ' other ', #game:enum_resources('.nothing', ''))\n"));
  const std::string texts = ::testing::PrintToString(log.texts());
  EXPECT_EQ(1, log.count("msg(): level1 hall [] level2 dock yard")) << texts;
  EXPECT_EQ(1, log.count("msg(): empty nil")) << texts;
  EXPECT_EQ(1, log.count("msg(): ini empty levels")) << texts;
  EXPECT_EQ(1, log.count("msg(): no mask 2 other 0")) << texts;
}

// The save entry points as the scripts call them: both "save" overloads, the
// save list's table with its cells, and "restore".
TEST_F(GameStoresTest, SavesListedAndRestoredFromScripts) {
  LogCapture log;
  // The text closes body() itself and opens restore_it(), which the fixture's last "end" closes.
  // The restores thus run in a delayed call of their own, after the saves were made and listed. Of
  // the five slots, slot3 and slot4 are refused for their titles and slot5 is deleted again, which
  // leaves two to list.
  EXPECT_EQ(
      0, run("locales_temp1.value = 'Harbour at dusk'\n"
             "msg('untitled ', tostring(game:save('slot1')))\n"
             "msg('titled ', tostring(game:save('Slot2', locales_temp1)))\n"
             "locales_temp2.value = ''\n"
             "msg('empty title ', tostring(game:save('slot3', locales_temp2)))\n"
             "msg('text title ', tostring(game:save('slot4', 'plain text')))\n"
             "msg('nil title ', tostring(game:save('slot5', nil)))\n"
             "game:delete('slot5')\n"
             "local names = {}\n"
             "for name, entry in pairs(game:enum_saves()) do\n"
             "  names[#names + 1] = name\n"
             "  msg('entry ', name, ' player [', entry.player.value, '] date ',\n"
             "      tostring(#entry.date.value > 0), ' time ', tostring(#entry.time.value > 0),\n"
             "      ' path ', tostring(entry.fullpath ~= nil))\n"
             "end\n"
             "msg('saves ', #names)\n"
             "sendEvent('restore_it')\n"
             "end\n"
             "function restore_it()\n"
             "  msg('restored ', tostring(game:restore('SLOT1')), ' state ', game:state())\n"
             "  msg('missing ', tostring(game:restore('slot9')), ' state ', game:state())\n"));
  const std::string texts = ::testing::PrintToString(log.texts());
  // A save without a title is logged with the name [null].
  EXPECT_EQ(1, log.count("Save game [slot1] with name [null] to file [" + files.saveFolderEngine +
                         "\\slot1.sav]"))
      << texts;
  // The log shows the name as the script gave it, Slot2, but the file is slot2.sav.
  EXPECT_EQ(1, log.count("Save game [Slot2] with name [Harbour at dusk] to file [" +
                         files.saveFolderEngine + "\\slot2.sav]"))
      << texts;
  EXPECT_EQ(1, log.count("msg(): untitled true")) << texts;
  EXPECT_EQ(1, log.count("msg(): titled true")) << texts;
  EXPECT_EQ(1, log.count("Game localized name is empty")) << texts;
  EXPECT_EQ(1, log.count("msg(): empty title false")) << texts;
  // A title has to be a script variable such as locales_temp1; a plain Lua string is refused and
  // nothing is saved.
  EXPECT_EQ(1, log.count("Can't save game [slot4]: the title is not a valid variable")) << texts;
  EXPECT_EQ(1, log.count("msg(): text title false")) << texts;
  // An explicit nil counts as no title, so it is accepted where the plain text was not.
  EXPECT_EQ(1, log.count("Save game [slot5] with name [null] to file [" + files.saveFolderEngine +
                         "\\slot5.sav]"))
      << texts;
  EXPECT_EQ(1, log.count("msg(): nil title true")) << texts;
  // With no title given, the player cell falls back to the save's own name.
  EXPECT_EQ(1, log.count("msg(): entry slot1 player [slot1] date true time true path true"))
      << texts;
  EXPECT_EQ(1, log.count("msg(): entry slot2 player [Harbour at dusk] date true time true "
                         "path true"))
      << texts;
  EXPECT_EQ(1, log.count("msg(): saves 2")) << texts;
  // The banner repeats the name in the caller's case, while the file found is the slot1.sav
  // written earlier.
  EXPECT_EQ(1, log.count("----------------------------------- LOAD GAME [SLOT1] "
                         "---------------------------------------------"))
      << texts;
  EXPECT_EQ(1, log.count("----------------------------------- SUCCESS LOADED GAME [SLOT1] "
                         "---------------------------------------------"))
      << texts;
  // The state is asked for right after each restore in the same call, so it shows the effect of
  // that restore: 1 after the one that worked, 0 after the one whose save does not exist.
  EXPECT_EQ(1, log.count("msg(): restored true state 1")) << texts;
  EXPECT_EQ(1, log.count("msg(): missing false state 0")) << texts;
}

}  // namespace
