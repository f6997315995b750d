// The scene's screen actions: the selected screen and its messages, the hit
// test (cells, orders, quest states, the screen sprite's elements), the
// registration with the resource, the flag switches and cursor, the saved
// record, and the loaded data that the scene hands out.
#include "world/scene_screen_actions.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/memory_stream.h"
#include "objects/sprite.h"
#include "render/world_data_managers.h"
#include "tests/render/world_data_fixture.h"
#include "tests/support/le_bytes.h"
#include "tests/support/stream_mutator.h"
#include "tests/world/scene_sprites_fixture.h"
#include "tests/world/scene_world_fixture.h"
#include "world/scene.h"
#include "world/scene_services.h"
#include "world/screen_action_data.h"

namespace {

// Quest object actions by object name, for the life of a test; objects not
// listed have the action of a new record (-1).
class ScopedObjectActions {
 public:
  ScopedObjectActions() : m_saved(screenActionServices()) {
    current() = this;
    screenActionServices().objectAction = [](const char* object) {
      ScopedObjectActions* self = current();
      self->asked.push_back(object);
      auto at = self->actions.find(object);
      return at == self->actions.end() ? -1 : at->second;
    };
    screenActionServices().screenSwitched = [] { ++current()->switches; };
  }
  ~ScopedObjectActions() {
    screenActionServices() = m_saved;
    current() = nullptr;
  }
  ScopedObjectActions(const ScopedObjectActions&) = delete;
  ScopedObjectActions& operator=(const ScopedObjectActions&) = delete;

  std::map<std::string, int32_t> actions;
  std::vector<std::string> asked;
  int switches = 0;

 private:
  static ScopedObjectActions*& current() {
    static ScopedObjectActions* active = nullptr;
    return active;
  }
  ScreenActionServices m_saved;
};

ScreenActionLayer actionLayer(const char* name, int32_t order,
                              std::initializer_list<std::pair<int32_t, int32_t>> cells) {
  ScreenActionLayer layer;
  layer.name = name;
  layer.order = order;
  for (const auto& cell : cells) layer.setCell(cell.first, cell.second, true);
  return layer;
}

// A resource item holding `data` as if its header had been read.
struct LoadedActions {
  explicit LoadedActions(std::vector<ScreenActionScreen> screens) : item("game") {
    auto* data = new ScreenActionData;
    for (ScreenActionScreen& screen : screens) data->insertScreen(std::move(screen));
    item.holder.resource = data;
    item.holder.flags |= ResourceHolderBase::kHeaderLoaded;
  }
  ScreenActionData& data() { return *static_cast<ScreenActionData*>(item.holder.resource); }

  ScreenActionResource item;
};

ScreenActionScreen actionScreen(const char* name, std::vector<ScreenActionLayer> layers) {
  ScreenActionScreen screen;
  screen.name = name;
  for (ScreenActionLayer& layer : layers) screen.insertLayer(std::move(layer));
  return screen;
}

TEST(SceneScreenActionsTest, SelectingAScreenByItsExactName) {
  ScopedObjectActions quests;
  LoadedActions loaded({actionScreen("deck", {}), actionScreen("cabin", {})});
  SceneScreenActions actions(nullptr, "game", &loaded.item);
  EXPECT_EQ(nullptr, actions.currentScreen());
  const struct {
    const char* name;
    bool selected;
    const char* current;
    const char* message;
  } cases[] = {
      {"cabin", true, "cabin", nullptr},
      {"Deck", false, "cabin", "Can't select screen [Deck]: screen with specified name NOT exist"},
      {"deck", true, "deck", nullptr},
      {"", false, "deck", "Can't select screen []: screen with specified name NOT exist"},
      {nullptr, true, "", nullptr},
  };
  int switches = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name ? c.name : "null");
    LogCapture log;
    EXPECT_EQ(c.selected, actions.selectScreen(c.name));
    EXPECT_EQ(c.current, actions.selectedScreen());
    if (c.message) {
      EXPECT_TRUE(log.has(c.message)) << ::testing::PrintToString(log.texts());
    }
    if (c.selected && c.name) ++switches;
    EXPECT_EQ(switches, quests.switches);
  }
  // The selection is a name: data changed under it is noticed.
  ASSERT_TRUE(actions.selectScreen("deck"));
  loaded.data().screens.erase(loaded.data().screens.begin() + loaded.data().findScreen("deck"));
  LogCapture log;
  EXPECT_EQ(nullptr, actions.currentScreen());
  EXPECT_TRUE(log.has("Current selected screen is invalid: Maybe screens structure changed?"));
}

