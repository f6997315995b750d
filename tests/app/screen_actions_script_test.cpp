// "ScreenActions" as the scripts see it, over the loaded scene "game" whose
// ".as" file (written here by the field table) holds the screen "screen_1"
// with the layers "door_hint" and "spr:door": the pointer hit test, the
// screen and layer edits, their refusals, and the answers without a scene.
#include "app/screen_actions_script.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/camera_modes.h"
#include "core/game_time.h"
#include "input/input_system.h"
#include "logic/quest_logic.h"
#include "objects/sprite.h"
#include "tests/app/application_facade_fixture.h"
#include "tests/support/le_bytes.h"
#include "world/scene_screen_actions.h"
#include "world/scene_services.h"
#include "world/screen_action_data.h"

namespace {

// One layer by the field table: the name, order, help point, colour, the
// 2,560 cell words with (word, value) set, flags.
void screenActionLayerBytes(LeBytes& b, const std::string& name, int32_t order,
                            std::initializer_list<std::pair<int, uint32_t>> words) {
  b.text(name).i32(order).i32(0).i32(0).f32(1.0f).f32(0.0f).f32(0.0f);
  // The count follows from the grid: 320 cells across fill 320 / 32 = 10 words, and 256 rows make
  // that 10 * 256 = 2,560. A word that no pair names is written as zero; for a repeated index the
  // last pair wins.
  for (int i = 0; i < 2560; ++i) {
    uint32_t value = 0;
    for (const auto& w : words) {
      if (w.first == i) value = w.second;
    }
    b.u32(value);
  }
  b.i32(0);
}

// "door_hint" (order 1) holds the cells (100, 50) and (319, 255); "spr:door"
// (order 2) holds (100, 50). Cell (x, y): bit x % 32 of word (x / 32) * 256 + y.
std::string sampleScreenActions() {
  LeBytes b;
  // One screen, its name, then its number of layers. The counts have to match the records that
  // follow, and the layers are written in name order, the order in which the scripts number them.
  b.u32(1).text("screen_1").u32(2);
  // Cell (100, 50): 100 / 32 = 3 and 100 % 32 = 4, so bit 4 of word 3 * 256 + 50 = 818. Cell (319,
  // 255), the last of the grid: 319 / 32 = 9 and 319 % 32 = 31, so the top bit of word 9 * 256 +
  // 255 = 2559.
  screenActionLayerBytes(b, "door_hint", 1, {{3 * 256 + 50, 1u << 4}, {2559, 0x80000000u}});
  screenActionLayerBytes(b, "spr:door", 2, {{3 * 256 + 50, 1u << 4}});
  return b.bytes;
}

// One script call: what it evaluates to and, when given, a message the log
// holds afterwards.
struct ScreenActionsStep {
  // A Lua expression, not a statement, since it goes through eval(); assignments are wrapped in a
  // function that returns the value read back.
  const char* call;
  const char* result;
  // Null where the log isn't checked; it doesn't claim that the log stays empty.
  const char* message;
};

// Adds a package with the scene "game" and its screen file to the inherited application fixture.
// Tests check databaseReady first, then call start() for a loaded scene, or only open the scripts
// to get the answers without one.
class ScreenActionsScriptTest : public FacadeWorldTest {
 protected:
  ScreenActionsScriptTest() {
    std::vector<FixtureSection> sections = scene_world::modelSections({{"crate", crate.get()}});
    for (FixtureSection& section : scene_world::loadableSceneSections("game", {})) {
      sections.push_back(section);
    }
    sections.push_back(FixtureSection(".as", {FixtureFile("game", sampleScreenActions())}));
    root.writeFile("art.dat", makePackageFile("art.dat", sections));
    // The package has to be on disk before the database is initialised. The result is kept in a
    // flag because a constructor can't use the ASSERT macros, so each test asserts it.
    databaseReady = app.fileDatabase->init(false);
    addSpriteData("door_screen", {"door", "door=open"}, textures);
  }

