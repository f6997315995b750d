// The item registry: the unit quad and the root item it starts with, names
// and lookups, creation and deletion with their messages (also from inside
// an update pass), the render stack, children and their box, the update
// passes with the parent-loop break, and the mouse state it forgets.
#include "ui/still_frame_data.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/game_time.h"
#include "render/dx_texture_handler.h"
#include "render/render_settings.h"
#include "tests/support/test_support.h"
#include "ui/still_frame_script_data_item.h"

namespace {

// The channel a logged text went to (-1 when it was not logged).
int dataTestKind(const LogCapture& log, const std::string& text) {
  // Compares whole texts and returns the channel of the first match, so a repeated message is
  // judged by its first appearance.
  for (const LogMessage& m : log.messages()) {
    if (m.text == text) return m.kind;
  }
  return -1;
}

// Gives each test a fresh registry and a default time frame. Items are made through the registry
// and used as plain pointers, so a pointer is good just until its item is deleted or the registry
// is cleared.
class StillFrameDataTest : public ::testing::Test {
 protected:
  void TearDown() override { data.clear(); }

  StillFrameScriptDataItem* make(const char* name) {
    StillFrameScriptDataItem* item = data.create(name);
    // EXPECT and not ASSERT, because the fatal form returns without a value and cannot be used in
    // a function that returns one. A test that goes on to use a null item would crash after this
    // message.
    EXPECT_NE(item, nullptr) << name;
    return item;
  }
  static void place(StillFrameScriptDataItem* item, float x, float y, float w, float h) {
    item->setItemRect(x, y, w, h);
  }
  // Reads the names slot by slot, so the result also shows the order of the stack, which removals
  // change.
  std::vector<std::string> stackNames() const {
    std::vector<std::string> names;
    for (size_t i = 0; i < data.itemCount(); ++i) names.push_back(data.itemAt(i)->name);
    return names;
  }

