// The button bindings: the default texts of section setup-defaults, the
// player's bindings of section keys, and their write-back, where an unbound
// button is written as "NONE" so that the unbinding survives a restart.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/config_store.h"
#include "input/input_actions.h"
#include "input/input_setup.h"
#include "input/input_virtual_button.h"
#include "tests/support/stream_mutator.h"
#include "tests/support/test_support.h"

namespace {

// Follows button bindings from text to input ids and back. The readers and writers take no store
// argument but work on the global g_config, so the fixture points it at a store of its own. The
// order of a start is fixed: readDefaultButtonBindings() takes in the default texts,
// bindDefaults() fills the entries from them, and readBindings("keys") lays the player's choices
// on top. writeBindings("keys") then puts the entries back into the store.
std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  // With <= a text that ends in a newline still yields a last empty line. "a\n" gives "a", then ""
  // at start 2, and start 3 ends the loop.
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

class BindingsTest : public ::testing::Test {
 protected:
  BindingsTest() : m_previous(g_config) { g_config = &store; }
  ~BindingsTest() override {
    // Leave the code defaults for the next test.
    ConfigStore empty;
    // The default texts outlive the fixture, so they are read once more from an empty store.
    // `empty` is local, hence the global is set back before the destructor ends.
    g_config = &empty;
    readDefaultButtonBindings();
    g_config = m_previous;
  }

  // As "setup.ini" would set it before the reader runs.
  void setDefault(const char* key, const char* value) {
    store.category("setup-defaults").variable(key, 0).setText(value);
  }

  LogCapture log;
  ConfigStore store;
  InputSetup setup;
  InputVirtualButton buttons{&setup};

 private:
  ConfigStore* m_previous;
};

TEST_F(BindingsTest, CodeDefaults) {
  readDefaultButtonBindings();
  // Cleared here so that the check at the end judges bindDefaults() alone.
  log.clear();
  buttons.bindDefaults();
  struct Case {
    uint32_t button;
    uint32_t action0;
    uint32_t action1;
  };
  // One input may serve two buttons: JOY1 is the second binding of special1 and the first of
  // gamemenu. An open slot holds INPUT_NONE, not 0, because 0 is the id of a real input.
  const Case cases[] = {
      {BTN_SPECIAL0, INPUT_MBTN0, INPUT_JOY0},
      {BTN_SPECIAL1, INPUT_MBTN0 + 1, INPUT_JOY0 + 1},
      {BTN_ACTION, INPUT_NONE, INPUT_NONE},
      {BTN_FORWARD, INPUT_KEY_W, INPUT_UP_ARROW},
      {BTN_BACK, INPUT_KEY_S, INPUT_DOWN_ARROW},
      {BTN_LEFT, INPUT_KEY_A, INPUT_LEFT_ARROW},
      {BTN_RIGHT, INPUT_KEY_D, INPUT_RIGHT_ARROW},
      {BTN_HINT, INPUT_SPACE, INPUT_NONE},
      {BTN_SWITCHMOVE, INPUT_LSHIFT, INPUT_JOY0 + 6},
      {BTN_SWITCHSTANCE, INPUT_LCONTROL, INPUT_MBTN0 + 2},
      {BTN_NEXTITEM, INPUT_KEY_RBRACKET, INPUT_NONE},
      {BTN_SCROLLDOWN, INPUT_PGDN, INPUT_NONE},
      {BTN_MAINMENU, INPUT_ESC, INPUT_NONE},
      {BTN_GAMEMENU, INPUT_JOY0 + 1, INPUT_NONE},
      {BTN_GAMEMENUINVENTORY, INPUT_KEY_A + 8, INPUT_JOY0 + 5},
      {BTN_HOT1, INPUT_KEY_0 + 1, INPUT_NONE},
      {BTN_HOT1 + 8, INPUT_KEY_0 + 9, INPUT_NONE},
      {BTN_DBG0, INPUT_GRAY0, INPUT_NONE},
      {BTN_F1 + 3, INPUT_F4, INPUT_NONE},
      {BTN_QUIT, INPUT_NONE, INPUT_NONE},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.action0, buttons.entries[c.button].action0) << virtualButtonName(c.button);
    EXPECT_EQ(c.action1, buttons.entries[c.button].action1) << virtualButtonName(c.button);
    EXPECT_EQ(virtualButtonFlags(c.button), buttons.entries[c.button].flags);
  }
  EXPECT_TRUE(log.messages().empty());
}