  // The scene loaded, its screen sprite made, the scripts open.
  bool start() {
    scene = loadGame();
    if (!scene) return false;
    Matrix34 placement(1.0f);
    placement.t = Vector3(12.5f, -3.0f, 4.0f);
    // The sprite bears the name of the screen in the ".as" file, so selecting that screen by name
    // makes this sprite the current one. Its translation is what get_screen_x and get_screen_y
    // report later.
    sprite = scene->createSprite("door_screen", "screen_1", placement);
    return sprite && openScriptsForFacade("");
  }
  std::string eval(const std::string& expression) {
    return luaEvalText(app.scriptEngine->state(), expression);
  }
  std::string run(const std::string& text) {
    lua_State* L = app.scriptEngine->state();
    // On failure Lua leaves the error on the stack. It is copied into a string before the pop, as
    // the pointer isn't sure to hold after it, and popped so that the next call finds the stack
    // balanced.
    if (luaL_dostring(L, text.c_str()) != 0) {
      std::string error = lua_tostring(L, -1) ? lua_tostring(L, -1) : "?";
      lua_pop(L, 1);
      return error;
    }
    return "";
  }
  // The calls in order, each with its own log.
  void expectSteps(const std::vector<ScreenActionsStep>& steps) {
    for (const ScreenActionsStep& s : steps) {
      SCOPED_TRACE(s.call);
      // A fresh capture for each step, so that a message logged by an earlier call can't satisfy a
      // later one.
      LogCapture log;
      EXPECT_EQ(s.result, eval(s.call));
      if (s.message) {
        EXPECT_TRUE(log.has(s.message)) << ::testing::PrintToString(log.texts());
      }
    }
  }
  void showElement(const char* name, bool on) {
    sprite->setElementVisibleAt(sprite->findElement(name), on);
  }