  StillFrameData data;
  TimeFrame frame;
};

TEST_F(StillFrameDataTest, StartsWithTheUnitQuadAndTheRootCameraOutsideTheStack) {
  // Each row is x, y, z, u, v. The six vertices form two triangles that share the edge from (-0.5,
  // 0.5) to (0.5, -0.5), and the texture coordinates are the position plus a half: (0.5, -0.5)
  // gives (1, 0).
  const float expected[6][5] = {
      {-0.5f, -0.5f, 0, 0, 0}, {-0.5f, 0.5f, 0, 0, 1}, {0.5f, -0.5f, 0, 1, 0},
      {-0.5f, 0.5f, 0, 0, 1},  {0.5f, -0.5f, 0, 1, 0}, {0.5f, 0.5f, 0, 1, 1},
  };
  const ZelkMeshStream_ZelkMS_D& quad = data.quad();
  ASSERT_EQ(quad.vertexCount(), 6);
  for (int i = 0; i < 6; ++i) {
    Vector3 p;
    VertexUv uv;
    quad.getPosition(i, p);
    quad.getUv(i, uv);
    EXPECT_EQ((std::vector<float>{p.x, p.y, p.z, uv.u, uv.v}),
              (std::vector<float>(expected[i], expected[i] + 5)))
        << "vertex " << i;
  }
  ASSERT_NE(data.window(), nullptr);
  EXPECT_EQ(data.window()->name, "camera");
  EXPECT_EQ(data.itemCount(), 0u);
  // The root has a name but no slot, so neither a search by pointer nor one by name finds it;
  // window() is the way to reach it.
  EXPECT_EQ(data.indexOf(data.window()), -1);
  EXPECT_EQ(data.findByName("camera"), nullptr);
  // The starting value is -1, the same that clearSelection puts back later.
  EXPECT_EQ(data.pressTime[0], -1.0);
  EXPECT_EQ(data.pressTime[1], -1.0);
  EXPECT_FALSE(data.vertexBufferReady());
}

TEST_F(StillFrameDataTest, RootRectangleIsTheVirtualScreenUnlessASizeIsNegative) {
  // Supplies the size an item has by default, which is what the root keeps for a negative setting.
  // Each side is decided alone: (-1, 600) gives the default width with a height of 600.
  const StillFrameScriptDataItem plain("plain");
  struct Case {
    int width, height;
    float expectWidth, expectHeight;
  };
  const Case cases[] = {
      {1024, 768, 1024.0f, 768.0f},
      {800, 600, 800.0f, 600.0f},
      {-1, 600, plain.transform.width, 600.0f},
      {640, -5, 640.0f, plain.transform.height},
  };
  const RenderSettings saved = renderSettings();
  for (const Case& c : cases) {
    renderSettings().sfVirtualWidth = c.width;
    renderSettings().sfVirtualHeight = c.height;
    // The root takes its size while the registry is constructed, so the settings have to be in
    // place before this line.
    StillFrameData other;
    const StillFrameTransform& t = other.window()->transform;
    EXPECT_EQ(t.x, 0.0f);
    EXPECT_EQ(t.y, 0.0f);
    EXPECT_EQ(t.width, c.expectWidth) << c.width;
    EXPECT_EQ(t.height, c.expectHeight) << c.height;
  }
  renderSettings() = saved;
}

TEST_F(StillFrameDataTest, TheNewestRegistryIsCurrentUntilItGoes) {
  EXPECT_EQ(StillFrameData::current(), &data);
  {
    StillFrameData newer;
    // The fixture's registry still exists here but is no longer the current one; it becomes
    // current again when the inner scope ends.
    EXPECT_EQ(StillFrameData::current(), &newer);
  }
  EXPECT_EQ(StillFrameData::current(), &data);
  // An optional lets the older registry be destroyed while the newer one lives, an order that
  // plain locals in one scope cannot give.
  std::optional<StillFrameData> first;
  first.emplace();
  StillFrameData second;
  // The older one going first leaves the newer one current.
  first.reset();
  EXPECT_EQ(StillFrameData::current(), &second);
}

TEST_F(StillFrameDataTest, NamesAreStoredLoweredAndUsedOnce) {
  LogCapture log;
  StillFrameScriptDataItem* button = make("Button");
  EXPECT_EQ(button->name, "button");
  // The name is lowered before it is compared, so both spellings collide with the stored "button"
  // and both log the same lowered text, hence the count of 2 below.
  EXPECT_EQ(data.create("Button"), nullptr);
  EXPECT_EQ(data.create("BUTTON"), nullptr);
  EXPECT_EQ(log.count(" stillframe:create(button)  -> This name already used"), 2);
  EXPECT_EQ(dataTestKind(log, " stillframe:create(button)  -> This name already used"),
            LOG_KIND_ERRORS);
  EXPECT_EQ(data.itemCount(), 1u);

  std::string inOut = "MiXeD";
  // Passing a std::string instead of a literal lets the caller get the stored spelling back: the
  // argument itself is lowered.
  ASSERT_NE(data.create(inOut), nullptr);
  EXPECT_EQ(inOut, "mixed");

  StillFrameScriptDataItem* menu = make("menu");
  EXPECT_EQ(data.get("MENU"), menu);
  int32_t index = -1;
  EXPECT_EQ(data.findByName("MeNu", &index), menu);
  // "button" took slot 0 and "mixed" slot 1. The refused duplicates took none, so "menu" is at 2.
  EXPECT_EQ(index, 2);
  // A prefix of a stored name is not a match.
  EXPECT_EQ(data.findByName("men"), nullptr);
  EXPECT_EQ(data.indexOf(menu), 2);
}

TEST_F(StillFrameDataTest, AMissOfGetIsLoggedWithTheLoweredName) {
  LogCapture log;
  make("menu");
  EXPECT_EQ(data.get("NoThing"), nullptr);
  EXPECT_TRUE(log.has(" stillframe:get(nothing) -> Can't find stillframe"));
  EXPECT_EQ(dataTestKind(log, " stillframe:get(nothing) -> Can't find stillframe"),
            LOG_KIND_SCRIPT);
  // findByName misses silently.
  log.clear();
  EXPECT_EQ(data.findByName("nothing"), nullptr);
  EXPECT_TRUE(log.messages().empty());
}

TEST_F(StillFrameDataTest, NullAndEmptyNamesAreRefusedByEveryNamedOperation) {
  using Operation = bool (*)(StillFrameData&, const char*);
  // Each operation is reduced to "did it succeed", so one loop can run the four of them against
  // both bad names. The lambdas capture nothing and therefore convert to the plain function
  // pointer type.
  const std::pair<const char*, Operation> operations[] = {
      {"findByName", [](StillFrameData& d, const char* n) { return d.findByName(n) != nullptr; }},
      {"get", [](StillFrameData& d, const char* n) { return d.get(n) != nullptr; }},
      {"create", [](StillFrameData& d, const char* n) { return d.create(n) != nullptr; }},
      {"deleteByName", [](StillFrameData& d, const char* n) { return d.deleteByName(n); }},
  };
  const std::pair<const char*, const char*> names[] = {{nullptr, "NULL PTR"}, {"", "EMPTY STRING"}};
  for (const auto& [label, operation] : operations) {
    for (const auto& [name, shown] : names) {
      LogCapture log;
      EXPECT_FALSE(operation(data, name)) << label << " " << shown;
      const std::string text = std::string("stillframe: SF name is ") + shown;
      // Exactly one message: a refused name must end the call there, or get and deleteByName would
      // add their own "not found" text.
      ASSERT_EQ(log.messages().size(), 1u) << label << " " << shown;
      EXPECT_EQ(log.messages()[0].text, text) << label;
      EXPECT_EQ(log.messages()[0].kind, LOG_KIND_SCRIPT) << label;
    }
  }
  EXPECT_EQ(data.itemCount(), 0u);
}

TEST_F(StillFrameDataTest, AutomaticNamesAreDistinctAndNeverTaken) {
  LogCapture log;
  StillFrameScriptDataItem* a = make("$auto");
  // The prefix is recognised in any case and whatever follows it is discarded: "$AUTO_panel" gets
  // a generated name like the others.
  StillFrameScriptDataItem* b = make("$AUTO_panel");
  StillFrameScriptDataItem* c = make("$auto");
  // The accepted form is the 7 characters "$auto0x" followed by 8 lowercase hex digits, 15 in
  // total.
  const auto automatic = [](const std::string& name) {
    if (name.size() != 15 || name.compare(0, 7, "$auto0x") != 0) return false;
    return name.find_first_not_of("0123456789abcdef", 7) == std::string::npos;
  };
  std::set<std::string> names;
  for (StillFrameScriptDataItem* item : {a, b, c}) {
    EXPECT_TRUE(automatic(item->name)) << item->name;
    names.insert(item->name);
  }
  EXPECT_EQ(names.size(), 3u);
  EXPECT_EQ(data.itemCount(), 3u);
  EXPECT_TRUE(log.messages().empty());
}

// Starting from a, b, c, d, deleting a moves d into slot 0 and leaves d, b, c. Popping b moves c
// into slot 1. Pushing b appends it, giving d, c, b, and deleting d brings b to the front. Slot
// numbers held across a removal can therefore name another item.
TEST_F(StillFrameDataTest, RemovalMovesTheLastEntryIntoTheFreedSlot) {
  for (const char* name : {"a", "b", "c", "d"}) make(name);
  ASSERT_TRUE(data.deleteByName("A"));
  EXPECT_EQ(stackNames(), (std::vector<std::string>{"d", "b", "c"}));
  StillFrameScriptDataItem* b = data.findByName("b");
  ASSERT_TRUE(data.popRenderStack(b));
  EXPECT_EQ(stackNames(), (std::vector<std::string>{"d", "c"}));
  ASSERT_TRUE(data.pushRenderStack(b, false, true));
  ASSERT_TRUE(data.deleteItem(data.findByName("d")));
  EXPECT_EQ(stackNames(), (std::vector<std::string>{"b", "c"}));
}

TEST_F(StillFrameDataTest, DeletionFailuresAreReported) {
  // An item made for loading exists outside the stack, which is what the "Object not found" case
  // below needs.
  StillFrameScriptDataItem* loaded = data.createForLoad(nullptr);
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->name, "load...");
  EXPECT_EQ(data.itemCount(), 0u);
  struct Case {
    const char* label;
    std::function<bool()> run;
    const char* message;
  };
  // The root is refused even with the second argument true, which skips the search in the stack.
  // The loaded item fails without that argument here and is deleted with it after the loop.
  const Case cases[] = {
      {"null item", [&] { return data.deleteItem(nullptr); },
       "stillframe:del(obj_image)  -> argument must be not NULL"},
      {"item outside the stack", [&] { return data.deleteItem(loaded); },
       "[load...]:stillframe:del(obj_image)  -> Object not found"},
      {"the root", [&] { return data.deleteItem(data.window(), true); },
       "[camera]:stillframe:del(obj_image)  -> Object not found"},
      {"unknown name", [&] { return data.deleteByName("Ghost"); },
       "stillframe:del(ghost)  -> Object with requested name not found"},
  };
  for (const Case& c : cases) {
    LogCapture log;
    EXPECT_FALSE(c.run()) << c.label;
    EXPECT_TRUE(log.has(c.message)) << c.label;
    EXPECT_EQ(dataTestKind(log, c.message), LOG_KIND_ERRORS) << c.label;
  }
  // Without the search an item outside the stack is deleted.
  EXPECT_TRUE(data.deleteItem(loaded, true));
  EXPECT_NE(data.window(), nullptr);
}

