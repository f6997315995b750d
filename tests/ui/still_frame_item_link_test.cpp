// An item's link: attaching to parents (keeping the screen place under a
// turned and sized parent), detaching, the order kept against the parent,
// the per-frame gate and step, the mask parent, the cursor and its script
// callback, models and their action points, the world queries and the
// stored block.
#include "ui/still_frame_item_link.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/field_io.h"
#include "core/memory_stream.h"
#include "input/input_system.h"
#include "script/lua_binding.h"
#include "script/script_call_table.h"
#include "script/script_engine.h"
#include "script/script_sources.h"
#include "script/script_variable.h"
#include "tests/objects/model_fixture.h"
#include "tests/support/golden_bytes.h"
#include "tests/support/le_bytes.h"
#include "tests/support/stream_mutator.h"
#include "tests/support/test_streams.h"
#include "tests/support/test_support.h"
#include "tests/ui/refusal_lines.h"
#include "ui/still_frame_data.h"
#include "ui/still_frame_item_module.h"
#include "ui/still_frame_item_script.h"
#include "ui/still_frame_script_data_item.h"
#include "ui/still_frame_ui_services.h"

namespace {

using LinkItem = StillFrameScriptDataItem;

// A module that places its items by a transform the test sets and writes
// item references as names, resolving them when the test asks.
class LinkTestModule : public StillFrameItemModule {
 public:
  // The plain answers here only satisfy the interface. What the tests rely on is the placement
  // matrix and the two item link methods.
  int32_t order() const override { return 0; }
  float alpha() const override { return 1.0f; }
  float cameraAlpha() const override { return 1.0f; }
  uint32_t stateFlags() const override { return 0; }
  void worldMatrix(Matrix34& out) const override { out = placement; }
  void setCamera(const StillFrameTransform&, float) override {}
  void setClip(float, float, float, float) override {}
  void screenRect(float& x0, float& y0, float& x1, float& y1) const override {
    x0 = y0 = x1 = y1 = 0.0f;
  }
  // A missing item is written as an empty name, two length bytes and no text. That is why a block
  // with a module is 2 bytes longer than one without, even when there is no parent.
  int32_t writeItemLink(DataStream& stream, const LinkItem* item) override {
    FieldWriter w(stream);
    w.text16(item ? item->name : std::string());
    return w.result();
  }
  // Nothing is looked up here: the address of the pointer is remembered and filled in by
  // resolve(). The owner of that pointer must therefore live until resolve() runs or until the
  // pending list is cleared.
  int32_t readItemLink(DataStream& stream, LinkItem** target) override {
    FieldReader r(stream);
    std::string name;
    r.text16(name, 127);
    // A name that failed to read leaves no entry, so a later resolve() does not touch the target.
    if (r) pending.emplace_back(target, name);
    return r.result();
  }
  void resolve() {
    // An empty name gives null, and so does a name missing from the map, since operator[] then
    // inserts a null entry.
    for (auto& entry : pending) *entry.first = entry.second.empty() ? nullptr : items[entry.second];
    pending.clear();
  }

