// The module manager: opening by name and as instances, deleting, the
// release of the game, checkpoints, the frame update and the restore.
#include "modules/sf_module_script_manager.h"

#include "core/config_store.h"
#include "core/memory_stream.h"
#include "render/render_settings.h"
#include "tests/modules/sf_module_bytes.h"
#include "tests/modules/sf_module_fixture.h"
#include "world/save_game.h"

namespace {

TEST_F(SFModuleTest, OpeningAnOpenModuleReturnsIt) {
  SFModuleScript& menu = open("menu");
  for (const char* name : {"menu", "$menu"}) {
    // The "$" is not part of the stored name, so both spellings find the same module. An open
    // module also keeps its kind: isInstance stays false after "$menu".
    EXPECT_EQ(&menu.module(), manager.open(name, true)) << name;
  }
  EXPECT_EQ(1u, manager.modules().size());
  EXPECT_FALSE(menu.isInstance());
  EXPECT_EQ(nullptr, manager.find(""));
  EXPECT_EQ(nullptr, manager.find("Menu"));  // exact names
}

TEST_F(SFModuleTest, InstanceModulesHaveNoHandle) {
  SFModuleScript& plain = open("plain");
  SFModuleScript& instance = openInstance("hud");
  EXPECT_TRUE(instance.isInstance());
  EXPECT_TRUE(instance.module().handle().isNull());
  EXPECT_FALSE(plain.module().handle().isNull());
  // No slot request may be left pending in the repository by the instance, since it takes no
  // handle itself.
  EXPECT_EQ(0, repository.repository.requestedIndex());
  // The next object takes a slot as usual.
  EXPECT_FALSE(open("after").module().handle().isNull());
}

TEST_F(SFModuleTest, DeletingNeedsAnOpenModule) {
  SFModuleScript& m = open("m");
  SFModule* module = &m.module();
  EXPECT_TRUE(manager.deleteByName("m"));
  EXPECT_EQ(nullptr, manager.find("m"));
  // Made after the successful delete, so the captured message belongs to the failed one.
  LogCapture log;
  EXPECT_FALSE(manager.deleteByName("m"));
  EXPECT_TRUE(log.has("Can't delete module [m]: Open first"));
  (void)module;
}

TEST_F(SFModuleTest, DeletingAModuleMakesTheOthersForgetIt) {
  provide("kid");
  SFModuleScript& owner = open("owner");
  SFModuleScript* kid = owner.openChild("kid");
  ASSERT_NE(nullptr, kid);
  SFModuleScript& follower = open("follower");
  // The follower takes its order from the kid. Deleting the kid must cut both links, the owner's
  // child entry and the follower's top, and set the follower's order back to 0; otherwise they
  // would point to a module that is gone.
  follower.setTopModule(kid);
  EXPECT_TRUE(manager.deleteModule(&kid->module()));
  EXPECT_TRUE(owner.children.empty());
  EXPECT_TRUE(follower.top.isNull());
  EXPECT_EQ(0, follower.orderValue);
}

TEST_F(SFModuleTest, InstanceModulesSurviveTheReleaseOfTheGame) {
  // The plain module goes and the variables are emptied in both rounds. Without keep the instance
  // stays registered along with its item; with keep both are taken out of their registries,
  // although the module stays open.
  for (bool keep : {false, true}) {
    SCOPED_TRACE(keep);
    SFModuleScript& plain = open("plain");
    SFModuleScript& instance = openInstance("hud");
    instance.show(false, false);
    StillFrameScriptDataItem* item = instance.createItem("a");
    ASSERT_NE(nullptr, item);
    manager.variables().get("x");
    manager.releaseModules(keep);
    EXPECT_EQ(nullptr, manager.find("plain"));
    (void)plain;
    ASSERT_EQ(&instance.module(), manager.find("hud"));
    EXPECT_TRUE(manager.variables().isEmpty());
    // With keep, the instance is popped and hidden but keeps its flags.
    EXPECT_EQ(keep, registry.indexOf(item) < 0);
    EXPECT_EQ(!keep, instance.module().registered());
    // Compared as a whole and not by bit, so a flag left over from being shown or used would fail
    // here.
    EXPECT_EQ(SFModuleScript::kInstance, instance.flags);
    // The next round opens the same names again and needs new modules, not the ones already
    // released or popped.
    manager.deleteAll();
  }
}

TEST_F(SFModuleTest, TheRestoreRegistersAndShowsTheAwakeModules) {
  SFModuleScript& instance = openInstance("hud");
  instance.show(false, false);
  StillFrameScriptDataItem* item = instance.createItem("a");
  // Releasing with keep pops the instance and takes its item out of the registry, which gives
  // restorePushed something to bring back.
  manager.releaseModules(true);
  ASSERT_EQ(-1, registry.indexOf(item));
  SFModule* loaded = manager.createForLoading("menu");
  EXPECT_EQ(nullptr, loaded);  // no data for it
  provide("menu");
  loaded = manager.createForLoading("menu");
  ASSERT_NE(nullptr, loaded);
  EXPECT_FALSE(loaded->registered());
  // The manager's section lists it: one handle, no scene, flags, signals
  // or variables.
  std::string section;
  // The order of these fields has to match what load reads: the number of handles, the handle,
  // then the scene as a 16-bit length of 0. The handle value ties the entry to the module just
  // created.
  sf_bytes::put(section, uint32_t(1));
  sf_bytes::put(section, loaded->handle().value());
  sf_bytes::put(section, uint16_t(0));
  for (int i = 0; i < 3; ++i) sf_bytes::put(section, uint32_t(0));
  MemoryStream stream(section.data(), int32_t(section.size()));
  // load answers the bytes it took, so a full match shows that the section was read to its end.
  ASSERT_EQ(int32_t(section.size()), manager.load(stream));
  // The restore comes in two passes: 1 brings back the instance modules and leaves the loaded one
  // alone, 0 then registers the loaded one.
  manager.restorePushed(1);
  EXPECT_TRUE(instance.module().registered());
  EXPECT_GE(registry.indexOf(item), 0);
  EXPECT_FALSE(loaded->registered());
  LogCapture log;
  setDebugSwitches(DEBUG_SFMODULE_LOG);
  manager.restorePushed(0);
  EXPECT_TRUE(loaded->registered());
  EXPECT_TRUE(log.has("PUSH sfmodule [menu]"));
}

TEST_F(SFModuleTest, ACheckpointClearsHiddenModulesOfTheListedClasses) {
  ConfigStore config;
  config.loadDefaults();
  ConfigStore* savedConfig = g_config;
  // g_config points to a local object just while the settings are read. Nothing between the two
  // assignments can leave the function early, so the old pointer is put back.
  g_config = &config;
  readSfModuleSettings();
  g_config = savedConfig;
  // "other" is not a listed class, so the kid and the grandkid can go only because their owner
  // goes, down through each level.
  provide("w_kid", "other");
  provide("w_grandkid", "other");
  SFModuleScript& hidden = open("w_hidden", "words");
  SFModuleScript* kid = hidden.openChild("w_kid");
  ASSERT_NE(nullptr, kid);
  ASSERT_NE(nullptr, kid->openChild("w_grandkid"));
  // Each of the three kept modules misses one condition: this one is shown, "w_instance" is an
  // instance, and "other" has a class that is not listed.
  SFModuleScript& visible = open("w_visible", "words");
  visible.show(false, false);
  openInstance("w_instance", "words");
  open("other", "menu");
  LogCapture log;
  EXPECT_TRUE(manager.applyCheckpoint());
  for (const char* gone : {"w_hidden", "w_kid", "w_grandkid"}) {
    EXPECT_EQ(nullptr, manager.find(gone)) << gone;
    EXPECT_TRUE(log.has(std::string("clear module [") + gone + "]")) << gone;
  }
  for (const char* kept : {"w_visible", "w_instance", "other"}) {
    EXPECT_NE(nullptr, manager.find(kept)) << kept;
  }
  EXPECT_TRUE(log.has("Apply SFModule CHECKPOINT"));
  EXPECT_TRUE(log.has("Leave modules:"));
  int listed = 0;
  // The remaining modules are logged as "0) name", "1) name" and so on, in the manager's order.
  // Each line found adds 1, so 3 means that none is missing.
  for (size_t i = 0; i < manager.modules().size(); ++i) {
    listed += log.has(std::to_string(i) + ") " + manager.modules()[i]->codeName());
  }
  EXPECT_EQ(3, listed);
  // The settings are global, so the defaults are put back for later tests.
  sfModuleSettings() = SFModuleSettings();
}

TEST_F(SFModuleTest, TheClassListSplitsAtBlanksAndCommas) {
  const std::vector<std::string> names =
      splitSfModuleClassList("hidden, hidden_zoom,,collect  words");
  EXPECT_EQ((std::vector<std::string>{"hidden", "hidden_zoom", "collect", "words"}), names);
  EXPECT_TRUE(splitSfModuleClassList("").empty());
  // A name is cut to 127 characters, so 200 letters give one shorter name and no error.
  EXPECT_EQ(127u, splitSfModuleClassList(std::string(200, 'a').c_str())[0].size());
}

TEST_F(SFModuleTest, TheSceneNameMarksOnlyChanges) {
  // The scene is empty at first, so this sets the same value again and must not raise the changed
  // flag.
  manager.setScene("");
  EXPECT_EQ(0u, manager.flags());
  manager.setScene("yard");
  EXPECT_EQ(SFModuleScriptManager::kSceneChanged, manager.flags());
  EXPECT_EQ("yard", manager.scene());
}

TEST_F(SFModuleTest, WhileLoadingOnlyInstanceModulesUpdate) {
  SaveGame* savedGame = g_saveGame;
  SaveGame game;
  g_saveGame = &game;
  SFModuleScript& top = open("top");
  top.orderValue = 10;
  SFModuleScript& plain = open("plain");
  SFModuleScript& instance = openInstance("hud");
  // A module follows its top one step below: with the top at 10 both start at 9. After the top
  // moves to 20, the update under loading takes just the instance to 19, and the plain module
  // catches up once loading ends.
  for (SFModuleScript* m : {&plain, &instance}) {
    m->show(false, false);
    m->setTopModule(&top);
  }
  top.orderValue = 20;
  TimeFrame frame;
  game.sceneLoading = true;
  manager.update(frame);
  EXPECT_EQ(9, plain.orderValue);
  EXPECT_EQ(19, instance.orderValue);
  game.sceneLoading = false;
  manager.update(frame);
  EXPECT_EQ(19, plain.orderValue);
  g_saveGame = savedGame;
}

TEST_F(SFModuleTest, ModulesDeletedByTheRepositoryLeaveTheManager) {
  provide("kid");
  SFModuleScript& owner = openInstance("owner");
  ASSERT_NE(nullptr, owner.openChild("kid"));
  open("b");
  LogCapture log;
  // The repository deletes the objects it has handles for, here "kid" and "b". The instance has no
  // handle and stays, so the manager must drop the other two from its list and the owner must drop
  // its child.
  repository.repository.releaseAll();
  // The instance stays, and no longer lists the child that went.
  ASSERT_EQ(1u, manager.modules().size());
  EXPECT_TRUE(owner.children.empty());
  manager.deleteAll();
  EXPECT_TRUE(manager.modules().empty());
  openInstance("hud");
  EXPECT_EQ(1u, manager.modules().size());
}

}  // namespace

namespace {

TEST(SFModuleSettings, TheRenderPassReadsTheModuleKeys) {
  ConfigStore config;
  config.loadDefaults();
  ConfigStore* savedConfig = g_config;
  g_config = &config;
  sfModuleSettings() = SFModuleSettings();
  // A value the config does not hold, so the 0 below proves that the reader wrote the field.
  sfModuleSettings().ambientBlendTime = 9.0f;
  readSfModuleSettings();
  EXPECT_EQ(0.0f, sfModuleSettings().ambientBlendTime);
  EXPECT_EQ("sounds.ambient.module-ambient", sfModuleSettings().ambientSetup);
  EXPECT_EQ((std::vector<std::string>{"hidden", "hidden_zoom", "collect", "game_gears",
                                      "game_nodes", "words"}),
            sfModuleSettings().checkpointClasses);
  g_config = savedConfig;
  sfModuleSettings() = SFModuleSettings();
  EXPECT_TRUE(connectSfModuleSettingsReader());
  // Sets the reader under this name to null again, so it does not stay connected after the test.
  connectRenderSettingsReader("readSfModuleSettings", nullptr);
}

}  // namespace
