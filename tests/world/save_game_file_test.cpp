// Saving and loading a whole game through a save file: a scene loaded by
// name with its models written by the application's body, then loaded back
// in place of what runs, with the handles resolving again, the scene pushed
// by the loader and the interface's camera mode Stillframe.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "characters/companion_trail_settings.h"
#include "core/camera_modes.h"
#include "core/memory_stream.h"
#include "objects/model.h"
#include "objects/object_repository.h"
#include "platform/clock.h"
#include "script/script_variables.h"
#include "tests/objects/test_game_objects.h"
#include "tests/support/package_roots.h"
#include "tests/support/stream_mutator.h"
#include "tests/world/scene_world_fixture.h"
#include "world/game_ini_keys.h"
#include "world/save_file.h"
#include "world/save_game.h"
#include "world/scene.h"
#include "world/scene_services.h"
#include "world/scene_triggers.h"

namespace {

// A saved handle list: u32 count, then each handle's u32.
std::string handleList(const std::vector<uint32_t>& handles) {
  std::string bytes;
  auto u32 = [&bytes](uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes += char((v >> (8 * i)) & 0xFF);
  };
  u32(uint32_t(handles.size()));
  for (uint32_t v : handles) u32(v);
  return bytes;
}

// The fake clock lets the input drains' waits pass at once.
struct FakeClock {
  FakeClock() { platform::test::installFakeClock(5.0); }
  ~FakeClock() { platform::test::removeFakeClock(); }
};

class SaveGameFileTest : public ::testing::Test {
 protected:
  SaveGameFileTest() {
    setPackageRoots(*app.paths, root.engine());
    app.paths->set(PATH_APP_DATA, root.engine());
    app.paths->set(PATH_USER_FOLDER_NAME, "user");
    readSaveGameIniKeys();
    std::unique_ptr<ZelkModelDefault> crate = scene_world::makeModel({"box", "lid"});
    std::vector<FixtureSection> sections = scene_world::modelSections({{"crate", crate.get()}});
    crate->release();
    for (const char* name : {"game", "hall"}) {
      for (FixtureSection& section : scene_world::loadableSceneSections(
               name, {{"crate_1", "crate", {0, 0, -4}}, {"crate_2", "crate", {2, 0, -4}}})) {
        sections.push_back(section);
      }
    }
    root.writeFile("art.dat", makePackageFile("art.dat", merged(sections)));
    databaseReady = app.fileDatabase->init(false);
    app.scriptVariables->loadDefaults();
    core().setQueuedCallRunning(true);
    // The program's play-game launch: a scene's default light set is
    // "<scene>_default".
    setSceneLaunchMode(11);
  }
  ~SaveGameFileTest() override {
    core().releaseScenes();
    setSceneLaunchMode(m_launchMode);
    // A loaded scene's companion trail sets the teleport ranges it stored
    // (mutated bodies store any): the next test starts from the ones this
    // one found.
    companionSettings() = m_companion;
  }

  // Writes "user/save/<name>.sav" around a body: an empty header, the body
  // packed at level 6 and the trailer titled `title`.
  void writeSaveAround(const std::string& body, const char* name, const char16_t* title) {
    MemoryStream file;
    SaveHeader header;
    ASSERT_GE(header.write(file), 0);
    MemoryStream packed;
    packed.write(body.data(), int32_t(body.size()));
    ASSERT_GE(packed.writeBlock(file, true, 6), 0);
    ASSERT_GE(writeSaveTrailer(file, title, 0), 0);
    root.writeFile(std::string("user/save/") + name + ".sav",
                   std::string(reinterpret_cast<const char*>(file.buffer()), size_t(file.size())));
  }

  static std::vector<FixtureSection> merged(const std::vector<FixtureSection>& sections) {
    std::vector<FixtureSection> out;
    for (const FixtureSection& section : sections) {
      auto it = out.begin();
      while (it != out.end() && it->key != section.key) ++it;
      if (it == out.end()) {
        out.push_back(section);
      } else {
        for (const FixtureFile& file : section.files) {
          bool present = false;
          for (const FixtureFile& have : it->files) present = present || have.name == file.name;
          if (!present) it->files.push_back(file);
        }
      }
    }
    return out;
  }

  SaveGame& core() { return *app.saveGame; }

  // The names of the scene's models, in its list order.
  static std::vector<std::string> modelNames(Scene& scene) {
    std::vector<std::string> names;
    for (const ObjectHandle& handle : scene.models()) {
      if (auto* model = dynamic_cast<Model*>(handle.get())) names.push_back(model->instanceName());
    }
    return names;
  }