  Matrix34 placement{1.0f};
  std::map<std::string, LinkItem*> items;
  std::vector<std::pair<LinkItem**, std::string>> pending;
};

// Where a point of the unit square lands in the item's world transform.
Vector3 linkTestPoint(const LinkItem& item, float px, float py, uint32_t mode = 0) {
  // The item's quad runs from -0.5 to 0.5 on both axes. The point (-0.5, -0.5) is thus its top
  // left, which for an unturned item without a link is transform.x and transform.y, and (0, 0) is
  // its centre.
  Matrix34 m;
  item.link.worldMatrix(mode, m);
  Vector3 p(px, py, 0.0f);
  m.transformPoint(p);
  return p;
}

constexpr float kLinkTestCorners[4][2] = {{-0.5f, -0.5f}, {0.5f, -0.5f}, {-0.5f, 0.5f},
                                          {0.5f, 0.5f}};

void linkTestExpectNear(const Vector3& expected, const Vector3& actual, const char* what) {
  // The tolerance absorbs the rounding of chained single-precision rotations and inverses. Depth
  // is not compared.
  EXPECT_NEAR(expected.x, actual.x, 2e-3f) << what;
  EXPECT_NEAR(expected.y, actual.y, 2e-3f) << what;
}

void linkTestPlace(LinkItem& item, float x, float y, float w, float h, float angle = 0.0f) {
  item.transform.x = x;
  item.transform.y = y;
  item.transform.width = w;
  item.transform.height = h;
  item.transform.angle = angle;
}

// The caller gives the expected byte count, so each use also checks the value that write()
// returns.
std::string linkTestWrite(const LinkItem& item, int32_t expectedBytes) {
  MemoryStream stream;
  EXPECT_EQ(expectedBytes, item.link.write(stream));
  return streamBytes(stream);
}

// A {func, args} callback tree as the script class makes it.
std::unique_ptr<ScriptVariable> linkTestCallback(const char* function, float dx) {
  // The result is a root array with the function name under "func" and a nested array "args"
  // holding "dx". The unique_ptr passes ownership on to the link that receives it.
  auto tree = std::make_unique<ScriptVariable>("cb");
  tree->setType(SV_ARRAY);
  tree->appendChild("func", 0).setString(function);
  ScriptVariable& args = tree->appendChild("args", 0);
  args.setType(SV_ARRAY);
  args.appendChild("dx", 0).setNumber(dx);
  return tree;
}

class StillFrameItemLinkTest : public ::testing::Test {
 protected:
  LogCapture log;
};

TEST_F(StillFrameItemLinkTest, AttachingKeepsTheScreenPlaceUnderATurnedSizedParent) {
  LinkItem grand("grand"), parent("parent"), child("child");
  linkTestPlace(grand, 300, 200, 50, 120, -25);
  linkTestPlace(parent, 200, 100, 80, 40, 30);
  linkTestPlace(child, 150, 180, 30, 16, 10);
  // The parent is itself attached first, so the probes below have to be placed through two turned
  // and sized levels.
  ASSERT_TRUE(parent.link.attach(&grand));
  // The matrix differs with the mode, and the place has to be kept in each of them. A new probe is
  // made for each mode because attaching changes the item's link.
  for (uint32_t mode : {0u, 3u, 7u}) {
    LinkItem probe("probe");
    linkTestPlace(probe, 150, 180, 30, 16, 10);
    Vector3 before[4];
    for (int i = 0; i < 4; ++i) {
      // The corners are taken before the attach; afterwards the same four points must give the
      // same screen positions.
      before[i] = linkTestPoint(probe, kLinkTestCorners[i][0], kLinkTestCorners[i][1], mode);
    }
    ASSERT_TRUE(probe.link.attach(&parent));
    for (int i = 0; i < 4; ++i) {
      linkTestExpectNear(before[i],
                         linkTestPoint(probe, kLinkTestCorners[i][0], kLinkTestCorners[i][1], mode),
                         "attach");
    }
  }

  // Moving, turning and sizing the parent chain afterwards carries the child
  // with it: each corner keeps its place in the parent's own frame.
  ASSERT_TRUE(child.link.attach(&parent));
  Matrix34 parentBefore;
  parent.link.worldMatrix(0, parentBefore);
  Matrix34 toParent;
  // The inverse exists because the parent's size is not zero. It turns the child's screen corners
  // into coordinates relative to the parent, which must not change when the parent chain moves.
  ASSERT_TRUE(toParent.setInverse(parentBefore));
  Vector3 inParent[4];
  for (int i = 0; i < 4; ++i) {
    inParent[i] = linkTestPoint(child, kLinkTestCorners[i][0], kLinkTestCorners[i][1]);
    toParent.transformPoint(inParent[i]);
  }
  // Both levels are changed, and the width alone is scaled, so the check covers moves, turns and
  // an uneven stretch handed down from either ancestor.
  grand.transform.x += 40;
  grand.transform.angle += 15;
  parent.transform.y -= 30;
  parent.transform.width *= 1.5f;
  parent.transform.angle += 20;
  Matrix34 parentAfter;
  parent.link.worldMatrix(0, parentAfter);
  for (int i = 0; i < 4; ++i) {
    Vector3 expected = inParent[i];
    // The remembered parent-relative corner, sent through the parent's new matrix, is where the
    // child's corner should now be.
    parentAfter.transformPoint(expected);
    linkTestExpectNear(expected,
                       linkTestPoint(child, kLinkTestCorners[i][0], kLinkTestCorners[i][1]),
                       "parent moved");
  }
}

TEST_F(StillFrameItemLinkTest, AttachSetsTheLinkAndTheRelativeOrder) {
  LinkItem parent("parent"), child("child");
  parent.link.order = 4;
  parent.link.tweenOrder = 50;
  parent.effect.setTween(0.0f, 0.0f, "x", "Linear.EaseNone", TweenRange(1.0f), TweenRange(10.0f),
                         nullptr);  // not counted
  // The relative order is the child's order less the parent's: 9 - 4 = 5. The parent's tween order
  // of 50 stays out of it although a tween is running.
  child.link.order = 9;
  child.link.model = 77;
  ASSERT_TRUE(child.link.attach(&parent));
  EXPECT_EQ(&parent, child.link.parent());
  EXPECT_EQ(StillFrameItemLink::kLinked, child.link.flags);
  EXPECT_EQ(0u, child.link.model);  // the detach of the attach
  EXPECT_EQ(5, child.link.relativeOrder);
}

TEST_F(StillFrameItemLinkTest, ANullParentIsReportedAndChangesNothing) {
  LinkItem parent("parent"), child("child");
  // A real parent is attached first, so that a refused null which still detached the child would
  // be noticed.
  ASSERT_TRUE(child.link.attach(&parent));
  EXPECT_FALSE(child.link.attach(nullptr));
  EXPECT_FALSE(child.link.attachMask(nullptr));
  EXPECT_EQ(&parent, child.link.parent());
  EXPECT_EQ(StillFrameItemLink::kLinked, child.link.flags);
  EXPECT_EQ(1, log.count("Can't attach sf[child] to NULL parent image"));
  EXPECT_EQ(1, log.count("Can't attach sf[child] to NULL parent mask image"));
}

TEST_F(StillFrameItemLinkTest, DetachingWithKeepPlaceBakesTheWorldSize) {
  LinkItem parent("parent"), child("child");
  linkTestPlace(parent, 100, 50, 64, 64);
  linkTestPlace(child, 110, 60, 20, 10);
  ASSERT_TRUE(child.link.attach(&parent));
  // The parent's centre stays at x = 132 and moves from y = 82 to 66, while its width doubles and
  // its height halves. The child goes from 20 x 10 to 40 x 5. Its left edge was 22 from the centre
  // and is now 44, at 88; its top was 22 away and is now 11, at 55.
  parent.transform.width = 128;  // stretches the child from the parent's centre
  parent.transform.height = 32;
  parent.transform.x = 68;
  const Vector3 topLeft = linkTestPoint(child, -0.5f, -0.5f, 3);
  const Vector3 bottomRight = linkTestPoint(child, 0.5f, 0.5f, 3);
  // Keeping the place writes the size and top left reached through the parent into the child's own
  // transform, so the same corners come out with no parent behind them.
  child.link.detach(true);
  EXPECT_FLOAT_EQ(40.0f, child.transform.width);
  EXPECT_FLOAT_EQ(5.0f, child.transform.height);
  EXPECT_FLOAT_EQ(topLeft.x, child.transform.x);
  EXPECT_FLOAT_EQ(topLeft.y, child.transform.y);
  linkTestExpectNear(topLeft, linkTestPoint(child, -0.5f, -0.5f, 3), "detached");
  linkTestExpectNear(bottomRight, linkTestPoint(child, 0.5f, 0.5f, 3), "detached");
  EXPECT_EQ(nullptr, child.link.parent());
  EXPECT_EQ(0u, child.link.flags);
  EXPECT_EQ(0, child.link.relativeOrder);
  // The link matrix is back to identity, so nothing of the old parent can leak into a later link.
  EXPECT_EQ(1.0f, child.link.linkMatrix.axes.row[0].x);
  EXPECT_EQ(0.0f, child.link.linkMatrix.t.x);

  // Without keeping the place the item falls back to its own transform.
  LinkItem other("other");
  linkTestPlace(other, 10, 10, 10, 10);
  ASSERT_TRUE(other.link.attach(&parent));
  // The parent moves after the attach. Since the child's own transform was never changed by the
  // link, dropping it puts the item back at 10.
  parent.transform.x += 100;
  other.link.detach(false);
  EXPECT_EQ(10.0f, other.transform.x);
  EXPECT_FLOAT_EQ(10.0f, linkTestPoint(other, -0.5f, -0.5f).x);
}

TEST_F(StillFrameItemLinkTest, ParentOrderKeepsTheOffsetAndAddsTheTweenOrder) {
  LinkItem parent("parent"), child("child");
  child.flags |= LinkItem::kParentOrder;
  parent.link.setOrder(4);
  ASSERT_TRUE(child.link.attach(&parent));
  // setOrder() on a linked child with kParentOrder also records the distance to the parent: 10 - 4
  // = 6. Each update() then rebuilds the order from the parent's: 20 + 6 = 26.
  child.link.setOrder(10);
  EXPECT_EQ(6, child.link.relativeOrder);
  parent.link.setOrder(20);
  child.link.update();
  EXPECT_EQ(26, child.link.order);
  // The tween order counts only while the parent has a tween running. The value stays at 26 here
  // and becomes 20 + 6 + 100 = 126 once the tween below is set.
  parent.link.tweenOrder = 100;
  child.link.update();
  EXPECT_EQ(26, child.link.order);  // no running tweens
  parent.effect.setTween(0.0f, 0.0f, "alpha", "Linear.EaseNone", TweenRange(1.0f),
                         TweenRange(10.0f), nullptr);
  child.link.update();
  EXPECT_EQ(126, child.link.order);

  // Without the flag the order is the item's own.
  LinkItem plain("plain");
  ASSERT_TRUE(plain.link.attach(&parent));
  // Without the flag, setOrder() leaves the relative order at the 0 - 20 recorded by the attach,
  // and update() does not overwrite the order of 3.
  plain.link.setOrder(3);
  plain.link.update();
  EXPECT_EQ(3, plain.link.order);
  EXPECT_EQ(-20, plain.link.relativeOrder);  // from the attach
}

TEST_F(StillFrameItemLinkTest, TheEffectiveOrderAddsTheTweenOrderWhileTweening) {
  LinkItem item("item");
  item.link.order = 7;
  item.link.tweenOrder = 3;
  // The argument asks for the tween order to be included, but it is added only while a tween runs:
  // 7 at first, then 7 + 3 = 10. Passing false gives the plain order either way.
  EXPECT_EQ(7, item.link.effectiveOrder(true));
  item.effect.setTween(0.0f, 0.0f, "x", "Linear.EaseNone", TweenRange(1.0f), TweenRange(10.0f),
                       nullptr);
  EXPECT_EQ(10, item.link.effectiveOrder(true));
  EXPECT_EQ(7, item.link.effectiveOrder(false));
}

TEST_F(StillFrameItemLinkTest, ASelfParentIsReportedOnceAndCut) {
  LinkItem item("loop");
  // attach() accepts the item as its own parent; the loop is found and cut by the first
  // checkParent(), which returns false for that one call.
  ASSERT_TRUE(item.link.attach(&item));
  EXPECT_FALSE(item.link.checkParent());
  EXPECT_EQ(nullptr, item.link.parent());
  // With the link gone, the check passes and logs nothing more.
  EXPECT_TRUE(item.link.checkParent());
  EXPECT_TRUE(item.link.checkParent());
  EXPECT_EQ(1, log.count("Stillframe reference loop: [loop] parent to self [SELF LINK REMOVED]"));
  EXPECT_EQ(1u, log.messages().size());
}

TEST_F(StillFrameItemLinkTest, TheGateWaitsForTheParentsUpdate) {
  LinkItem parent("parent"), child("child");
  EXPECT_TRUE(child.link.checkParent());  // no parent
  ASSERT_TRUE(child.link.attach(&parent));
  // A child may not proceed until its parent carries kUpdated, so that it is placed from the
  // parent's current state. Waiting is normal and logs nothing.
  EXPECT_FALSE(child.link.checkParent());
  parent.flags2 |= LinkItem::kUpdated;
  EXPECT_TRUE(child.link.checkParent());
  EXPECT_TRUE(log.messages().empty());
}

TEST_F(StillFrameItemLinkTest, AParentDeleteChildWithoutAParentIsForgotten) {
  LinkItem child("child");
  child.flags2 |= LinkItem::kParentDelete;
  // With no parent left to follow, update() clears the flag, sets the alpha to zero and marks the
  // item as forgotten.
  child.link.update();
  EXPECT_EQ(0u, child.flags2 & LinkItem::kParentDelete);
  EXPECT_EQ(0.0f, child.colour[3]);
  EXPECT_TRUE(child.forgotten());

  // Linked by a model attach, still without a parent.
  LinkItem modelled("modelled");
  // With no model found, this still returns true and sets kLinked. The item then counts as linked
  // while its parent is null, and update() must cope with that combination too.
  EXPECT_TRUE(modelled.link.attachToModel("nothing", nullptr));
  modelled.flags2 |= LinkItem::kParentDelete;
  modelled.link.update();
  EXPECT_TRUE(modelled.forgotten());
}

TEST_F(StillFrameItemLinkTest, AParentDeleteChildTakesTheParentsAlphaFactor) {
  LinkItem parent("parent");
  parent.renderAlphaMult = 0.25f;
  const struct {
    uint32_t flags;
    const char* name;
    float alphaMult;
    bool renamed;
  } cases[] = {
      {LinkItem::kParentAlpha, "named", 0.25f, true},
      {LinkItem::kParentAlpha, "$auto_kept", 0.25f, false},
      {0, "no_parent_alpha", 1.0f, false},
  };
  // With kParentAlpha the child takes over the parent's 0.25 and gets a name starting with
  // "$auto", unless its name already starts that way. Without the flag both factor and name stay.
  // As the parent still exists, the child is not forgotten and keeps kParentDelete.
  for (const auto& c : cases) {
    LinkItem child(c.name);
    child.flags |= c.flags;
    child.flags2 |= LinkItem::kParentDelete;
    ASSERT_TRUE(child.link.attach(&parent));
    child.link.update();
    EXPECT_EQ(c.alphaMult, child.renderAlphaMult) << c.name;
    EXPECT_EQ(c.renamed, child.name != c.name) << c.name;
    if (c.renamed) {
      // rfind with position 0 can match only at the start of the text, so a result of 0 means the
      // name begins with "$auto".
      EXPECT_EQ(0u, child.name.rfind("$auto", 0)) << child.name;
    }
    EXPECT_FALSE(child.forgotten()) << c.name;
    EXPECT_NE(0u, child.flags2 & LinkItem::kParentDelete) << c.name;
  }
}

TEST_F(StillFrameItemLinkTest, TheMaskFollowsTheParentsRectangle) {
  LinkItem parent("parent"), child("child");
  linkTestPlace(parent, 100, 50, 64, 32);
  // These values are unlike the parent's rectangle, so the checks can tell the copy of the image
  // placement made by attachMask() from the rectangle that update() puts in its place.
  parent.image().x = 0.25f;
  parent.image().y = 0.5f;
  parent.image().dx = 0.125f;
  parent.image().dy = 2.0f;
  // A mask tied to a parent can't also mirror the item's own image, so attachMask() must clear
  // this flag.
  child.flags |= LinkItem::kMaskIsImageCopy;
  linkTestPlace(child, 5, 6, 7, 8);
  ASSERT_TRUE(child.link.attachMask(&parent));
  EXPECT_EQ(StillFrameItemLink::kMaskParent, child.link.flags);
  EXPECT_EQ(&parent, child.link.parent());
  EXPECT_EQ(0u, child.flags & LinkItem::kMaskIsImageCopy);
  EXPECT_EQ(0.25f, child.mask().x);
  EXPECT_EQ(0.5f, child.mask().y);
  EXPECT_EQ(0.125f, child.mask().dx);
  EXPECT_EQ(2.0f, child.mask().dy);
  // The item itself is not placed by the mask parent.
  EXPECT_FLOAT_EQ(5.0f, linkTestPoint(child, -0.5f, -0.5f).x);

  LinkTestModule module;
  module.placement.t = Vector3(10, 20, 0);
  const struct {
    bool inModule;
    uint32_t parentFlags;
    float x, y, dx, dy;
  } cases[] = {
      {false, 0, 100, 50, 64, 32},
      {true, 0, 110, 70, 64, 32},
      {true, LinkItem::kDisableModule, 100, 50, 64, 32},
  };
  for (const auto& c : cases) {
    parent.module = c.inModule ? &module : nullptr;
    // The flag of the previous case is cleared before the new one is set, because the same parent
    // serves all the cases. Within the module the offset (10, 20) turns (100, 50) into (110, 70);
    // with kDisableModule it is left out.
    parent.flags = (parent.flags & ~LinkItem::kDisableModule) | c.parentFlags;
    child.link.update();
    EXPECT_FLOAT_EQ(c.x, child.mask().x);
    EXPECT_FLOAT_EQ(c.y, child.mask().y);
    EXPECT_FLOAT_EQ(c.dx, child.mask().dx);
    EXPECT_FLOAT_EQ(c.dy, child.mask().dy);
  }
  // A turned parent gives its axes' lengths.
  parent.module = nullptr;
  // At a quarter turn the upright outline would be 32 wide and 64 high. The mask still gets 64 by
  // 32, the lengths along the parent's own axes.
  parent.transform.angle = 90;
  child.link.update();
  EXPECT_NEAR(64.0f, child.mask().dx, 1e-3f);
  EXPECT_NEAR(32.0f, child.mask().dy, 1e-3f);
}

TEST_F(StillFrameItemLinkTest, AttachingByNameFindsTheRegistrysItem) {
  StillFrameData data;
  LinkItem* panel = data.create("panel");
  ASSERT_NE(nullptr, panel);
  LinkItem child("child");
  // The lookup ignores case: the item was created as "panel".
  EXPECT_TRUE(child.link.attachByName("PANEL"));
  EXPECT_EQ(panel, child.link.parent());
  // An unknown name does not leave the old link standing, because the detach comes before the
  // lookup. Empty and null names are refused alike and are both logged as [].
  EXPECT_FALSE(child.link.attachByName("nothing"));
  EXPECT_EQ(nullptr, child.link.parent());  // detached first
  EXPECT_FALSE(child.link.attachByName(""));
  EXPECT_FALSE(child.link.attachByName(nullptr));
  EXPECT_EQ(1, log.count("Can't attach SF [child] to [nothing]"));
  EXPECT_EQ(2, log.count("Can't attach SF [child] to []"));
  ASSERT_TRUE(child.link.attachByName("panel"));
  // The child lives outside the registry and is destroyed after the items are cleared, so its link
  // to the panel is dropped first.
  child.link.detach(false);
  data.clear();
}

TEST_F(StillFrameItemLinkTest, AttachAsChildMarksTheItemAsAShadowWithParentOrder) {
  LinkItem parent("parent"), child("child");
  ASSERT_TRUE(child.link.attachAsChild(&parent));
  // Both bits of the mask, 0x200 and 0x20, must be set by the one call.
  EXPECT_EQ(0x220u, child.flags & 0x220u);
  EXPECT_EQ(&parent, child.link.parent());
  EXPECT_TRUE(child.link.linked());
}

TEST_F(StillFrameItemLinkTest, ReparentMovesAnExistingParentLinkOnly) {
  LinkItem parent("parent"), adopter("adopter"), child("child"), loose("loose");
  linkTestPlace(child, 30, 40, 10, 10);
  ASSERT_TRUE(child.link.attach(&parent));
  const Matrix34 before = child.link.linkMatrix;
  // The value 4 is not what an attach would compute, so finding it again shows that reparent()
  // swaps the pointer without going through a new attach. The matrix is carried over in the same
  // way.
  child.link.relativeOrder = 4;
  adopter.link.reparent(child.link);
  EXPECT_EQ(&adopter, child.link.parent());
  EXPECT_EQ(before.t.x, child.link.linkMatrix.t.x);
  EXPECT_EQ(4, child.link.relativeOrder);
  // An item without a parent is left without one.
  adopter.link.reparent(loose.link);
  EXPECT_EQ(nullptr, loose.link.parent());
}

TEST_F(StillFrameItemLinkTest, InitClearsTheLinkButKeepsTheCallback) {
  LinkItem item("item");
  item.link.followCursor(true, linkTestCallback("snap", 1));
  item.link.order = item.link.localOrder = item.link.tweenOrder = 3;
  item.link.model = 9;
  // init() resets the link's values but not the callback, which goes only with release(). Code
  // that wants an item with no callback left has to call release().
  item.link.init();
  EXPECT_EQ(0u, item.link.flags);
  EXPECT_EQ(0, item.link.order + item.link.localOrder + item.link.tweenOrder);
  EXPECT_EQ(0u, item.link.model);
  EXPECT_EQ(0.0f, item.link.linkMatrix.t.x);
  EXPECT_NE(nullptr, item.link.callback());
  item.link.release();
  EXPECT_EQ(nullptr, item.link.callback());
}

class StillFrameItemLinkCursorTest : public StillFrameItemLinkTest {
 protected:
  // The global input is swapped for the fixture's own and put back in the destructor, so other
  // tests do not end up with a pointer to a destroyed object.
  StillFrameItemLinkCursorTest() : saved(g_input) { g_input = &input; }
  ~StillFrameItemLinkCursorTest() override { g_input = saved; }
  void moveCursor(float x, float y) {
    input.pointer().x = x;
    input.pointer().y = y;
  }

