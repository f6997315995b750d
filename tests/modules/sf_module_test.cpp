// The module object: its states, the owner/child hierarchy, orders, the
// box, the matrices and the teardown of its items.
#include "modules/sf_module.h"

#include <cmath>

#include "core/memory_stream.h"
#include "tests/modules/sf_module_fixture.h"

namespace {

using Item = StillFrameScriptDataItem;

// Registration is an on/off state: push and pop return true only when they change it, and a
// refused call logs an error. Opening has already registered the module, so the first push is
// refused.
TEST_F(SFModuleTest, ANewModuleSleepsAndIsRegisteredOnce) {
  LogCapture log;
  SFModuleScript& m = open("m");
  EXPECT_EQ(SFModuleScript::kSleeping, m.flags);
  EXPECT_TRUE(m.asleep());
  EXPECT_EQ(GameObjectType_SFMODULE, m.module().objectType());
  EXPECT_STREQ("m", m.module().instanceName());
  EXPECT_TRUE(m.module().registered());
  EXPECT_FALSE(m.module().push());
  EXPECT_TRUE(log.has("SF module [m] already registered: Cant push twice"));
  EXPECT_TRUE(m.module().pop(false));
  EXPECT_FALSE(m.module().pop(false));
  EXPECT_TRUE(log.has("SF Module [m] not registered: Can't pop"));
  EXPECT_TRUE(m.module().push());
}

TEST_F(SFModuleTest, ANewModuleGetsNoUpdateUntilShown) {
  SFModuleScript& m = open("m");
  SFModuleScript& top = open("top");
  // The link is written directly, because setTopModule would set the order at once and leave
  // update nothing to show.
  m.top = top.module().handle();
  top.orderValue = 50;
  m.update(0.1, 0.0);
  EXPECT_EQ(0, m.orderValue);  // asleep: the top module is not followed
  m.show(false, false);
  m.update(0.1, 0.0);
  EXPECT_EQ(49, m.orderValue);
}

TEST_F(SFModuleTest, ShowingAndHidingMoveTheItemsAndTheFlags) {
  SFModuleScript& m = open("m");
  Item* a = m.createItem("a");
  ASSERT_NE(nullptr, a);
  EXPECT_EQ(-1, registry.indexOf(a));  // made while asleep: off the stack
  m.show(false, false);
  EXPECT_EQ(0u, m.flags);
  EXPECT_GE(registry.indexOf(a), 0);
  m.hide(false);
  EXPECT_EQ(SFModuleScript::kSleeping | SFModuleScript::kHidden, m.flags);
  EXPECT_EQ(-1, registry.indexOf(a));
  // Hiding again pops nothing (no "not in render stack" error) but keeps the bits.
  LogCapture log;
  m.hide(true);
  EXPECT_FALSE(log.contains("SF not in render stack"));
  EXPECT_EQ(SFModuleScript::kSleeping | SFModuleScript::kHidden, m.flags);
}

// Two bits tell the owner's hiding from the child's own. Hiding the owner gives an awake child
// kHidden alone, while a child that hid itself has kSleeping too. Showing the owner clears kHidden
// on both, so the first wakes and the second sleeps on.
TEST_F(SFModuleTest, ShowingAnOwnerRestoresOnlyTheChildrenItHid) {
  provide("kid1");
  provide("kid2");
  SFModuleScript& owner = open("owner");
  SFModuleScript* byOwner = owner.openChild("kid1");
  SFModuleScript* self = owner.openChild("kid2");
  ASSERT_TRUE(byOwner && self);
  EXPECT_EQ("owner", byOwner->owner);
  // New children sleep: showing their owner leaves them so.
  owner.show(false, false);
  EXPECT_EQ(SFModuleScript::kSleeping, byOwner->flags);
  byOwner->show(false, false);
  self->show(false, false);
  EXPECT_FALSE(byOwner->asleep());
  EXPECT_FALSE(self->asleep());
  self->hide(false);  // hides itself: sleeping and hidden
  owner.hide(false);
  EXPECT_EQ(SFModuleScript::kHidden, byOwner->flags);
  owner.show(false, false);
  EXPECT_EQ(0u, byOwner->flags);
  EXPECT_EQ(SFModuleScript::kSleeping, self->flags);
}

// A module has at most one owner. Asking again from that owner returns the same child without
// listing it twice; a refused request leaves the asker's child list and the child's owner as they
// were.
TEST_F(SFModuleTest, AChildOwnedByAnotherModuleIsRefused) {
  provide("c");
  SFModuleScript& a = open("a");
  SFModuleScript& b = open("b");
  SFModuleScript* child = a.openChild("c");
  ASSERT_NE(nullptr, child);
  EXPECT_EQ(child, a.openChild("c"));
  EXPECT_EQ(1u, a.children.size());
  LogCapture log;
  EXPECT_EQ(nullptr, b.openChild("c"));
  EXPECT_TRUE(log.has("Can't open child module [c] from module [b]: Already opened by module [a]"));
  EXPECT_TRUE(b.children.empty());
  EXPECT_EQ("a", child->owner);
  EXPECT_EQ(&a, child->parent());
}

// The children are ranked by their old orders. With the owner at 100, the orders 5, 3, 9 become
// 1200, 1100, 1300: the lowest gets 1100 and each next one 100 more. A sleeping child keeps its
// value and takes no slot, so with the 3 asleep the 5 gets 1100 and the 9 gets 1200.
TEST_F(SFModuleTest, UpdateOrderSpacesTheAwakeChildrenByTheirOrder) {
  struct Case {
    int32_t orders[3];
    bool sleeping[3];
    int32_t expected[3];
  } cases[] = {
      {{5, 3, 9}, {false, false, false}, {1200, 1100, 1300}},
      {{5, 3, 9}, {false, true, false}, {1100, 3, 1200}},
  };
  for (int i = 0; i < 3; ++i) provide("kid" + std::to_string(i));
  for (const Case& c : cases) {
    SFModuleScript& owner = open("owner");
    owner.orderValue = 100;
    SFModuleScript* kids[3];
    for (int i = 0; i < 3; ++i) {
      kids[i] = owner.openChild(("kid" + std::to_string(i)).c_str());
      ASSERT_NE(nullptr, kids[i]);
      kids[i]->orderValue = c.orders[i];
      kids[i]->flags = c.sleeping[i] ? SFModuleScript::kSleeping : 0;
    }
    owner.updateOrder();
    for (int i = 0; i < 3; ++i) EXPECT_EQ(c.expected[i], kids[i]->orderValue) << i;
    // The next case opens modules of the same names, so these have to go first; owner and kids
    // dangle from here on.
    manager.deleteAll();
  }
}

// setTopModule applies the order at once, even to a sleeping module. Later changes arrive through
// update, where a top order of 70 gives 69.
TEST_F(SFModuleTest, TheTopModuleSetsAndKeepsTheOrder) {
  SFModuleScript& m = open("m");
  SFModuleScript& top = open("top");
  top.orderValue = 50;
  m.setTopModule(&top);
  EXPECT_EQ(49, m.orderValue);
  EXPECT_EQ(&top, m.topModule());
  m.show(false, false);
  top.orderValue = 70;
  m.update(0.0, 0.0);
  EXPECT_EQ(69, m.orderValue);
  // Deleting the top module clears the link and the order.
  manager.deleteModule(&top.module());
  EXPECT_EQ(0, m.orderValue);
  EXPECT_TRUE(m.top.isNull());
  m.setTopModule(nullptr);
  EXPECT_EQ(nullptr, m.topModule());
}

// An item of `m` at x..x+w, y..y+h with a source and the given tag.
Item* sfmPlaced(SFModuleScript& m, const char* name, float x, float y, float w, float h,
             int32_t tag = 0) {
  // EXPECT and not ASSERT, because ASSERT returns without a value and can't stand in a function
  // that returns the item.
  Item* item = m.createItem(name);
  EXPECT_NE(nullptr, item);
  item->transform.x = x, item->transform.y = y;
  item->transform.width = w, item->transform.height = h;
  item->flags |= Item::kVisible;
  item->tag = tag;
  item->setItemImage("tex");
  return item;
}

// The box grows from the corners of the visible items with the wanted tag, and its starting values
// remain where an item doesn't pass them. For x 1100 and width 100 the minimum stays 1000 and the
// maximum becomes 1200, so the width is 200. For x -1500 the right edge of -1400 doesn't raise the
// maximum of -1000, so the width is 500. With no such item the box is the pointer's position
// without a size.
TEST_F(SFModuleTest, TheBoxCoversTheQualifyingItems) {
  input.pointer().x = 300;
  input.pointer().y = 200;
  struct Case {
    const char* what;
    float x, y, w, h;
    bool visible;
    int32_t wanted;
    float box[4];
  } cases[] = {
      {"nothing qualifies: the cursor", 10, 20, 30, 40, false, SFModuleScript::kAnyTag,
       {300, 200, 0, 0}},
      // The minima start at 1000 and the maxima at -1000.
      {"beyond 1000", 1100, 1200, 100, 50, true, SFModuleScript::kAnyTag, {1000, 1000, 200, 250}},
      {"left of -1000", -1500, 10, 100, 10, true, SFModuleScript::kAnyTag, {-1500, 10, 500, 10}},
      {"across both starts", -1200, -1100, 2400, 2300, true, SFModuleScript::kAnyTag,
       {-1200, -1100, 2400, 2300}},
      // Corners are held within a billion units.
      {"far beyond any screen", 1e12f, -1e12f, 10, 10, true, SFModuleScript::kAnyTag,
       {1000, -1e9f, 1e9f - 1000, 1e9f - 1000}},
      // A coordinate that is not a number counts as 0.
      {"not a number", std::nanf(""), 10, 10, 10, true, SFModuleScript::kAnyTag, {0, 10, 0, 10}},
      {"near the origin", 10, 20, 30, 40, true, SFModuleScript::kAnyTag, {10, 20, 30, 40}},
      {"other tag", 10, 20, 30, 40, true, 7, {300, 200, 0, 0}},
  };
  // In the far case y and y + h are both held at -1e9, so the lower edge stays at its start of
  // -1000 and the height is 1e9 - 1000. In the not-a-number case x + w isn't a number either; both
  // edges count as 0 and the width is 0, not 10.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SFModuleScript& m = open("m");
    m.show(false, false);
    Item* item = sfmPlaced(m, "a", c.x, c.y, c.w, c.h);
    if (!c.visible) item->flags &= ~Item::kVisible;
    m.computeBox(true, c.wanted);
    EXPECT_EQ(c.box[0], m.box.x);
    EXPECT_EQ(c.box[1], m.box.y);
    EXPECT_EQ(c.box[2], m.box.w);
    EXPECT_EQ(c.box[3], m.box.h);
    if (c.box[2] == 0) {
      EXPECT_EQ(0.0f, m.box.maxOrder);
    }
    manager.deleteAll();
  }
}