TEST_F(StillFrameDataTest, AnItemRunningItsOwnHandlerIsNotDeletedAndKeepsWorking) {
  StillFrameScriptDataItem* busy = make("busy");
  // Set by hand to stand for a handler in progress; no handler runs in this test.
  busy->flags2 |= StillFrameScriptDataItem::kInOwnHandler;
  LogCapture log;
  EXPECT_FALSE(data.deleteItem(busy));
  const std::string byItem =
      "**DELETING IGNORED** Image [busy] cannot delete self inside event handler. Delete method "
      "must be in 'release' method.";
  EXPECT_TRUE(log.has(byItem));
  EXPECT_EQ(dataTestKind(log, byItem), LOG_KIND_SCRIPT);
  // The refusal by name has its own wording, with the item's name later in the sentence, so the
  // two texts are checked separately.
  EXPECT_FALSE(data.deleteByName("BUSY"));
  const std::string byName =
      "**DELETING IGNORED** Image cannot delete self [busy] inside event handler. Delete method "
      "must be in 'release' method.";
  EXPECT_TRUE(log.has(byName));
  EXPECT_EQ(dataTestKind(log, byName), LOG_KIND_SCRIPT);

  EXPECT_EQ(data.findByName("busy"), busy);
  ASSERT_TRUE(data.update(frame, false));
  // A refused deletion leaves no trace: the item is still found by name and still finishes its
  // update.
  EXPECT_NE(busy->flags2 & StillFrameScriptDataItem::kUpdated, 0u);
  // With the flag cleared the same call succeeds, so the flag was what held the deletion back.
  busy->flags2 &= ~StillFrameScriptDataItem::kInOwnHandler;
  EXPECT_TRUE(data.deleteItem(busy));
  EXPECT_EQ(data.itemCount(), 0u);
}