  Scene* scene = nullptr;
  Sprite* sprite = nullptr;
};

TEST_F(ScreenActionsScriptTest, WithoutASceneEachCallSaysSo) {
  ASSERT_TRUE(databaseReady);
  ASSERT_TRUE(openScriptsForFacade(""));
  // Only the scripts are open here; start() isn't called, so no scene is loaded. The refusals keep
  // the type of a good answer: -1 for a count or order, 0 for a position or hit, false for an
  // edit.
  expectSteps({
      {"actions:classof()", "ScreenActions", nullptr},
      {"actions.screen", "", nullptr},
      {"actions:screen_count()", "-1", nullptr},
      {"actions:screen_name(1)", "INVALID",
       "s_getScreenName:Can't operate with screens: load scene first"},
      {"actions:screen_test('screen_1')", "false", nullptr},
      {"actions:screen_add('x')", "false",
       "s_addScreen: Can't operate with screens: load scene first"},
      {"actions:screen_rename('x')", "false",
       "s_changeScreenName:Can't operate with screens: load scene first"},
      {"actions:screen_del()", "false",
       "s_delScreen: Can't operate with screens: load scene first"},
      {"actions:layer_count()", "-1", "Can't access to current screen: Select screen first"},
      {"actions:layer_getOrder()", "-1", "Select action first"},
      {"actions:beginDraw(true)", "false", "Can't begin action draw: load scene first"},
      {"actions:endDraw()", "false", "Can't finish action draw: load scene first"},
      {"actions:setCursor(3)", "false", "Can't set screen cursor: load scene first"},
      {"actions:export()", "false", "Export scene actions"},
      {"actions:test()", "0", nullptr},
      {"actions:get_screen_x(1)", "0", nullptr},
  });
  LogCapture log;
  // Assigning the property without a scene raises no Lua error, hence the empty text; the refusal
  // shows only in the log.
  EXPECT_EQ("", run("actions.screen = 'screen_1'"));
  EXPECT_TRUE(log.has("Can't select actions screen: load scene first"));
  // "visible" is both a method and a property; the binding finds the
  // property first, so the method form cannot be called.
  EXPECT_EQ("false", eval("actions.visible"));
  EXPECT_NE(std::string::npos, eval("actions:visible(true)").find("attempt to call method"));
}

TEST_F(ScreenActionsScriptTest, ThePointerFindsTheDoorInMode2d) {
  ASSERT_TRUE(databaseReady);
  ASSERT_TRUE(start());
  ASSERT_NE(nullptr, g_input);
  // The calls a story makes: select the screen, open the door's state, put
  // the pointer on it.
  EXPECT_EQ("", run("actions.screen = 'screen_1'"));
  EXPECT_EQ("screen_1", eval("actions.screen"));
  EXPECT_EQ(sprite, scene->currentScreen());
  EXPECT_EQ(ObjectHandle(sprite), app.world.findSprite(nullptr, false));
  EXPECT_STREQ("screen_1", app.world.currentScreenName());
  // Limits wide enough for the whole grid and beyond.
  EXPECT_EQ("", run("input.cursor:setLimit(-10, -10, 2000, 2000)"));
  // A cell covers 4 x 4 cursor units: (400, 200) is cell (100, 50), held by both layers, and
  // (1279, 1023) is (319, 255), held by the hint alone. An action of -1 leaves a layer out of the
  // test, 0 lets it in. The expected text is the layer's number in name order, 1 for door_hint and
  // 2 for spr:door, or 0 for no hit.
  const struct {
    const char* step;
    float x, y;
    int doorAction, hintAction;
    bool doorShown;
    const char* test;
  } cases[] = {
      {"states closed", 400, 200, -1, -1, true, "0"},
      {"hint open", 400, 200, -1, 0, true, "1"},
      {"door open", 400, 200, 0, 0, true, "2"},  // order 2 beats 1
      {"element hidden", 400, 200, 0, 0, false, "1"},
      {"cut towards zero", 403.9f, 203.9f, 0, 0, true, "2"},
      {"next cell", 404, 200, 0, 0, true, "0"},
      {"last cell", 1279, 1023, 0, 0, true, "1"},
      {"beyond the grid", 1280, 1023, 0, 0, true, "0"},
      {"negative", -1, 0, 0, 0, true, "0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.step);
    // The layer "spr:door" answers to the record and the sprite element "door", without the
    // prefix. Each case sets both records, the element and the cursor anew, so no case leans on
    // the one before.
    app.questLogic->selectedRecord("door").action = c.doorAction;
    app.questLogic->selectedRecord("door_hint").action = c.hintAction;
    showElement("door", c.doorShown);
    EXPECT_EQ("",
              run("input.cursor:set(" + std::to_string(c.x) + ", " + std::to_string(c.y) + ")"));
    EXPECT_EQ(c.test, eval("actions:test()"));
  }
  EXPECT_EQ("spr:door", eval("actions:layer_name(2)"));
  // The screen sprite's world translation.
  EXPECT_EQ("12.5", eval("actions:get_screen_x(1)"));
  EXPECT_EQ("-3", eval("actions:get_screen_y(1)"));
}

TEST_F(ScreenActionsScriptTest, ScreensAreListedSelectedRenamedAddedAndDeleted) {
  ASSERT_TRUE(databaseReady);
  ASSERT_TRUE(start());
  // The steps build on each other. Loading the scene selects nothing, so the first rename and
  // deletion are refused. Screens are numbered from 1 in name order: the added screen_0 takes
  // number 1, and once renamed to zeta it moves behind screen_1 to number 2. A failed selection
  // keeps the old one, a rename carries it along and a deletion clears it.
  expectSteps({
      {"actions:screen_count()", "1", nullptr},
      {"actions:screen_name(1)", "screen_1", nullptr},
      {"actions:screen_name(0)", "INVALID_INDEX", "Fail get screen name: Invalid screen index 0"},
      {"actions:screen_name(2)", "INVALID_INDEX", "Fail get screen name: Invalid screen index 2"},
      {"actions:screen_rename('a')", "false",
       "s_changeScreenName: Can't rename screen: Select screen first"},
      {"actions:screen_del()", "false", "s_delScreen: Can't delete screen: Select screen first"},
      {"actions:screen_add('screen_0')", "true", nullptr},
      {"actions:screen_add('screen_0')", "false",
       "s_addScreen: can't add new screen: name already used"},
      {"actions:screen_name(1)", "screen_0", nullptr},
      {"actions:screen_test('screen_0')", "true", nullptr},
      {"actions:screen_test('Screen_0')", "false", nullptr},
      {"(function() actions.screen = 'screen_0' return actions.screen end)()", "screen_0", nullptr},
      {"(function() actions.screen = 'nowhere' return actions.screen end)()", "screen_0",
       "Can't select screen [nowhere]: screen with specified name NOT exist"},
      {"actions:screen_rename('screen_0')", "true", nullptr},
      {"actions:screen_rename('screen_1')", "false", "can't rename screen: name already used"},
      {"actions:screen_rename('zeta')", "true", nullptr},
      {"actions.screen", "zeta", nullptr},
      {"actions:screen_name(2)", "zeta", nullptr},
      {"actions:screen_del()", "true", nullptr},
      {"actions.screen", "", nullptr},
      {"actions:screen_count()", "1", nullptr},
  });
}

TEST_F(ScreenActionsScriptTest, LayersAreEditedThroughTheSelectedName) {
  ASSERT_TRUE(databaseReady);
  ASSERT_TRUE(start());
  EXPECT_EQ("", run("actions.screen = 'screen_1'"));
  // Each step works on what the earlier ones left. Plain numbers follow the names, while
  // layer_sorted_name puts the highest order first and breaks ties by name. Cells run to 319 and
  // 255, but the help point's x still accepts 1024 and refuses 1025. Renaming door_hint to zz_hint
  // moves it from number 1 to 2 and keeps its help point and selection; adding "middle" doesn't
  // select it, so the deletion removes zz_hint.
  expectSteps({
      {"actions:layer_count()", "2", nullptr},
      {"actions:layer_name(0)", "INVALID_INDEX", "Invalid action index 0 (1..2)"},
      {"actions:layer_name(3)", "INVALID_INDEX", "Invalid action index 3 (1..2)"},
      {"actions:layer_name(1)", "door_hint", nullptr},
      {"actions:layer_sorted_name(1)", "spr:door", nullptr},
      {"actions:layer_getOrder()", "-1", "Select action first"},
      {"actions:layer_del()", "false", "s_delAction: select action before delete"},
      {"(function() actions.layer = 'door_hint' return actions.layer end)()", "door_hint",
       "Select screen screen_1 action from  to door_hint"},
      {"actions:layer_getOrder()", "1", nullptr},
      {"actions:layer_setOrder(-1)", "false", "Can't set negative action order value"},
      {"actions:layer_setOrder(2)", "false",
       "Can't set action [door_hint] order to [2], already used by action [spr:door]"},
      {"actions:set_layer_order('spr:door', 1)", "true", nullptr},
      {"actions:get_layer_order('spr:door')", "1", nullptr},
      {"actions:layer_sorted_name(2)", "spr:door", nullptr},  // equal orders: name order
      {"actions:layer_set(320, 0, true)", "false",
       "s_setActionValue: Invalid x,y values: Out of bounds"},
      {"actions:layer_set(0, 256, true)", "false",
       "s_setActionValue: Invalid x,y values: Out of bounds"},
      {"actions:layer_set(0, 0, true)", "true", nullptr},
      {"actions:layer_setXY(1025, 0)", "false",
       "s_setActionHelpXY: Invalid x,y values: Out of bounds"},
      {"actions:layer_setXY(1024, 7)", "true", nullptr},
      {"actions:layer_getX() .. ',' .. actions:layer_getY()", "1024,7", nullptr},
      {"actions:get_layer_x('door_hint')", "1024", nullptr},
      {"actions:get_layer_x('nothing')", "0", "Can't find action [nothing]"},
      {"actions:layer_setColor(0.25, 0.5, 1)", "true", nullptr},
      {"actions:layer_getColorG()", "0.5", nullptr},
      {"actions:get_layer_colorB('door_hint')", "1", nullptr},
      {"actions:get_layer_visible('door_hint')", "true", nullptr},
      {"(function() actions.visible = false return actions.visible end)()", "false",
       "Hide screen action grid [door_hint]"},
      {"actions:get_layer_visible('door_hint')", "false", nullptr},
      {"actions:set_layer_visible('door_hint', true)", "true", nullptr},
      {"actions.visible", "true", nullptr},
      {"actions:layer_rename('spr:door')", "false",
       "Can't rename action [door_hint] to [spr:door]: Name already used"},
      {"actions:layer_rename('zz_hint')", "true", nullptr},
      {"actions.layer", "zz_hint", nullptr},
      {"actions:layer_name(2)", "zz_hint", nullptr},
      {"actions:layer_getX()", "1024", nullptr},
      {"actions:layer_add('spr:door')", "false", nullptr},
      {"actions:layer_add('middle')", "true", nullptr},
      {"actions:layer_name(1)", "middle", nullptr},
      {"actions:layer_del()", "true", nullptr},
      {"actions.layer", "", nullptr},
      {"actions:layer_getOrder()", "-1", "Select action first"},
      {"actions:layer_count()", "2", nullptr},
      {"actions:layer_test('zz_hint')", "false", nullptr},
      {"actions:layer_test('middle')", "true", nullptr},
  });
  // The edits are the scene's data, kept in name order.
  ScreenActionData* data = scene->screenActions()->data();
  ASSERT_NE(nullptr, data);
  const ScreenActionScreen& screen = data->screens[size_t(data->findScreen("screen_1"))];
  ASSERT_EQ(2u, screen.layers.size());
  EXPECT_EQ("middle", screen.layers[0].name);
  EXPECT_EQ("spr:door", screen.layers[1].name);
  EXPECT_EQ(1, screen.layers[1].order);
}

TEST_F(ScreenActionsScriptTest, NewLayersTakeThePaletteByTheirCount) {
  ASSERT_TRUE(databaseReady);
  ASSERT_TRUE(start());
  EXPECT_EQ("", run("actions.screen = 'screen_1'"));
  // Two layers already: the first added takes entry 2 (8522AA); at 17
  // layers the next takes entry 1 (CD3196).
  const struct {
    // The number of layers before the addition. The entry is that count modulo 16, so 16 gives
    // entry 0 and 17 wraps to entry 1.
    int before;
    uint32_t rgb;
  } expected[] = {{2, 0x8522AA}, {3, 0x3300FF}, {16, 0xEB1A29}, {17, 0xCD3196}};
  // Starts at 2 for the two layers from the file, so count equals the number of layers before each
  // addition; sixteen rounds end at 18.
  for (int count = 2; count <= 17; ++count) {
    char name[16];
    std::snprintf(name, sizeof name, "l%02d", count);
    ASSERT_EQ("true", eval(std::string("actions:layer_add('") + name + "')")) << count;
    for (const auto& e : expected) {
      if (e.before != count) continue;
      SCOPED_TRACE(count);
      // A new layer isn't selected by its addition, and the colour getters read the selected one.
      EXPECT_EQ("", run(std::string("actions.layer = '") + name + "'"));
      const float r = float((e.rgb >> 16) & 0xFF) / 255.0f;
      const float g = float((e.rgb >> 8) & 0xFF) / 255.0f;
      const float b = float(e.rgb & 0xFF) / 255.0f;
      EXPECT_FLOAT_EQ(r, std::stof(eval("actions:layer_getColorR()")));
      EXPECT_FLOAT_EQ(g, std::stof(eval("actions:layer_getColorG()")));
      EXPECT_FLOAT_EQ(b, std::stof(eval("actions:layer_getColorB()")));
    }
  }
  EXPECT_EQ("18", eval("actions:layer_count()"));
}

TEST_F(ScreenActionsScriptTest, FlagsAndCursorReachTheScenesSet) {
  ASSERT_TRUE(databaseReady);
  ASSERT_TRUE(start());
  SceneScreenActions* set = scene->screenActions();
  // This bit may be set already when the scene is loaded; the drawing calls must leave it as it
  // is, so it is added to each expected value.
  const uint32_t pushed = set->flags & SceneScreenActions::kPushed;
  const struct {
    const char* call;
    uint32_t flags;
  } steps[] = {
      {"actions:beginDraw(true)", 0x8},
      {"actions:beginDraw(false)", 0x10},
      {"actions:endDraw()", 0},
  };
  // The steps run in order on one set: the second beginDraw swaps 0x8 for 0x10 rather than adding
  // to it, and endDraw clears both.
  for (const auto& s : steps) {
    SCOPED_TRACE(s.call);
    EXPECT_EQ("true", eval(s.call));
    EXPECT_EQ(pushed | s.flags, set->flags);
  }
  EXPECT_EQ("true", eval("actions:setCursor(9)"));
  EXPECT_EQ(9, set->cursor);
}

}  // namespace

namespace {

TEST_F(ScreenActionsScriptTest, TheDoorRaisesTheLayerEventInMode2d) {
  ASSERT_TRUE(databaseReady);
  ASSERT_TRUE(start());
  SceneCameraObject* camera = scene->cameras().at(0);
  ASSERT_NE(nullptr, camera);
  // The calls of a story: the event handlers, the sprite camera mode (2d),
  // the screen, the door's state and element, the pointer on the door.
  EXPECT_EQ("", run("trail = ''\n"
                    "function layer_over()\n"
                    "  trail = trail .. 'over' .. actions:test() .. ' ' .. world:getActionLayer() .. ' '\n"
                    "end\n"
                    "function layer_out() trail = trail .. 'out ' .. world:getActionLayer() .. ' ' end\n"
                    "world:setEvent(onActionLayerOver, 'layer_over')\n"
                    "world:setEvent(onActionLayerOut, 'layer_out')\n"
                    "world.camera = World.Sprite\n"
                    "actions.screen = 'screen_1'\n"
                    "quest:setAction('', 'door', 0)\n"
                    "world:sprite('screen_1'):element_show('door', 0)\n"
                    "input.cursor:set(400, 200)\n"));
  TimeFrame frame;
  // actionAtCursor counts from 0 and gives 1 for spr:door; adding 1 matches the 2 that
  // actions:test() answers.
  EXPECT_EQ(2, app.world.actionAtCursor() + 1);
  EXPECT_EQ(CAMERA_MODE_2D, app.effectiveCameraMode());
  EXPECT_TRUE(camera->update(frame));
  // During each handler the World names the layer the event concerns.
  EXPECT_EQ("over2 spr:door ", global("trail"));
  // (10, 10) falls in cell (2, 2), which neither layer holds, so the next update finds the pointer
  // off the door.
  EXPECT_EQ("", run("input.cursor:set(10, 10)"));
  EXPECT_TRUE(camera->update(frame));
  // The trail isn't reset between the updates, so this text also shows that the over handler ran
  // only once. The out handler still sees spr:door although the cursor has left it.
  EXPECT_EQ("over2 spr:door out spr:door ", global("trail"));
}

}  // namespace
