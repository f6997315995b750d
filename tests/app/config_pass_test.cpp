// The configuration pass: built-in defaults, "setup.ini" on top, the
// settings readers in order, the data folder, the language and keyboard
// layout, and the debug switches.
#include "app/config_pass.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "app/application.h"
#include "core/config_store.h"
#include "core/debug_switches.h"
#include "core/folders.h"
#include "core/memory_stream.h"
#include "core/path_table.h"
#include "core/text_lines.h"
#include "core/win_file_stream.h"
#include "platform/keyboard_layout.h"
#include "platform/text.h"
#include "render/frame_pass_log.h"
#include "tests/support/test_support.h"
#include "world/save_game.h"

namespace {

// The fixture holds an application whose defaults and data folder are set up but which has never
// run. Each test then swaps the built-in block or writes "setup.ini" and calls
// reloadConfiguration() to perform one whole pass.
class ConfigPassTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The registry store lies in the application-data folder.
    const char* old = std::getenv("XDG_DATA_HOME");
    // The value is copied before setenv below, because the pointer returned by getenv may no
    // longer be valid after the environment changes.
    savedDataHome = old ? old : "";
    // An unset variable and an empty one both give an empty string, so this flag decides whether
    // TearDown restores the variable or removes it.
    hadDataHome = old != nullptr;
    setenv("XDG_DATA_HOME", home.host().c_str(), 1);
    platform::test::resetKeyboardLayouts();
    // The order matters: the data folder is built from this path and from the company and app_name
    // of the configuration, so the path and the defaults must both be in place before
    // setupDataFolder().
    app.paths->set(PATH_APP_DATA, home.engine());
    app.config->loadDefaults();
    app.setupDataFolder();
  }
  void TearDown() override {
    if (hadDataHome) {
      setenv("XDG_DATA_HOME", savedDataHome.c_str(), 1);
    } else {
      unsetenv("XDG_DATA_HOME");
    }
    // The replaced block and the reader trace are global, while the buffer and the captured locals
    // belong to one test. Both are reset here, before the fixture's members are destroyed.
    ConfigStore::setDefaultsBlock(nullptr, 0);
    setSettingsReaderTrace(nullptr);
    platform::test::resetKeyboardLayouts();
  }

  // Puts a built-in configuration of this text (every variable locked) in
  // place of the program's own.
  void useBuiltIn(const std::string& ini) {
    // The text passes through a scratch store: it is parsed, locked, written in binary form and
    // wrapped as a block, which is then registered. The application itself sees nothing of it
    // until its next loadDefaults() or reloadConfiguration().
    ConfigStore source;
    TextLines lines;
    lines.split(ini, true);
    source.parseText(lines.lines(), false, false);
    for (const auto& cat : source.categories()) {
      // The lock is what makes a built-in value win over "setup.ini", so it must be set before the
      // store is written out.
      for (const auto& var : cat->variables()) var->setLock(1);
    }
    MemoryStream binary;
    ASSERT_GT(source.writeBinary(binary), 0);
    // The block is a member, so its bytes last for the whole test and not just for this call.
    block = std::make_unique<MemoryStream>();
    ASSERT_GT(binary.writeBlock(*block, true, 6), 0);
    ConfigStore::setDefaultsBlock(block->buffer(), block->size());
  }

  void writeSetupIni(const std::string& text) {
    const std::string path = app.paths->get(PATH_SETUP_INI);
    // The per-user folder may not exist yet, and the file cannot be created without it.
    ASSERT_TRUE(createFoldersForFile(path));
    // The stream is closed when this function returns, so the text is complete on disk before the
    // caller reloads.
    std::unique_ptr<WinFileStream> file = WinFileStream::openFileForWrite(path);
    ASSERT_TRUE(file);
    ASSERT_EQ(file->writeExact(text.data(), int32_t(text.size())), int32_t(text.size()));
  }

  std::string value(const char* category, const char* key) {
    return app.config->readString(category, key, "<none>");
  }

  // Declared before app and therefore destroyed after it, so the folder still exists while the
  // application shuts down.
  TempDir home;
  Application app;
  std::unique_ptr<MemoryStream> block;
  std::string savedDataHome;
  bool hadDataHome = false;
};