TEST_F(BindingsTest, DefaultTextsOfTheOptions) {
  // Lower case on purpose: names are matched without regard to case.
  setDefault("def_special0_btn0", "mbtn0");
  setDefault("def_action_btn0", "-- Undefined --");
  setDefault("def_jump_btn0", "UNDEFINED");
  setDefault("def_jump_btn1", "nosuchkey");
  // A value of 201 characters takes the default reader through a text far longer than a key name.
  setDefault("def_quit_btn1", std::string(200, 'f').append("1").c_str());
  readDefaultButtonBindings();
  // A binding the defaults apply replaces whatever the entry held.
  buttons.entries[BTN_QUIT].down = 1;
  buttons.entries[BTN_QUIT].action0 = 3;
  buttons.bindDefaults();
  EXPECT_EQ(INPUT_MBTN0, buttons.entries[BTN_SPECIAL0].action0);
  // Ten ids share this placeholder name, and the lookup settles on the lowest, 5.
  EXPECT_EQ(5u, buttons.entries[BTN_ACTION].action0);
  // "UNDEFINED" is not among the names a default may use.
  EXPECT_EQ(INPUT_NONE, buttons.entries[BTN_JUMP].action0);
  EXPECT_EQ(INPUT_NONE, buttons.entries[BTN_JUMP].action1);
  EXPECT_TRUE(log.has("Invalid action key map name [UNDEFINED]"));
  EXPECT_TRUE(log.has("Invalid action key map name [nosuchkey]"));
  EXPECT_EQ(INPUT_NONE, buttons.entries[BTN_QUIT].action0);
  EXPECT_EQ(0, buttons.entries[BTN_QUIT].down);
  // The reader looked every key up in its section.
  EXPECT_NE(nullptr, store.findCategory("setup-defaults")->find("def_quit_btn1"));
  EXPECT_NE(nullptr, store.findCategory("setup-defaults")->find("def_hot9_btn0"));
}

TEST_F(BindingsTest, PlayerBindingsOfTheKeysSection) {
  buttons.bindDefaults();
  store.parseText(linesOf("[keys]\n"
                          "forward_0 = NONE\n"
                          "forward_1 = none\n"
                          "quit_0 = UNDEFINED\n"
                          "back_0 = bogus\n"
                          "left_1 = \"-- Undefined --\"\n"
                          "hint_1 = mbtn4\n"),
                  false, false);
  buttons.readBindings("keys");
  EXPECT_EQ(INPUT_NONE, buttons.entries[BTN_FORWARD].action0);
  EXPECT_EQ(INPUT_NONE, buttons.entries[BTN_FORWARD].action1);
  // Accepted here although a default may not use it, and kept distinct from INPUT_NONE.
  EXPECT_EQ(INPUT_UNDEFINED, buttons.entries[BTN_QUIT].action0);
  EXPECT_EQ(INPUT_KEY_S, buttons.entries[BTN_BACK].action0);  // the value was no name
  EXPECT_TRUE(log.has("Invalid enum value in INI variable [back_0]: bogus"));
  EXPECT_EQ(5u, buttons.entries[BTN_LEFT].action1);
  EXPECT_EQ(INPUT_MBTN0 + 4, buttons.entries[BTN_HINT].action1);
  // The section has no hint_0, so the default from bindDefaults() stays. This is why the defaults
  // have to be bound first.
  EXPECT_EQ(INPUT_SPACE, buttons.entries[BTN_HINT].action0);  // kept as it was
}