  FakeClock clock;
  TempDir root;
  Application app;
  bool databaseReady = false;
  int32_t m_launchMode = sceneLaunchMode();
  CompanionSettings m_companion = companionSettings();
};

}  // namespace

TEST_F(SaveGameFileTest, ALoadedSceneComesBackFromItsSaveFile) {
  ASSERT_TRUE(databaseReady);
  ASSERT_TRUE(core().requestLoadScene("game"));
  Scene* before = core().currentScene();
  ASSERT_NE(nullptr, before);
  const std::vector<std::string> names = modelNames(*before);
  ASSERT_EQ((std::vector<std::string>{"crate_1", "crate_2"}), names);
  const ObjectHandle sceneHandle(before);
  const std::vector<ObjectHandle> models = before->models();
  core().storedTime = 4.5;
  {
    LogCapture saving;
    ASSERT_TRUE(core().saveGame("slot1", nullptr)) << ::testing::PrintToString(saving.texts());
  }

  core().storedTime = 0.0;
  app.cameras.cameraMode = CAMERA_MODE_OBSERVER;
  LogCapture log;
  core().loadGame("slot1");
  ASSERT_TRUE(core().isRunning()) << ::testing::PrintToString(log.texts());
  EXPECT_TRUE(log.has(
      "----------------------------------- SUCCESS LOADED GAME [slot1] "
      "---------------------------------------------"));
  EXPECT_EQ(4.5, core().storedTime);
  EXPECT_EQ("game", core().scene);
  Scene* after = core().currentScene();
  ASSERT_NE(nullptr, after);
  EXPECT_STREQ("game", after->name());
  EXPECT_TRUE(after->pushed());
  EXPECT_EQ(sceneHandle.value(), ObjectHandle(after).value());
  EXPECT_EQ(names, modelNames(*after));
  ASSERT_EQ(models.size(), after->models().size());
  for (size_t i = 0; i < models.size(); ++i) {
    EXPECT_EQ(models[i].value(), after->models()[i].value());
    EXPECT_NE(nullptr, dynamic_cast<Model*>(after->models()[i].get()));
  }
  EXPECT_EQ(CAMERA_MODE_STILLFRAME, app.cameras.cameraMode);
  EXPECT_FALSE(core().sceneLoading);
  EXPECT_FALSE(core().progressActive());
}

TEST_F(SaveGameFileTest, EveryLoadedSceneAndTheCurrentIndexComeBack) {
  ASSERT_TRUE(databaseReady);
  ASSERT_TRUE(core().requestLoadScene("game"));
  ASSERT_TRUE(core().requestLoadScene("hall"));
  ASSERT_EQ(2u, core().loadedScenes().size());
  ASSERT_EQ(1, core().currentIndex());
  ASSERT_TRUE(core().saveGame("two", nullptr));
  core().loadGame("two");
  ASSERT_TRUE(core().isRunning());
  ASSERT_EQ(2u, core().loadedScenes().size());
  EXPECT_EQ(1, core().currentIndex());
  ASSERT_NE(nullptr, core().loadedScene(0));
  EXPECT_STREQ("game", core().loadedScene(0)->name());
  EXPECT_FALSE(core().loadedScene(0)->pushed());
  ASSERT_NE(nullptr, core().loadedScene(1));
  EXPECT_STREQ("hall", core().loadedScene(1)->name());
  EXPECT_TRUE(core().loadedScene(1)->pushed());
}

TEST_F(SaveGameFileTest, ASaveOfTheRunningGameLoadsAgainAndAgain) {
  ASSERT_TRUE(databaseReady);
  ASSERT_TRUE(core().requestLoadScene("game"));
  ASSERT_TRUE(core().saveGame("slot1", nullptr));
  for (int i = 0; i < 3; ++i) {
    core().loadGame("slot1");
    ASSERT_TRUE(core().isRunning()) << i;
    ASSERT_TRUE(core().saveGame("slot1", nullptr)) << i;
  }
  ASSERT_NE(nullptr, core().currentScene());
  EXPECT_EQ(2u, core().currentScene()->models().size());
}

