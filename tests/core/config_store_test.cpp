/*
 * Checks the store in memory, without parsing text or touching files. A store hands out categories
 * by name and a category hands out variables, each made on the first request and found again
 * later. Typed reads convert a variable's text and fall back to the caller's default when there is
 * none, while typed writes format text and stop at the lock. The store's own read functions join
 * these steps: they look up or create the variable, locked if new, and read it with the default.
 */
#include "core/config_store.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace {

// Keeps the store's own order, so a comparison with a list checks sorting as well as content.
std::vector<std::string> names(const ConfigStore& store) {
  std::vector<std::string> out;
  for (const auto& c : store.categories()) out.push_back(c->name());
  return out;
}

TEST(ConfigStore, CategoriesAndVariablesStaySortedByBytes) {
  ConfigStore store;
  for (const char* n : {"sound", "Game", "game", "a", "stillframe"}) store.category(n);
  // Byte order puts capitals first: "G" is 0x47 and "a" is 0x61, so "Game" comes before "a" and
  // apart from "game".
  EXPECT_EQ(names(store), (std::vector<std::string>{"Game", "a", "game", "sound", "stillframe"}));
  ConfigCategory& game = store.category("game");
  EXPECT_EQ(&store.category("game"), &game);
  for (const char* n : {"zeta", "alpha", "Beta", "alpha"}) game.variable(n, 1);
  std::vector<std::string> vars;
  for (const auto& v : game.variables()) vars.push_back(v->name());
  EXPECT_EQ(vars, (std::vector<std::string>{"Beta", "alpha", "zeta"}));
}

TEST(ConfigStore, EmptyAndLongNamesFindWhatTheyCreated) {
  ConfigStore store;
  ConfigCategory& empty = store.category("");
  EXPECT_EQ(&store.category(""), &empty);
  EXPECT_EQ(store.categories().size(), 1u);

  const std::string longName(200, 'k');
  ConfigCategory& cut = store.category(longName);
  // Names are cut to 127 characters when created and when looked up. Without the second cut, the
  // long name would miss its entry and create another each time.
  EXPECT_EQ(cut.name(), std::string(127, 'k'));
  EXPECT_EQ(&store.category(longName), &cut);
  EXPECT_EQ(&cut.variable(longName, 1), &cut.variable(std::string(127, 'k'), 0));
  EXPECT_EQ(store.categories().size(), 2u);
}

TEST(ConfigStore, CreatedVariablesTakeTheLockAndExistingOnesKeepIt) {
  ConfigStore store;
  ConfigCategory& cat = store.category("game");
  EXPECT_TRUE(cat.variable("reader", 1).isLocked());
  EXPECT_FALSE(cat.variable("option", 0).isLocked());
  // The lock argument counts only at creation; asking again with another value changes nothing.
  EXPECT_FALSE(cat.variable("option", 1).isLocked());
  EXPECT_TRUE(cat.variable("reader", 0).isLocked());
  EXPECT_EQ(cat.find("missing"), nullptr);
}

