// Engine lookups of script variables: by domain, path and element index,
// quiet and reported misses, and the typed accessors of cells and tables.
#include "script/variable_lookup.h"

#include <gtest/gtest.h>

#include "tests/script/variable_fixture.h"
#include "tests/support/test_support.h"

namespace {

// Looks up cells in two small trees that SetUp loads into the fixture's `vars`, then checks
// values, types and log lines. A lookup takes a domain, an element index and a path; index -1
// means the cell at the path itself. The typed getters return whether they found something and put
// the value in an out parameter. Each test gets its own freshly loaded trees, so a test may change
// cells without affecting the next.
class VariableLookupTest : public VariableTreesTest {
 protected:
  void SetUp() override {
    // The odd values are there for conversions: "1;3" is text read as a range, and flags.word is
    // text read as a boolean. If loading fails, the assertion inside loadTrees is fatal, and gtest
    // then skips the test body.
    loadTrees(
        "list.1 = \"first\"\n"
        "list.2 = 2.5\n"
        "list.3 = \"1;3\"\n"
        "flags.on = true\n"
        "flags.word = \"false\"\n"
        "table t  c1  c2\n"
        "  r1     1   2\n"
        "  r2     3   4\n"
        "end\n",
        "system.ApplicationName = L\"Title \xD0\x96\"\n");
  }
};

}  // namespace

TEST_F(VariableLookupTest, FindsByDomainPathAndIndex) {
  ScriptVariable* title = vars.find(VAR_LOCALES, -1, "system.ApplicationName");
  ASSERT_NE(nullptr, title);
  std::u16string wide;
  EXPECT_TRUE(vars.getWString(VAR_LOCALES, "system.ApplicationName", wide));
  EXPECT_EQ(u"Title \u0416", wide);
  std::string narrow;
  // The narrow form is Windows-1251, where U+0416 is the single byte C6.
  EXPECT_TRUE(vars.getString(VAR_LOCALES, "system.ApplicationName", narrow));
  EXPECT_EQ("Title \xC6", narrow);

  // Indexes count from 0 while the elements are named from "1", so index 0 is list.1 and index 2
  // is list.3.
  EXPECT_EQ("first", vars.find(VAR_GLOBALS, 0, "list")->toString());
  EXPECT_EQ("2.500000", vars.find(VAR_GLOBALS, 1, "list")->toString());
  // An array has no text of its own; the call still succeeds and gives the type name.
  EXPECT_TRUE(vars.getString(VAR_GLOBALS, "list", narrow));
  EXPECT_EQ("array", narrow);
  VariableRange range;
  EXPECT_TRUE(vars.getRange(VAR_GLOBALS, 2, "list", range));
  EXPECT_FLOAT_EQ(1.0f, range.low);
  EXPECT_FLOAT_EQ(3.0f, range.high);
  bool on = false;
  EXPECT_TRUE(vars.getBool(VAR_GLOBALS, "flags.on", on));
  EXPECT_TRUE(on);
  // `on` is true from the line before, so the false checked next was really written by this call.
  EXPECT_TRUE(vars.getBool(VAR_GLOBALS, "flags.word", on));
  EXPECT_FALSE(on);
}

TEST_F(VariableLookupTest, MissesAreQuietUnlessAskedToReport) {
  LogCapture log;
  std::string text = "kept";
  EXPECT_EQ(nullptr, vars.find(VAR_GLOBALS, -1, "no.such.path"));
  // The list has indexes 0 to 2, so 3 is the first one past its end.
  EXPECT_EQ(nullptr, vars.find(VAR_GLOBALS, 3, "list"));
  EXPECT_FALSE(vars.getString(VAR_GLOBALS, "nowhere", text));
  EXPECT_EQ("kept", text);
  EXPECT_TRUE(log.messages().empty());

  EXPECT_EQ(nullptr, vars.find(VAR_GLOBALS, -1, "no.such", true));
  EXPECT_TRUE(log.has("Variable path [no.such] is invalid"));
  log.clear();
  EXPECT_EQ(nullptr, vars.find(VAR_GLOBALS, 3, "list", true));
  // The message counts from 1: index 3 is reported as 4.
  EXPECT_TRUE(log.has("Cannot find variable by index [4]"));
  log.clear();
  // An unknown domain is logged even though no report was asked for.
  EXPECT_EQ(nullptr, vars.find(7, -1, "a.b"));
  EXPECT_TRUE(log.has("\n\nCan't find script variable [unknown.a.b]"));
}