// Item orders count on top of the module's: 10 + 2 = 12 and 10 + 5 = 15. The awake child's order
// goes into topOrder alone, so maxOrder stays 15. The radius is half the diagonal, about 77.8 for
// 110 by 110.
TEST_F(SFModuleTest, TheBoxGivesCentreRadiusAndOrders) {
  SFModuleScript& m = open("m");
  m.show(false, false);
  m.orderValue = 10;
  sfmPlaced(m, "a", 0, 0, 30, 40)->link.setOrder(2);
  sfmPlaced(m, "b", 100, 100, 10, 10)->link.setOrder(5);
  // A forgotten-marked item does not count.
  sfmPlaced(m, "c", 500, 500, 10, 10)->flags2 |= SFModuleScript::kItemDeleteMark;
  provide("kid");
  SFModuleScript* kid = m.openChild("kid");
  ASSERT_NE(nullptr, kid);
  kid->show(false, false);
  kid->orderValue = 40;
  m.computeBox(true, SFModuleScript::kAnyTag);
  EXPECT_EQ(0.0f, m.box.x);
  EXPECT_EQ(110.0f, m.box.w);
  EXPECT_EQ(110.0f, m.box.h);
  EXPECT_FLOAT_EQ(std::sqrt(2.0f * 110 * 110) * 0.5f, m.box.r);
  EXPECT_EQ(55.0f, m.box.cx);
  EXPECT_EQ(12.0f, m.box.minOrder);
  EXPECT_EQ(15.0f, m.box.maxOrder);
  EXPECT_EQ(40.0f, m.box.topOrder);
}