TEST(SceneScreenActionsTest, WithoutDataNothingIsSelectedOrHit) {
  SceneScreenActions actions(nullptr, "game", nullptr);
  LogCapture log;
  EXPECT_FALSE(actions.selectScreen("deck"));
  EXPECT_TRUE(log.has("Can't load screen data source"));
  actions.setSelectedScreen("deck");
  EXPECT_EQ(nullptr, actions.currentScreen());
  EXPECT_EQ(-1, actions.hitTest(0, 0));
  EXPECT_EQ(nullptr, actions.data());
}

TEST(SceneScreenActionsTest, TheHitTestTakesTheHighestActiveOrder) {
  ScopedObjectActions quests;
  // Layers in name order: a (5), b (5), c (7), d (5), off (9).
  LoadedActions loaded({actionScreen(
      "deck", {actionLayer("a", 5, {{0, 0}, {1, 0}, {319, 255}}), actionLayer("b", 5, {{0, 0}}),
               actionLayer("c", 7, {{1, 0}, {2, 0}}), actionLayer("d", 5, {{2, 0}, {3, 0}}),
               actionLayer("off", 9, {{0, 0}, {3, 0}})})});
  for (const char* object : {"a", "b", "c", "d"}) quests.actions[object] = 0;
  SceneScreenActions actions(nullptr, "game", &loaded.item);
  EXPECT_EQ(-1, actions.hitTest(0, 0));  // no screen selected
  ASSERT_TRUE(actions.selectScreen("deck"));
  const struct {
    int32_t x, y;
    int32_t layer;
  } cases[] = {
      {0, 0, 1},      // a and b at 5: the later one; "off" (9) has no state
      {1, 0, 2},      // c (7) beats a (5) though it comes later
      {2, 0, 2},      // c (7) beats d (5) though d comes later
      {3, 0, 3},      // d alone once "off" is inactive
      {4, 0, -1},     // no cell set
      {319, 255, 0},  // the last cell
      {320, 0, -1},  {0, 256, -1}, {-1, 0, -1}, {0, -1, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
    EXPECT_EQ(c.layer, actions.hitTest(c.x, c.y));
  }
  // The state decides at each test: -1 never hits, 0 does.
  quests.actions["off"] = -1;
  EXPECT_EQ(3, actions.hitTest(3, 0));
  quests.actions["off"] = 0;
  EXPECT_EQ(4, actions.hitTest(3, 0));
  EXPECT_EQ(4, actions.hitTest(0, 0));
}

TEST(SceneScreenActionsTest, TheObjectNameComesFromTheLayerName) {
  ScopedObjectActions quests;
  const struct {
    const char* layer;
    const char* object;
  } cases[] = {
      {"door_hint", "door_hint"}, {"hint:door", "door"}, {":door", ":door"},
      {"q:door=open", "door"},    {"door=open", "door"}, {"=open", "=open"},
      {"q:=open", "=open"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.layer);
    quests.asked.clear();
    ScreenActionLayer layer = actionLayer(c.layer, 0, {});
    EXPECT_FALSE(layer.isActive(nullptr, "screen_1"));
    ASSERT_EQ(1u, quests.asked.size());
    EXPECT_EQ(c.object, quests.asked[0]);
  }
  // Without a quest runtime no state exists.
  ScreenActionServices saved = screenActionServices();
  screenActionServices().objectAction = nullptr;
  EXPECT_FALSE(actionLayer("door_hint", 0, {}).isActive(nullptr, "screen_1"));
  screenActionServices() = saved;
}

class ScreenActionSpritesTest : public SeamSpritesTest {
 protected:
  ScreenActionSpritesTest() {
    addSpriteData("actions_screen", {"door", "door=open", "gate=left", "gate=right", "bar"},
                  textures);
  }
};

TEST_F(ScreenActionSpritesTest, SpriteLayersFollowTheScreenSpritesElements) {
  ASSERT_TRUE(databaseReady);
  ScopedObjectActions quests;
  for (const char* object : {"door", "gate", "Gate", "wall"}) quests.actions[object] = 0;
  Scene scene("game");
  Sprite* sprite = scene.createSprite("actions_screen", "screen_1", Matrix34(1.0f));
  ASSERT_NE(nullptr, sprite);
  auto show = [sprite](const char* element, bool on) {
    sprite->setElementVisibleAt(sprite->findElement(element), on);
  };
  const struct {
    const char* layer;
    std::vector<const char*> shown;
    bool active;
    const char* message;
  } cases[] = {
      {"spr:door=open", {"door=open"}, true, nullptr},
      {"spr:door=open", {"door"}, false, nullptr},
      {"spr:door", {"door"}, true, nullptr},
      {"spr:door", {"door=open"}, false, nullptr},  // the element "door" decides
      {"spr:gate", {"gate=right"}, true, nullptr},
      {"spr:gate", {}, false, nullptr},
      {"spr:Gate", {"gate=left"}, true, nullptr},  // element names are lower-case
      {"spr:wall", {"bar"}, false, "Expected 1:N linked sprite with name [wall=???]"},
      {"spr:gate=up",
       {"gate=left"},
       false,
       "Expected full 1:1 linked sprite [gate=up] for layer [spr:gate=up]"},
      {"door_hint", {}, false, nullptr},  // no state for the object
      {"gate", {}, true, nullptr},        // not a sprite layer
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.layer << " " << c.shown.size());
    for (const char* element : {"door", "door=open", "gate=left", "gate=right", "bar"}) {
      show(element, false);
    }
    for (const char* element : c.shown) show(element, true);
    LogCapture log;
    EXPECT_EQ(c.active, actionLayer(c.layer, 0, {}).isActive(&scene, "screen_1"));
    if (c.message) {
      EXPECT_TRUE(log.has(c.message)) << ::testing::PrintToString(log.texts());
    }
  }
  // A screen without its sprite.
  LogCapture log;
  EXPECT_FALSE(actionLayer("spr:door", 0, {}).isActive(&scene, "screen_2"));
  EXPECT_TRUE(log.has("Can't find game sprite with name [screen_2]"));
  EXPECT_TRUE(scene.release());
}

