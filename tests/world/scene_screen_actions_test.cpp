// The scene's screen actions: selecting a screen, the hit test of its
// layers, the stored layer index, the flag switches, and the loaded data
// that the scene hands out.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "render/world_data_managers.h"
#include "tests/render/world_data_fixture.h"
#include "tests/world/scene_world_fixture.h"
#include "world/scene.h"
#include "world/scene_screen_actions.h"
#include "world/scene_services.h"

namespace {

// Two screens: "deck" with a wide layer and a small one above it, and
// "cabin" with one layer.
std::vector<ScreenActionScreen> twoScreens() {
  ScreenActionScreen deck;
  deck.name = "deck";
  deck.layers.push_back(ScreenActionLayer{0.0f, 0.0f, 100.0f, 50.0f});
  deck.layers.push_back(ScreenActionLayer{10.0f, 10.0f, 20.0f, 20.0f});
  ScreenActionScreen cabin;
  cabin.name = "cabin";
  cabin.layers.push_back(ScreenActionLayer{50.0f, 50.0f, 60.0f, 60.0f});
  return {deck, cabin};
}

TEST(SceneScreenActionsTest, SelectingAScreenByItsExactName) {
  Scene scene("game");
  SceneScreenActions* actions = scene.screenActions();
  ASSERT_NE(nullptr, actions);
  // Nothing selected, and nothing to select before the screens are given.
  EXPECT_EQ(-1, scene.currentActionsScreen());
  EXPECT_FALSE(scene.selectScreen("deck"));
  actions->setScreens(twoScreens());
  const struct {
    const char* name;
    bool selected;
    int32_t current;
  } cases[] = {
      {"cabin", true, 1},
      {"Deck", false, 1},  // names compare exactly; the selection stays
      {"deck", true, 0},
      {"", false, 0},
      {nullptr, false, 0},
      {"deck2", false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name ? c.name : "null");
    EXPECT_EQ(c.selected, scene.selectScreen(c.name));
    EXPECT_EQ(c.current, scene.currentActionsScreen());
  }
  // New screens drop the selection.
  actions->setScreens(twoScreens());
  EXPECT_EQ(-1, scene.currentActionsScreen());
}

TEST(SceneScreenActionsTest, TheHitTestFindsTheTopmostLayerOfTheSelectedScreen) {
  SceneScreenActions actions("game", nullptr);
  actions.setScreens(twoScreens());
  // Without a selected screen nothing is hit.
  EXPECT_EQ(-1, actions.hitTest(15.0f, 15.0f));
  ASSERT_TRUE(actions.selectScreen("deck"));
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const struct {
    float x;
    float y;
    int32_t layer;
  } cases[] = {
      {15.0f, 15.0f, 1},    // both layers hold it: the later one lies above
      {5.0f, 5.0f, 0},      {0.0f, 0.0f, 0},    // left and top edges are inside
      {100.0f, 10.0f, -1},  {10.0f, 50.0f, -1},  // right and bottom edges are not
      {20.0f, 15.0f, 0},    {-1.0f, 5.0f, -1},  {55.0f, 55.0f, -1},
      {nan, 5.0f, -1},      {5.0f, nan, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
    EXPECT_EQ(c.layer, actions.hitTest(c.x, c.y));
  }
  ASSERT_TRUE(actions.selectScreen("cabin"));
  EXPECT_EQ(0, actions.hitTest(55.0f, 55.0f));
  EXPECT_EQ(-1, actions.hitTest(15.0f, 15.0f));
}

TEST(SceneScreenActionsTest, LayerIndexAndFlagSwitches) {
  Scene scene("game");
  SceneScreenActions* actions = scene.screenActions();
  ASSERT_NE(nullptr, actions);
  EXPECT_EQ(-1, actions->layerIndex());
  EXPECT_TRUE(scene.setScreenActionsLayer(3));
  EXPECT_EQ(3, actions->layerIndex());
  EXPECT_TRUE(scene.setScreenActionsLayer(-1));
  EXPECT_EQ(-1, actions->layerIndex());

  // Each switch changes only its own bits and answers true.
  constexpr uint32_t kOther = 0x1 | 0x20;
  actions->flags = kOther;
  const struct {
    const char* step;
    bool (*run)(Scene&);
    uint32_t flags;
  } steps[] = {
      {"flag 4 on", [](Scene& s) { return s.setActionsFlag4(true); }, SceneScreenActions::kFlag4},
      {"hidden", [](Scene& s) { return s.setActionsVisible(false); },
       SceneScreenActions::kFlag4 | SceneScreenActions::kHidden},
      {"shown", [](Scene& s) { return s.setActionsVisible(true); },
       SceneScreenActions::kFlag4 | SceneScreenActions::kVisible},
      {"flag 4 off", [](Scene& s) { return s.setActionsFlag4(false); },
       SceneScreenActions::kVisible},
      {"hidden again", [](Scene& s) { return s.setActionsVisible(false); },
       SceneScreenActions::kHidden},
      {"cleared", [](Scene& s) { return s.clearActionsVisible(); }, 0u},
      {"cleared twice", [](Scene& s) { return s.clearActionsVisible(); }, 0u},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.step);
    EXPECT_TRUE(step.run(scene));
    EXPECT_EQ(kOther | step.flags, actions->flags);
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

  ZelkSceneActionData* data = scene->actionsData();
  ASSERT_NE(nullptr, data);
  EXPECT_EQ(item->holder.resource, data);
  EXPECT_EQ(1, reader.reads);
  // Loaded: handed out again without a second read.
  EXPECT_EQ(data, scene->actionsData());
  EXPECT_EQ(1, reader.reads);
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
    EXPECT_EQ(nullptr, scene->actionsData());
    EXPECT_TRUE(log.has(c.message));
    EXPECT_EQ(c.reads, reader.reads);
    // The holder stays busy: no second try and no second message.
    log.clear();
    EXPECT_EQ(nullptr, scene->actionsData());
    EXPECT_TRUE(log.messages().empty());
    EXPECT_EQ(c.reads, reader.reads);
  }
}

TEST(SceneScreenActionsTest, AScreenActionsSetWithoutItemHasNoData) {
  Scene scene("game");
  ASSERT_NE(nullptr, scene.screenActions());
  EXPECT_EQ(nullptr, scene.screenActions()->resource());
  EXPECT_EQ(nullptr, scene.actionsData());
}

}  // namespace