  InputSystem input;
  InputSystem* saved;
};

TEST_F(StillFrameItemLinkCursorTest, TheItemKeepsItsOffsetFromTheCursor) {
  LinkItem item("follower");
  linkTestPlace(item, 310, 220, 20, 20);
  moveCursor(300, 200);
  // The offset is fixed at this moment: (310, 220) less the cursor's (300, 200) is (10, 20). With
  // the cursor at (400, 250) the item's top left is then at (410, 270).
  item.link.attachToCursor();
  EXPECT_EQ(StillFrameItemLink::kLinked | StillFrameItemLink::kCursor, item.link.flags);
  linkTestExpectNear(Vector3(310, 220, 0), linkTestPoint(item, -0.5f, -0.5f), "attached");
  moveCursor(400, 250);
  linkTestExpectNear(Vector3(410, 270, 0), linkTestPoint(item, -0.5f, -0.5f), "moved");
  linkTestExpectNear(Vector3(420, 280, 0), linkTestPoint(item, 0.0f, 0.0f, 7), "unsized");
  // Detaching keeps the place it has now.
  item.link.detach(true);
  EXPECT_FLOAT_EQ(410.0f, item.transform.x);
  EXPECT_FLOAT_EQ(270.0f, item.transform.y);
}

TEST_F(StillFrameItemLinkCursorTest, WithoutAnInputTheCursorIsAtTheOrigin) {
  g_input = nullptr;
  LinkItem item("follower");
  linkTestPlace(item, 10, 20, 4, 4);
  // A missing input counts as a cursor at (0, 0), so the item keeps its own position and no
  // pointer is followed.
  item.link.attachToCursor();
  EXPECT_EQ(0.0f, item.link.linkMatrix.t.x);
  linkTestExpectNear(Vector3(10, 20, 0), linkTestPoint(item, -0.5f, -0.5f), "no input");
}

TEST_F(StillFrameItemLinkCursorTest, FollowCursorOnOffAndItsCallback) {
  LinkItem parent("parent"), item("follower");
  ASSERT_TRUE(item.link.attach(&parent));
  // Turning the following off also detaches from an ordinary parent, and the callback passed along
  // is not kept.
  EXPECT_TRUE(item.link.followCursor(false, linkTestCallback("snap", 1)));
  EXPECT_EQ(0u, item.link.flags);
  EXPECT_EQ(nullptr, item.link.parent());
  EXPECT_EQ(nullptr, item.link.callback());
  EXPECT_TRUE(item.link.followCursor(true, nullptr));
  EXPECT_EQ(0x3u, item.link.flags);
  EXPECT_EQ(nullptr, item.link.callback());
  // The flags 0x3 are the link and the cursor; a callback adds 0x8000. The callback is a separate
  // object, so its pointer is checked beside the flag.
  EXPECT_TRUE(item.link.followCursor(true, linkTestCallback("snap", 1)));
  EXPECT_EQ(0x8003u, item.link.flags);
  ASSERT_NE(nullptr, item.link.callback());
  // A detach leaves the callback for the next follow.
  item.link.detach(false);
  EXPECT_NE(nullptr, item.link.callback());
}

// The engine's script state with the sources the test gives, and the Image
// class.
class LinkTestScripts : public ScriptResourceReader {
 public:
  explicit LinkTestScripts(std::string text) : m_text(std::move(text)) {}
  int count() override { return 1; }
  const char* nameAt(int index) override { return index == 0 ? "callbacks" : nullptr; }
  // The reader serves a single script called "callbacks". The target's old buffer is released
  // before writing, and a short write counts as a failure.
  bool read(const char* name, MemoryStream& target) override {
    if (std::string(name) != "callbacks") return false;
    target.releaseBuffer();
    return target.write(m_text.data(), int32_t(m_text.size())) == int32_t(m_text.size());
  }