TEST_F(ScreenActionSpritesTest, TheScreenSpriteIsNamedByTheSelection) {
  ASSERT_TRUE(databaseReady);
  Scene scene("game");
  Sprite* first = scene.createSprite("actions_screen", "screen_1", Matrix34(1.0f));
  Sprite* second = scene.createSprite("actions_screen", "screen_2", Matrix34(1.0f));
  ASSERT_TRUE(first && second);
  EXPECT_EQ(nullptr, scene.currentScreen());
  scene.screenActions()->setSelectedScreen("screen_2");
  EXPECT_EQ(second, scene.currentScreen());
  scene.screenActions()->setSelectedScreen("screen_3");
  EXPECT_EQ(nullptr, scene.currentScreen());
  scene.setCurrentScreen(first);
  EXPECT_EQ("screen_1", scene.screenActions()->selectedScreen());
  EXPECT_EQ(first, scene.currentScreen());
  EXPECT_TRUE(scene.release());
}

TEST(SceneScreenActionsTest, PushAndPopGoThroughTheResourceList) {
  LoadedActions loaded({});
  {
    SceneScreenActions actions(nullptr, "game", &loaded.item);
    EXPECT_STREQ("game", actions.name());
    ASSERT_TRUE(actions.push());
    EXPECT_TRUE(actions.pushed());
    EXPECT_EQ(1, loaded.item.referrerCount());
    LogCapture log;
    EXPECT_FALSE(actions.push());
    EXPECT_TRUE(log.has("Can't push actions data [game] twice"));
    ASSERT_TRUE(actions.pop());
    EXPECT_EQ(0, loaded.item.referrerCount());
    EXPECT_FALSE(actions.pop());
    EXPECT_TRUE(log.has("Can't pop actions data [game]: push first"));
    ASSERT_TRUE(actions.push());
    // Destroyed while pushed: reported and popped.
    log.clear();
  }
  EXPECT_EQ(0, loaded.item.referrerCount());
  {
    LogCapture log;
    {
      SceneScreenActions actions(nullptr, "game", &loaded.item);
      ASSERT_TRUE(actions.push());
    }
    EXPECT_TRUE(log.has("Found unreleased scene action data [game]"));
  }
  // An invalid resource refuses the push.
  loaded.item.holder.flags |= ResourceHolderBase::kBusy;
  SceneScreenActions actions(nullptr, "game", &loaded.item);
  LogCapture log;
  EXPECT_FALSE(actions.push());
  EXPECT_TRUE(log.has("Can't push actions data: resourse [game] is invalid"));
  EXPECT_TRUE(log.has("Can't push actions data instance to actions resource repository"));
  EXPECT_FALSE(actions.pushed());
}