// With no offset a point maps to itself, so (1024, 768) stays put. In the second case the position
// is added: (0, 0) goes to (100, -50), and the screen rectangle starts at the clip's left plus the
// position, 10 + 100 = 110, with the clip's width of 200.
TEST_F(SFModuleTest, TheWorldMatrixPlacesTheModuleByItsTransform) {
  // The base matrix takes virtual pixels to the unit square, the module's
  // transform (the virtual screen's size at its position) back to pixels.
  struct Case {
    float x, y;
    float clipX, clipW;
    float point[2], mapped[2], rect[4];
  } cases[] = {
      {0, 0, 0, 1024, {1024, 768}, {1024, 768}, {0, 0, 1024, 768}},
      {100, -50, 10, 200, {0, 0}, {100, -50}, {110, -50, 200, 768}},
  };
  for (const Case& c : cases) {
    SFModuleScript& m = open("m");
    m.transform.x = c.x;
    m.transform.y = c.y;
    m.clip[0] = c.clipX;
    m.clip[2] = c.clipW;
    Matrix34 world;
    m.worldMatrix(world);
    Vector3 p(c.point[0], c.point[1], 0);
    world.transformPoint(p);
    EXPECT_NEAR(c.mapped[0], p.x, 1e-3f);
    EXPECT_NEAR(c.mapped[1], p.y, 1e-3f);
    float x = 0, y = 0, w = 0, h = 0;
    m.screenRectXYWH(x, y, w, h);
    EXPECT_NEAR(c.rect[0], x, 1e-3f);
    EXPECT_NEAR(c.rect[1], y, 1e-3f);
    EXPECT_NEAR(c.rect[2], w, 1e-3f);
    EXPECT_NEAR(c.rect[3], h, 1e-3f);
    manager.deleteAll();
  }
}

