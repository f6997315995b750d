// The input's script classes as the engine's own Lua state sees them: the
// global "input", the button table and its entries, the setup, and the
// cursor with its limits and limit items.
#include <gtest/gtest.h>

#include <string>

#include "core/config_store.h"
#include "input/input_actions.h"
#include "input/input_system.h"
#include "tests/input/test_input_services.h"
#include "tests/input/test_limit_items.h"
#include "tests/script/script_host.h"

namespace {

// Drives the input system through Lua chunks and checks the result on the C++ side, and at times
// the other way round. eval runs a chunk that must not fail and returns the global r as text,
// which is why expected numbers and booleans are strings; host.run is called directly where the
// error text itself is the result. The objects behind the scripts belong to the global g_input,
// not to the fixture, so a change made in one test can outlast it, and a test cannot count on
// finding defaults.
class InputScriptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(nullptr, g_input);
    ASSERT_TRUE(host.open());
    // Whatever was logged while the state opened is dropped, as some tests expect an empty log.
    log.clear();
  }

  // Runs the chunk, expecting no Lua error, and gives the global "r" as text.
  std::string eval(const std::string& chunk) {
    const std::string error = host.run(chunk);
    // Reported without stopping, so the global is still read. A chunk that does not set r is run
    // for its effect, and the returned text is ignored.
    EXPECT_EQ("", error) << chunk;
    return host.global("r");
  }

  ScriptHost host;
  LogCapture log;
  InputVirtualButton& buttons() { return g_input->buttons(); }
  InputVirtualPointer& pointer() { return g_input->pointer(); }
};

TEST_F(InputScriptTest, EveryClassAnswersClassof) {
  struct Case {
    const char* expression;
    const char* name;
  };
  // Each expression is completed with ":classof()", so the last row asks the entry that get
  // returns and not the table.
  const Case cases[] = {
      {"input", "InputCore"},
      {"input.setup", "InputSetup"},
      {"input.cursor", "InputCursor"},
      {"input.button", "InputButton"},
      {"input.button:get(InputButton.btnQuitGame)", "InputButtonSetup"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.name, eval(std::string("r = ") + c.expression + ":classof()")) << c.expression;
  }
}

TEST_F(InputScriptTest, LockAndUnlockActOnTheInputSystem) {
  eval("input:lock()");
  EXPECT_TRUE(g_input->locked());
  EXPECT_TRUE(log.has(">>>>>>>>>>>>>>>>>>>>>>>>>>> Inputs Locked"));
  // The unlock is part of the check and also keeps the shared input system from staying locked for
  // tests that run later.
  eval("input:unlock()");
  EXPECT_FALSE(g_input->locked());
  EXPECT_TRUE(log.has(">>>>>>>>>>>>>>>>>>>>>>>>>>> Inputs Unlocked"));
}

// The groups are checked at their ends: hot keys 28 to 36, debug buttons 37 to 46, F1 to F12 at 47
// to 58. The last check wraps the lookup in pcall because an unknown constant raises an error,
// which eval would report as a failure; r receives the first result of pcall, false.
TEST_F(InputScriptTest, ButtonConstants) {
  struct Case {
    const char* name;
    const char* value;
  };
  const Case cases[] = {
      {"btnSpecial0", "0"}, {"btnMoveRt", "6"},        {"btnHint", "8"},    {"btnSetMoveMode", "9"},
      {"btnCrouch", "10"},  {"btnGameMenuMaps", "24"}, {"btnPause", "27"},  {"btnHotKey1", "28"},
      {"btnHotKey9", "36"}, {"btnDebug0", "37"},       {"btnDebug9", "46"}, {"btnF1", "47"},
      {"btnF12", "58"},     {"btnQuitGame", "59"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.value, eval(std::string("r = InputButton.") + c.name)) << c.name;
  }
  // Jump has no constant.
  EXPECT_EQ("false", eval("r = pcall(function() return InputButton.btnJump end)"));
}

