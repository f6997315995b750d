// Script variable cells: construction, values, conversions, ranges, tables,
// navigation and its reports, and the script anchors of cells.
#include "script/script_variable.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace {

// A table with the columns tw_time and tw_cx and the rows move and rotate.
void makeTable(ScriptVariable& table) {
  table.setType(SV_2D_ARRAY);
  const char* columns[] = {"tw_time", "tw_cx"};
  const char* rows[] = {"move", "rotate"};
  float v = 1.0f;
  for (const char* c : columns) {
    ScriptVariable& column = table.appendChild(c, 0);
    column.setType(SV_ARRAY);
    for (const char* r : rows) column.appendChild(r, 0).setNumber(v++);
  }
}

}  // namespace

TEST(ScriptVariable, InitNamedNamesByTextOrId) {
  struct Case {
    const char* name;
    int32_t id;
    std::string expected;
  } cases[] = {{nullptr, 7, "7"}, {nullptr, 0, ""}, {"", 5, ""}, {"hall", 3, "hall"}};
  for (const auto& c : cases) {
    ScriptVariable cell(c.name, c.id);
    EXPECT_EQ(c.expected, cell.name());
    EXPECT_EQ(c.id, cell.id());
    EXPECT_TRUE(cell.isEmpty());
    EXPECT_EQ(0u, cell.flags());
  }
}

TEST(ScriptVariable, AnEmptyTextIsAnAbsentString) {
  ScriptVariable a("a"), b("b");
  a.setString("");
  b.setString(nullptr);
  EXPECT_EQ(SV_STRING, a.type());
  EXPECT_EQ("", a.toString());
  EXPECT_EQ(0, a.textLength());
  EXPECT_TRUE(a.equals(b));
  b.setString("x");
  EXPECT_FALSE(a.equals(b));
  b.setWString(u"x");
  EXPECT_FALSE(a.equals(b));  // another type
}

TEST(ScriptVariable, ConvertsToTextAndTruth) {
  struct Case {
    std::function<void(ScriptVariable&)> set;
    std::string text;
    bool truth;
    int32_t length;
  } cases[] = {
      {[](ScriptVariable&) {}, "", false, 0},
      {[](ScriptVariable& v) { v.setBool(true); }, "true", true, 0},
      {[](ScriptVariable& v) { v.setBool(false); }, "false", false, 0},
      {[](ScriptVariable& v) { v.setString("False"); }, "False", true, 5},
      {[](ScriptVariable& v) { v.setString("false"); }, "false", false, 5},
      {[](ScriptVariable& v) { v.setString("0"); }, "0", false, 1},
      {[](ScriptVariable& v) { v.setWString(u"\u0416ok"); }, "\xC6ok", true, 3},
      {[](ScriptVariable& v) { v.setWString(u"0"); }, "0", false, 1},
      {[](ScriptVariable& v) { v.setNumber(1.0f); }, "1.000000", true, 0},
      {[](ScriptVariable& v) { v.setNumber(0.5f); }, "0.500000", true, 0},
      {[](ScriptVariable& v) { v.setNumber(0.0f); }, "0.000000", false, 0},
      {[](ScriptVariable& v) { v.setType(SV_INVALID); }, "invalid", false, 0},
      {[](ScriptVariable& v) { v.setType(SV_ARRAY); }, "array", false, 0},
      {[](ScriptVariable& v) { v.setType(SV_2D_ARRAY); }, "2d-array", false, 0},
      {[](ScriptVariable& v) { v.setType(12); }, "unknown", false, 0},
  };
  for (const auto& c : cases) {
    ScriptVariable cell("c");
    c.set(cell);
    EXPECT_EQ(c.text, cell.toString());
    EXPECT_EQ(c.truth, cell.toBool()) << c.text;
    EXPECT_EQ(c.length, cell.textLength()) << c.text;
  }
  ScriptVariable wide("w");
  wide.setWString(u"\u0416\u263A");
  EXPECT_EQ(u"\u0416\u263A", wide.toWString());  // unchanged, even unmappable
  ScriptVariable number("n");
  number.setNumber(2.0f);
  EXPECT_EQ(u"2.000000", number.toWString());
}