TEST(SceneScreenActionsTest, CursorAndFlagSwitches) {
  Scene scene("game");
  SceneScreenActions* actions = scene.screenActions();
  ASSERT_NE(nullptr, actions);
  EXPECT_EQ(0, actions->cursor);
  EXPECT_EQ(-1, actions->reserved[0]);
  EXPECT_EQ(-1, actions->reserved[1]);

  // Each switch changes only its own bits.
  constexpr uint32_t kOther = 0x1 | 0x20;
  actions->flags = kOther;
  const struct {
    const char* step;
    void (*run)(SceneScreenActions&);
    uint32_t flags;
  } steps[] = {
      {"flag 4 on", [](SceneScreenActions& a) { a.setFlag4(true); }, SceneScreenActions::kFlag4},
      {"hidden", [](SceneScreenActions& a) { a.setVisible(false); },
       SceneScreenActions::kFlag4 | SceneScreenActions::kHidden},
      {"shown", [](SceneScreenActions& a) { a.setVisible(true); },
       SceneScreenActions::kFlag4 | SceneScreenActions::kVisible},
      {"flag 4 off", [](SceneScreenActions& a) { a.setFlag4(false); },
       SceneScreenActions::kVisible},
      {"hidden again", [](SceneScreenActions& a) { a.setVisible(false); },
       SceneScreenActions::kHidden},
      {"cleared", [](SceneScreenActions& a) { a.clearVisible(); }, 0u},
      {"cleared twice", [](SceneScreenActions& a) { a.clearVisible(); }, 0u},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.step);
    step.run(*actions);
    EXPECT_EQ(kOther | step.flags, actions->flags);
  }
}

TEST(SceneScreenActionsTest, TheSavedRecordRoundTrips) {
  SceneScreenActions actions(nullptr, "game", nullptr);
  ASSERT_TRUE(actions.push());
  actions.setSelectedScreen("screen_1");
  actions.flags |= SceneScreenActions::kFlag4 | 0x100;
  actions.cursor = 7;
  actions.reserved[0] = 11;
  // u16 name length, name, u32 flags, i32 cursor, two i32.
  LeBytes expected;
  expected.text("screen_1").u32(0x2 | 0x4 | 0x100).i32(7).i32(11).i32(-1);
  MemoryStream out;
  ASSERT_EQ(int32_t(expected.bytes.size()), actions.write(out));
  EXPECT_EQ(expected.bytes, std::string(out.buffer(), out.buffer() + out.size()));

  // Loading clears the pushed bit read; a set not pushed stays so.
  SceneScreenActions back(nullptr, "game", nullptr);
  MemoryStream in(expected.bytes.data(), int32_t(expected.bytes.size()));
  ASSERT_EQ(int32_t(expected.bytes.size()), back.read(in));
  EXPECT_FALSE(back.pushed());
  EXPECT_EQ(0x4u | 0x100u, back.flags);
  EXPECT_EQ("screen_1", back.selectedScreen());
  EXPECT_EQ(7, back.cursor);
  EXPECT_EQ(11, back.reserved[0]);
  EXPECT_EQ(-1, back.reserved[1]);

  // A scene without a set writes an empty record.
  LeBytes empty;
  empty.u16(0).u32(0).i32(0).i32(-1).i32(-1);
  MemoryStream none;
  ASSERT_EQ(int32_t(empty.bytes.size()), SceneScreenActions::writeEmpty(none));
  EXPECT_EQ(empty.bytes, std::string(none.buffer(), none.buffer() + none.size()));

  // Cut records fail without changing the set; a 200-byte name is cut.
  for (size_t cut = 0; cut < expected.bytes.size(); ++cut) {
    SceneScreenActions partial(nullptr, "game", nullptr);
    MemoryStream part(expected.bytes.data(), int32_t(cut));
    EXPECT_LT(partial.read(part), 0) << cut;
    EXPECT_EQ("", partial.selectedScreen()) << cut;
    EXPECT_EQ(0, partial.cursor) << cut;
  }
  LeBytes longName;
  longName.text(std::string(200, 's')).u32(0).i32(1).i32(2).i32(3);
  MemoryStream longIn(longName.bytes.data(), int32_t(longName.bytes.size()));
  SceneScreenActions cutName(nullptr, "game", nullptr);
  ASSERT_EQ(int32_t(longName.bytes.size()), cutName.read(longIn));
  EXPECT_EQ(std::string(127, 's'), cutName.selectedScreen());
  EXPECT_EQ(3, cutName.reserved[1]);
  EXPECT_TRUE(actions.pop());
}

TEST(SceneScreenActionsTest, MutatedRecordsReadCleanly) {
  LeBytes seed;
  seed.text("screen_1").u32(0x4).i32(2).i32(-1).i32(-1);
  StreamMutator mutator(85);
  for (int round = 0; round < 500; ++round) {
    const std::string bytes = mutator.mutate(seed.bytes, 0);
    MemoryStream in(bytes.data(), int32_t(bytes.size()));
    SceneScreenActions actions(nullptr, "game", nullptr);
    const int32_t got = actions.read(in);
    EXPECT_LE(got, int32_t(bytes.size()));
    EXPECT_LE(actions.selectedScreen().size(), 127u);
    EXPECT_FALSE(actions.pushed());
  }
}

