// The module's items: creation under the module's name, lookups, counts,
// forgetting, deletion and the lists handed to scripts.
#include "tests/modules/sf_module_fixture.h"

namespace {

using Item = StillFrameScriptDataItem;

// Item names are unique within a module: a second item "b" takes the place of the first in the
// list. Lookup ignores case, so "B" finds it.
TEST_F(SFModuleTest, CreatingAnItemTwiceForgetsTheFirst) {
  SFModuleScript& m = open("m");
  Item* first = m.createItem("b");
  Item* second = m.createItem("b");
  ASSERT_TRUE(first && second);
  EXPECT_EQ(1u, m.items().size());
  EXPECT_EQ("m:b", second->name);
  // The forgotten one went at the sweep: it could be deleted at once.
  EXPECT_TRUE(m.forgottenItems().empty());
  EXPECT_EQ(second, m.findItem("B"));
  EXPECT_EQ(&m, second->module);
  EXPECT_EQ(nullptr, m.findItem("c"));
  LogCapture log;
  EXPECT_EQ(nullptr, m.findItem(nullptr));
  EXPECT_TRUE(log.contains("module:get(NULL): Expected sf name"));
}

// A scene load clears the whole item registry: first each module lets go
// of its listed and forgotten items that the registry holds, so a later
// lookup or a new item of the same name never reads a deleted one.
TEST_F(SFModuleTest, ItemsTheRegistryClearsLeaveTheirModule) {
  SFModuleScript& m = open("m");
  SFModuleScript& other = open("n");
  m.show(false, false);
  other.show(false, false);
  ASSERT_NE(nullptr, m.createItem("a"));
  Item* held = m.createItem("b");
  ASSERT_NE(nullptr, held);
  // An item inside its own handler cannot be deleted yet, so creating "b" again moves it to the
  // forgotten list and leaves it there. That gives the test an entry in both lists.
  held->flags2 |= Item::kInOwnHandler;
  ASSERT_NE(nullptr, m.createItem("b")) << "the held one is forgotten";
  ASSERT_NE(nullptr, other.createItem("c"));
  ASSERT_EQ(2u, m.items().size());
  ASSERT_EQ(1u, m.forgottenItems().size());
  held->flags2 &= ~Item::kInOwnHandler;
  // Checks the starting point: all four items, listed and forgotten, are in the registry that is
  // about to be cleared.
  for (const Item* item : {m.items()[0], m.items()[1], m.forgottenItems()[0], other.items()[0]}) {
    ASSERT_GE(registry.indexOf(item), 0) << "the registry holds " << item->name;
  }

  // Must come before clear(): letting go looks at which items the registry holds, and afterwards
  // the modules' pointers would lead to deleted items.
  manager.letGoOfRegistryItems();
  registry.clear();
  EXPECT_TRUE(m.items().empty());
  EXPECT_TRUE(m.forgottenItems().empty());
  EXPECT_TRUE(other.items().empty());
  EXPECT_EQ(nullptr, m.findItem("a"));
  Item* again = m.createItem("a");
  ASSERT_NE(nullptr, again);
  EXPECT_EQ(again, m.findItem("a"));
  EXPECT_EQ(1u, m.items().size());
}

TEST_F(SFModuleTest, AnItemInItsHandlerStaysForgottenUntilItCanGo) {
  SFModuleScript& m = open("m");
  Item* first = m.createItem("b");
  ASSERT_NE(nullptr, first);
  first->flags2 |= Item::kInOwnHandler;
  ASSERT_NE(nullptr, m.createItem("b"));
  ASSERT_EQ(1u, m.forgottenItems().size());
  EXPECT_TRUE(first->forgotten());
  first->flags2 &= ~Item::kInOwnHandler;
  m.show(false, false);
  // The sweep of forgotten items is part of update(), and a frame time of zero is enough for it.
  m.update(0.0, 0.0);
  EXPECT_TRUE(m.forgottenItems().empty());
}

TEST_F(SFModuleTest, ItemsAreCountedAndIndexedFromOne) {
  SFModuleScript& m = open("m");
  const int32_t tags[] = {1, 1, 2};
  // i0 and i1 get tag 1, i2 gets tag 2; kAnyTag counts all three and the unused tag 3 none.
  for (int i = 0; i < 3; ++i) m.createItem(("i" + std::to_string(i)).c_str())->tag = tags[i];
  struct Case {
    int32_t tag;
    int32_t count;
  } cases[] = {{SFModuleScript::kAnyTag, 3}, {1, 2}, {2, 1}, {3, 0}};
  for (const Case& c : cases) EXPECT_EQ(c.count, m.countItems(c.tag)) << c.tag;
  // itemAt counts from 1, as Lua does, while items() counts from 0. With three items 1 to 3 are
  // valid; 0, 4 and -1 give null and a log line.
  EXPECT_EQ(m.items()[0], m.itemAt(1));
  EXPECT_EQ(m.items()[2], m.itemAt(3));
  for (int32_t bad : {0, 4, -1}) {
    LogCapture log;
    EXPECT_EQ(nullptr, m.itemAt(bad));
    EXPECT_TRUE(log.has("Invalid sframe index [" + std::to_string(bad) + "] for module"));
  }
}

// The short name is what follows the last ":", which may be empty. A name without any ":" gives a
// fixed marker text instead.
TEST_F(SFModuleTest, ItemNamesHaveAShortName) {
  EXPECT_EQ("b", SFModuleScript::shortName("m:x:b"));
  EXPECT_EQ("", SFModuleScript::shortName("m:"));
  EXPECT_EQ("==NO-SOURCE-LAYER==", SFModuleScript::shortName("plain"));
  SFModuleScript& m = open("m");
  EXPECT_NE(nullptr, m.createItem(""));
  // The suffix comes before the prefix in the arguments: "x", "_s", "p_" become "p_x_s" behind the
  // module's name.
  Item* layered = m.createItem("x", "_s", "p_");
  ASSERT_NE(nullptr, layered);
  EXPECT_EQ("m:p_x_s", layered->name);
}

// Each row starts with a and b of tag 1 and c of tag 2. An empty name and kAnyTag match
// everything, and a name and a tag given together must both match: "a" with tag 2 matches nothing,
// so three stay.
TEST_F(SFModuleTest, DeletingItemsBySelection) {
  struct Case {
    const char* what;
    bool autoDelete;
    const char* name;
    int32_t tag;
    size_t left;
    size_t forgotten;
  } cases[] = {
      {"all", false, "", SFModuleScript::kAnyTag, 0, 0},
      {"by name", false, "a", SFModuleScript::kAnyTag, 2, 0},
      {"by tag", false, "", 1, 1, 0},
      {"by name and tag", false, "a", 2, 3, 0},
      {"auto", true, "a", SFModuleScript::kAnyTag, 3, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SFModuleScript& m = open("m");
    m.createItem("a")->tag = 1;
    m.createItem("b")->tag = 1;
    m.createItem("c")->tag = 2;
    m.deleteItems(c.autoDelete, c.name, c.tag);
    EXPECT_EQ(c.left, m.items().size());
    EXPECT_EQ(c.forgotten, m.forgottenItems().size());
    // Auto deletion only marks the item. It stays listed and can still be found, with both marks
    // set in its flags.
    if (c.autoDelete) {
      EXPECT_EQ(SFModuleScript::kItemDeleteMark | SFModuleScript::kItemForgotten,
                m.findItem("a")->flags2 & 0x8080u);
    }
    manager.deleteAll();
  }
}

TEST_F(SFModuleTest, AnAutoDeletedItemGoesOnceItsFadeIsOver) {
  SFModuleScript& m = open("m");
  m.show(false, false);
  Item* a = m.createItem("a");
  ASSERT_NE(nullptr, a);
  // The marked item stays while it is visible and colour[3] is above zero. At 1.0 the update keeps
  // it, at 0.0 the next update deletes it outright, leaving nothing on the forgotten list.
  a->flags |= Item::kVisible;
  m.deleteItems(true, "a", SFModuleScript::kAnyTag);
  a->colour[3] = 1.0f;
  m.update(0.0, 0.0);
  EXPECT_EQ(1u, m.items().size());  // still visible
  a->colour[3] = 0.0f;
  m.update(0.0, 0.0);
  EXPECT_TRUE(m.items().empty());
  EXPECT_TRUE(m.forgottenItems().empty());
}

TEST_F(SFModuleTest, DeleteAllKeepsUnmarkedItemsWhenAsked) {
  for (bool markedOnly : {false, true}) {
    SFModuleScript& m = open("m");
    m.createItem("keep");
    m.createItem("marked")->flags2 |= SFModuleScript::kItemDeleteMark;
    m.forgetItem(m.createItem("old"));
    // With markedOnly set, "marked" goes and "keep" stays; otherwise both go. The forgotten "old"
    // is deleted either way.
    m.deleteAllItems(markedOnly);
    EXPECT_EQ(markedOnly ? 1u : 0u, m.items().size());
    EXPECT_TRUE(m.forgottenItems().empty());
    if (markedOnly) {
      EXPECT_EQ("m:keep", m.items()[0]->name);
    }
    manager.deleteAll();
  }
}

TEST_F(SFModuleTest, MapItemsGivesOneEntryPerName) {
  SFModuleScript& m = open("m");
  Item* a = m.createItem("a");
  Item* grouped = m.createItem("x", "_s", "p_");
  // The result has one place for each name asked for, in the same order, and null where no item
  // has that name, so callers can pair the two lists by index.
  const std::vector<Item*> list = m.mapItems({"a", "zz"});
  ASSERT_EQ(2u, list.size());
  EXPECT_EQ(a, list[0]);
  EXPECT_EQ(nullptr, list[1]);
  // mapItems takes the prefix before the suffix, the other way round from createItem.
  EXPECT_EQ(grouped, m.mapItems({"x"}, "p_", "_s")[0]);
}

TEST_F(SFModuleTest, HasTweenAsksTheItems) {
  SFModuleScript& m = open("m");
  m.createItem("a");
  // An item without tweens answers false for the empty name as well as for a given one.
  EXPECT_FALSE(m.hasTween(""));
  EXPECT_FALSE(m.hasTween("alpha"));
}

TEST_F(SFModuleTest, MapChildrenKeepsAnEmptyPlaceForAGoneChild) {
  provide("k1");
  provide("k2");
  SFModuleScript& owner = open("owner");
  SFModuleScript* k1 = owner.openChild("k1");
  SFModuleScript* k2 = owner.openChild("k2");
  ASSERT_TRUE(k1 && k2);
  EXPECT_EQ((std::vector<SFModuleScript*>{k1, k2}), owner.mapChildren());
  // A handle that no longer resolves (the repository dropped the module).
  owner.children.push_back(ObjectHandle(uint32_t(999)));
  // The dead handle gives null in its place instead of being skipped, so positions still match
  // `children`.
  EXPECT_EQ((std::vector<SFModuleScript*>{k1, k2, nullptr}), owner.mapChildren());
}

}  // namespace