TEST(ScriptVariable, ReadsRanges) {
  ScriptVariable cell("r");
  cell.setString("3,5");
  VariableRange r = cell.toRange();
  EXPECT_FLOAT_EQ(3.5f, r.low);
  EXPECT_FLOAT_EQ(3.5f, r.high);
  EXPECT_FLOAT_EQ(3.5f, r.value);

  cell.setNumber(-2.0f);
  r = cell.toRange();
  EXPECT_FLOAT_EQ(-2.0f, r.low);
  EXPECT_FLOAT_EQ(-2.0f, r.value);

  cell.setBool(true);
  r = cell.toRange();
  EXPECT_FLOAT_EQ(1.0f, r.high);
  EXPECT_FLOAT_EQ(1.0f, r.value);

  cell.setType(SV_ARRAY);
  r = cell.toRange();
  EXPECT_FLOAT_EQ(0.0f, r.low);
  EXPECT_FLOAT_EQ(0.0f, r.value);

  cell.setString("1;3");
  r = cell.toRange();
  EXPECT_FLOAT_EQ(1.0f, r.low);
  EXPECT_FLOAT_EQ(3.0f, r.high);
  EXPECT_GE(r.value, 1.0f);
  EXPECT_LE(r.value, 3.0f);

  // "#" negates all three together, about half of the time.
  cell.setWString(u"#2;4");
  int negated = 0;
  for (int i = 0; i < 400; ++i) {
    r = cell.toRange();
    float sign = r.low < 0 ? -1.0f : 1.0f;
    negated += sign < 0;
    EXPECT_FLOAT_EQ(2.0f * sign, r.low);
    EXPECT_FLOAT_EQ(4.0f * sign, r.high);
    EXPECT_GE(r.value * sign, 2.0f);
    EXPECT_LE(r.value * sign, 4.0f);
  }
  EXPECT_GT(negated, 100);
  EXPECT_LT(negated, 300);
}

TEST(ScriptVariable, TablesHaveWidthAndHeight) {
  ScriptVariable table("t");
  makeTable(table);
  EXPECT_EQ(2, table.width());
  EXPECT_EQ(2, table.height());
  ScriptVariable* cell = ScriptVariable::findByPath(&table, "tw_cx.rotate");
  ASSERT_NE(nullptr, cell);
  EXPECT_FLOAT_EQ(4.0f, cell->numberValue());
  EXPECT_FALSE(ScriptVariable::test(&table, "rotate"));
  EXPECT_TRUE(ScriptVariable::test(&table, "tw_time.move"));

  ScriptVariable list("l");
  list.setType(SV_ARRAY);
  for (int i = 0; i < 3; ++i) list.appendChild(nullptr, i + 1);
  EXPECT_EQ(1, list.width());
  EXPECT_EQ(3, list.height());
  ScriptVariable number("n");
  number.setNumber(1);
  EXPECT_EQ(0, number.width());
  EXPECT_EQ(0, number.height());
  ScriptVariable bare("b");
  bare.setType(SV_2D_ARRAY);
  EXPECT_EQ(0, bare.height());
}

TEST(ScriptVariable, ChildrenGrowByDoubling) {
  ScriptVariable cell("c");
  std::vector<size_t> capacities;
  for (int i = 0; i < 5; ++i) {
    cell.appendChild("x", 0);
    capacities.push_back(cell.children().capacity());
  }
  EXPECT_EQ((std::vector<size_t>{1, 2, 4, 4, 8}), capacities);
  cell.resizeChildren(3);
  EXPECT_EQ(3, cell.childCount());
  cell.resizeChildren(10);
  EXPECT_EQ(10u, cell.children().capacity());
  EXPECT_TRUE(cell.child(9).isEmpty());
  EXPECT_EQ(1 + 10, [&] {
    cell.child(0).appendChild("deep", 0);
    return cell.descendantCount();
  }());
}

TEST(ScriptVariable, FindByPathReportsEveryLevelOfAMiss) {
  ScriptVariable root("root");
  ASSERT_TRUE(ScriptVariable::createPath(&root, "a.b"));
  LogCapture log;
  EXPECT_EQ(nullptr, ScriptVariable::findByPath(&root, "a.b.c"));
  std::vector<std::string> reports;
  for (const auto& text : log.texts()) {
    if (text.find("Variable path [") == 0) reports.push_back(text);
  }
  EXPECT_EQ((std::vector<std::string>{"Variable path [c] is invalid",
                                      "Variable path [b.c] is invalid",
                                      "Variable path [a.b.c] is invalid"}),
            reports);
  EXPECT_EQ(3, log.count("Reached error at variable [b]") + log.count("Reached error at variable [a]") +
                   log.count("Reached error at variable [root]"));
  EXPECT_TRUE(log.has(std::string("\n\n\n") + std::string(80, '-')));
  EXPECT_TRUE(log.has(std::string(80, '-') + "\n\n\n"));
}