TEST_F(InputScriptTest, GetGivesTheEntryOrNil) {
  buttons().entries[BTN_FORWARD].down = 1;
  buttons().entries[BTN_FORWARD].action0 = INPUT_KEY_W;
  EXPECT_EQ("true", eval("r = input.button:get(InputButton.btnMoveFw).down"));
  // 3 is the number behind btnMoveFw, so a plain number and the constant reach the same entry.
  EXPECT_EQ(std::to_string(INPUT_KEY_W), eval("r = input.button:get(3).action0"));

  // 60 is one past the last id, 59. 1e300 is too large for an integer and 0/0 is NaN, so the range
  // has to be checked on the Lua number before it is converted.
  for (const char* id : {"60", "-1", "1e300", "0/0"}) {
    log.clear();
    EXPECT_EQ("nil", eval(std::string("r = input.button:get(") + id + ")")) << id;
    EXPECT_TRUE(log.has("getButtonValue: Button Id out of index")) << id;
  }
}

TEST_F(InputScriptTest, GetNameGivesTheInputNames) {
  struct Case {
    const char* id;
    const char* name;
  };
  // There are two kinds of missing name: 56 lies among the named ids and has a text of its own,
  // while 154, 155, negative and huge ids get the plain "undefined".
  const Case cases[] = {{"154", "undefined"},      {"155", "undefined"}, {"153", "KEY_Slash"},
                        {"56", "-- Undefined --"}, {"6", "MBTN0"},       {"-3", "undefined"},
                        {"1e12", "undefined"}};
  for (const Case& c : cases) {
    EXPECT_EQ(c.name, eval(std::string("r = input.button:getName(") + c.id + ")")) << c.id;
  }
}

TEST_F(InputScriptTest, RebindingQuitTakesEffectAtOnceAndReachesTheOptionsOnlyWhenWritten) {
  ASSERT_NE(nullptr, g_config);
  // Letter ids follow the alphabet, so Q is A plus 16.
  const uint32_t keyQ = INPUT_KEY_A + ('Q' - 'A');
  // The text is kept and the save request zeroed before the change, to show that the assignment in
  // the script touches neither.
  const std::string before = g_config->iniText(0);
  g_config->saveRequest = 0;

  eval(
      "local e = input.button:get(InputButton.btnQuitGame)\n"
      "e.action0 = " +
      std::to_string(keyQ) +
      "\n"
      "r = input.button:get(InputButton.btnQuitGame).action0");
  EXPECT_EQ(keyQ, buttons().entries[BTN_QUIT].action0);
  EXPECT_EQ(std::to_string(keyQ), host.global("r"));
  EXPECT_EQ(before, g_config->iniText(0));
  EXPECT_EQ(0, g_config->saveRequest);

  // This is the step that carries a binding into the options: action0 of Quit becomes quit_0,
  // stored as the key's name and not its number, and a save is requested.
  buttons().writeBindings("keys");
  const ConfigCategory* keys = g_config->findCategory("keys");
  ASSERT_NE(nullptr, keys);
  const ConfigVariable* quit0 = keys->find("quit_0");
  ASSERT_NE(nullptr, quit0);
  EXPECT_EQ("KEY_Q", quit0->value());
  EXPECT_NE(before, g_config->iniText(0));
  EXPECT_EQ(1, g_config->saveRequest);
}

TEST_F(InputScriptTest, OnlyInputIdsAreAcceptedAsBindings) {
  struct Case {
    const char* value;
    bool accepted;
  };
  // 155 is the highest id accepted and 156 the first refused. 2.5 has a fraction, 0/0 is NaN and
  // 1/0 is infinity. 154 and 155 are accepted although getName has no name for them.
  const Case cases[] = {{"9999", false}, {"-1", false},  {"156", false}, {"2.5", false},
                        {"0/0", false},  {"1/0", false}, {"155", true},  {"0", true},
                        {"154", true},   {"79", true}};
  for (const char* field : {"action0", "action1"}) {
    for (const Case& c : cases) {
      InputVirtualButtonValue& entry = buttons().entries[BTN_HINT];
      // 100 is a valid id that appears in no row, so a stored value can be told from a refused
      // one.
      entry.action0 = entry.action1 = 100;
      log.clear();
      eval(std::string("input.button:get(InputButton.btnHint).") + field + " = " + c.value);
      const uint32_t stored = std::string(field) == "action0" ? entry.action0 : entry.action1;
      if (c.accepted) {
        // Parsed for accepted rows alone; stod would stop at the slash and read "0/0" as 0.
        EXPECT_EQ(uint32_t(std::stod(c.value)), stored) << field << " " << c.value;
        EXPECT_TRUE(log.messages().empty()) << field << " " << c.value;
      } else {
        EXPECT_EQ(100u, stored) << field << " " << c.value;
        EXPECT_TRUE(log.contains("valid range is 0..155")) << field << " " << c.value;
      }
    }
  }
  // A refused binding never reaches the options as a name.
  buttons().entries[BTN_HINT].action0 = INPUT_SPACE;
  // action0 still holds Space from the line before, and that is the name written out.
  eval("input.button:get(InputButton.btnHint).action0 = 9999");
  buttons().writeBindings("keys");
  EXPECT_EQ("SPACE", g_config->findCategory("keys")->find("hint_0")->value());
}