TEST(ConfigVariable, BoolReadsTheTrueWordsInAnyCase) {
  // Only the listed words mean true, so even "1" reads as false. The default is used for an empty
  // text, not for an unknown word.
  struct Case {
    const char* text;
    bool def;
    bool expected;
  } cases[] = {
      {"Yes", false, true}, {"ENABLE", false, true}, {"ok", false, true}, {"tRUE", false, true},
      {"on", false, true},  {"Use", false, true},    {"no", true, false}, {"0", true, false},
      {"off", true, false}, {"1", true, false},      {"", true, true},    {"", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ConfigVariable var("flag", 0);
    var.setText(c.text);
    // Starts from the opposite value so that the first read has something to change. The return
    // value tells whether the target changed, not what was read.
    bool target = !c.expected;
    EXPECT_TRUE(var.readBool(target, c.def));
    EXPECT_EQ(target, c.expected);
    EXPECT_FALSE(var.readBool(target, c.def)) << "unchanged the second time";
  }
}

TEST(ConfigVariable, NumbersReadWithTheirCodeDefaults) {
  // A float takes a comma as the decimal point but rejects the whole text on a stray letter and
  // gives -12345, not the default. An integer keeps its leading digits: "0,5" gives 0 and "12a"
  // gives 12. It stops at INT32_MAX when the number is too large. Only the empty text yields the
  // defaults 3.5 and 9.
  struct Case {
    const char* text;
    float asFloat;
    int32_t asInt;
  } cases[] = {
      {"0,5", 0.5f, 0},
      {"2.25", 2.25f, 2},
      {"-7", -7.0f, -7},
      {"abc", -12345.0f, 0},
      {"12a", -12345.0f, 12},
      {"", 3.5f, 9},
      {"99999999999", 1e11f, INT32_MAX},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ConfigVariable var("n", 0);
    var.setText(c.text);
    float f = 0;
    var.readFloat(f, 3.5f);
    EXPECT_FLOAT_EQ(f, c.asFloat);
    int32_t i = 0;
    var.readInt(i, 9);
    EXPECT_EQ(i, c.asInt);
  }
}

TEST(ConfigVariable, StringAndEnumReads) {
  LogCapture log;
  static const char* const kModes[] = {"Window", "FullScreen", "Desktop"};
  ConfigVariable var("mode", 0);
  std::string text;
  var.readString(text, "fallback");
  EXPECT_EQ(text, "fallback");
  int32_t index = -1;
  var.readEnum(index, 2, kModes, 3);
  EXPECT_EQ(index, 2);
  var.setText("fullscreen");
  var.readEnum(index, 0, kModes, 3);
  EXPECT_EQ(index, 1);
  var.readString(text, "fallback");
  EXPECT_EQ(text, "fullscreen");
  EXPECT_TRUE(log.messages().empty());

  // An unknown name gives the default and a message. The index was 1 before, so the 0 shows that
  // it was really replaced.
  var.setText("tiled");
  var.readEnum(index, 0, kModes, 3);
  EXPECT_EQ(index, 0);
  EXPECT_TRUE(log.has("Invalid enum value in INI variable [mode]: tiled"));
  // A default outside the names is no name.
  ConfigVariable unset("other", 0);
  unset.readEnum(index, 7, kModes, 3);
  EXPECT_EQ(index, 7);
}

// Enum names match without regard to case in the code page, on their first
// 127 characters.
TEST(ConfigVariable, EnumNamesMatchInTheCodePageOnTheirFirst127Characters) {
  LogCapture log;
  // 131 characters, four more than are compared, so any value with the same first 127 matches
  // while 126 are too few.
  const std::string longName = std::string(127, 'a') + "Tail";
  // The first name has bytes outside ASCII whose two cases lie 0x20 apart, as in 0xC4 and 0xE4;
  // folding only A to Z would miss them.
  const char* const names[] = {"\xC4\xCE\xCC", longName.c_str(), "short"};
  struct Case {
    std::string value;
    int32_t index;
  } cases[] = {
      {"\xE4\xEE\xEC", 0},
      {"\xC4\xEE\xEC", 0},
      {std::string(127, 'A'), 1},
      {std::string(127, 'a') + "other", 1},
      {std::string(126, 'a'), -1},
      {"SHORT", 2},
      {"shorter", -1},
      {"shor", -1},
  };
  for (const Case& c : cases) {
    ConfigVariable var("v", 0);
    var.setText(c.value.c_str());
    // The default is -1 as well, so no match can be told from index 0.
    int32_t index = -1;
    var.readEnum(index, -1, names, 3);
    EXPECT_EQ(c.index, index) << c.value;
  }
}

TEST(ConfigVariable, WritesFormatTheirValuesAndSkipLockedVariables) {
  ConfigVariable var("v", 0);
  var.writeInt(-42);
  EXPECT_EQ(var.value(), "-42");
  var.writeFloat(1.5f);
  EXPECT_EQ(var.value(), "1.50");
  var.writeBool(true);
  EXPECT_EQ(var.value(), "YES");
  var.writeBool(false);
  EXPECT_EQ(var.value(), "NO");
  var.setText("");
  EXPECT_FALSE(var.hasValue());
  var.setText("x");
  // A null pointer clears the value just as an empty text does.
  var.setText(nullptr);
  EXPECT_FALSE(var.hasValue());

  ConfigVariable locked("l", 1);
  locked.setText("a");
  locked.writeInt(1);
  locked.writeFloat(1);
  locked.writeBool(true);
  EXPECT_FALSE(locked.hasValue());
}

TEST(ConfigVariable, CommentsAreLinesOfSemicolonAndCrLf) {
  ConfigVariable var("v", 0);
  var.writeCommentLine("first %d", 1);
  EXPECT_EQ(var.comment(), ";first 1\r\n");
  // Each line in the text gets its own semicolon, since a bare second line would be read as an
  // assignment. The CR at the end adds no empty third line.
  var.appendCommentLine("two\nlines\r");
  EXPECT_EQ(var.comment(), ";first 1\r\n;two\r\n;lines\r\n");
  var.setComment("\r\n;old\r\n");
  // The new line goes before the old ones, and the empty line that led the old comment is dropped.
  var.writeComment("new");
  EXPECT_EQ(var.comment(), ";new\r\n;old\r\n");

  ConfigStore store;
  ConfigCategory& cat = store.category("c");
  cat.writeComment("about %s", "c");
  EXPECT_EQ(cat.comment(), "\r\n;about c\r\n");
}

TEST(ConfigVariable, DescribeEnumListsTheNamesAndSetsTheCurrentOne) {
  static const char* const kNames[] = {"low", "high"};
  ConfigVariable var("quality", 0);
  // The star marks the name at the given index, which also becomes the value.
  var.describeEnum(1, kNames, 2);
  EXPECT_EQ(var.comment(), ";Possible values is:\r\n;    low\r\n;   *high\r\n");
  EXPECT_EQ(var.value(), "high");
  ConfigVariable none("q", 0);
  // With no names there is nothing to list or choose, so both comment and value stay empty.
  none.describeEnum(0, kNames, 0);
  EXPECT_EQ(none.comment(), "");
  EXPECT_FALSE(none.hasValue());
}

TEST(ConfigStore, ReaderFormCreatesLockedVariablesWithoutValues) {
  ConfigStore store;
  // The default is returned but not stored: the read leaves behind a locked variable with no
  // value.
  EXPECT_FLOAT_EQ(store.readFloat("game", "speed", 2.5f), 2.5f);
  EXPECT_EQ(store.readInt("game", "count", 4), 4);
  EXPECT_TRUE(store.readBool("game", "flag", true));
  EXPECT_EQ(store.readString("game", "name", "x"), "x");
  const ConfigVariable* created = store.findCategory("game")->find("speed");
  ASSERT_NE(created, nullptr);
  EXPECT_TRUE(created->isLocked());
  EXPECT_FALSE(created->hasValue());

  // Created unlocked before the read, so the reader must use it as it is, value and lock included.
  ConfigVariable& option = store.category("game").variable("volume", 0);
  option.setText("0,25");
  EXPECT_FLOAT_EQ(store.readFloat("game", "volume", 1.0f), 0.25f);
  EXPECT_FALSE(store.findCategory("game")->find("volume")->isLocked());
}

}  // namespace
