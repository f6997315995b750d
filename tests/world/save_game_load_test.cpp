// The game core's scene-loading road: a load by name, the refusals, a
// loaded scene made current again, the failures that give the previous
// scene back, the progress events around every load, and the releases when
// the game ends.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "objects/object_repository.h"
#include "script/script_engine.h"
#include "sound/sound_system.h"
#include "tests/world/scene_world_fixture.h"
#include "world/save_game.h"
#include "world/scene.h"
#include "world/scene_services.h"
#include "tests/support/package_roots.h"

namespace {

// A successful load logs this rule of dashes twice, as the first test counts, so the length of 107
// has to match the logged line exactly.
const std::string kDashes(107, '-');
// These tests install no handlers for the two events, so raising one leaves this message in the
// log. Counting the messages therefore counts the progress events themselves.
const char* kStart = "Event [game.onStartProgress] not initialized";
const char* kFinish = "Event [game.onFinishProgress] not initialized";

// The scenes "game", "hall" and "test" with their data and sky; "nosky" has
// its data file but no sky.
class SaveGameLoadTest : public ::testing::Test {
 protected:
  SaveGameLoadTest() {
    setPackageRoots(*app.paths, root.engine());
    std::vector<FixtureSection> sections;
    for (const char* name : {"game", "hall", "test"}) {
      for (FixtureSection& section : scene_world::sceneSections(name)) {
        sections.push_back(section);
      }
    }
    // Only the first section is taken, which leaves the sky out, so this relies on sceneSections
    // putting the data section first.
    sections.push_back(scene_world::sceneSections("nosky").front());
    // The package has to be on disk, and the roots set, before the database is initialised below.
    root.writeFile("art.dat", makePackageFile("art.dat", mergeSections(sections)));
    // The result is kept because a fatal gtest assertion can't be used in a constructor. Each test
    // that loads scenes asserts it first.
    databaseReady = app.fileDatabase->init(false);
    // Loads are accepted only while a queued call is running; with false here every
    // requestLoadScene would be refused.
    core().setQueuedCallRunning(true);
  }
  ~SaveGameLoadTest() override {
    // The scenes go while the application is still alive, since members are destroyed only after
    // this body. The launch mode is a global setting and would otherwise carry over into the next
    // test.
    core().releaseScenes();
    setSceneLaunchMode(m_launchMode);
  }

  // Sections of the same extension joined into one.
  static std::vector<FixtureSection> mergeSections(const std::vector<FixtureSection>& sections) {
    std::vector<FixtureSection> merged;
    for (const FixtureSection& section : sections) {
      // A linear search by key keeps sections in order of first appearance. If two scenes each
      // bring keys a and b, the result is one a and one b, each with the first scene's files ahead
      // of the second's. Files of equal name are not dropped.
      auto it = merged.begin();
      while (it != merged.end() && it->key != section.key) ++it;
      if (it == merged.end()) {
        merged.push_back(section);
      } else {
        it->files.insert(it->files.end(), section.files.begin(), section.files.end());
      }
    }
    return merged;
  }

  SaveGame& core() { return *app.saveGame; }

  // Whether exactly one finish follows each start, in order, after `from`.
  static bool progressPaired(const LogCapture& log) {
    // Holds only 0 or 1. Start, finish, start, finish passes; a second start while one is open
    // fails at once, as does a finish with none open, and a start left open fails at the return. A
    // log with neither event passes too, so tests that need a load to show progress also count
    // kStart.
    int open = 0;
    for (const std::string& text : log.texts()) {
      if (text == kStart) {
        if (open != 0) return false;
        ++open;
      } else if (text == kFinish) {
        if (open != 1) return false;
        --open;
      }
    }
    return open == 0;
  }

  // The pushed scenes among the loaded ones.
  int pushedCount() {
    int pushed = 0;
    for (int32_t i = 0; i < int32_t(core().loadedScenes().size()); ++i) {
      // loadedScene gives null for a listed scene whose object is gone, and such an entry counts
      // as not pushed.
      if (Scene* scene = core().loadedScene(i)) pushed += scene->pushed() ? 1 : 0;
    }
    return pushed;
  }

