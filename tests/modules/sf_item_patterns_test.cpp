// Wildcard patterns: the selection of a module's items, the walk of the
// data's groups and layers along dotted paths, malformed patterns and a
// mutation loop over random pattern texts.
#include "modules/sf_item_patterns.h"

#include <random>

#include "modules/sf_module_data_group.h"
#include "tests/modules/sf_module_fixture.h"

namespace {

using Item = StillFrameScriptDataItem;

// The short names of a selection, "-" for a null entry.
std::vector<std::string> sipNames(const std::vector<Item*>& list) {
  std::vector<std::string> names;
  // A null entry has to show up as text, because the tests check at which place a pattern found
  // nothing.
  for (const Item* item : list) names.push_back(item ? SFModuleScript::shortName(item->name) : "-");
  return names;
}

TEST_F(SFModuleTest, PatternsSelectTheModulesItems) {
  SFModuleScript& m = open("m");
  // An item of the same short name in another module. If the search left module m, icon1 would
  // turn up twice below.
  open("other").createItem("icon1");
  for (const char* name : {"icon", "icon1", "icon12", "Btn_ok", "a(b", "c+d", "x.y", "xzy"}) {
    ASSERT_NE(nullptr, m.createItem(name)) << name;
  }
  using Names = std::vector<std::string>;
  // Results follow the order of the patterns, and a pattern that finds nothing leaves one null in
  // its place. A "?" stands for exactly one character, so "icon?" takes icon1 but neither icon nor
  // icon12. The "." is literal: "x.y" does not select xzy, while "x?y" selects both. Letter case
  // is ignored.
  struct Case {
    Names patterns;
    Names selected;
  } cases[] = {
      {{"*"}, {"icon", "icon1", "icon12", "btn_ok", "a(b", "c+d", "x.y", "xzy"}},
      {{"icon?"}, {"icon1"}},
      {{"icon*"}, {"icon", "icon1", "icon12"}},
      {{"a(b"}, {"a(b"}},
      {{"c+d"}, {"c+d"}},
      {{"x.y"}, {"x.y"}},
      {{"x?y"}, {"x.y", "xzy"}},
      {{"Btn_*"}, {"btn_ok"}},
      {{"icon1", "zz"}, {"icon1", "-"}},
      {{"zz", "ICON"}, {"-", "icon"}},
      {{"c[d", "c\\+d"}, {"-", "c+d"}},
      {{}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.patterns.empty() ? "none" : c.patterns[0]);
    EXPECT_EQ(c.selected, sipNames(m.findByPattern(c.patterns)));
  }
  // Prefix and suffix go round each name.
  ASSERT_NE(nullptr, m.createItem("ok", "_s", "p_"));
  EXPECT_EQ(Names{"p_ok_s"}, sipNames(m.findByPattern({"o*"}, "p_", "_s")));
  // The upper-case prefix still finds p_ok_s, and a name that does not exist gives a null at its
  // place.
  EXPECT_EQ(Names({"p_ok_s", "-"}), sipNames(m.mapItems({"ok", "no"}, "P_", "_s")));
}

TEST_F(SFModuleTest, AMalformedPatternSelectsNothingAndIsLogged) {
  SFModuleScript& m = open("m");
  m.createItem("a");
  for (const char* bad : {"a\\", "\\"}) {
    SCOPED_TRACE(bad);
    // A new capture for each pattern, so the message of the first cannot satisfy the check of the
    // second.
    LogCapture log;
    const std::vector<Item*>& list = m.findByPattern({bad, "a"});
    // The bad pattern gives a null and the search goes on, so the "a" after it is still found.
    EXPECT_EQ((std::vector<std::string>{"-", "a"}), sipNames(list));
    EXPECT_TRUE(log.contains("Invalid sf name pattern [m:" + std::string(bad) + "]"));
  }
}

TEST(SFItemPattern, TheTranslationEscapesAndIsCutOnlyBetweenPieces) {
  struct Case {
    const char* pattern;
    // The greatest length of the resulting expression, not of the pattern; npos means no limit.
    size_t limit;
    const char* expression;
  } cases[] = {
      {"btn_*", std::string::npos, "btn_.*"},
      {"a?b", std::string::npos, "a.b"},
      {".|+(){}[]^$", std::string::npos, "\\.\\|\\+\\(\\)\\{\\}\\[\\]\\^\\$"},
      {"a-z\\d", std::string::npos, "a-z\\d"},
      {"a***b", std::string::npos, "a.*b"},
      {"\\**", std::string::npos, "\\*.*"},
      {"((", 3, "\\("},
      {"a\\d", 2, "a"},
      {"a*", 2, "a"},
      {"a\\", std::string::npos, "a\\"},
  };
  for (const Case& c : cases) {
    // A piece is an escape pair, ".*" or a single character, and goes in whole or not at all. "(("
    // becomes two escapes of two characters; a limit of 3 keeps only the first, since a backslash
    // left alone would make the expression malformed. In the same way "a*" with a limit of 2 ends
    // after the "a". A backslash that ends the pattern is kept, and the expression then fails
    // later.
    EXPECT_EQ(c.expression, translateItemPattern(c.pattern, c.limit)) << c.pattern;
  }
}

// Groups a (b1, b2, c), a2 (b3) and x below the root; layers btn_ok,
// btn_cancel and label in a, at index positions 1, 2 and 0.
class SFGroupPatternTest : public ::testing::Test {
 protected:
  SFGroupPatternTest() {
    a = addGroup(root, "a");
    a2 = addGroup(root, "a2");
    x = addGroup(root, "x");
    for (const char* name : {"b1", "b2", "c"}) addGroup(*a, name);
    addGroup(*a2, "b3");
    for (const char* id : {"btn_cancel", "btn_ok", "label"}) {
      a->layers.push_back(std::make_unique<ZelkSFLayer>());
      a->layers.back()->id = id;
    }
    // Each value is a subscript into layers: position 0 holds layer 2, label, then come btn_ok and
    // btn_cancel, the reverse of the order they were added in.
    a->indexArray = {2, 1, 0};
    root.linkChildren();
  }
  static SFModuleDataGroup* addGroup(SFModuleDataGroup& parent, const char* name) {
    // The parent owns the group. It lives on the heap, so the returned pointer stays valid while
    // the vector of children grows.
    parent.children.push_back(std::make_unique<SFModuleDataGroup>());
    parent.children.back()->name = name;
    return parent.children.back().get();
  }
  static std::vector<std::string> names(const std::vector<SFModuleDataGroup*>& list) {
    std::vector<std::string> out;
    for (const SFModuleDataGroup* g : list) out.push_back(g->name);
    return out;
  }
  static std::vector<std::string> ids(const std::vector<ZelkSFLayer*>& list) {
    std::vector<std::string> out;
    for (const ZelkSFLayer* l : list) out.push_back(l->id);
    return out;
  }