TEST_F(SFModuleTest, AChildInheritsItsOwnersMatrixAndAlpha) {
  provide("kid");
  SFModuleScript& owner = open("owner");
  SFModuleScript* kid = owner.openChild("kid");
  ASSERT_NE(nullptr, kid);
  owner.show(false, false);
  // Showing the owner doesn't wake a new child, so the child is shown on its own.
  kid->show(false, false);
  owner.alphaValue = 0.5f;
  kid->update(0.0, 0.0);
  EXPECT_FLOAT_EQ(0.5f, kid->inheritedAlpha);
  Matrix34 ownerWorld;
  owner.worldMatrix(ownerWorld);
  EXPECT_FLOAT_EQ(ownerWorld.axes.row[0].x, kid->parentMatrix.axes.row[0].x);
}

// The module's own transform sways with its wave terms at the frame's
// running time, by its plain multiplier (a module has no parent item).
TEST_F(SFModuleTest, TheModuleTransformsWavesFollowTheFramesTime) {
  SFModuleScript& m = open("m");
  m.show(false, false);
  m.transform.x = 0.0f;
  m.transform.y = 0.0f;
  m.transform.width = 0.0f;
  m.transform.height = 0.0f;
  m.transform.waveMult = 2.0f;
  StillFrameWaveTerm term;
  term.a = 0.0f;  // no spatial part
  term.kind = StillFrameTransform::kWaveX;
  term.b = 1.0f;  // one cycle a second
  term.amplitude = 3.0f;
  m.transform.waves = {term};
  // The offset is the multiplier times the amplitude times a sine of the time, so its peak is 2 *
  // 3 = 6. At one cycle a second the peak falls at 0.25, the zero crossing at 0.5 and the trough
  // of -6 at 0.75.
  const struct {
    double time;
    float waveX;
  } cases[] = {{0.0, 0.0f}, {0.25, 6.0f}, {0.5, 0.0f}, {0.75, -6.0f}};
  for (const auto& c : cases) {
    // The delta stays 0 while the time moves on: the wave depends on the running time, not on
    // summed deltas.
    m.update(0.0, c.time);
    EXPECT_NEAR(c.waveX, m.transform.waveX, 1e-4f) << c.time;
  }
  manager.deleteAll();
}