TEST_F(StillFrameDataTest, HandlersDeletingAndCreatingItemsInsideAnUpdatePass) {
  for (const char* name : {"a", "b", "c", "d"}) make(name);
  std::map<std::string, int> updated;
  data.onItemUpdated = [&](StillFrameScriptDataItem& item) {
    ++updated[item.name];
    if (item.name != "a") return;
    // From a's handler: b (whose slot d takes) and d, then a new item.
    EXPECT_TRUE(data.deleteItem(data.findByName("b")));
    EXPECT_TRUE(data.deleteByName("d"));
    EXPECT_NE(data.create("late"), nullptr);
    // A deleted item is gone from the registry at once.
    EXPECT_EQ(data.findByName("b"), nullptr);
    // From a, b, c, d, deleting b moves d into slot 1, and deleting d then moves c there. The new
    // item follows behind, so the stack ends as a, c, late.
    EXPECT_EQ(data.indexOf(data.findByName("c")), 1);
  };
  ASSERT_TRUE(data.update(frame, false));
  // c is visited once although it changed slots during the pass, d is not visited although it was
  // still to come, and the item created meanwhile waits for the next update.
  EXPECT_EQ(updated, (std::map<std::string, int>{{"a", 1}, {"c", 1}}));
  EXPECT_EQ(stackNames(), (std::vector<std::string>{"a", "c", "late"}));

  // The next frame updates the new item too, each once.
  updated.clear();
  // The first handler would delete and create again when a comes round, so it is replaced by one
  // that just counts.
  data.onItemUpdated = [&](StillFrameScriptDataItem& item) { ++updated[item.name]; };
  ASSERT_TRUE(data.update(frame, false));
  EXPECT_EQ(updated, (std::map<std::string, int>{{"a", 1}, {"c", 1}, {"late", 1}}));
}