TEST_F(ConfigPassTest, ReadersRunInTheirFixedOrder) {
  std::vector<std::string> ran;
  // Each reader reports its name when it runs, so the vector records the real order of calls.
  setSettingsReaderTrace([&ran](const char* name) { ran.push_back(name); });
  app.reloadConfiguration();
  // The order is part of the contract, with the language and the debug switches read last. A new
  // reader has to be added here and to the count of 32 in the test for the missing file.
  const std::vector<std::string> expected = {
      "readMainLoopSettings",      "readCompanionFollowSettings",
      "loadFfpLightSettings",      "readSceneSettings",
      "loadRenderSettings",        "loadModelSettings",
      "loadLightSettings",         "readAnimationDebugSettings",
      "loadParticleSettings",      "loadSpriteSettings",
      "loadTextureSettings",       "readSoundDistances",
      "readMovieSettings",         "readGameCameraSettings",
      "readSceneCameraSettings",   "readSfHelperSettings",
      "readExportSettings",        "loadModelActionSettings",
      "readCharacterSettings",     "readBoatSettings",
      "readPvsSettings",           "readGameIniKeys",
      "loadModelRenderSettings",   "readSoundConfig",
      "readCompanionSettings",     "readPathfindSettings",
      "readSetupDefaults",         "readDefaultButtonBindings",
      "readStillFrameSettings",    "readScriptVariablesConfig",
      "Application::readLanguage", "Application::readDebugFlags",
  };
  EXPECT_EQ(ran, expected);
}

TEST_F(ConfigPassTest, DataFolderIsCompanyAndAppName) {
  // PATH_SETUP_INI, "setup.ini", lies in the per-user folder: the application-data
  // folder, the company and the application name.
  EXPECT_EQ(value("game", "company"), "Fenwold");
  std::string appName = value("game", "app_name");
  EXPECT_FALSE(appName.empty());
  // Both sides are lowered because the letter case of the stored folder name is not part of the
  // check. The full path below is compared as it stands, so there the company and application name
  // must already be lower case.
  EXPECT_EQ(platform::lowerAnsi(app.paths->get(PATH_USER_FOLDER_NAME)),
            platform::lowerAnsi("Fenwold\\" + appName));
  EXPECT_EQ(app.paths->get(PATH_SETUP_INI),
            joinPath(app.paths->get(PATH_APP_DATA),
                     platform::lowerAnsi("Fenwold\\" + appName + "\\setup.ini")));

  // With neither key present the company falls back to "Fenwold" and the application name to
  // nothing, which leaves the separator at the end of the folder name.
  useBuiltIn("[game]\nid = x");
  app.config->loadDefaults();
  app.setupDataFolder();
  EXPECT_EQ(platform::lowerAnsi(app.paths->get(PATH_USER_FOLDER_NAME)), "fenwold\\");
}

TEST_F(ConfigPassTest, BuiltInKeysWinAndTheFileSuppliesTheRest) {
  // The file tries to change a built-in key, adds one the block lacks and turns on a debug switch,
  // so one pass shows both the refusal and the merge.
  writeSetupIni(
      "[game]\r\ncompany = Other\r\nplayer_name = Ann\r\n[debug]\r\nresource_log = yes\r\n");
  app.reloadConfiguration();
  EXPECT_EQ(value("game", "company"), "Fenwold");
  EXPECT_EQ(value("game", "player_name"), "Ann");
  EXPECT_TRUE(debugSwitches() & DEBUG_RESOURCE_LOG);

  // Each pass starts again from the built-in block.
  app.config->category("game").variable("scratch", 0).setText("1");
  writeSetupIni("[game]\r\n");
  app.reloadConfiguration();
  EXPECT_EQ(value("game", "scratch"), "<none>");
  EXPECT_EQ(value("game", "player_name"), "<none>");
  EXPECT_EQ(value("game", "company"), "Fenwold");
  EXPECT_TRUE(app.config->findCategory("game")->find("company")->isLocked());
}