TEST(ScriptVariable, NavigationRefusesNullsAndBadIndices) {
  ScriptVariable root("root");
  root.appendChild("only", 0);
  LogCapture log;
  EXPECT_EQ(nullptr, ScriptVariable::childAt(nullptr, 1));
  EXPECT_TRUE(log.has("Request variable object at NULL ptr"));
  EXPECT_EQ(nullptr, ScriptVariable::childAt(&root, 0));
  EXPECT_EQ(nullptr, ScriptVariable::childAt(&root, 2));
  EXPECT_EQ(2, log.count("Cannot find variable by index [0]") +
                   log.count("Cannot find variable by index [2]"));
  EXPECT_EQ(&root.child(0), ScriptVariable::childAt(&root, 1));
  EXPECT_FALSE(ScriptVariable::test(&root, nullptr));
  EXPECT_TRUE(log.has("Requested TEST pattern has NULL ptr"));
  EXPECT_FALSE(ScriptVariable::test(nullptr, "a"));
  EXPECT_TRUE(log.has("Requested TEST variable object at NULL ptr"));
  EXPECT_EQ(nullptr, ScriptVariable::findByPath(nullptr, "a"));
  EXPECT_TRUE(log.has("Requested variable object has NULL ptr"));
  EXPECT_EQ(nullptr, ScriptVariable::findByPath(&root, nullptr));
  EXPECT_TRUE(log.has("Then variable name pattern is NULL"));
  EXPECT_FALSE(ScriptVariable::createPath(nullptr, "a"));
  EXPECT_FALSE(ScriptVariable::createPath(&root, nullptr));

  log.clear();
  EXPECT_FALSE(ScriptVariable::test(&root, "only.more"));  // a leaf fails, silently
  EXPECT_TRUE(log.messages().empty());
}

TEST(ScriptVariable, CreatePathMakesArraysOnce) {
  ScriptVariable root("root");
  ASSERT_TRUE(ScriptVariable::createPath(&root, "style.text.header"));
  ASSERT_TRUE(ScriptVariable::createPath(&root, "style.text.body"));
  ASSERT_EQ(1, root.childCount());
  ScriptVariable* text = ScriptVariable::findByPath(&root, "style.text");
  ASSERT_NE(nullptr, text);
  EXPECT_EQ(SV_ARRAY, text->type());
  EXPECT_EQ(2, text->childCount());
  EXPECT_EQ("body", text->child(1).name());
  EXPECT_EQ(0, text->child(1).id());
}

TEST(ScriptVariable, CopiesNameAfterItsLastDotAndTheValue) {
  ScriptVariable source("sounds.volume", 4);
  source.setMetatable("meta");
  source.setChanged(true);
  source.setNumber(0.25f);
  source.appendChild("kid", 0);
  ScriptVariable target("old", 9);
  target.copyFrom(source);
  EXPECT_EQ("volume", target.name());
  EXPECT_EQ(SV_NUMBER, target.type());
  EXPECT_FLOAT_EQ(0.25f, target.numberValue());
  EXPECT_EQ(9, target.id());
  EXPECT_EQ("", target.metatable());
  EXPECT_FALSE(target.isChanged());
  EXPECT_EQ(0, target.childCount());
  ScriptVariable dotted("trailing.");
  target.copyFrom(dotted);
  EXPECT_EQ("", target.name());
}

TEST(ScriptVariable, ClearReleasesAllButTypeIdAndFlags) {
  ScriptVariable cell("c", 3);
  cell.setString("text");
  cell.setMetatable("m");
  cell.setChanged(true);
  cell.appendChild("a", 0);
  cell.clear(true);
  EXPECT_EQ("c", cell.name());
  EXPECT_EQ(SV_STRING, cell.type());
  EXPECT_EQ("", cell.toString());
  EXPECT_EQ(0, cell.childCount());
  EXPECT_EQ(3, cell.id());
  EXPECT_TRUE(cell.isChanged());
  EXPECT_EQ(1, cell.changedCount());
  cell.clear(false);
  EXPECT_EQ("", cell.name());
}

TEST(ScriptVariable, AnchorsFollowMovedCellsAndDieWithThem) {
  ScriptVariable root("root");
  root.appendChild("first", 0).setNumber(1);
  auto anchor = root.child(0).anchor();
  for (int i = 0; i < 20; ++i) root.appendChild("more", 0);  // reallocates the block
  ASSERT_NE(nullptr, anchor->cell);
  EXPECT_EQ(&root.child(0), anchor->cell);
  EXPECT_EQ("first", anchor->cell->name());
  auto deep = root.child(3).anchor();
  root.clear(true);
  EXPECT_EQ(nullptr, anchor->cell);
  EXPECT_EQ(nullptr, deep->cell);
  {
    ScriptVariable local("l");
    anchor = local.anchor();
    EXPECT_EQ(&local, anchor->cell);
  }
  EXPECT_EQ(nullptr, anchor->cell);
}