  // Declared before app so that it is destroyed after it: the directory holding art.dat outlives
  // the application that uses it.
  TempDir root;
  Application app;
  bool databaseReady = false;
  // Read before the constructor body or a test can change the mode, so the destructor restores the
  // value found at the start.
  int32_t m_launchMode = sceneLaunchMode();
};

TEST_F(SaveGameLoadTest, LoadsASceneByNameAndMakesItCurrent) {
  ASSERT_TRUE(databaseReady);
  LogCapture log;
  EXPECT_TRUE(core().requestLoadScene("game"));
  const std::vector<std::string> texts = log.texts();
  EXPECT_EQ(2, log.count(kDashes)) << ::testing::PrintToString(texts);
  EXPECT_EQ(1, log.count("Start to load scene [game]"));
  EXPECT_EQ(1, log.count("Success load scene [game]"));
  EXPECT_EQ(1u, core().isRunning());
  EXPECT_EQ("game", core().scene);
  Scene* scene = core().currentScene();
  ASSERT_NE(nullptr, scene);
  EXPECT_STREQ("game", scene->name());
  EXPECT_TRUE(scene->pushed());
  // The free function and the sound system have to agree with the core about which scene is
  // current.
  EXPECT_EQ(scene, currentScene());
  EXPECT_EQ(scene, app.sound->scene());
  EXPECT_EQ(1, log.count(kStart));
  EXPECT_EQ(1, log.count(kFinish));
  EXPECT_TRUE(progressPaired(log));
  EXPECT_FALSE(core().sceneLoading);
  EXPECT_FALSE(app.scriptEngine->disabled());
  EXPECT_FALSE(core().progressActive());
}

TEST_F(SaveGameLoadTest, LoadingTheCurrentSceneAgainIsRefusedWithoutProgress) {
  ASSERT_TRUE(databaseReady);
  ASSERT_TRUE(core().requestLoadScene("game"));
  Scene* scene = core().currentScene();
  // Capturing starts after the first load, so that load's start and finish don't disturb the zero
  // counts below.
  LogCapture log;
  EXPECT_FALSE(core().requestLoadScene("game"));
  EXPECT_EQ(1, log.count("Can't load scene [game]: Already loaded"));
  // The refusal logs a reason and then this general message. The count is 1, although this text
  // also begins the line with the reason, because whole messages are compared.
  EXPECT_EQ(1, log.count("Can't load scene [game]"));
  EXPECT_EQ(0, log.count(kStart));
  EXPECT_EQ(0, log.count(kFinish));
  // A refused load clears the running flag even though the scene stays current and pushed.
  EXPECT_EQ(0u, core().isRunning());
  EXPECT_EQ(scene, core().currentScene());
  EXPECT_TRUE(scene->pushed());
  EXPECT_EQ(scene, app.sound->scene());
  EXPECT_FALSE(app.scriptEngine->disabled());
}

TEST_F(SaveGameLoadTest, ALoadedSceneBecomesCurrentWithoutBeingMadeAgain) {
  ASSERT_TRUE(databaseReady);
  ASSERT_TRUE(core().requestLoadScene("game"));
  Scene* game = core().currentScene();
  ASSERT_TRUE(core().requestLoadScene("hall"));
  Scene* hall = core().currentScene();
  ASSERT_NE(game, hall);
  EXPECT_FALSE(game->pushed());
  EXPECT_TRUE(hall->pushed());
  EXPECT_EQ(1, core().findLoadedScene("hall"));
  // The lookup is case-sensitive, and -1 means not found.
  EXPECT_EQ(-1, core().findLoadedScene("HALL"));

  LogCapture log;
  EXPECT_TRUE(core().requestLoadScene("game"));
  EXPECT_EQ(game, core().currentScene());
  // Switching back moves the index from 1 to 0 and leaves the list of two as it was.
  EXPECT_EQ(0, core().currentIndex());
  EXPECT_EQ(2u, core().loadedScenes().size());
  EXPECT_TRUE(game->pushed());
  EXPECT_FALSE(hall->pushed());
  EXPECT_EQ(1, log.count("Success load scene [game]"));
  EXPECT_TRUE(progressPaired(log));
}

TEST_F(SaveGameLoadTest, ANullNameLoadsTheSceneTest) {
  ASSERT_TRUE(databaseReady);
  LogCapture log;
  core().loadScene(nullptr);
  EXPECT_EQ(1, log.count("Start to load scene [test]"));
  EXPECT_EQ(1u, core().isRunning());
  ASSERT_NE(nullptr, core().currentScene());
  EXPECT_STREQ("test", core().currentScene()->name());
}

TEST_F(SaveGameLoadTest, AnOverlongNameIsKeptToTheNameLimitAndFoundAgain) {
  ASSERT_TRUE(databaseReady);
  const std::string name(300, 'x');
  LogCapture log;
  core().loadScene(name.c_str());
  ASSERT_EQ(1u, core().loadedScenes().size());
  const std::string kept = core().scene;
  EXPECT_LT(kept.size(), name.size());
  EXPECT_EQ(kept, core().loadedScene(0)->name());
  // The full 300 characters are passed again. The name has to be cut before it is compared with
  // the loaded ones, or it would match nothing and a second scene would be added.
  core().loadScene(name.c_str());
  EXPECT_EQ(1, log.count("Can't load scene [" + kept + "]: Already loaded"));
  EXPECT_EQ(1u, core().loadedScenes().size());
}

TEST_F(SaveGameLoadTest, ADirectLoadIsRefusedAndChangesNothing) {
  ASSERT_TRUE(databaseReady);
  core().setQueuedCallRunning(false);
  LogCapture log;
  EXPECT_FALSE(core().requestLoadScene("game"));
  EXPECT_EQ(1, log.count("Load NOT enabled from this script execution point (called from SCENE "
                         "object event handler), use delayed call instead)"));
  EXPECT_EQ(0, log.count("Start to load scene [game]"));
  EXPECT_TRUE(core().loadedScenes().empty());
  // The name from before any load is still there, so the refusal comes before the core stores the
  // requested one.
  EXPECT_EQ("mainmenu", core().scene);
}

TEST_F(SaveGameLoadTest, AMissingSkyGivesThePreviousSceneBack) {
  ASSERT_TRUE(databaseReady);
  ASSERT_TRUE(core().requestLoadScene("game"));
  Scene* game = core().currentScene();
  LogCapture log;
  EXPECT_FALSE(core().requestLoadScene("nosky"));
  EXPECT_EQ(1, log.count("Can't create new scene [nosky]"));
  EXPECT_EQ(1, log.count("Can't load scene [nosky]"));
  EXPECT_EQ(game, core().currentScene());
  EXPECT_TRUE(game->pushed());
  EXPECT_EQ(game, app.sound->scene());
  EXPECT_EQ(1u, core().loadedScenes().size());
  // Unlike the refusal of an already loaded scene, this failure comes after progress has started,
  // so a finish still has to follow.
  EXPECT_EQ(1, log.count(kStart));
  EXPECT_TRUE(progressPaired(log));
  EXPECT_FALSE(core().sceneLoading);
  EXPECT_FALSE(app.scriptEngine->disabled());
}

TEST_F(SaveGameLoadTest, AFailedInitialisationLeavesNothingOfTheScene) {
  ASSERT_TRUE(databaseReady);
  ASSERT_TRUE(core().requestLoadScene("game"));
  Scene* game = core().currentScene();
  // Taken with only "game" loaded, so an equal count after the failure shows that no object of
  // "hall" remains.
  const int32_t live = app.objects->liveCount();
  // In the full game's launch mode the scene needs its default light set
  // "hall_default", which no package holds.
  setSceneLaunchMode(6);
  LogCapture log;
  EXPECT_FALSE(core().requestLoadScene("hall"));
  EXPECT_EQ(1, log.count("\r\n\r\n>>CRITICAL ERROR:\r\n\r\n Failed scene [hall] initialization"))
      << ::testing::PrintToString(log.texts());
  EXPECT_EQ(1u, core().loadedScenes().size());
  EXPECT_EQ(game, core().currentScene());
  EXPECT_TRUE(game->pushed());
  EXPECT_EQ(live, app.objects->liveCount());
  EXPECT_EQ(1, log.count(kStart));
  EXPECT_TRUE(progressPaired(log));
}

TEST_F(SaveGameLoadTest, AFailedPushLeavesOneScenePushedAndTheNewOneLoaded) {
  ASSERT_TRUE(databaseReady);
  ASSERT_TRUE(core().requestLoadScene("game"));
  Scene* game = core().currentScene();
  ASSERT_TRUE(core().requestLoadScene("hall"));
  Scene* hall = core().currentScene();
  // "game" pushed from outside: loading it again cannot push it.
  ASSERT_TRUE(game->push());
  LogCapture log;
  EXPECT_FALSE(core().requestLoadScene("game"));
  EXPECT_EQ(1, log.count("Fail push current game scene")) << ::testing::PrintToString(log.texts());
  EXPECT_EQ(hall, core().currentScene());
  EXPECT_EQ(1, pushedCount());
  EXPECT_TRUE(hall->pushed());
  EXPECT_EQ(2u, core().loadedScenes().size());
  EXPECT_TRUE(progressPaired(log));
}

TEST_F(SaveGameLoadTest, GameOverReleasesEveryScene) {
  ASSERT_TRUE(databaseReady);
  ASSERT_TRUE(core().requestLoadScene("game"));
  ASSERT_TRUE(core().requestLoadScene("hall"));
  // Filled in only so that the checks below can see gameOver clear them.
  core().model = "m";
  core().save_file = "s";
  LogCapture log;
  EXPECT_TRUE(core().gameOver());
  EXPECT_EQ(1, log.count("----------------- Finalize current game ----------------------"));
  EXPECT_EQ(1, log.count("------------ Current game successfully finalized -------------"));
  EXPECT_TRUE(core().loadedScenes().empty());
  EXPECT_EQ(-1, core().currentIndex());
  EXPECT_EQ(nullptr, core().currentScene());
  EXPECT_EQ("", core().scene);
  EXPECT_EQ("", core().model);
  EXPECT_EQ("", core().save_file);
  EXPECT_EQ(nullptr, app.sound->scene());
  EXPECT_EQ(0, app.objects->liveCount());
  // The game runs on until the next load.
  EXPECT_EQ(1u, core().isRunning());
}

TEST_F(SaveGameLoadTest, AReleaseReportsAListedSceneThatIsGone) {
  ASSERT_TRUE(databaseReady);
  ASSERT_TRUE(core().requestLoadScene("game"));
  ASSERT_TRUE(core().requestLoadScene("hall"));
  Scene* game = core().loadedScene(0);
  // Deleted behind the core's back: entry 0 stays in the list but its handle no longer resolves.
  // "hall" is the pushed scene, so the one deleted here is not in use.
  game->release();
  delete game;
  LogCapture log;
  EXPECT_EQ(nullptr, core().loadedScene(0));
  EXPECT_EQ(-1, core().findLoadedScene("game"));
  // The missing entry is reported but doesn't stop the release, which goes on to "hall" at index 1
  // and still succeeds.
  EXPECT_TRUE(core().releaseScenes());
  EXPECT_EQ(1, log.count("Can't find scene object [0]"));
  EXPECT_EQ(0, log.count("Can't find scene object [1]"));
  EXPECT_TRUE(core().loadedScenes().empty());
}

TEST_F(SaveGameLoadTest, GameOverFromAnEventHandlerIsReportedButRuns) {
  ASSERT_TRUE(databaseReady);
  ASSERT_TRUE(core().requestLoadScene("game"));
  // Switched off only after the load, which would itself be refused otherwise.
  core().setQueuedCallRunning(false);
  LogCapture log;
  // Where requestLoadScene refuses in this state, gameOver logs its message and carries on with
  // the release.
  EXPECT_TRUE(core().gameOver());
  EXPECT_EQ(1, log.count("Game over NOT  enabled from this execution point (called from SCENE "
                         "object event handler), use delayed call instead)"));
  EXPECT_TRUE(core().loadedScenes().empty());
}

TEST_F(SaveGameLoadTest, InitialisingEngineDataReportsAMissingInitializeEvent) {
  LogCapture log;
  // Progress is opened by hand because initializeEngineData is expected to end it, even when the
  // initialize event is missing.
  core().startProgress();
  core().initializeEngineData();
  EXPECT_EQ(1, log.count("Event [game.onInitialize] not initialized"));
  EXPECT_FALSE(core().progressActive());
  EXPECT_TRUE(progressPaired(log));
}

}  // namespace