// Every key of the built-in block keeps its value whatever "setup.ini" says
// of it, and none of them is written back to the file with the options.
TEST_F(ConfigPassTest, NoBuiltInKeyCanBeChangedBySetupIni) {
  // A second store, loaded from the built-in block alone, serves as the reference for both the
  // keys to attack and the values they must keep.
  ConfigStore builtIn;
  ASSERT_TRUE(builtIn.loadDefaults());
  std::string ini;
  size_t keys = 0;
  for (const auto& cat : builtIn.categories()) {
    ini += "[" + cat->name() + "]\r\n";
    for (const auto& var : cat->variables()) {
      // Each key gets a new value and a comment, both with texts that can be searched for later in
      // the saved file.
      ini += "; from the options\r\n" + var->name() + " = changed_" + var->name() + "\r\n";
      ++keys;
    }
  }
  ini += "[game]\r\nplayer_name = Ann\r\n";
  writeSetupIni(ini);
  app.reloadConfiguration();
  // The count is exact, so adding or removing a built-in key means updating it. It also keeps the
  // loops from passing on an empty block.
  EXPECT_EQ(50u, keys);
  for (const auto& cat : builtIn.categories()) {
    for (const auto& var : cat->variables()) {
      SCOPED_TRACE(cat->name() + "." + var->name());
      const ConfigVariable* now = app.config->findCategory(cat->name())->find(var->name());
      ASSERT_NE(nullptr, now);
      EXPECT_TRUE(now->isLocked());
      EXPECT_EQ(var->value(), now->value());
      EXPECT_EQ(var->comment(), now->comment());
    }
  }
  EXPECT_EQ(value("game", "player_name"), "Ann");

  // The request is set by hand so that commit() has a save to carry out.
  app.config->saveRequest = 1;
  app.config->commit();
  std::unique_ptr<WinFileStream> file =
      WinFileStream::openFileForRead(app.paths->get(PATH_SETUP_INI));
  ASSERT_TRUE(file);
  std::string written(size_t(file->size()), '\0');
  ASSERT_EQ(int32_t(written.size()), file->readExact(&written[0], int32_t(written.size())));
  EXPECT_NE(std::string::npos, written.find("player_name")) << written;
  // The old file held this prefix once for each built-in key. Its absence shows that the file was
  // really rewritten and that locked keys were left out.
  EXPECT_EQ(std::string::npos, written.find("changed_")) << written;
  EXPECT_EQ(std::string::npos, written.find("from the options")) << written;
}

TEST_F(ConfigPassTest, MissingSetupIniIsLoggedAndThePassGoesOn) {
  LogCapture log;
  int readers = 0;
  setSettingsReaderTrace([&readers](const char*) { ++readers; });
  // No "setup.ini" has been written at this point, so the pass has to report the path and still
  // run all its readers.
  app.reloadConfiguration();
  EXPECT_TRUE(
      log.has("Can't read configuration file from  [" + app.paths->get(PATH_SETUP_INI) + "]"));
  EXPECT_EQ(readers, 32);
}

TEST_F(ConfigPassTest, BadLinesAreReportedAndTheFollowingLinesApply) {
  writeSetupIni("[game]\r\nbroken line\r\nplayer_name = Ann\r\n");
  LogCapture log;
  app.reloadConfiguration();
  EXPECT_TRUE(
      log.has("INI file error: expected variable value operator '='  at line 1: \"broken line\""));
  EXPECT_EQ(value("game", "player_name"), "Ann");
}