TEST_F(InputScriptTest, HandlerNamesAreStoredOnTheTable) {
  for (int h = 0; h < HANDLER_COUNT; ++h) {
    // The script field is called like the default handler name. The value gets _fn added, so a
    // field that merely returned its own name would fail.
    const std::string name = buttonHandlerName(h);
    eval("input.button." + name + " = '" + name + "_fn'");
    EXPECT_EQ(name + "_fn", buttons().handlers[h]) << name;
    EXPECT_EQ(name + "_fn", eval("r = input.button." + name)) << name;
  }
  // Assigning nil takes a handler off: it is stored as an empty name.
  eval("input.button.onQuitGame = nil");
  EXPECT_EQ("", buttons().handlers[HANDLER_QUIT]);

  // What is no function name, or could not be saved, is refused.
  buttons().handlers[HANDLER_F1] = "keep";
  // A number is refused and not turned into text, although Lua converts between the two. 2048
  // characters is one more than the saved-game read accepts, so such a name could be set but not
  // loaded again.
  for (const char* value : {"12", "{}", "string.rep('x', 2048)"}) {
    log.clear();
    eval(std::string("input.button.onF1 = ") + value);
    EXPECT_EQ("keep", buttons().handlers[HANDLER_F1]) << value;
    EXPECT_FALSE(log.messages().empty()) << value;
  }
  eval("input.button.onF1 = string.rep('x', 2047)");
  EXPECT_EQ(2047u, buttons().handlers[HANDLER_F1].size());
}

TEST_F(InputScriptTest, DoCatchStoresTheNextPressedKey) {
  buttons().handlers[HANDLER_CATCH] = "caught";
  eval("input.button:doCatch()");
  EXPECT_EQ(1, buttons().capture);
  // The press itself ends the capture; no release is needed for the key to be stored.
  buttons().onKey(INPUT_KEY_W, true, 0, ScriptHost::frame(0.0));
  EXPECT_EQ(0, buttons().capture);
  EXPECT_EQ(std::to_string(INPUT_KEY_W), eval("r = input.button.catchedButton"));

  eval("input.button.catchedButton = 102");
  EXPECT_EQ(102u, buttons().capturedInput);
  // This field is held to the input ids too: 9999 is dropped and 102 stays.
  eval("input.button.catchedButton = 9999");
  EXPECT_EQ(102u, buttons().capturedInput);
}

TEST_F(InputScriptTest, CrouchAndItemCallsReachTheMainCharacter) {
  // Not handed to anything here: constructing it is enough for the script calls to reach it, so it
  // has to exist before the chunk runs.
  TestInputServices services;
  eval(
      "input.button:switchCrouch() input.button:setCrouch(true)\n"
      "input.button:switchItem() input.button:setItem(false)");
  EXPECT_EQ((std::vector<std::string>{"flipcrouch", "crouch 1", "flipitem", "item 0"}),
            services.controller.take());

  // Without a main character the calls do nothing and raise no Lua error.
  services.withController = false;
  EXPECT_EQ("", host.run("input.button:switchCrouch() input.button:setItem(true)"));
  EXPECT_TRUE(services.controller.take().empty());
}