TEST_F(StillFrameDataTest, ClearInsideAnUpdatePassLeavesTheRestOfThePassAlone) {
  for (const char* name : {"a", "b", "c"}) make(name);
  std::vector<std::string> updated;
  data.onItemUpdated = [&](StillFrameScriptDataItem& item) {
    // The name is copied out before clear() takes the item being updated out of the registry; the
    // reference must not be used after that call.
    updated.push_back(item.name);
    data.clear();
  };
  ASSERT_TRUE(data.update(frame, false));
  EXPECT_EQ(updated, (std::vector<std::string>{"a"}));
  EXPECT_EQ(data.itemCount(), 0u);
}

TEST_F(StillFrameDataTest, AParentLoopIsCutAfterTheLastPass) {
  StillFrameScriptDataItem* a = make("a");
  StillFrameScriptDataItem* b = make("b");
  StillFrameScriptDataItem* free = make("free");
  // Each made the other's parent without the placement arithmetic, which
  // would follow the loop.
  ASSERT_TRUE(a->link.attach(free));
  ASSERT_TRUE(b->link.attach(free));
  b->link.reparent(a->link);
  a->link.reparent(b->link);
  ASSERT_EQ(a->link.parent(), b);
  ASSERT_EQ(b->link.parent(), a);
  int visits = 0;
  data.onItemUpdated = [&](StillFrameScriptDataItem&) { ++visits; };
  LogCapture log;
  ASSERT_TRUE(data.update(frame, false));
  // The callback runs on each pass and not once per item: the three items, the free one included,
  // are visited in each of the kUpdatePasses passes before the loop is broken.
  EXPECT_EQ(visits, 3 * StillFrameData::kUpdatePasses);
  const std::vector<std::string> expected = {
      "Found SF loop: break all items parent links in loop:",
      "Found SF loop: break sf [a]",
      "Found SF loop: break sf [b]",
  };
  // The whole log is compared, so it also shows that "free", which is not part of the loop, is not
  // named.
  EXPECT_EQ(log.texts(), expected);
  for (const LogMessage& m : log.messages()) EXPECT_EQ(m.kind, LOG_KIND_SCRIPT) << m.text;
  EXPECT_EQ(a->link.parent(), nullptr);
  EXPECT_EQ(b->link.parent(), nullptr);
  // The loop does not keep an unrelated item from finishing its update.
  EXPECT_NE(free->flags2 & StillFrameScriptDataItem::kUpdated, 0u);

  log.clear();
  // Both links were cut, so the next update has nothing left to report.
  ASSERT_TRUE(data.update(frame, false));
  EXPECT_TRUE(log.messages().empty());
}

TEST_F(StillFrameDataTest, ChildrenListedAfterTheirParentsSettleWithoutALoop) {
  // Stack order child, middle, root: one pass each.
  StillFrameScriptDataItem* child = make("child");
  StillFrameScriptDataItem* middle = make("middle");
  StillFrameScriptDataItem* root = make("root");
  ASSERT_TRUE(child->link.attach(middle));
  ASSERT_TRUE(middle->link.attach(root));
  int visits = 0;
  data.onItemUpdated = [&](StillFrameScriptDataItem&) { ++visits; };
  LogCapture log;
  ASSERT_TRUE(data.update(frame, false));
  // An item can finish only after its parent has. The first pass settles root, the second middle
  // and the third child, and each pass visits the three items: 3 times 3 is 9. A chain listed in
  // this order needs as many passes as it has levels.
  EXPECT_EQ(visits, 9);
  EXPECT_TRUE(log.messages().empty());
  for (StillFrameScriptDataItem* item : {child, middle, root}) {
    EXPECT_NE(item->flags2 & StillFrameScriptDataItem::kUpdated, 0u) << item->name;
  }
  EXPECT_EQ(child->link.parent(), middle);
}

