// The readable source form of variable trees: values, tables, ids, and the
// errors that stop the build step.
#include "script/variable_source.h"

#include <gtest/gtest.h>

#include "script/script_variable.h"

namespace {

// Parses source text with readVariableSource and checks the resulting tree or the error message.
// On success the cells are reached by dotted path through the helper here, starting at the root
// the reader filled. On failure the reader returns false and puts the source name, line number and
// reason into `error`. Tables get their own test because their stored order differs from the
// written one.
ScriptVariable* at(ScriptVariable& root, const char* path) {
  return ScriptVariable::findByPath(&root, path);
}

}  // namespace

TEST(VariableSource, ReadsEveryKindOfValue) {
  const char* text =
      "# comment line\n"
      "\n"
      "a.flag = true   # trailing comment\n"
      "a.off = false\n"
      "a.text = \"two words \\\"quoted\\\" \\\\ end\"\n"
      "a.wide = L\"\xD0\x96\xE2\x98\xBA\"\n"  // U+0416 U+263A in UTF-8
      "a.narrow = \"\xD0\x96\"\n"
      "a.number = -1.5e1\r\n"
      "a.hole = empty\n"
      "a.list = []\n"
      "a.list.1 = 10\n"
      "a.list.2 = 20\n";
  ScriptVariable root;
  std::string error;
  // Fatal on purpose: the checks below dereference cells that exist only if the text was read.
  ASSERT_TRUE(readVariableSource(text, "t.vars", root, error)) << error;
  EXPECT_EQ("root", root.name());
  EXPECT_EQ(SV_ARRAY, root.type());
  EXPECT_TRUE(at(root, "a.flag")->boolValue());
  EXPECT_EQ(SV_BOOLEAN, at(root, "a.off")->type());
  EXPECT_FALSE(at(root, "a.off")->boolValue());
  EXPECT_EQ("two words \"quoted\" \\ end", at(root, "a.text")->toString());
  EXPECT_EQ(SV_WSTRING, at(root, "a.wide")->type());
  EXPECT_EQ(u"\u0416\u263A", at(root, "a.wide")->wstringValue());
  EXPECT_EQ("\xC6", at(root, "a.narrow")->stringValue());  // Windows-1251
  // This line ends in \r\n, so the carriage return must not become part of the number: -1.5e1 is
  // -15.
  EXPECT_FLOAT_EQ(-15.0f, at(root, "a.number")->numberValue());
  EXPECT_TRUE(at(root, "a.hole")->isEmpty());
  EXPECT_EQ(SV_ARRAY, at(root, "a.list")->type());
  // A numeric name also sets the id, so "1" gets id 1, while a word such as "a" gets 0. The line
  // "a.list = []" does not make the later elements count as set twice.
  EXPECT_EQ(1, at(root, "a.list.1")->id());
  EXPECT_EQ(2, at(root, "a.list.2")->id());
  EXPECT_EQ(0, at(root, "a")->id());
  // "a" is never assigned itself; it becomes an array because paths go through it.
  EXPECT_EQ(SV_ARRAY, at(root, "a")->type());
}

TEST(VariableSource, TablesAreStoredColumnByColumn) {
  const char* text =
      "table style.text.t  tw_time  tw_cx\n"
      "  move              0.5      \"Back.EaseInOut\"\n"
      "  rotate            1        empty\n"
      "end\n";
  ScriptVariable root;
  std::string error;
  ASSERT_TRUE(readVariableSource(text, "t", root, error)) << error;
  ScriptVariable* table = at(root, "style.text.t");
  ASSERT_NE(nullptr, table);
  EXPECT_EQ(SV_2D_ARRAY, table->type());
  EXPECT_EQ(2, table->width());
  EXPECT_EQ(2, table->height());
  // The path names the column before the row, the reverse of how the text is laid out.
  EXPECT_EQ("Back.EaseInOut", at(root, "style.text.t.tw_cx.move")->toString());
  EXPECT_TRUE(at(root, "style.text.t.tw_cx.rotate")->isEmpty());
  // child(0) is the column tw_time and child(1) its second row, so each cell carries its row's
  // name.
  EXPECT_EQ("rotate", table->child(0).child(1).name());
}

TEST(VariableSource, ReportsTheLineOfAFault) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"a = 1\na = 2\n", "f:2: [a] is set twice"},
      {"a = \"open\n", "f:1: text without its closing quote"},
      {"a = 1x\n", "f:1: not a value: 1x"},
      {"a = \"x\\q\"\n", "f:1: unknown escape \\q"},
      {"a..b = 1\n", "f:1: invalid path [a..b]"},
      {".a = 1\n", "f:1: invalid path [.a]"},
      {"just words here\n", "f:1: expected \"<path> = <value>\" or a table"},
      {"end\n", "f:1: \"end\" without a table"},
      {"table t a b\n r 1\nend\n", "f:2: row [r] needs 2 values"},
      {"table t a b\n r 1 2\n", "f:3: table [t] has no \"end\""},
      {"table t a a\nend\n", "f:1: invalid or repeated column [a]"},
      {"table t a\n r 1\n r 2\nend\n", "f:3: invalid or repeated row [r]"},
      {"table t\nend\n", "f:1: a table needs a path and at least one column"},
  };
  for (const auto& c : cases) {
    // A new root for each case, so that a path set by one text is not a repeat in the next.
    ScriptVariable root;
    std::string error;
    EXPECT_FALSE(readVariableSource(c.text, "f", root, error)) << c.text;
    EXPECT_EQ(c.error, error) << c.text;
  }
}