class SceneActionsDataTest : public SeamWorldTest {
 protected:
  // The scenes "game" and "harbor", with an actions file for each name
  // given.
  void writePackage(const std::vector<std::string>& withActions) {
    std::vector<FixtureSection> sections = scene_world::withGameScene({});
    for (FixtureSection& section : scene_world::sceneSections("harbor")) {
      sections.push_back(section);
    }
    std::vector<FixtureFile> files;
    for (const std::string& name : withActions) files.push_back(FixtureFile(name, "actions"));
    if (!files.empty()) sections.push_back(FixtureSection(".as", files));
    root.writeFile("art.dat", makePackageFile("art.dat", sections));
    databaseReady = app.fileDatabase->init(false);
  }
};

TEST_F(SceneActionsDataTest, TheDataIsLoadedOnceWhenAsked) {
  writePackage({"game"});
  ASSERT_TRUE(databaseReady);
  ASSERT_NE(nullptr, sceneDataManagers().actions);
  ScopedWorldReader<ZelkSceneActionData> reader;
  scene_world::ScenePtr scene = scene_world::makeScene("game");
  ASSERT_NE(nullptr, scene);
  ASSERT_NE(nullptr, scene->screenActions());
  ScreenActionResource* item = scene->screenActions()->resource();
  ASSERT_NE(nullptr, item);
  EXPECT_EQ(item, sceneDataManagers().actions->request("game"));
  EXPECT_FALSE(item->holder.headerLoaded());

  ZelkSceneActionData* data = scene->screenActions()->loadedResource();
  ASSERT_NE(nullptr, data);
  EXPECT_EQ(item->holder.resource, data);
  EXPECT_EQ(1, reader.reads);
  // Loaded: handed out again without a second read.
  EXPECT_EQ(data, scene->screenActions()->loadedResource());
  EXPECT_EQ(1, reader.reads);
}

TEST_F(SceneActionsDataTest, TheInstalledReaderReadsTheFileLayout) {
  // The fixture's file holds the bytes "actions": a screen count of
  // 0x69746361 that seven bytes cannot hold.
  writePackage({"game"});
  ASSERT_TRUE(databaseReady);
  scene_world::ScenePtr scene = scene_world::makeScene("game");
  ASSERT_NE(nullptr, scene);
  LogCapture log;
  EXPECT_EQ(nullptr, scene->screenActions()->loadedResource());
  EXPECT_TRUE(log.has("Fail read actions data [game] header"))
      << ::testing::PrintToString(log.texts());
  EXPECT_EQ(nullptr, scene->screenActions()->resource()->holder.resource);
}

TEST_F(SceneActionsDataTest, AMissingOrUnreadableHeaderGivesNoData) {
  // "harbor" has its actions file, "game" has none.
  writePackage({"harbor"});
  ASSERT_TRUE(databaseReady);
  const struct {
    const char* scene;
    int reads;
    const char* message;
  } cases[] = {
      {"game", 0, "Can't load actions data resource [game] header: header resource not found"},
      {"harbor", 1, "Fail read actions data [harbor] header"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    ScopedWorldReader<ZelkSceneActionData> reader(
        [](const char*, DataStream&, ResourceHolder<ZelkSceneActionData>&) { return -1; });
    scene_world::ScenePtr scene = scene_world::makeScene(c.scene);
    ASSERT_NE(nullptr, scene);
    ASSERT_NE(nullptr, scene->screenActions()->resource());
    LogCapture log;
    EXPECT_EQ(nullptr, scene->screenActions()->loadedResource());
    EXPECT_TRUE(log.has(c.message));
    EXPECT_EQ(c.reads, reader.reads);
    // The holder stays busy: no second try and no second message.
    log.clear();
    EXPECT_EQ(nullptr, scene->screenActions()->loadedResource());
    EXPECT_TRUE(log.messages().empty());
    EXPECT_EQ(c.reads, reader.reads);
  }
}

TEST(SceneScreenActionsTest, AScreenActionsSetWithoutItemHasNoData) {
  Scene scene("game");
  ASSERT_NE(nullptr, scene.screenActions());
  EXPECT_EQ(nullptr, scene.screenActions()->resource());
  EXPECT_EQ(nullptr, scene.screenActions()->loadedResource());
  EXPECT_EQ(-1, scene.screenActions()->selectedScreenIndex());
}

}  // namespace