TEST_F(StillFrameDataTest, ChildrenAreCountedFoundUnlinkedAndAdopted) {
  StillFrameScriptDataItem* parent = make("parent");
  StillFrameScriptDataItem* a = make("a");
  StillFrameScriptDataItem* loose = make("loose");
  StillFrameScriptDataItem* c = make("c");
  StillFrameScriptDataItem* heir = make("heir");
  ASSERT_TRUE(a->link.attach(parent));
  ASSERT_TRUE(c->link.attach(parent));
  EXPECT_EQ(data.childCount(parent), 2);
  EXPECT_EQ(data.childCount(loose), 0);
  EXPECT_EQ(data.childCount(nullptr), 0);
  // Children are numbered from 1 and in stack order. "loose" lies between a and c in the stack but
  // is no child, so it takes no number and c is child 2.
  EXPECT_EQ(data.getChildObject(parent, 1), a);
  EXPECT_EQ(data.getChildObject(parent, 2), c);

  // With two children the valid numbers are 1 and 2; these are the nearest ones outside on both
  // ends, plus a negative one.
  for (int32_t n : {0, 3, -1}) {
    LogCapture log;
    EXPECT_EQ(data.getChildObject(parent, n), nullptr) << n;
    EXPECT_TRUE(log.has("[parent]:getChildObject(): Invalid index")) << n;
  }
  {
    LogCapture log;
    EXPECT_EQ(data.getChildObject(nullptr, 1), nullptr);
    EXPECT_TRUE(log.has("getChildObject(): Requested NULL ptr"));
    EXPECT_EQ(dataTestKind(log, "getChildObject(): Requested NULL ptr"), LOG_KIND_ERRORS);
  }

  data.adoptChildren(parent, heir);
  EXPECT_EQ(a->link.parent(), heir);
  EXPECT_EQ(c->link.parent(), heir);
  EXPECT_EQ(data.childCount(parent), 0);
  EXPECT_TRUE(data.unlinkChildren(heir));
  EXPECT_EQ(a->link.parent(), nullptr);
  // The result tells whether a child was unlinked, so a second call on the same parent returns
  // false without this being an error.
  EXPECT_FALSE(data.unlinkChildren(heir));
  EXPECT_FALSE(data.unlinkChildren(nullptr));
  (void)loose;
}

TEST_F(StillFrameDataTest, DeletingAParentUnlinksItsChildrenUnlessTheyAreKept) {
  StillFrameScriptDataItem* parent = make("parent");
  StillFrameScriptDataItem* child = make("child");
  ASSERT_TRUE(child->link.attach(parent));
  ASSERT_TRUE(data.deleteItem(parent));
  EXPECT_EQ(child->link.parent(), nullptr);

  StillFrameScriptDataItem* keeper = make("keeper");
  ASSERT_TRUE(child->link.attach(keeper));
  // Keeps the address for comparison, because the item is gone after the next call. It is compared
  // as a bare address and not dereferenced.
  const void* kept = keeper;
  // The third argument keeps the children linked, so the child still names a deleted parent
  // afterwards. Until the caller relinks it, following that link would reach a destroyed item.
  ASSERT_TRUE(data.deleteItem(keeper, false, true));
  EXPECT_EQ(static_cast<const void*>(child->link.parent()), kept);
  // The caller that keeps children links them elsewhere.
  child->link.cutParent();

  StillFrameScriptDataItem* named = make("named");
  ASSERT_TRUE(child->link.attach(named));
  ASSERT_TRUE(data.deleteByName("named"));
  EXPECT_EQ(child->link.parent(), nullptr);
}

TEST_F(StillFrameDataTest, ChildrenBoundsStartFromTheScreensFarCornerAndTheOrigin) {
  struct Rect {
    float x, y, w, h;
    bool visible;
  };
  struct Case {
    const char* label;
    std::vector<Rect> children;
    bool counted;
    // Left, top, right and bottom, not a width and height. For "beyond the screen" the right edge
    // is 2000 + 100 = 2100 while the left stays at its start of 1024; for "left of and above it"
    // the right edges are negative, so the start value 0 remains.
    float box[4];
  };
  // The box starts at (1024, 768) - (0, 0) and each visible child widens it.
  const Case cases[] = {
      {"beyond the screen", {{2000, 1500, 100, 50, true}}, true, {1024, 768, 2100, 1550}},
      {"left of and above it", {{-300, -200, 10, 20, true}, {-100, -50, 20, 30, true}}, true,
       {-300, -200, 0, 0}},
      {"spread", {{-50, -20, 10, 10, true}, {100, 100, 20, 30, true}}, true, {-50, -20, 120, 130}},
      {"hidden ones do not count",
       {{5000, 5000, 1, 1, false}, {10, 20, 30, 40, true}, {-900, -900, 1, 1, false}}, true,
       {10, 20, 40, 60}},
      {"none visible", {{10, 20, 30, 40, false}}, false, {1024, 768, 0, 0}},
  };
  for (const Case& c : cases) {
    StillFrameScriptDataItem* parent = make("parent");
    // Not a child of the parent, and far enough out that the minimum would fall to -5000 if it
    // were counted by mistake.
    make("stranger")->setItemRect(-5000, -5000, 1, 1);
    int n = 0;
    for (const Rect& r : c.children) {
      StillFrameScriptDataItem* child = make(("child" + std::to_string(n++)).c_str());
      ASSERT_TRUE(child->link.attach(parent));
      place(child, r.x, r.y, r.w, r.h);
      if (!r.visible) child->flags &= ~StillFrameScriptDataItem::kVisible;
    }
    // Filled with -1 to show that the box is written even when no child is visible: the call then
    // returns false but still leaves the start values 1024, 768, 0, 0.
    float box[4] = {-1, -1, -1, -1};
    EXPECT_EQ(data.childrenBounds(parent, box[0], box[1], box[2], box[3]), c.counted) << c.label;
    EXPECT_EQ((std::vector<float>(box, box + 4)), (std::vector<float>(c.box, c.box + 4)))
        << c.label;
    // Empties the registry so the next case can use the names "parent" and "child0" again.
    data.clear();
  }
  // Without a parent the outputs are not written at all, unlike the case of a parent with no
  // visible child.
  float untouched[4] = {7, 7, 7, 7};
  EXPECT_FALSE(data.childrenBounds(nullptr, untouched[0], untouched[1], untouched[2], untouched[3]));
  EXPECT_EQ((std::vector<float>(untouched, untouched + 4)), (std::vector<float>(4, 7.0f)));
}