// An item must not be deleted while its own handler runs. release therefore deletes only the plain
// item at once; the busy ones, live or forgotten, leave the module's lists and wait with the
// manager.
TEST_F(SFModuleTest, TheTeardownDeletesItemsAndDetachesOnesInTheirHandler) {
  SFModuleScript& m = open("m");
  m.show(false, false);
  Item* busy = m.createItem("busy");
  m.createItem("plain");
  Item* forgottenBusy = m.createItem("old");
  ASSERT_TRUE(busy && forgottenBusy);
  m.forgetItem(forgottenBusy);
  busy->flags2 |= Item::kInOwnHandler;
  forgottenBusy->flags2 |= Item::kInOwnHandler;
  m.release();
  EXPECT_TRUE(m.items().empty());
  EXPECT_TRUE(m.forgottenItems().empty());
  // The items that could not go leave the module and the stack; the
  // manager deletes them once their handlers are over.
  EXPECT_EQ(nullptr, busy->module);
  EXPECT_EQ(nullptr, forgottenBusy->module);
  EXPECT_EQ(-1, registry.indexOf(busy));
  EXPECT_EQ(nullptr, registry.get("m:plain"));
  EXPECT_EQ(2u, manager.pendingItems());
  TimeFrame frame;
  manager.update(frame);
  EXPECT_EQ(2u, manager.pendingItems());
  busy->flags2 &= ~Item::kInOwnHandler;
  // This update deletes the first item, so busy must not be used after it; the other one waits for
  // its own bit to clear.
  manager.update(frame);
  EXPECT_EQ(1u, manager.pendingItems());
  forgottenBusy->flags2 &= ~Item::kInOwnHandler;
  manager.update(frame);
  EXPECT_EQ(0u, manager.pendingItems());
}

TEST_F(SFModuleTest, ItemReferencesRestoreToItemsAndForgottenItems) {
  SFModuleScript& m = open("m");
  Item* live = m.createItem("live");
  Item* old = m.createItem("old");
  ASSERT_TRUE(live && old);
  m.forgetItem(old);
  MemoryStream stream;
  for (const Item* item : {static_cast<const Item*>(live), static_cast<const Item*>(old),
                           static_cast<const Item*>(nullptr)}) {
    ASSERT_GT(m.writeItemLink(stream, item), 0);
  }
  // The form: a u16 length and the name's bytes.
  const std::string bytes(reinterpret_cast<const char*>(stream.buffer()), size_t(stream.size()));
  // The name m:live has 6 characters, so the length bytes are 06 00 and the link takes 8 bytes.
  // The explicit count is needed because the literal holds a zero byte, where a plain C string
  // would end.
  EXPECT_EQ(std::string("\x06\x00m:live", 8), bytes.substr(0, 8));
  stream.seekTo(0);
  Item* targets[4] = {live, live, live, live};
  for (int i = 0; i < 3; ++i) ASSERT_GT(m.readItemLink(stream, &targets[i]), 0);
  const std::string missing("\x04\x00m:no", 6);
  MemoryStream other(missing.data(), int32_t(missing.size()));
  ASSERT_EQ(6, m.readItemLink(other, &targets[3]));
  // Captured only after the reads, so the error about m:no comes from the restore step.
  LogCapture log;
  m.restoreItemLinks();
  EXPECT_EQ(live, targets[0]);
  EXPECT_EQ(old, targets[1]);
  EXPECT_EQ(nullptr, targets[2]);
  EXPECT_EQ(nullptr, targets[3]);
  EXPECT_TRUE(log.has("Can't restore link to SFrame m:no"));
}

}  // namespace