TEST_F(BindingsTest, AnUnbindingSurvivesAWriteAndARestart) {
  TempDir dir;
  buttons.bindDefaults();
  // The file still holds an old binding of forward.
  store.parseText(linesOf("[keys]\nforward_0 = KEY_W\nforward_1 = UpArrow\n"), false, false);
  buttons.readBindings("keys");
  buttons.entries[BTN_FORWARD].action0 = INPUT_NONE;
  buttons.entries[BTN_FORWARD].action1 = INPUT_NONE;
  buttons.entries[BTN_QUIT].action1 = INPUT_UNDEFINED;
  // An id outside the name table has no text of its own and is written as "UNDEFINED", as checked
  // below.
  buttons.entries[BTN_JUMP].action0 = 4000;  // no such input
  // Set so that the write has something to clear: afterwards a save is pending and a reload is
  // not.
  store.reloadRequest = 1;
  buttons.writeBindings("keys");
  EXPECT_EQ(1, store.saveRequest);
  EXPECT_EQ(0, store.reloadRequest);
  const ConfigCategory* keys = store.findCategory("keys");
  ASSERT_NE(nullptr, keys);
  EXPECT_EQ("NONE", keys->find("forward_0")->value());
  EXPECT_EQ("NONE", keys->find("forward_1")->value());
  EXPECT_EQ("UNDEFINED", keys->find("quit_1")->value());
  EXPECT_EQ("UNDEFINED", keys->find("jump_0")->value());
  EXPECT_EQ("KEY_S", keys->find("back_0")->value());
  ASSERT_GT(store.writeFile(0, dir.enginePath("setup.ini")), 0);

  // The next start: defaults first, then the file.
  ConfigStore next;
  g_config = &next;
  ASSERT_EQ(1, next.readFile(dir.enginePath("setup.ini"), false, false));
  InputVirtualButton restarted(&setup);
  // This binds forward to W and UpArrow again, and only the "NONE" texts read next undo it. Had
  // the write left the keys out, or were these two calls swapped, the unbinding would be lost.
  restarted.bindDefaults();
  restarted.readBindings("keys");
  EXPECT_EQ(INPUT_NONE, restarted.entries[BTN_FORWARD].action0);
  EXPECT_EQ(INPUT_NONE, restarted.entries[BTN_FORWARD].action1);
  EXPECT_EQ(INPUT_UNDEFINED, restarted.entries[BTN_QUIT].action1);
  EXPECT_EQ(INPUT_KEY_S, restarted.entries[BTN_BACK].action0);
  for (int b = 0; b < kVirtualButtonCount; ++b) {
    // Forward and quit are checked above; jump is left out because its 4000 was written as
    // "UNDEFINED" and cannot come back as the same number.
    if (b == BTN_FORWARD || b == BTN_QUIT || b == BTN_JUMP) continue;
    EXPECT_EQ(buttons.entries[b].action0, restarted.entries[b].action0) << b;
    EXPECT_EQ(buttons.entries[b].action1, restarted.entries[b].action1) << b;
  }
  // `next` is local, so the global goes back to the fixture's store before it is destroyed.
  g_config = &store;
}

// Mutated [keys] sections: the read must stay inside the name table and
// never crash.
TEST_F(BindingsTest, MutatedKeysSectionsReadSafely) {
  buttons.bindDefaults();
  buttons.writeBindings("keys");
  // The seed text comes from a real write, so the mutants stay close to what the reader expects.
  const std::string seed = store.iniText(0);
  ASSERT_NE(std::string::npos, seed.find("[keys]"));
  // A fixed seed gives the same 200 texts on each run, so a failing round can be repeated.
  StreamMutator mutator(19);
  for (int round = 0; round < 200; ++round) {
    std::string text = mutator.mutate(seed, 0);
    ConfigStore mutated;
    g_config = &mutated;
    mutated.parseText(linesOf(text), false, false);
    InputVirtualButton read(&setup);
    read.bindDefaults();
    read.readBindings("keys");
    for (const auto& e : read.entries) {
      // The ids serve as indices into the name table, so they must stay below its size whatever
      // the text said.
      ASSERT_LT(e.action0, kInputNameCount);
      ASSERT_LT(e.action1, kInputNameCount);
    }
    // Writing back sends whatever was read through the id-to-name direction as well.
    read.writeBindings("keys");
    // Rejected values log messages; dropping them each round keeps the capture from growing over
    // 200 rounds.
    log.clear();
  }
  g_config = &store;
}

}  // namespace