TEST_F(StillFrameDataTest, CursorItemsBoundsStartFromTheirFixedStartValues) {
  // A handler without a device texture is enough for the image to count as
  // ready.
  DXTextureHandler texture;
  struct Case {
    const char* label;
    std::function<void(StillFrameScriptDataItem&)> change;
    bool counted;
  };
  // The first case is an item that meets each condition. Each of the others breaks exactly one of
  // them, so a failure points at the condition that was ignored.
  const Case cases[] = {
      {"counted", [](StillFrameScriptDataItem&) {}, true},
      {"hidden", [](StillFrameScriptDataItem& i) { i.flags &= ~StillFrameScriptDataItem::kVisible; },
       false},
      {"shared", [](StillFrameScriptDataItem& i) { i.flags2 |= StillFrameScriptDataItem::kShared; },
       false},
      {"transparent", [](StillFrameScriptDataItem& i) { i.colour[3] = 0.0f; }, false},
      {"ui", [](StillFrameScriptDataItem& i) { i.flags |= StillFrameScriptDataItem::kUi; }, false},
      {"no image", [](StillFrameScriptDataItem& i) { i.image().source.texture.release(0); }, false},
      {"not at the cursor", [](StillFrameScriptDataItem& i) { i.link.detach(false); }, false},
  };
  for (const Case& c : cases) {
    StillFrameScriptDataItem* item = make("pointer");
    item->image().source.texture.set(0, "pointer", 0, 0, 0);
    // The texture reference has to be named by set() before the handler attaches to it.
    ASSERT_TRUE(texture.attach(0, item->image().source.texture, 0));
    item->link.attachToCursor();
    place(item, 1500, -1300, 100, 40);
    // Runs last, after image, cursor link and rectangle are in place, so that the setup cannot
    // undo the change.
    c.change(*item);
    // The left edge is min(1000, 1500) = 1000 and the right one 1600, giving a width of 600. The
    // top is -1300 and the bottom max(-1000, -1260) = -1000, giving a height of 300.
    const StillFrameData::Bounds b = data.cursorItemsBounds();
    if (c.counted) {
      // x 1500..1600 against a minimum that starts at 1000; y -1300..-1260
      // against a maximum that starts at -1000.
      EXPECT_EQ((std::vector<int32_t>{b.x, b.y, b.w, b.h}),
                (std::vector<int32_t>{1000, -1300, 600, 300}))
          << c.label;
    } else {
      // The cursor position (none here) and no size.
      EXPECT_EQ((std::vector<int32_t>{b.x, b.y, b.w, b.h}), (std::vector<int32_t>{0, 0, 0, 0}))
          << c.label;
    }
    data.clear();
  }
  // Inside both start values the box is the item's own.
  StillFrameScriptDataItem* item = make("pointer");
  item->image().source.texture.set(0, "pointer", 0, 0, 0);
  ASSERT_TRUE(texture.attach(0, item->image().source.texture, 0));
  item->link.attachToCursor();
  // The left and top, -1200 and -1100, lie below the starting minimum of 1000. The right and
  // bottom, 1200 and 1150, lie above the starting maximum of -1000. No start value survives, so
  // the box equals the rectangle.
  place(item, -1200, -1100, 2400, 2250);
  const StillFrameData::Bounds b = data.cursorItemsBounds();
  EXPECT_EQ((std::vector<int32_t>{b.x, b.y, b.w, b.h}),
            (std::vector<int32_t>{-1200, -1100, 2400, 2250}));
  // The items let go of the handler before it goes.
  data.clear();
}