  SFModuleDataGroup root;
  SFModuleDataGroup *a = nullptr, *a2 = nullptr, *x = nullptr;
};

TEST_F(SFGroupPatternTest, PathsSelectGroups) {
  using Names = std::vector<std::string>;
  struct Case {
    const char* path;
    // With -1 the groups that match the path are the result. From 0 up, the child at that index is
    // taken from each matching group: "a*" with 0 gives b1 from a and b3 from a2. The empty path
    // then stands for the root, so index 2 gives x. An index past the end gives nothing.
    int32_t index;
    Names selected;
  } cases[] = {
      {"a", -1, {"a"}},
      {"a*", -1, {"a", "a2"}},
      {"*", -1, {"a", "a2", "x"}},
      {"a.b*", -1, {"b1", "b2"}},
      {"a*.b*", -1, {"b1", "b2", "b3"}},
      {"?2.*", -1, {"b3"}},
      {"a..b", -1, {}},
      {".a", -1, {}},
      {"a.", -1, {"a"}},  // the rest after the "." is empty
      {"", 0, {"a"}},
      {"", 2, {"x"}},
      {"", 5, {}},
      {"", -1, {}},
      {"a", 1, {"b2"}},
      {"a*", 0, {"b1", "b3"}},
      {"A", -1, {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.selected, names(wildcardMatch(&root, c.path, c.index, false)))
        << c.path << " " << c.index;
  }
  EXPECT_TRUE(wildcardMatch(nullptr, "a", -1, false).empty());
  EXPECT_TRUE(wildcardMatch(&root, nullptr, -1, false).empty());
}

TEST_F(SFGroupPatternTest, ACallWithoutAppendEmptiesTheList) {
  // The reference is to a list that later calls fill again, as the checks on first show. A caller
  // that needs the result for longer has to copy it.
  const std::vector<SFModuleDataGroup*>& first = wildcardMatch(&root, "a", -1, false);
  ASSERT_EQ(1u, first.size());
  wildcardMatch(&root, "x", -1, false);
  EXPECT_EQ((std::vector<std::string>{"x"}), names(first));
  wildcardMatch(&root, "a2", -1, true);
  EXPECT_EQ((std::vector<std::string>{"x", "a2"}), names(first));
}

TEST_F(SFGroupPatternTest, PathsSelectLayersInIndexOrderWithTheirSuffixes) {
  using Names = std::vector<std::string>;
  struct Case {
    const char* path;
    // With -1 the last component is matched against layer ids. From 0 up the whole path names
    // groups, and the index is a position in the group's index order.
    int32_t index;
    Names selected;
    // The part of each id that the "*" covers: "btn_*" leaves ok of btn_ok, and "b?n_ok*" leaves
    // nothing. A layer picked by index adds no suffix.
    Names suffixes;
  } cases[] = {
      {"a.btn_*", -1, {"btn_ok", "btn_cancel"}, {"ok", "cancel"}},
      {"a.*", -1, {"label", "btn_ok", "btn_cancel"}, {"label", "btn_ok", "btn_cancel"}},
      {"a*.btn_ok", -1, {"btn_ok"}, {""}},
      {"a.btn_okay", -1, {}, {}},
      {"a.b?n_ok*", -1, {"btn_ok"}, {""}},
      {"a", 0, {"label"}, {}},
      {"a", 2, {"btn_cancel"}, {}},
      {"a", 3, {}, {}},
      {"x.*", -1, {}, {}},
      {"a..btn_ok", -1, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path) + " " + std::to_string(c.index));
    // The old content must be gone after the call, also when no layer is selected.
    Names suffixes = {"stale"};
    EXPECT_EQ(c.selected, ids(wildcardMatchLayers(&root, c.path, c.index, &suffixes, false)));
    EXPECT_EQ(c.suffixes, suffixes);
  }
  // Without a suffix list, and appended.
  wildcardMatchLayers(&root, "a.label", -1, nullptr, false);
  EXPECT_EQ((Names{"label", "btn_ok"}),
            ids(wildcardMatchLayers(&root, "a.btn_ok", -1, nullptr, true)));
}

TEST_F(SFGroupPatternTest, ALoneBackslashOrALongComponentNeverThrows) {
  {
    LogCapture log;
    EXPECT_TRUE(wildcardMatch(&root, "a\\", -1, false).empty());
    EXPECT_TRUE(wildcardMatchLayers(&root, "a.btn\\", -1, nullptr, false).empty());
    // One message from each of the two calls: the malformed component is logged and selects
    // nothing.
    EXPECT_EQ(2, int(log.messages().size()));
  }
  // 70 parentheses give 140 characters of expression, cut to 63 escapes.
  addGroup(root, std::string(63, '(').c_str());
  LogCapture log;
  // The 63 escapes left after the cut match the group name of 63 parentheses exactly. A cut in the
  // middle of an escape would have been logged as malformed.
  EXPECT_EQ(1u, wildcardMatch(&root, std::string(70, '(').c_str(), -1, false).size());
  EXPECT_TRUE(log.messages().empty());
}

// Random pattern texts over the characters that mean something somewhere.
TEST_F(SFModuleTest, RandomPatternTextsNeverThrowOrCrash) {
  SFModuleScript& m = open("m");
  for (const char* name : {"a", "btn_ok", "b(1)", "x.y", "q\\r"}) m.createItem(name);
  SFModuleDataGroup root;
  root.children.push_back(std::make_unique<SFModuleDataGroup>());
  root.children[0]->name = "a";
  root.children[0]->layers.push_back(std::make_unique<ZelkSFLayer>());
  root.children[0]->layers[0]->id = "btn_ok";
  root.children[0]->indexArray = {0};
  root.linkChildren();
  const std::string alphabet = "ab_.*?\\|+(){}[]^$-,:=!<>#&~ 019dDwWsSbBpPxXuU";
  // With a fixed seed this generator gives the same texts on each run, so a failing text can be
  // met again.
  std::mt19937 random(81);
  LogCapture log;
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    // From 0 to 23 characters, so empty patterns are tried too.
    const size_t length = random() % 24;
    for (size_t i = 0; i < length; ++i) text += alphabet[random() % alphabet.size()];
    // From -1 to 2, which covers the plain match and indexes inside and past the single child and
    // layer.
    const int32_t index = int32_t(random() % 4) - 1;
    // Each pattern gives at least one entry, a null if nothing else, so two patterns give at least
    // two. The fixed "a" comes second to show that a malformed text before it does not end the
    // search.
    EXPECT_NO_THROW({
      const std::vector<Item*>& items = m.findByPattern({text, "a"});
      ASSERT_GE(items.size(), 2u) << text;
      wildcardMatch(&root, text.c_str(), index, false);
      std::vector<std::string> suffixes;
      const std::vector<ZelkSFLayer*>& layers =
          wildcardMatchLayers(&root, text.c_str(), index, &suffixes, false);
      if (index == -1) {
        // Suffixes belong to matched ids only, so the two lists are equally long just for index
        // -1.
        EXPECT_EQ(layers.size(), suffixes.size()) << text;
      }
    }) << text;
  }
}

}  // namespace