// Saving and loading keep their working memory from one to the next: each
// save file holds exactly the body of the game at its save, a larger one
// before it leaving nothing behind, and a smaller file read after a larger
// one loads as it was written.
TEST_F(SaveGameFileTest, KeptWorkingMemoryLeavesNothingOfTheLastSaveOrLoad) {
  ASSERT_TRUE(databaseReady);
  // The body stored in a save file, unpacked.
  auto bodyOf = [](const std::string& file) {
    MemoryStream whole(file.data(), int32_t(file.size()));
    SaveHeader header;
    if (header.read(whole) < 0) return std::string("no header");
    const int32_t start = whole.tell();
    const int32_t end = saveTrailerStart(whole);
    if (end <= start) return std::string("no body");
    MemoryStream region(file.data() + start, end - start);
    MemoryStream body;
    if (body.readBlock(true, region, end - start) < 0) return std::string("broken body");
    return std::string(reinterpret_cast<const char*>(body.buffer()), size_t(body.size()));
  };
  auto currentBody = [this] {
    MemoryStream stream;
    EXPECT_GT(app.savedBody.saveState(stream), 0);
    return std::string(reinterpret_cast<const char*>(stream.buffer()), size_t(stream.size()));
  };

  ASSERT_TRUE(core().requestLoadScene("game"));
  ASSERT_TRUE(core().requestLoadScene("hall"));
  ASSERT_TRUE(core().saveGame("large", nullptr));
  const std::string large = bodyOf(root.readFile("user/save/large.sav"));
  EXPECT_EQ(currentBody(), large);

  core().releaseScenes();
  ASSERT_TRUE(core().requestLoadScene("game"));
  ASSERT_TRUE(core().saveGame("small", nullptr));
  const std::string small = bodyOf(root.readFile("user/save/small.sav"));
  EXPECT_EQ(currentBody(), small);
  ASSERT_LT(small.size(), large.size());

  core().loadGame("large");
  ASSERT_TRUE(core().isRunning());
  EXPECT_EQ(2u, core().loadedScenes().size());
  core().loadGame("small");
  ASSERT_TRUE(core().isRunning());
  EXPECT_EQ(1u, core().loadedScenes().size());
  ASSERT_NE(nullptr, core().currentScene());
  EXPECT_EQ(2u, core().currentScene()->models().size());
}

TEST_F(SaveGameFileTest, ABodyHoldingATriggerFailsTheLoadAndReleasesTheGame) {
  ASSERT_TRUE(databaseReady);
  ASSERT_TRUE(core().requestLoadScene("game"));
  Scene* scene = core().currentScene();
  ASSERT_NE(nullptr, scene);
  // The repository owns it from here on and deletes it with the game.
  new TestObject(GameObjectType_TRIGGER, "door", "door_1", ObjectHandle(scene));
  ASSERT_TRUE(core().saveGame("slot1", nullptr));
  LogCapture log;
  core().loadGame("slot1");
  EXPECT_FALSE(core().isRunning());
  EXPECT_TRUE(log.contains("Invalid trigger type [door] for loading"));
  EXPECT_TRUE(log.has("Fail to load game from file [" + app.paths->get(PATH_SAVE_FOLDER) +
                      "\\slot1.sav]"));
  EXPECT_TRUE(log.has("Event [game.onFinishProgress] not initialized"));
  EXPECT_FALSE(core().progressActive());
  EXPECT_FALSE(core().sceneLoading);
  EXPECT_TRUE(core().loadedScenes().empty());
  EXPECT_EQ(nullptr, core().currentScene());
}

TEST_F(SaveGameFileTest, MutatedBodiesOfASceneLoadOrFailCleanly) {
  ASSERT_TRUE(databaseReady);
  ASSERT_TRUE(core().requestLoadScene("game"));
  MemoryStream saved;
  ASSERT_GT(app.savedBody.saveState(saved), 0);
  const std::string body(reinterpret_cast<const char*>(saved.buffer()), size_t(saved.size()));
  // The object section lies at the end of the body: its records are where
  // most of the mutations go.
  for (uint32_t seed = 1; seed <= 120; ++seed) {
    StreamMutator mutator(seed);
    const size_t countAt = body.size() - 1 - mutator.next(uint32_t(body.size() / 2));
    writeSaveAround(mutator.mutate(body, countAt), "fuzz", u"fuzz");
    Scene* before = core().currentScene();
    LogCapture log;
    core().loadGame("fuzz");
    bool error = false;
    bool headerRefused = false;
    for (const LogMessage& message : log.messages()) {
      error = error || message.level <= LOG_ERROR;
      headerRefused = headerRefused || message.text.find("Can't load game header") == 0;
    }
    EXPECT_TRUE(core().isRunning() || error) << seed;
    EXPECT_FALSE(core().sceneLoading) << seed;
    EXPECT_FALSE(core().progressActive()) << seed;
    if (headerRefused) {
      // A file refused before anything is released leaves the game's scene.
      EXPECT_EQ(before, core().currentScene()) << seed;
    } else if (!core().isRunning()) {
      EXPECT_EQ(nullptr, core().currentScene()) << seed;
    }
  }
}