TEST_F(StillFrameDataTest, PushAndPopMoveItemsInAndOutOfTheStack) {
  StillFrameScriptDataItem* item = make("item");
  // Already in the stack: a second push is refused, so an item cannot hold two slots.
  EXPECT_FALSE(data.pushRenderStack(item, false, false));
  EXPECT_FALSE(data.pushRenderStack(nullptr, false, false));
  // Popping takes the item out of the stack without deleting it; the pointer stays usable and is
  // pushed back below.
  ASSERT_TRUE(data.popRenderStack(item));
  EXPECT_EQ(data.itemCount(), 0u);
  {
    LogCapture log;
    EXPECT_FALSE(data.popRenderStack(item));
    EXPECT_TRUE(log.has("Can't pop SF [item] - SF not in render stack"));
    EXPECT_EQ(dataTestKind(log, "Can't pop SF [item] - SF not in render stack"), LOG_KIND_ERRORS);
  }
  // The root stays outside the stack, even with the arguments that the next line uses
  // successfully.
  EXPECT_FALSE(data.pushRenderStack(data.window(), false, true));
  ASSERT_TRUE(data.pushRenderStack(item, false, true));
  EXPECT_EQ(data.findByName("item"), item);
  // The stacked item is allocated with the rest, which fails before there
  // is a render device.
  EXPECT_FALSE(data.allocateAll());
}

TEST_F(StillFrameDataTest, ClearSelectionAndClearForgetTheMouseState) {
  const auto dirty = [&] {
    // Each value differs from the one it is reset to, so a field that is left alone fails the
    // check.
    data.lastLeftPress = 5.0;
    data.lastRightPress = 6.0;
    data.clickLockUntil = 9.0;
    data.pressTime[0] = 3.0;
    data.pressTime[1] = 4.0;
  };
  const auto forgotten = [&](const char* label) {
    // The two sorts of times have different rest values: 0 for the last presses and the click
    // lock, -1 for the press times.
    EXPECT_EQ((std::vector<double>{data.lastLeftPress, data.lastRightPress, data.clickLockUntil,
                                   data.pressTime[0], data.pressTime[1]}),
              (std::vector<double>{0.0, 0.0, 0.0, -1.0, -1.0}))
        << label;
    EXPECT_EQ(data.overItem(), nullptr) << label;
    EXPECT_TRUE(data.markedOver().empty()) << label;
  };
  make("kept");
  dirty();
  EXPECT_TRUE(data.clearSelection());
  forgotten("clearSelection");
  // Forgetting the mouse state leaves the items alone; that is the difference from clear() below.
  EXPECT_EQ(data.itemCount(), 1u);

  dirty();
  StillFrameDrawRecord record;
  // Something must be waiting in the queue for the empty queue after clear() to mean anything.
  ASSERT_TRUE(data.queueDrawOrFlush(record));
  data.clear();
  forgotten("clear");
  EXPECT_EQ(data.itemCount(), 0u);
  EXPECT_TRUE(data.drawQueue().empty());
  // clear() removes the items of the stack but the root remains, so the registry can be used again
  // right away.
  EXPECT_NE(data.window(), nullptr);
}

TEST_F(StillFrameDataTest, WithoutADeviceNothingIsMadeOrDrawn) {
  LogCapture log;
  EXPECT_FALSE(data.createVertexBuffer());
  EXPECT_FALSE(data.vertexBufferReady());
  // A missing device makes the call fail quietly; callers learn of it just from the result.
  EXPECT_TRUE(log.messages().empty());
  EXPECT_FALSE(data.drawScreenQuad());
  EXPECT_FALSE(data.releaseAll());
  // An empty stack is walked at once.
  EXPECT_TRUE(data.render(0));
}

}  // namespace