TEST_F(ConfigPassTest, DebugSwitchesTakeTheirCodeDefaultsAndLogEachEnabledOne) {
  // The block has no [debug] section, so each switch takes the default written in the code.
  useBuiltIn("[game]\ncompany = Fenwold");
  LogCapture log;
  app.reloadConfiguration();
  // The nine bits correspond to the nine keys listed below and combine to 0x113CE. Comparing the
  // whole value also proves that no other switch is on.
  EXPECT_EQ(debugSwitches(),
            0x2u | 0x4u | 0x8u | 0x10000u | 0x40u | 0x80u | 0x100u | 0x200u | 0x1000u);
  for (const char* key :
       {"script_call_log", "quest_log", "enable_script_msg", "enable_script_log_msg",
        "triggers_log", "camera_log", "actions_log", "controller_log", "sfmodule_log"}) {
    EXPECT_EQ(log.count(std::string("Enabled flag [debug] ") + key + "."), 1) << key;
  }
  EXPECT_FALSE(log.contains("Enabled flag [debug] input_log"));
  EXPECT_TRUE(debugSwitch(DEBUG_SFMODULE_LOG));
  EXPECT_FALSE(debugSwitch(DEBUG_RESOURCE_LOG));
}

// The switch "frame_pass_log" puts each frame pass's time in the log from
// the configuration pass that reads it on, until one reads it off.
TEST_F(ConfigPassTest, TheFramePassLogFollowsItsSwitch) {
  // The passes run on one application, first on and then off, so the second round shows that a
  // reload clears a switch set earlier.
  for (bool on : {true, false}) {
    useBuiltIn(std::string("[game]\ncompany = Fenwold\n[debug]\nframe_pass_log = ") +
               (on ? "yes" : "no"));
    LogCapture log;
    app.reloadConfiguration();
    EXPECT_EQ(debugSwitch(DEBUG_FRAME_PASS_LOG), on);
    EXPECT_EQ(log.count("Enabled flag [debug] frame_pass_log."), on ? 1 : 0);
    // Lines from the configuration pass are dropped, so that what is found afterwards comes from
    // the frame pass scope alone.
    log.clear();
    { FramePassScope pass(FramePass::kInterface); }
    EXPECT_EQ(log.contains("Frame pass [interface]: "), on);
  }
}

TEST_F(ConfigPassTest, BuiltInConfigurationTurnsTheScriptCallLogOff) {
  LogCapture log;
  // No block is swapped in here, so the program's own configuration applies. The code default of
  // script_call_log is on, and it is off here only because that configuration says so.
  app.reloadConfiguration();
  EXPECT_FALSE(debugSwitches() & DEBUG_SCRIPT_CALL_LOG);
  EXPECT_TRUE(debugSwitches() & DEBUG_SFMODULE_LOG);
  EXPECT_FALSE(log.contains("Enabled flag [debug] script_call_log."));
}

TEST_F(ConfigPassTest, LanguageComesFromTheBuiltInConfigurationOnly) {
  useBuiltIn(
      "[game]\nlang = de\ndebug_lang = fr\nid = Jarvik\n"
      "[keyboard]\nde = 00000407\ndefault = 00000409");
  // The file asks for "ru", but lang is locked by the block, so "de" must remain.
  writeSetupIni("[game]\r\nlang = ru\r\n");
  LogCapture log;
  app.reloadConfiguration();
  EXPECT_EQ(app.paths->get(PATH_LANGUAGE), "de");
  EXPECT_EQ(app.paths->get(PATH_DEBUG_LANGUAGE), "fr");
  EXPECT_TRUE(log.has("Detected language selection in configuration file [de]"));
  EXPECT_TRUE(log.has("Detected debug language selection in configuration file [fr]"));
  // The layout name 00000407 appears in the handle as 0x0407 in both the high and the low half.
  EXPECT_EQ(platform::GetKeyboardLayout(0), platform::HKL(0x04070407));
  EXPECT_EQ(app.saveGame->gameId, "Jarvik");

  // The language is chosen once per run.
  useBuiltIn("[game]\nlang = pl\n[keyboard]\npl = 00000415");
  // The language has already been selected, so this pass ignores "pl" and leaves the keyboard
  // layout alone as well.
  app.reloadConfiguration();
  EXPECT_EQ(app.paths->get(PATH_LANGUAGE), "de");
  EXPECT_EQ(platform::GetKeyboardLayout(0), platform::HKL(0x04070407));
}