 private:
  std::string m_text;
};

// snap adds args.dx to the cursor's x and returns y = 100 only if it sees the item's id, which
// proves that the item itself arrives as the first argument. look leaves what it received in the
// global "seen". The others return half a result, fail, return nothing, or hand their table back.
constexpr const char* kLinkTestLua = R"(
function snap(item, t)
  local cy = -1
  if item.id == "follower" then cy = 100 end
  return {cx = t.cx + t.args.dx, cy = cy}
end
function look(item, t)
  seen = item.id .. "/" .. t.func .. "/" .. t.args.dx .. "/" .. t.cx .. "/" .. t.cy
  return {}
end
function onlyx(item, t) return {cx = 1} end
function broken(item, t) error("no snapping today") end
function nothing(item, t) end
function echo(item, t) return t end
)";

class StillFrameItemLinkCallbackTest : public StillFrameItemLinkCursorTest {
 protected:
  // The reader is set before open(), and the image class is registered so that items can be pushed
  // as script objects. Messages from the start-up are cleared, since the tests check that the log
  // is empty or holds only their own lines.
  StillFrameItemLinkCallbackTest() : previous(g_scriptEngine) {
    g_scriptEngine = &engine;
    engine.setResourceReader(&scripts);
    opened = engine.open();
    if (opened) registerImageClass(engine.state());
    log.clear();
  }
  // The engine is closed while the global still points to it, and the previous engine is restored
  // afterwards.
  ~StillFrameItemLinkCallbackTest() override {
    engine.close();
    g_scriptEngine = previous;
  }