namespace {

// Where two trees first differ in any member of a cell ("" when they agree).
std::string firstDifference(const ScriptVariable& a, const ScriptVariable& b,
                            const std::string& at = "root") {
  if (a.name() != b.name()) return at + ": name";
  if (a.id() != b.id()) return at + ": id";
  if (a.metatable() != b.metatable()) return at + ": metatable";
  if (a.type() != b.type()) return at + ": type";
  if (a.flags() != b.flags()) return at + ": flags";
  if (a.boolValue() != b.boolValue()) return at + ": bool";
  if (a.numberValue() != b.numberValue()) return at + ": number";
  if (a.stringValue() != b.stringValue()) return at + ": text";
  if (a.wstringValue() != b.wstringValue()) return at + ": wide text";
  if (a.childCount() != b.childCount()) return at + ": child count";
  for (int32_t i = 0; i < a.childCount(); ++i) {
    std::string d = firstDifference(a.child(i), b.child(i), at + "." + a.child(i).name());
    if (!d.empty()) return d;
  }
  return std::string();
}

// A source with every kind of value, a metatable, a changed cell and a table.
void makeSource(ScriptVariable& source) {
  source.initNamed("src", 7);
  source.setType(SV_ARRAY);
  source.setMetatable("meta");
  source.appendChild("flag", 1).setBool(true);
  source.appendChild("word", 2).setString(std::string(40, 'w'));
  source.appendChild("wide", 3).setWString(u"wide text");
  ScriptVariable& number = source.appendChild("number", 4);
  number.setNumber(2.5f);
  number.setChanged(true);
  makeTable(source.appendChild("table", 5));
  source.appendChild("empty", 6);
}

}  // namespace

TEST(ScriptVariable, CopyTreeFromMakesAWholeCopyOverAnyTree) {
  ScriptVariable source;
  makeSource(source);
  struct Case {
    const char* what;
    std::function<void(ScriptVariable&)> shape;
  } cases[] = {
      {"an empty cell", [](ScriptVariable&) {}},
      {"the same shape with other values",
       [](ScriptVariable& t) {
         makeSource(t);
         t.child(0).setBool(false);
         t.child(1).setString("short");
         t.child(3).setChanged(false);
         t.child(4).child(1).child(0).setNumber(-1.0f);
         t.setMetatable("");
       }},
      {"more cells than the source",
       [](ScriptVariable& t) {
         makeSource(t);
         for (int i = 0; i < 9; ++i) t.appendChild("extra", i).appendChild("deeper", 0);
       }},
      {"fewer cells than the source",
       [](ScriptVariable& t) {
         t.setString("a text");
         t.appendChild("one", 0).setNumber(1.0f);
       }},
      {"other types in every place",
       [](ScriptVariable& t) {
         for (int i = 0; i < 6; ++i) {
           ScriptVariable& c = t.appendChild(nullptr, i + 1);
           makeTable(c);
           c.setChanged(true);
         }
         t.setChanged(true);
       }},
  };
  for (const auto& c : cases) {
    ScriptVariable target("target", 1);
    c.shape(target);
    auto own = target.anchor();
    std::vector<std::shared_ptr<VariableAnchor>> below;
    for (int32_t i = 0; i < target.childCount(); ++i) {
      below.push_back(target.child(i).anchor());
      if (target.child(i).childCount()) below.push_back(target.child(i).child(0).anchor());
    }
    target.copyTreeFrom(source);
    EXPECT_EQ("", firstDifference(source, target)) << c.what;
    EXPECT_EQ(&target, own->cell) << c.what;
    for (const auto& anchor : below) EXPECT_EQ(nullptr, anchor->cell) << c.what;
    // The copy shares nothing with the source.
    target.child(4).child(0).child(0).setNumber(99.0f);
    target.child(1).setString("changed");
    EXPECT_FLOAT_EQ(1.0f, source.child(4).child(0).child(0).numberValue()) << c.what;
    EXPECT_EQ(std::string(40, 'w'), source.child(1).stringValue()) << c.what;
  }
  source.copyTreeFrom(source);  // onto itself: nothing happens
  ScriptVariable again;
  makeSource(again);
  EXPECT_EQ("", firstDifference(again, source));
}