TEST_F(VariableLookupTest, ReadsElementsAndTables) {
  ScriptVariable* list = vars.find(VAR_GLOBALS, -1, "list");
  EXPECT_EQ(3, ScriptVariables::elementCount(list));
  EXPECT_EQ(SV_ARRAY, ScriptVariables::cellType(list));
  std::string text;
  EXPECT_TRUE(ScriptVariables::elementName(list, 1, text));
  EXPECT_EQ("2", text);
  EXPECT_TRUE(ScriptVariables::elementToString(list, 0, text));
  EXPECT_EQ("first", text);
  VariableRange range;
  EXPECT_TRUE(ScriptVariables::elementToRange(list, 1, range));
  EXPECT_FLOAT_EQ(2.5f, range.value);
  EXPECT_EQ(nullptr, ScriptVariables::element(list, 3));
  EXPECT_EQ(nullptr, ScriptVariables::element(list, -1));
  EXPECT_FALSE(ScriptVariables::elementName(list, 3, text));

  ScriptVariable* table = vars.find(VAR_GLOBALS, -1, "t");
  EXPECT_EQ(2, ScriptVariables::rowCount(table));
  // Only a table has rows; a plain array gives 0 however many elements it holds.
  EXPECT_EQ(0, ScriptVariables::rowCount(list));
  EXPECT_EQ(1, ScriptVariables::findRow(table, "r2"));
  EXPECT_EQ(-1, ScriptVariables::findRow(table, "r3"));
  EXPECT_EQ(-1, ScriptVariables::findRow(vars.find(VAR_GLOBALS, -1, "list.1"), "x"));

  // Null cells give nothing.
  EXPECT_EQ(0, ScriptVariables::elementCount(nullptr));
  EXPECT_TRUE(ScriptVariables::cellIsEmpty(nullptr));
  EXPECT_FALSE(ScriptVariables::cellToString(nullptr, text));
  EXPECT_EQ(nullptr, findVariableCell(nullptr, -1, "a", false));
}

TEST_F(VariableLookupTest, ResetsAndSetsCells) {
  ScriptVariable* first = vars.find(VAR_GLOBALS, 0, "list");
  // With false only the value goes and the name "1" stays; with true the name is cleared too.
  EXPECT_TRUE(ScriptVariables::resetCell(first, false));
  EXPECT_TRUE(ScriptVariables::cellIsEmpty(first));
  EXPECT_EQ("1", first->name());
  EXPECT_TRUE(ScriptVariables::resetCell(first, true));
  EXPECT_EQ("", first->name());
  EXPECT_TRUE(setCellWString(first, u"typed"));
  EXPECT_EQ(SV_WSTRING, first->type());
  EXPECT_EQ(u"typed", first->wstringValue());
}

TEST_F(VariableLookupTest, FindsFromAnyCell) {
  ScriptVariable* table = vars.find(VAR_GLOBALS, -1, "t");
  // Tables are addressed column first: "c2.r1" is column c2, row r1, which holds 2.
  ScriptVariable* cell = findVariableCell(table, -1, "c2.r1", false);
  ASSERT_NE(nullptr, cell);
  EXPECT_FLOAT_EQ(2.0f, cell->numberValue());
  // Index 0 in column c2 is row r1, so this must be the very same cell, not a copy. The last
  // argument makes no difference to a hit.
  EXPECT_EQ(cell, findVariableCell(table, 0, "c2", false));
  EXPECT_EQ(cell, findVariableCell(table, 0, "c2", true));
}