  // The scripts are declared before the engine, so the reader it holds outlives it.
  LinkTestScripts scripts{kLinkTestLua};
  ScriptEngine engine;
  ScriptEngine* previous;
  bool opened = false;
};

TEST_F(StillFrameItemLinkCallbackTest, TheCallbackCorrectsTheCursorPosition) {
  ASSERT_TRUE(opened);
  LinkItem item("follower");
  linkTestPlace(item, 0, 0, 10, 10);
  const struct {
    const char* function;
    float x, y;  // the item's top left
    const char* message;
  } cases[] = {
      {"snap", 305, 100, nullptr},
      {"onlyx", 1, 200, nullptr},
      {"broken", 300, 200, "no snapping today"},
      {"nothing", 300, 200, nullptr},
      {"missing", 300, 200, "Can't call undefined script function [missing]"},
  };
  // The cursor starts at the item's own origin, so the offset is zero and the expected numbers are
  // the corrected cursor itself. snap gives 300 + 5 = 305 and y = 100, while onlyx changes x and
  // leaves y at 200. A call that fails or returns nothing leaves (300, 200).
  for (const auto& c : cases) {
    // Drops the callback of the case before, so each function is tried on a clean link.
    item.link.release();
    moveCursor(0, 0);
    item.link.followCursor(true, linkTestCallback(c.function, 5));
    moveCursor(300, 200);
    // The callback runs while the matrix is being computed, so its messages can only be told apart
    // if the log is emptied just before.
    log.clear();
    linkTestExpectNear(Vector3(c.x, c.y, 0), linkTestPoint(item, -0.5f, -0.5f), c.function);
    if (c.message) {
      EXPECT_TRUE(log.contains(c.message)) << c.function;
    } else {
      EXPECT_TRUE(log.messages().empty()) << c.function;
    }
  }
}

TEST_F(StillFrameItemLinkCallbackTest, TheCallbackGetsTheWholeRecordWithTheCursorPosition) {
  ASSERT_TRUE(opened);
  LinkItem item("follower");
  linkTestPlace(item, 0, 0, 10, 10);
  moveCursor(0, 0);
  item.link.followCursor(true, linkTestCallback("look", 5));
  moveCursor(300, 200);
  // A table without "cx" and "cy" leaves the cursor's position.
  linkTestExpectNear(Vector3(300, 200, 0), linkTestPoint(item, -0.5f, -0.5f), "look");
  // The text read from the stack belongs to Lua and is only sure to be valid while it lies there,
  // so it is compared before the pop.
  lua_getglobal(engine.state(), "seen");
  const char* seen = lua_tostring(engine.state(), -1);
  EXPECT_STREQ("follower/look/5/300/200", seen ? seen : "(none)");
  lua_pop(engine.state(), 1);
  // The stored record took the position too.
  ScriptVariable* record = const_cast<ScriptVariable*>(item.link.callback());
  ASSERT_NE(nullptr, record);
  ASSERT_NE(nullptr, record->findChild("cx"));
  ASSERT_NE(nullptr, record->findChild("cy"));
  EXPECT_EQ(300.0f, record->findChild("cx")->numberValue());
  EXPECT_EQ(200.0f, record->findChild("cy")->numberValue());
  ASSERT_NE(nullptr, record->findChild("args"));
  // The position goes beside "func" and "args" at the top of the record. The caller's own
  // arguments stay as they were given.
  EXPECT_EQ(nullptr, record->findChild("args")->findChild("cx"));
}

TEST_F(StillFrameItemLinkCallbackTest, TheCallHelperConvertsTheTableBothWays) {
  ASSERT_TRUE(opened);
  ScriptVariable table("table");
  table.setType(SV_ARRAY);
  table.appendChild("text", 0).setString("abc");
  table.appendChild("flag", 0).setBool(true);
  // This cell has no name, only the id 2, and becomes a numeric key in the script's table. It has
  // to come back the same way, so it is looked up by id below.
  table.appendChild(nullptr, 2).setNumber(1.5f);
  ScriptVariable& nested = table.appendChild("nested", 0);
  nested.setType(SV_ARRAY);
  nested.appendChild("deep", 0).setNumber(-4.0f);
  LinkItem item("echoed");
  ScriptVariable result;
  // The stack height is noted once, and each outcome, success or failure, must leave it as it was.
  const int top = lua_gettop(engine.state());
  // The function passed in pushes the first argument of the script call, here the item. echo
  // returns its second argument, so the result has passed through both conversions.
  ASSERT_TRUE(callScriptFunctionWithTable(
      engine.state(), "echo", [&item](lua_State* L) { luabind::object(L, &item).push(L); }, table,
      result));
  ASSERT_EQ(SV_ARRAY, result.type());
  ASSERT_NE(nullptr, result.findChild("text"));
  EXPECT_EQ("abc", result.findChild("text")->stringValue());
  ASSERT_NE(nullptr, result.findChild("flag"));
  EXPECT_TRUE(result.findChild("flag")->boolValue());
  ScriptVariable* indexed = nullptr;
  for (ScriptVariable& cell : result.children()) {
    if (cell.id() == 2) indexed = &cell;
  }
  ASSERT_NE(nullptr, indexed);
  EXPECT_EQ(1.5f, indexed->numberValue());
  ScriptVariable* deep = result.findChild("nested");
  ASSERT_NE(nullptr, deep);
  ASSERT_NE(nullptr, deep->findChild("deep"));
  EXPECT_EQ(-4.0f, deep->findChild("deep")->numberValue());
  EXPECT_EQ(top, lua_gettop(engine.state()));

  // Misses and failures are logged and false; the stack stays as it was.
  EXPECT_FALSE(callScriptFunctionWithTable(engine.state(), "missing", nullptr, table, result));
  EXPECT_FALSE(callScriptFunctionWithTable(engine.state(), "broken", nullptr, table, result));
  EXPECT_FALSE(callScriptFunctionWithTable(engine.state(), nullptr, nullptr, table, result));
  // A null state is refused before anything is done with it. The calls around it also show that
  // the object argument may be left out with a null function.
  EXPECT_FALSE(callScriptFunctionWithTable(nullptr, "echo", nullptr, table, result));
  EXPECT_EQ(top, lua_gettop(engine.state()));
  EXPECT_TRUE(log.has("Can't call undefined script function [missing]"));
  EXPECT_TRUE(log.contains("no snapping today"));
  EXPECT_TRUE(log.has("Can't call NULL Lua function"));
  // While the engine is disabled nothing is called.
  engine.setDisabled(true);
  EXPECT_FALSE(callScriptFunctionWithTable(engine.state(), "echo", nullptr, table, result));
  engine.setDisabled(false);
}