TEST_F(InputScriptTest, SetupTimings) {
  eval("input.setup.button_hold_limit = 0.25 input.setup.button_repeat_period = 2");
  // 0.25 and 2 have exact float values, which allows the exact comparison here and the text "0.25"
  // below.
  EXPECT_EQ(0.25f, g_input->setup().buttonHoldLimit);
  EXPECT_EQ(2.0f, g_input->setup().buttonRepeatPeriod);
  EXPECT_EQ("0.25", eval("r = input.setup.button_hold_limit"));
}

TEST_F(InputScriptTest, CursorPositionAndLimits) {
  // 500 is pulled back to the limit of 400, while 120 lies inside 0 to 300 and stays.
  eval(
      "input.cursor:setLimit(0, 0, 400, 300)\n"
      "input.cursor:set(500, 120)\n"
      "r = input.cursor.x .. ',' .. input.cursor.y");
  EXPECT_EQ("400,120", host.global("r"));
  eval("input.cursor.minX = 10 input.cursor.maxY = 20 r = input.cursor.maxX");
  EXPECT_EQ(10.0f, pointer().minX);
  EXPECT_EQ(20.0f, pointer().maxY);
  EXPECT_EQ("400", host.global("r"));
  // The position is the input's own.
  EXPECT_NE("", host.run("input.cursor.x = 3"));
  eval("input.cursor:resetLimit()");
  EXPECT_EQ(0.0f, pointer().minX);
  EXPECT_GT(pointer().maxX, 0.0f);
}

TEST_F(InputScriptTest, CursorLimitItems) {
  TestLimitRegistry registry;
  // The reference is still used after the second item is added, so the registry must keep its
  // items in place as it grows.
  TestLimitItem& frame = registry.add("frame", 0, 0, 300, 300);
  TestLimitItem& dial = registry.add("dial", 100, 100, 100, 100);
  g_input->setItemRegistry(&registry);
  pointer().x = 200;
  pointer().y = 150;

  eval("input.cursor:setLimit({item = 'frame'})");
  EXPECT_EQ("frame", pointer().limitItem);
  eval("input.cursor:setRotationLimit({item = 'dial'})");
  EXPECT_EQ("dial", pointer().rotationLimitItem);
  EXPECT_EQ(PointerLimitItem::kRotationLimitMark, dial.flags);

  // Something that is no item is refused and changes nothing.
  log.clear();
  // The string is the name of a registered item, but the call wants the item itself, a table with
  // an item field.
  eval("input.cursor:setLimit('frame') input.cursor:setRotationLimit(5)");
  EXPECT_EQ("frame", pointer().limitItem);
  EXPECT_EQ("dial", pointer().rotationLimitItem);
  EXPECT_EQ(1, log.count("setLimit: expected an interface item or nil"));
  EXPECT_EQ(1, log.count("setRotationLimit: expected an interface item or nil"));

  eval("input.cursor:setLimit(nil) input.cursor:setRotationLimit(nil)");
  EXPECT_TRUE(pointer().limitItem.empty());
  EXPECT_TRUE(pointer().rotationLimitItem.empty());
  // Clearing the rotation limit takes the mark off again, so an item does not stay flagged after
  // the pointer lets go of it.
  EXPECT_EQ(0u, dial.flags);
  EXPECT_EQ(0u, frame.flags);

  eval("input.cursor:setLimit({item = 'frame'}) input.cursor:resetLimit()");
  EXPECT_TRUE(pointer().limitItem.empty());
  // The registry is a local, so the global input system must let go of it before the test returns.
  // The checks above are EXPECTs, which do not leave early.
  g_input->setItemRegistry(nullptr);
}

TEST_F(InputScriptTest, SystemCursorGoesThroughTheMainWindow) {
  EXPECT_EQ("true", eval("r = input.cursor:setSystemCursor('Wait')"));
  EXPECT_EQ("true", eval("r = input.cursor:setSystemCursor(nil)"));
  EXPECT_EQ("true", eval("r = input.cursor:setSystemCursor('')"));
  log.clear();
  // An unknown name gives false, and the log has to say which one it was; nil and the empty string
  // count as valid requests.
  EXPECT_EQ("false", eval("r = input.cursor:setSystemCursor('no such cursor')"));
  EXPECT_TRUE(log.contains("no such cursor"));
}

}  // namespace