TEST_F(ConfigPassTest, RegistryNamesTheLanguageUnlessTheConfigurationDoes) {
  home.writeFile("registry.txt",
                 "[HKEY_LOCAL_MACHINE\\Software\\Fenwold\\Jarvik]\n\"lang\"=\"it\"\n");
  struct Case {
    const char* name;
    const char* builtIn;
    const char* language;
    // This tells whether the registry entry was found and logged, not whether it won: in "lang
    // wins" it is logged and then overridden by "de".
    bool fromRegistry;
  } cases[] = {
      {"registry only", "[game]\nreglang = \"Software\\Fenwold\\Jarvik\"", "it", true},
      {"lang wins", "[game]\nreglang = Software\\Fenwold\\Jarvik\nlang = de", "de", true},
      {"missing key", "[game]\nreglang = Software\\Nobody\nlang = pl", "pl", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this reset the choice made in the first case would stick and the later cases would
    // test nothing. The path entry is set to "en" for the same reason, as no case expects that
    // value.
    app.languageSelected = false;
    app.paths->set(PATH_LANGUAGE, "en");
    useBuiltIn(c.builtIn);
    LogCapture log;
    app.reloadConfiguration();
    EXPECT_EQ(app.paths->get(PATH_LANGUAGE), c.language);
    EXPECT_EQ(log.has("Detected language selection from registry [it]"), c.fromRegistry);
  }
}

TEST_F(ConfigPassTest, KeyboardLayoutFallsBackToTheDefaultKey) {
  struct Case {
    const char* name;
    const char* builtIn;
    std::vector<std::string> failing;
    // The layout expected after the pass: the one listed for the language if it loads, otherwise
    // the one under "default". In "unknown layout" the entry 12345678 cannot be loaded, so
    // 00000407 is used without an error.
    platform::HKL layout;
    bool error;
  } cases[] = {
      {"language key",
       "[game]\nlang = ru\n[keyboard]\nru = 00000419\ndefault = 00000407",
       {},
       0x04190419,
       false},
      {"no key", "[game]\nlang = xx\n[keyboard]\ndefault = 00000407", {}, 0x04070407, false},
      {"unknown layout",
       "[game]\nlang = xx\n[keyboard]\nxx = 12345678\ndefault = 00000407",
       {},
       0x04070407,
       false},
      {"layout fails",
       "[game]\nlang = ru\n[keyboard]\nru = 00000419\ndefault = 00000407",
       {"00000419"},
       0x04070407,
       false},
      {"both fail",
       "[game]\nlang = ru\n[keyboard]\nru = 00000419\ndefault = 00000407",
       {"00000419", "00000407"},
       0x04090409,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    platform::test::resetKeyboardLayouts();
    app.languageSelected = false;
    useBuiltIn(c.builtIn);
    // The failures must be set after the reset and before the pass, which is when the layouts are
    // loaded.
    for (const std::string& id : c.failing) platform::test::setKeyboardLayoutFails(id, true);
    LogCapture log;
    app.reloadConfiguration();
    EXPECT_EQ(platform::GetKeyboardLayout(0), c.layout);
    // The error belongs only to the case where the language's layout and the default both fail. A
    // successful fallback is silent.
    EXPECT_EQ(log.has("System localization Not support game locales. Input disabled"), c.error);
  }
}

TEST_F(ConfigPassTest, GameIdHasACodeDefault) {
  // The block has no id key, so the save game receives the default from the code.
  useBuiltIn("[game]\ncompany = Fenwold");
  app.reloadConfiguration();
  EXPECT_EQ(app.saveGame->gameId, "undefined");
}

}  // namespace