TEST_F(StillFrameItemLinkCallbackTest, AnUnregisteredObjectIsAFailedCall) {
  ASSERT_TRUE(opened);
  ScriptVariable table("table"), result;
  table.setType(SV_ARRAY);
  ScriptVariable unbound;  // a class the state does not know
  const int top = lua_gettop(engine.state());
  // Pushing an object of an unknown class throws inside the helper. The exception has to be caught
  // there, logged with the function's name and turned into false, with the stack unwound to its
  // old height.
  EXPECT_FALSE(callScriptFunctionWithTable(
      engine.state(), "echo", [&unbound](lua_State* L) { luabind::object(L, &unbound).push(L); },
      table, result));
  EXPECT_TRUE(log.has("Lua [call echo()] Exception"));
  EXPECT_EQ(top, lua_gettop(engine.state()));
}

// A UI service that knows one model.
class LinkTestServices : public StillFrameUiServices {
 public:
  // Each name asked for is recorded, so a test can check that the lookup took place and with which
  // text. Only "door" yields the handle.
  uint32_t findObject(const char* name) override {
    asked.push_back(name);
    return std::string(name) == "door" ? handle : 0;
  }
  void resetCursor() override {}
  bool activityFlag() override { return true; }
  int32_t cameraMode() override { return 6; }

  uint32_t handle = 0;
  std::vector<std::string> asked;
};

class StillFrameItemLinkModelTest : public ModelTest {
 protected:
  StillFrameItemLinkModelTest() : saved(stillFrameUiServices()) {
    // The accessor returns a reference to the service pointer, so it can be assigned to; the
    // destructor puts the saved pointer back.
    stillFrameUiServices() = &services;
    ModelResource& r = resource("door", {"body"});
    door = model(r, "door");
    // Fatal assertions can't be used in a constructor, so a model that failed to load is skipped
    // here and caught by the ASSERT_NE at the start of the tests that need it.
    if (door) {
      door->actionPoints.entries.resize(3);
      // The names are in alphabetical order, and an entry's position is the index that the link
      // stores.
      const char* names[] = {"knock", "open", "use_door"};
      for (int i = 0; i < 3; ++i) {
        std::strcpy(door->actionPoints.entries[size_t(i)].name, names[i]);
      }
      services.handle = door->handle().value();
    }
    log.clear();  // the model's own messages
  }
  ~StillFrameItemLinkModelTest() override { stillFrameUiServices() = saved; }

  LinkTestServices services;
  StillFrameUiServices* saved;
  Model* door = nullptr;
  LogCapture log;
};

TEST_F(StillFrameItemLinkModelTest, AnActionPointIsStoredInTheTopByte) {
  ASSERT_NE(nullptr, door);
  ASSERT_NE(0u, services.handle);
  const struct {
    const char* action;
    uint32_t index;
  } cases[] = {{"knock", 0}, {"open", 1}, {"use_door", 2}, {"USE_DOOR", 2}, {nullptr, 0}};
  // The index is shifted into bits 24 to 31: "use_door" at index 2 adds 0x02000000 to the handle.
  // The lookup ignores case, and a null action gives index 0, just like "knock".
  for (const auto& c : cases) {
    LinkItem item("item");
    EXPECT_TRUE(item.link.attachToModel("door", c.action));
    EXPECT_EQ(services.handle | (c.index << 24), item.link.model);
    EXPECT_EQ(StillFrameItemLink::kLinked, item.link.flags);
  }
  EXPECT_TRUE(log.messages().empty());
}

TEST_F(StillFrameItemLinkModelTest, AMissingActionIsReportedAndFails) {
  ASSERT_NE(nullptr, door);
  LinkItem parent("parent"), item("item");
  // The parent is there to show that a failed model attach has already detached the item: the
  // flags are 0 afterwards, not the old link.
  ASSERT_TRUE(item.link.attach(&parent));
  // The three names sort between, before and after the existing ones, so a search that runs off
  // either end of the list would be caught.
  for (const char* action : {"ring", "aaa", "zzz"}) {
    EXPECT_FALSE(item.link.attachToModel("door", action)) << action;
    EXPECT_EQ(0u, item.link.model);
    EXPECT_EQ(0u, item.link.flags);  // the detach of the first step stays
  }
  EXPECT_EQ(1, log.count("Attach2Model[item]: model [door] action name invalid: >>[ring]<< "));
  EXPECT_EQ(3u, log.messages().size());
}

TEST_F(StillFrameItemLinkModelTest, AMissingModelLeavesTheLinkLinkedWithoutAModel) {
  LinkItem item("item");
  // An unknown model is no failure for the caller: the result is true and the item counts as
  // linked, but the model is 0. An unknown action on a known model, by contrast, returns false.
  EXPECT_TRUE(item.link.attachToModel("window", "open"));
  EXPECT_EQ(0u, item.link.model);
  EXPECT_EQ(StillFrameItemLink::kLinked, item.link.flags);
  EXPECT_EQ(std::vector<std::string>{"window"}, services.asked);
  // The same outcome is expected with no service at all, so the pointer must be checked before it
  // is used. The fixture's destructor restores the global.
  stillFrameUiServices() = nullptr;
  LinkItem other("other");
  EXPECT_TRUE(other.link.attachToModel("door", "open"));
  EXPECT_EQ(0u, other.link.model);
  EXPECT_EQ(StillFrameItemLink::kLinked, other.link.flags);
}

TEST_F(StillFrameItemLinkTest, TheWorldQueriesWithAndWithoutTheModule) {
  LinkTestModule module;
  module.placement.t = Vector3(1000, 500, 0);
  const struct {
    bool cursor;
    bool withModule;
    uint32_t flags;
    float left, top;
  } cases[] = {
      {false, false, 0, 100, 50},
      {false, true, 0, 1100, 550},
      {false, true, LinkItem::kDisableModule, 100, 50},
      {true, false, 0, -900, -450},
      {true, true, 0, 100, 50},
      {true, false, LinkItem::kDisableModule, 100, 50},
  };
  // An item on the cursor keeps its screen place, so the module's offset is taken out of its link:
  // 100 - 1000 = -900 without the module and 100 again with it. An item without a link simply
  // gains the offset, 100 + 1000 = 1100. kDisableModule removes the module from both sums.
  for (const auto& c : cases) {
    LinkItem item("item");
    item.module = &module;
    item.flags |= c.flags;
    linkTestPlace(item, 100, 50, 40, 20);
    if (c.cursor) item.link.attachToCursor();
    EXPECT_FLOAT_EQ(c.left, item.link.worldLeft(c.withModule));
    EXPECT_FLOAT_EQ(c.top, item.link.worldTop(c.withModule));
    EXPECT_FLOAT_EQ(c.left + 20, item.link.worldCenterX(c.withModule));
    EXPECT_FLOAT_EQ(c.top + 10, item.link.worldCenterY(c.withModule));
    EXPECT_FLOAT_EQ(40, item.link.worldWidth(c.withModule));
    EXPECT_FLOAT_EQ(20, item.link.worldHeight(c.withModule));
    // The hit point is a fraction of the size measured from the left or top edge: 0.75 * 40 = 30
    // from the left, and 0 is the top edge itself.
    EXPECT_FLOAT_EQ(c.left + 30, item.link.worldHitX(c.withModule, 0.75f));
    EXPECT_FLOAT_EQ(c.top, item.link.worldHitY(c.withModule, 0.0f));
  }
}