// A scene's payload lists the models it owns; each model's record names
// its scene. A body whose list leaves out a model its record gives to the
// scene (the list naming another model twice instead, so that no length
// changes) fails the load: such a model would outlive the scene it points
// to once the scene releases what it lists.
TEST_F(SaveGameFileTest, AModelItsSceneDoesNotListFailsTheLoad) {
  ASSERT_TRUE(databaseReady);
  ASSERT_TRUE(core().requestLoadScene("game"));
  const std::vector<ObjectHandle> models = core().currentScene()->models();
  ASSERT_EQ(2u, models.size());
  MemoryStream saved;
  ASSERT_GT(app.savedBody.saveState(saved), 0);
  const std::string body(reinterpret_cast<const char*>(saved.buffer()), size_t(saved.size()));
  const uint32_t first = models[0].value(), second = models[1].value();
  const std::string listed = handleList({first, second});
  const size_t at = body.find(listed);
  ASSERT_NE(std::string::npos, at);
  ASSERT_EQ(std::string::npos, body.find(listed, at + 1));
  for (const std::string& replaced : {handleList({first, first}), handleList({second, second})}) {
    std::string mutated = body;
    mutated.replace(at, replaced.size(), replaced);
    writeSaveAround(mutated, "unlisted", u"unlisted");
    LogCapture log;
    core().loadGame("unlisted");
    EXPECT_TRUE(log.has("Model [crate] for loading is not listed by its scene"))
        << ::testing::PrintToString(log.texts());
    EXPECT_FALSE(core().isRunning());
    EXPECT_FALSE(core().sceneLoading);
    EXPECT_FALSE(core().progressActive());
    EXPECT_EQ(nullptr, core().currentScene());
    EXPECT_TRUE(core().loadedScenes().empty());
    // The game starts again for the next case.
    ASSERT_TRUE(core().requestLoadScene("game"));
  }
}

// A scene's trigger list comes from the saved payload before the objects
// it names exist again, so it may name anything: the set pushes, pops,
// finds and deletes only the triggers its scene owns, never the scene, a
// model, an object of another kind or another owner's trigger.
TEST_F(SaveGameFileTest, TheTriggerSetTouchesOnlyTheScenesOwnTriggers) {
  ASSERT_TRUE(databaseReady);
  ASSERT_TRUE(core().requestLoadScene("game"));
  Scene* scene = core().currentScene();
  ASSERT_NE(nullptr, scene);
  ASSERT_EQ(2u, scene->models().size());
  std::vector<std::string> deleted;
  auto made = [&deleted](GameObjectType type, const char* instance, ObjectHandle owner) {
    auto* object = new TestObject(type, "door", instance, owner);
    object->deletions = &deleted;
    return ObjectHandle(object);
  };
  const ObjectHandle own = made(GameObjectType_TRIGGER, "own", ObjectHandle(scene));
  const ObjectHandle ownerless = made(GameObjectType_TRIGGER, "ownerless", ObjectHandle());
  const ObjectHandle sound = made(GameObjectType_SOUND, "sound", ObjectHandle(scene));
  const struct {
    const char* what;
    ObjectHandle handle;
  } named[] = {
      {"the scene", ObjectHandle(scene)},
      {"a model", scene->models()[0]},
      {"a sound of the scene", sound},
      {"a trigger of no scene", ownerless},
      {"an empty slot", ObjectHandle(0x00FFFFF0u)},
      {"the scene's trigger", own},
      {"the scene's trigger again", own},
  };
  std::vector<uint32_t> handles;
  for (const auto& entry : named) handles.push_back(entry.handle.value());
  const std::string bytes = handleList(handles);
  MemoryStream in(bytes.data(), int32_t(bytes.size()));
  ASSERT_EQ(int32_t(bytes.size()), scene->triggers().read(in));
  EXPECT_EQ(own, scene->triggers().find("own"));
  EXPECT_EQ(5, scene->triggers().indexOf("own"));
  for (const char* name : {"ownerless", "sound", "game", "crate_1"}) {
    EXPECT_TRUE(scene->triggers().find(name).isNull()) << name;
  }
  EXPECT_TRUE(scene->triggers().pushAll());
  EXPECT_TRUE(scene->triggers().popAll());
  scene->triggers().releaseAll();
  EXPECT_EQ((std::vector<std::string>{"own"}), deleted);
  EXPECT_EQ(scene, core().currentScene());
  EXPECT_EQ((std::vector<std::string>{"crate_1", "crate_2"}), modelNames(*scene));
  EXPECT_NE(nullptr, ownerless.get());
  EXPECT_NE(nullptr, sound.get());
  // The game's release deletes what no scene held.
  core().releaseScenes();
  std::sort(deleted.begin(), deleted.end());
  EXPECT_EQ((std::vector<std::string>{"own", "ownerless", "sound"}), deleted);
}