TEST_F(StillFrameItemLinkTest, TheWorldQueriesMeasureTurnedAxes) {
  LinkItem item("item");
  linkTestPlace(item, 100, 50, 40, 20, 90);
  item.transform.mulWidth = 3;  // left out of the placement
  EXPECT_NEAR(40.0f, item.link.worldWidth(false), 1e-4f);
  EXPECT_NEAR(20.0f, item.link.worldHeight(false), 1e-4f);
  // The turn is about the centre, which stays at 100 + 40 / 2 = 120. The left is that centre less
  // half the length of the item's own axis, 120 - 20 = 100, so it does not change with the angle.
  EXPECT_NEAR(120.0f, item.link.worldCenterX(false), 1e-4f);
  EXPECT_NEAR(100.0f, item.link.worldLeft(false), 1e-4f);
}

// ---- the stored block ------------------------------------------------------

LeBytes linkTestFreshBlock(bool withModule) {
  LeBytes b;
  // Flags and model come first, then the parent only if there is a module, a byte saying whether a
  // callback follows, four order values and two matrices of 48 bytes. That makes 8 + 1 + 16 + 96 =
  // 121 bytes, or 123 with the empty parent name.
  b.u32(0).u32(0);
  if (withModule) b.text("");
  b.u8(0).i32(0).i32(0).i32(0).i32(0);
  b.matrix(Matrix34(1.0f)).matrix(Matrix34(1.0f));
  return b;
}

TEST_F(StillFrameItemLinkTest, TheBlockOfAFreshItem) {
  LinkItem item("fresh");
  const LeBytes plain = linkTestFreshBlock(false);
  ASSERT_EQ(121u, plain.bytes.size());
  EXPECT_EQ(hexOf(plain.bytes), hexOf(linkTestWrite(item, 121)));
  LinkTestModule module;
  item.module = &module;
  const LeBytes withModule = linkTestFreshBlock(true);
  ASSERT_EQ(123u, withModule.bytes.size());
  EXPECT_EQ(hexOf(withModule.bytes), hexOf(linkTestWrite(item, 123)));
}

// A linked item of a module with every field its own value and a callback
// (kept from a cursor follow: a detach leaves it).
struct LinkTestSource {
  LinkTestSource() {
    parent.module = &module;
    item.module = &module;
    // The module finds items by this name when a read link is resolved, so it has to match the
    // name the parent is written under.
    module.items["panel"] = &parent;
    linkTestPlace(parent, 20, 30, 50, 40, 15);
    // The order matters: following the cursor is what stores the callback, and the attach after it
    // replaces the cursor link but leaves the callback in place. The flag that goes with it is set
    // again by hand below, which gives 0x8001.
    item.link.followCursor(true, linkTestCallback("f", 2));
    EXPECT_TRUE(item.link.attach(&parent));
    item.link.flags |= StillFrameItemLink::kCallback;
    item.link.model = 0x02000011;
    item.link.relativeOrder = -3;
    item.link.order = 12;
    item.link.localOrder = 7;
    item.link.tweenOrder = 40;
    item.link.linkMatrixUnsized.t = Vector3(1.5f, -2.5f, 0.25f);
  }
  // Declared first and so destroyed last, because the parent and the item both hold a pointer to
  // the module.
  LinkTestModule module;
  LinkItem parent{"panel"};
  LinkItem item{"item"};
};

TEST_F(StillFrameItemLinkTest, TheBlockListsItsFieldsInStoredOrder) {
  LinkTestSource source;
  LeBytes b;
  b.u32(0x8001).u32(0x02000011).text("panel").u8(1);
  // The cell tree: name, metatable, type, id, value, child count, children.
  b.text("cb").text("").u32(SV_ARRAY).i32(0).u32(2);
  // A cell's value stands between its id and its child count. An array has no value of its own, so
  // its id is followed directly by the count, and its children come right after it in depth-first
  // order.
  b.text("func").text("").u32(SV_STRING).i32(0).text("f").u32(0);
  b.text("args").text("").u32(SV_ARRAY).i32(0).u32(1);
  b.text("dx").text("").u32(SV_NUMBER).i32(0).f32(2.0f).u32(0);
  b.i32(-3).i32(12).i32(7).i32(40);
  // The first matrix is whatever the attach computed for the turned parent, so it is taken from
  // the item; only its place in the block is fixed here.
  b.matrix(source.item.link.linkMatrix).matrix(source.item.link.linkMatrixUnsized);
  EXPECT_EQ(hexOf(b.bytes), hexOf(linkTestWrite(source.item, int32_t(b.bytes.size()))));
}

TEST_F(StillFrameItemLinkTest, ABlockReadsBackAsWrittenAndTheParentResolves) {
  LinkTestSource source;
  MemoryStream stream;
  const int32_t written = source.item.link.write(stream);
  // 123 bytes is a block with a module, an empty parent name and no callback, so a longer one must
  // contain more than that.
  ASSERT_GT(written, 123);
  const std::string bytes = streamBytes(stream);

  LinkItem target("target");
  // The target needs a module as well, since without one the parent's name in the block would not
  // be read and the fields after it would be misplaced.
  target.module = &source.module;
  MemoryStream in;
  fillStream(in, bytes);
  EXPECT_EQ(written, target.link.read(in));
  EXPECT_EQ(nullptr, target.link.parent());  // resolved later
  source.module.resolve();
  EXPECT_EQ(&source.parent, target.link.parent());
  EXPECT_EQ(40, target.link.tweenOrder);
  EXPECT_EQ(7, target.link.localOrder);
  EXPECT_EQ(0x02000011u, target.link.model);
  ASSERT_NE(nullptr, target.link.callback());
  EXPECT_EQ(2, target.link.callback()->childCount());
  // This comparison has to wait for resolve(): before it, the parent is null and its name would be
  // written empty.
  EXPECT_EQ(hexOf(bytes), hexOf(linkTestWrite(target, written)));
  EXPECT_TRUE(log.messages().empty());

  // A block without a callback drops the one the item had.
  MemoryStream fresh;
  fillStream(fresh, linkTestFreshBlock(true).bytes);
  EXPECT_EQ(123, target.link.read(fresh));
  EXPECT_EQ(nullptr, target.link.callback());
}

TEST_F(StillFrameItemLinkTest, WithoutAModuleTheParentIsNeitherWrittenNorRead) {
  LinkItem parent("parent"), item("item"), target("target");
  ASSERT_TRUE(item.link.attach(&parent));
  MemoryStream stream;
  EXPECT_EQ(121, item.link.write(stream));
  stream.seekTo(0);
  EXPECT_EQ(121, target.link.read(stream));
  EXPECT_EQ(nullptr, target.link.parent());
  // The linked flag is stored on its own and survives, so a block read without a module gives an
  // item that is linked but has no parent.
  EXPECT_EQ(StillFrameItemLink::kLinked, target.link.flags);
}

TEST_F(StillFrameItemLinkTest, ABrokenCallbackTreeFailsTheBlock) {
  LeBytes b;
  // The target has no module, so no parent name stands between the model and the callback byte.
  // The fields after the bad cell are complete, which leaves the cell type as the only reason to
  // fail.
  b.u32(0x8003).u32(0).u8(1);
  b.text("cb").text("").u32(99).i32(0).u32(0);  // no such cell type
  b.i32(0).i32(0).i32(0).i32(0).matrix(Matrix34(1.0f)).matrix(Matrix34(1.0f));
  MemoryStream in;
  fillStream(in, b.bytes);
  LinkItem target("target");
  EXPECT_LT(target.link.read(in), 0);
  // The half-read tree must not be left on the item.
  EXPECT_EQ(nullptr, target.link.callback());
  // The cell's own reader says why; the block adds no second line.
  EXPECT_EQ(std::vector<std::string>{"Invalid type 99 of script variable [cb]"},
            refusalLines(log));
}

TEST_F(StillFrameItemLinkTest, EveryTruncatedBlockFailsWithAMessage) {
  LinkTestSource source;
  // The two forms of the block have their fields at different offsets, so both are cut at each
  // length. Writer and reader must agree on the module, or the cuts would test a misread block
  // instead of a short one.
  for (bool withModule : {true, false}) {
    source.item.module = withModule ? &source.module : nullptr;
    MemoryStream stream;
    ASSERT_GT(source.item.link.write(stream), 0);
    const std::string bytes = streamBytes(stream);
    for (size_t n = 0; n < bytes.size(); ++n) {
      LinkItem target("target");
      target.module = withModule ? &source.module : nullptr;
      MemoryStream in;
      fillStream(in, bytes.substr(0, n));
      // Cleared for each length, so a message from an earlier cut can't stand in for a missing
      // one.
      log.clear();
      EXPECT_LT(target.link.read(in), 0) << n << " of " << bytes.size();
      EXPECT_FALSE(log.messages().empty()) << n;
    }
    // The pending entries point into targets that no longer exist. They are thrown away here so
    // that nothing can resolve them.
    source.module.pending.clear();
  }
}

TEST_F(StillFrameItemLinkTest, MutatedBlocksNeverReadPastTheirBytes) {
  LinkTestSource source;
  MemoryStream stream;
  ASSERT_GT(source.item.link.write(stream), 0);
  const std::string bytes = streamBytes(stream);
  StreamMutator mutator(0x11c4);
  for (int i = 0; i < 3000; ++i) {
    // The count of the tree's root cell lies after flags, model, the
    // reference "panel", the present byte and the root's name, metatable,
    // type and id.
    const std::string mutated = mutator.mutate(bytes, 4 + 4 + 7 + 1 + 4 + 2 + 4 + 4);
    LinkItem target("target");
    target.module = &source.module;
    MemoryStream in;
    fillStream(in, mutated);
    const int32_t result = target.link.read(in);
    // The mutated block may be refused; if it is accepted, the reported size must lie within the
    // bytes that were there.
    if (result >= 0) {
      EXPECT_LE(result, int32_t(mutated.size()));
    }
    source.module.pending.clear();
    // Whatever was read places the item without trouble.
    Matrix34 m;
    // This also runs after a failed read, so a partly filled link with odd flags or wild matrix
    // values must still be usable for placing.
    target.link.worldMatrix(0, m);
  }
}

TEST_F(StillFrameItemLinkCursorTest, TheChildrenOfAScrollingParentMoveWithTheScroll) {
  StillFrameData data;
  LinkItem* panel = data.create("panel");
  LinkItem* row = data.create("row");
  LinkItem* cell = data.create("cell");
  LinkItem* masked = data.create("masked");
  LinkItem* bar = data.create("bar");
  ASSERT_TRUE(panel && row && cell && masked && bar);
  linkTestPlace(*panel, 100, 50, 200, 100);
  linkTestPlace(*row, 100, 50, 600, 300);  // 400 x 200 beyond the panel
  // The cell hangs on the row, not on the panel. It shows whether the scroll is applied once along
  // the chain or again at each level.
  linkTestPlace(*cell, 120, 60, 10, 10);
  linkTestPlace(*masked, 130, 70, 7, 8);  // inside the row: the range stays
  ASSERT_TRUE(row->link.attach(panel));
  ASSERT_TRUE(cell->link.attach(row));
  ASSERT_TRUE(masked->link.attachMask(panel));

  // Scrolled before the range is measured: nothing moves yet.
  panel->scroll.setScrollX(0.5f);
  panel->scroll.setScrollY(0.25f);
  ASSERT_TRUE(panel->scroll.assign(bar, nullptr, nullptr));
  linkTestExpectNear(Vector3(100, 50, 0), linkTestPoint(*row, -0.5f, -0.5f), "unmeasured");

  // Measures how far the children reach beyond the panel, 400 by 200. The scroll of 0.5 and 0.25
  // then shifts them by 200 and 50: the row goes from (100, 50) to (-100, 0) and the cell from
  // (120, 60) to (-80, 10).
  panel->scroll.update();
  const struct {
    bool handle;
    float rowX, rowY, cellX, cellY;
  } cases[] = {
      {true, -100, 0, -80, 10},   // range x scroll, once down the chain
      {false, 100, 50, 120, 60},  // without a handle the parent does not scroll
  };
  for (const auto& c : cases) {
    // Assigning null takes the handle away, and the children go back to their places although the
    // scroll values are still set.
    ASSERT_TRUE(panel->scroll.assign(c.handle ? bar : nullptr, nullptr, nullptr));
    linkTestExpectNear(Vector3(c.rowX, c.rowY, 0), linkTestPoint(*row, -0.5f, -0.5f), "row");
    linkTestExpectNear(Vector3(c.cellX, c.cellY, 0), linkTestPoint(*cell, -0.5f, -0.5f), "cell");
    // The mask link places only the mask.
    linkTestExpectNear(Vector3(130, 70, 0), linkTestPoint(*masked, -0.5f, -0.5f), "masked");
  }
  data.clear();
}

TEST_F(StillFrameItemLinkCursorTest, AttachOnAScrollHandleDragsItInsteadOfFollowing) {
  StillFrameData data;
  LinkItem* panel = data.create("panel");
  LinkItem* bar = data.create("bar");
  ASSERT_TRUE(panel && bar);
  linkTestPlace(*panel, 100, 50, 200, 100);
  linkTestPlace(*bar, 90, 160, 20, 10);
  ASSERT_TRUE(panel->scroll.assign(bar, nullptr, nullptr));
  input.pointer().reset();
  // The cursor is put on the centre of the bar, which spans 90 to 110 and 160 to 170.
  moveCursor(100, 165);
  ASSERT_TRUE(bar->link.followCursor(true, linkTestCallback("snap", 1)));
  EXPECT_EQ(StillFrameItemLink::kLinked | StillFrameItemLink::kCursor, bar->link.flags);
  // On a scroll handle the call starts a drag, and the callback handed in is not stored.
  EXPECT_EQ(nullptr, bar->link.callback());
  const InputVirtualPointer& pointer = input.pointer();
  // The drag confines the cursor to the panel's width, 100 to 100 + 200 = 300. The bar is the
  // handle for one direction, so the vertical range stays the whole 0 to 768.
  EXPECT_EQ(100.0f, pointer.minX);
  EXPECT_EQ(300.0f, pointer.maxX);
  EXPECT_EQ(0.0f, pointer.minY);
  EXPECT_EQ(768.0f, pointer.maxY);
  // Off ends the drag: the cursor goes free and the handle stays put.
  moveCursor(150, 165);
  ASSERT_TRUE(bar->link.followCursor(false, nullptr));
  EXPECT_EQ(0u, bar->link.flags);
  // The cursor moved 50 to the right during the drag, so the bar ends at 90 + 50 = 140 and keeps
  // that place once released.
  EXPECT_FLOAT_EQ(140.0f, bar->transform.x);
  EXPECT_EQ(0.0f, pointer.minX);
  EXPECT_EQ(1024.0f, pointer.maxX);
  EXPECT_EQ(768.0f, pointer.maxY);
  data.clear();
}

}  // namespace
