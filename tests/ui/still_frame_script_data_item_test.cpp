// The interface item's own life: its names (automatic, forgotten), whether
// it can be deleted or forgotten, its colour and alpha chains, the order
// keys, the once-a-frame update, its share of the walk's key protocol, the
// user-values block and the settings the interface reads.
#include "ui/still_frame_script_data_item.h"
#include "ui/still_frame_tween_fields.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/config_store.h"
#include "core/game_time.h"
#include "core/memory_stream.h"
#include "render/dx_texture_handler.h"
#include "tests/support/test_support.h"
#include "ui/still_frame_data.h"
#include "ui/still_frame_item_module.h"
#include "ui/still_frame_settings.h"

namespace {

// A module as its items see it: fixed order and alphas, a clip and camera
// that note what the items hand over.
class ItemTestModule : public StillFrameItemModule {
 public:
  int32_t order() const override { return moduleOrder; }
  float alpha() const override { return moduleAlpha; }
  float cameraAlpha() const override { return moduleCameraAlpha; }
  uint32_t stateFlags() const override { return state; }
  void worldMatrix(Matrix34& out) const override { out = Matrix34(1.0f); }
  void setCamera(const StillFrameTransform& transform, float a) override {
    cameraX = transform.x;
    cameraAlphaSet = a;
  }
  void setClip(float x, float y, float w, float h) override {
    clip[0] = x, clip[1] = y, clip[2] = w, clip[3] = h;
  }
  // The rectangle runs from (10, 20) to (110, 220); the insideModuleRect checks further down rest
  // on these corners.
  void screenRect(float& x0, float& y0, float& x1, float& y1) const override {
    x0 = 10, y0 = 20, x1 = 110, y1 = 220;
  }
  int32_t writeItemLink(DataStream&, const StillFrameScriptDataItem*) override { return 0; }
  int32_t readItemLink(DataStream&, StillFrameScriptDataItem**) override { return 0; }

  int32_t moduleOrder = 0;
  float moduleAlpha = 1.0f;
  float moduleCameraAlpha = 1.0f;
  uint32_t state = StillFrameItemModule::kStateLoaded;
  // The values of -1 here and in the clip show that nothing was handed over yet, as no test passes
  // them.
  float cameraX = -1.0f;
  float cameraAlphaSet = -1.0f;
  float clip[4] = {-1, -1, -1, -1};
};

// An automatic name is the 7 characters "$auto0x" and 8 lowercase hex digits, 15 in all. The tests
// below cut names apart by that fixed length.
bool isAutomaticName(const std::string& name) {
  if (name.size() != 15 || name.compare(0, 7, "$auto0x") != 0) return false;
  for (size_t i = 7; i < name.size(); ++i) {
    const char c = name[i];
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

TimeFrame itemFrame(double total, double delta) {
  TimeFrame frame;
  // Every clock gets the same time, so the tests do not depend on which clock an item follows.
  for (TimeFrameClock& clock : frame.clocks) {
    clock.total = total;
    clock.delta = delta;
  }
  return frame;
}

TEST(StillFrameItemNames, ANullNameIsAutomaticAndUniqueAmongLiveItems) {
  std::vector<std::unique_ptr<StillFrameScriptDataItem>> items;
  std::set<std::string> names;
  // At an odd i the vector holds (i + 3) / 2 items and i / 2 is the next to last: i = 3 drops
  // index 1 of three. Half of the 300 items are still alive at the end.
  for (int i = 0; i < 300; ++i) {
    items.push_back(std::make_unique<StillFrameScriptDataItem>(nullptr));
    EXPECT_TRUE(isAutomaticName(items.back()->name)) << items.back()->name;
    names.insert(items.back()->name);
    // Dropping every other item frees its number; live names stay distinct.
    if (i % 2) items.erase(items.begin() + i / 2);
  }
  // Only live items are compared, because a number freed by a dropped item may be given out again.
  std::set<std::string> live;
  for (const auto& item : items) live.insert(item->name);
  EXPECT_EQ(live.size(), items.size());
}

TEST(StillFrameItemNames, TheFirstMarkByteBecomesTheAutomaticName) {
  struct Case {
    const char* given;
    const char* before;
    const char* after;
  };
  // The literal "a\x01" "b" is split because a hex escape takes in every hex digit that follows,
  // and \x01b would be read as one escape. In the last case only the first mark is replaced; the
  // second stays in the name as a plain byte.
  const Case cases[] = {{"a\x01" "b", "a", "b"}, {"\x01", "", ""}, {"x\x01y\x01z", "x", "y\x01z"}};
  for (const Case& c : cases) {
    StillFrameScriptDataItem item(c.given);
    const std::string& name = item.name;
    ASSERT_GE(name.size(), 15u + std::strlen(c.before)) << name;
    EXPECT_EQ(name.substr(0, std::strlen(c.before)), c.before);
    EXPECT_TRUE(isAutomaticName(name.substr(std::strlen(c.before), 15))) << name;
    EXPECT_EQ(name.substr(std::strlen(c.before) + 15), c.after);
  }
  // An empty name is kept as empty; it is the null pointer that asks for an automatic one.
  StillFrameScriptDataItem empty("");
  EXPECT_EQ(empty.name, "");
}

TEST(StillFrameItemNames, ForgettingRenamesOnceBeforeTheFirstColon) {
  StillFrameScriptDataItem slot("inventory:slot");
  slot.forget();
  const std::string once = slot.name;
  // The automatic name goes in before the colon: "inventory" takes characters 0 to 8, the 15 new
  // ones 9 to 23, and ":slot" starts at 24.
  ASSERT_EQ(once.size(), std::string("inventory:slot").size() + 15);
  EXPECT_EQ(once.substr(0, 9), "inventory");
  EXPECT_TRUE(isAutomaticName(once.substr(9, 15)));
  EXPECT_EQ(once.substr(24), ":slot");
  EXPECT_TRUE(slot.forgotten());
  EXPECT_NE(0u, slot.flags & StillFrameScriptDataItem::kForgotten);
  // A second call must not insert another automatic name, so forgetting an item twice is harmless.
  slot.forget();
  EXPECT_EQ(slot.name, once);

  // Without a colon the automatic name goes in front of the whole name.
  StillFrameScriptDataItem plain("slot");
  plain.forget();
  EXPECT_TRUE(isAutomaticName(plain.name.substr(0, 15)));
  EXPECT_EQ(plain.name.substr(15), "slot");
}

TEST(StillFrameItemNames, TheSourceLayerIsAfterTheLastColon) {
  // The last colon counts here, while forget works at the first. A name without a colon gives a
  // fixed marker text, not an empty string.
  EXPECT_EQ(StillFrameScriptDataItem("menu:panel:button").sourceLayerName(), "button");
  EXPECT_EQ(StillFrameScriptDataItem("button").sourceLayerName(), "==NO-SOURCE-LAYER==");
}

TEST(StillFrameItemLife, AFreshItemIsVisibleInViewNewAndNeutral) {
  StillFrameScriptDataItem item("fresh");
  EXPECT_EQ(item.owner, &item);
  EXPECT_EQ(item.flags, StillFrameScriptDataItem::kVisible | StillFrameScriptDataItem::kInView);
  EXPECT_EQ(item.flags2, StillFrameScriptDataItem::kNew);
  // 0.5 is the neutral colour because the parent chain doubles each product: 0.5 * 2 leaves the
  // other factor as it was.
  for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(item.colour[i], 0.5f);
  EXPECT_FLOAT_EQ(item.colour[3], 1.0f);
  EXPECT_FLOAT_EQ(item.maxAlpha, 1.0f);
  EXPECT_FLOAT_EQ(item.renderAlphaMult, 1.0f);
  EXPECT_EQ(sfItemOwner(&item), &item);
  EXPECT_EQ(sfItemOwner(nullptr), nullptr);
}

TEST(StillFrameItemLife, ReleasingInsideItsOwnHandlerIsReportedAndGoesOn) {
  LogCapture log;
  StillFrameScriptDataItem item("busy");
  EXPECT_TRUE(item.isDeletable());
  item.tag = 7;
  // The flag stands for an item whose own event handler is running. It makes isDeletable false,
  // but release only logs the message and still clears the item.
  item.flags2 |= StillFrameScriptDataItem::kInOwnHandler;
  EXPECT_FALSE(item.isDeletable());
  item.release();
  EXPECT_TRUE(log.contains(
      "Image [busy] cannot delete self inside event handler. Delete method must be in 'release' "
      "method."));
  EXPECT_EQ(item.tag, 0);  // cleared all the same
  // Take the first obstacle away so that the chain frame alone is seen to prevent deletion.
  item.flags2 &= ~StillFrameScriptDataItem::kInOwnHandler;
  item.frames.flags |= StillFrameFrames::kChainFrame;
  EXPECT_FALSE(item.isDeletable());
}

TEST(StillFrameItemLife, TestForgetFollowsTheAlphaAndTheTweens) {
  struct Case {
    const char* name;
    float alpha;
    float renderMult;
    bool visible;
    const char* tween;  // null: none
    bool chainFrame;
    bool expected;
  };
  // An item may be forgotten once it cannot be seen: its alpha is about zero (0.0005 counts), its
  // render multiplier is zero, or it is not visible. A tween of x does not keep a transparent
  // item, but one of alpha does, since it may bring the item back. A chain frame keeps it too.
  const Case cases[] = {
      {"shown", 1.0f, 1.0f, true, nullptr, false, false},
      {"transparent", 0.0005f, 1.0f, true, nullptr, false, true},
      {"render_mult_0", 1.0f, 0.0f, true, nullptr, false, true},
      {"hidden", 1.0f, 1.0f, false, nullptr, false, true},
      {"moving", 1.0f, 1.0f, true, "x", false, false},
      {"faded_and_moving", 0.0f, 1.0f, true, "x", false, true},
      {"fading", 0.0f, 1.0f, true, "alpha", false, false},
      {"chain_frame", 0.0f, 1.0f, true, nullptr, true, false},
  };
  for (const Case& c : cases) {
    StillFrameScriptDataItem item(c.name);
    item.colour[3] = c.alpha;
    item.renderAlphaMult = c.renderMult;
    if (!c.visible) item.flags &= ~StillFrameScriptDataItem::kVisible;
    if (c.tween)
      item.effect.setTween(0.0f, 0.0f, c.tween, "Linear.EaseNone", TweenRange(1.0f),
                           TweenRange(10.0f), nullptr);
    if (c.chainFrame) item.frames.flags |= StillFrameFrames::kChainFrame;
    EXPECT_EQ(item.testForget(), c.expected) << c.name;
  }
}

TEST(StillFrameItemLife, AdoptTakesTheTweensAndTheCandidate) {
  LogCapture log;
  StillFrameData data;
  StillFrameScriptDataItem* adopter = data.create("adopter");
  StillFrameScriptDataItem* candidate = data.create("candidate");
  StillFrameScriptDataItem* child = data.create("child");
  ASSERT_TRUE(adopter && candidate && child);
  EXPECT_FALSE(adopter->adopt(nullptr));
  EXPECT_TRUE(log.has("SF [adopter] adopt: expected not NULL candidate"));

  candidate->effect.setTween(0.0f, 0.0f, "x", "Linear.EaseNone", TweenRange(1.0f),
                             TweenRange(10.0f), nullptr);
  adopter->effect.setTween(0.0f, 0.0f, "angle", "Linear.EaseNone", TweenRange(1.0f),
                           TweenRange(10.0f), nullptr);
  // The child hangs on the candidate beforehand, so the adoption has to pass it on to the adopter.
  ASSERT_TRUE(child->link.attach(candidate));
  ASSERT_TRUE(adopter->adopt(candidate));
  // The adopter's own "angle" tween is gone: the candidate's tweens replace the list and are not
  // added to it. The candidate is left with none.
  ASSERT_EQ(adopter->effect.tweens.size(), 1u);
  EXPECT_STREQ(tweenFieldName(adopter->effect.tweens[0].field), "x");
  EXPECT_TRUE(candidate->effect.tweens.empty());
  EXPECT_EQ(child->link.parent(), adopter);
  // A candidate without a parent becomes the adopter's child.
  EXPECT_EQ(candidate->link.parent(), adopter);
  data.clear();
}

TEST(StillFrameItemChains, ParentColourIsTwiceTheProduct) {
  StillFrameScriptDataItem parent("parent");
  StillFrameScriptDataItem child("child");
  ASSERT_TRUE(child.link.attach(&parent));
  parent.colour[0] = 0.25f;
  child.colour[0] = 0.8f;
  child.colour[3] = 0.6f;
  float drawn[4];
  child.effectiveColour(drawn);
  EXPECT_FLOAT_EQ(drawn[0], 0.8f);  // without "parent_color" the own colour
  child.flags |= StillFrameScriptDataItem::kParentColor;
  child.effectiveColour(drawn);
  // 0.8 * 0.25 * 2 = 0.4. The green channel below has both items at the neutral 0.5 and so stays
  // at 0.5.
  EXPECT_FLOAT_EQ(drawn[0], 0.8f * 0.25f * 2.0f);
  EXPECT_FLOAT_EQ(drawn[1], 0.5f * 0.5f * 2.0f);
  // The doubling does not touch alpha, which would otherwise come to 1.2.
  EXPECT_FLOAT_EQ(drawn[3], 0.6f);
}

TEST(StillFrameItemChains, InheritedAlphaComesFromTheParentOrTheModule) {
  const TimeFrame frame = itemFrame(1.0, 0.0);
  ItemTestModule module;
  module.moduleAlpha = 0.5f;
  module.moduleCameraAlpha = 0.5f;
  StillFrameScriptDataItem grand("grand");
  StillFrameScriptDataItem parent("parent");
  StillFrameScriptDataItem child("child");
  grand.module = &module;
  grand.colour[3] = 0.8f;
  ASSERT_TRUE(parent.link.attach(&grand));
  ASSERT_TRUE(child.link.attach(&parent));
  parent.flags |= StillFrameScriptDataItem::kParentAlpha;
  parent.maxAlpha = 0.5f;
  child.flags |= StillFrameScriptDataItem::kParentAlpha;
  // Parents go first, since each update reads what the parent worked out in this frame.
  for (StillFrameScriptDataItem* item : {&grand, &parent, &child}) ASSERT_TRUE(item->update(frame));
  // Without a parent, the module's alpha and camera alpha are multiplied: 0.5 * 0.5 = 0.25. The
  // parent then gets 0.25 * 0.8 = 0.2 from its own parent's colour alpha, and the child 0.2 * 0.5
  // = 0.1 from its parent's maxAlpha.
  EXPECT_FLOAT_EQ(grand.inheritedAlpha, 0.25f);
  EXPECT_FLOAT_EQ(parent.inheritedAlpha, 0.25f * 0.8f);
  EXPECT_FLOAT_EQ(child.inheritedAlpha, 0.25f * 0.8f * 0.5f);
  // "module_camera" stands alone and hands the module its placement.
  grand.flags |= StillFrameScriptDataItem::kModuleCamera | StillFrameScriptDataItem::kUpdateClip;
  grand.transform.x = 12.0f;
  // With the updated mark still set, the next update would return without doing anything.
  grand.flags2 &= ~StillFrameScriptDataItem::kUpdated;
  ASSERT_TRUE(grand.update(frame));
  EXPECT_FLOAT_EQ(grand.inheritedAlpha, 1.0f);
  EXPECT_FLOAT_EQ(module.cameraX, 12.0f);
  // The camera takes the alpha the item had before this update.
  EXPECT_FLOAT_EQ(module.cameraAlphaSet, 0.8f * 0.25f);
  EXPECT_FLOAT_EQ(module.clip[0], 12.0f);
  // The test sets no size, so 64 is the width a fresh item hands over.
  EXPECT_FLOAT_EQ(module.clip[2], 64.0f);
}

TEST(StillFrameItemUpdate, RunsOncePerFrameAndWaitsForItsParent) {
  StillFrameScriptDataItem parent("parent");
  StillFrameScriptDataItem child("child");
  ASSERT_TRUE(child.link.attach(&parent));
  // The angle grows by angular times the frame's delta: 90 * 1 = 90 for each update that runs.
  child.transform.angular = 90.0f;
  const TimeFrame frame = itemFrame(1.0, 1.0);
  EXPECT_FALSE(child.update(frame));  // the parent is not updated yet
  EXPECT_FLOAT_EQ(child.transform.angle, 0.0f);
  ASSERT_TRUE(parent.update(frame));
  ASSERT_TRUE(child.update(frame));
  // The repeated call reports success but does not turn the item again, so the angle below is 90
  // and not 180.
  ASSERT_TRUE(child.update(frame));
  EXPECT_FLOAT_EQ(child.transform.angle, 90.0f);
  EXPECT_EQ(0u, child.flags2 & StillFrameScriptDataItem::kNew);
  // Clearing the mark stands for the start of a new frame. The parent keeps its own mark, so the
  // child need not wait.
  child.flags2 &= ~StillFrameScriptDataItem::kUpdated;
  ASSERT_TRUE(child.update(frame));
  EXPECT_FLOAT_EQ(child.transform.angle, 180.0f);
}

TEST(StillFrameItemUpdate, AShadowWithoutAParentHidesAndForgetsItself) {
  StillFrameScriptDataItem shadow("menu:shadow");
  // The flag is set by hand here because the item never gets a parent; attachAsChild would set it
  // along with the link.
  shadow.flags |= StillFrameScriptDataItem::kShadowItem;
  ASSERT_TRUE(shadow.update(itemFrame(0.0, 0.0)));
  EXPECT_FLOAT_EQ(shadow.colour[3], 0.0f);
  EXPECT_TRUE(shadow.forgotten());
}

TEST(StillFrameItemUpdate, AShadowTakesTheMaskOfItsParentWhileThatHasATexture) {
  // A handler without a device texture is enough for the parent's mask to
  // count as having a texture.
  DXTextureHandler handler;
  // The handler is declared before the items and so is destroyed after them.
  StillFrameScriptDataItem parent("parent");
  StillFrameScriptDataItem shadow("shadow");
  ASSERT_TRUE(shadow.link.attachAsChild(&parent));
  ASSERT_NE(0u, shadow.flags & StillFrameScriptDataItem::kShadowItem);
  // One frame: both marks are cleared, then the parent is updated before the shadow, which waits
  // for it. A failed ASSERT in here leaves only the lambda, not the test.
  auto frame = [&] {
    parent.flags2 &= ~StillFrameScriptDataItem::kUpdated;
    shadow.flags2 &= ~StillFrameScriptDataItem::kUpdated;
    ASSERT_TRUE(parent.update(itemFrame(0.0, 0.0)));
    ASSERT_TRUE(shadow.update(itemFrame(0.0, 0.0)));
  };
  // A mask slot with a name but no texture is not copied.
  parent.mask().source.texture.set(0, "stencil", 0, 0, 0);
  frame();
  EXPECT_FALSE(shadow.mask().hasName());
  ASSERT_TRUE(handler.attach(0, parent.mask().source.texture, 0));
  parent.mask().x = 0.25f;
  parent.mask().dy = 0.5f;
  frame();
  EXPECT_STREQ("stencil", shadow.mask().source.texture.name);
  EXPECT_EQ(0.25f, shadow.mask().x);
  EXPECT_EQ(0.5f, shadow.mask().dy);
  // The copy follows the parent's slot from frame to frame.
  parent.mask().x = 0.75f;
  frame();
  EXPECT_EQ(0.75f, shadow.mask().x);
  // An item that is no shadow keeps its own mask.
  StillFrameScriptDataItem child("child");
  // A plain attach, unlike attachAsChild above, does not make the child a shadow.
  ASSERT_TRUE(child.link.attach(&parent));
  child.flags2 &= ~StillFrameScriptDataItem::kUpdated;
  ASSERT_TRUE(child.update(itemFrame(0.0, 0.0)));
  EXPECT_FALSE(child.mask().hasName());
  shadow.link.detach(false);
  child.link.detach(false);
  parent.mask().source.texture.release(0);
}

TEST(StillFrameItemKeys, KeysAddTheModuleOrderAndTheLocalOrder) {
  ItemTestModule module;
  module.moduleOrder = 2;
  StillFrameScriptDataItem item("keyed");
  item.module = &module;
  item.link.order = 1;
  item.link.localOrder = 3;
  item.mouseOrder = 4;
  // The render key is (order + module order) * 512 + local order: (1 + 2) * 512 + 3 = 1539.
  EXPECT_EQ(item.renderKey(item.link.effectiveOrder(true)), 1539);
  // The mouse key is a plain sum of order, mouse order and module order, 7 here; the local order
  // of 3 has no part in it.
  EXPECT_EQ(item.mouseKey(), 1 + 4 + 2);
  item.link.order = -100;
  // Negative orders follow the same formula: -98 * 512 + 3 = -50173.
  EXPECT_EQ(item.renderKey(item.link.order), (-100 + 2) * 512 + 3);
  // Keys are 64-bit: orders near the 32-bit limit do not wrap.
  EXPECT_EQ(item.renderKey(INT32_MAX), (int64_t(INT32_MAX) + 2) * 512 + 3);
  // The edges belong to the rectangle: x = 10 is its left side and y = 220 its bottom, while x = 9
  // is just outside.
  EXPECT_TRUE(item.insideModuleRect(10, 220));
  EXPECT_FALSE(item.insideModuleRect(9, 100));
  // An item without a module has no rectangle, so no point counts as inside.
  item.module = nullptr;
  EXPECT_FALSE(item.insideModuleRect(50, 50));
}

TEST(StillFrameItemKeys, AnItemWithoutColourStillReportsItsLaterKey) {
  StillFrameScriptDataItem item("quiet");
  item.colour[3] = 0.0f;
  item.link.order = 2;
  const TimeFrame frame = itemFrame(0.0, 0.0);
  int64_t key = 0;
  // The walk passes in its current key. The item answers true and puts its own key there when that
  // is still ahead: from 0 it becomes 2 * 512 = 1024.
  EXPECT_TRUE(item.renderPass(key, frame));
  EXPECT_EQ(key, 1024);
  EXPECT_FALSE(item.renderPass(key, frame));  // nothing drawn at its own key
  // A walk already past the item's key gets false and finds its key unchanged.
  int64_t later = 2000;
  EXPECT_FALSE(item.renderPass(later, frame));
  EXPECT_EQ(later, 2000);
  // Without any alpha the item has nothing at all.
  item.maxAlpha = 0.0f;
  int64_t start = 0;
  EXPECT_FALSE(item.renderPass(start, frame));
  EXPECT_EQ(start, 0);
}

// The user-values block: i32 tag, i32 state, f32 number, u16 length and the
// mode's characters.
std::vector<uint8_t> userValuesBytes(int32_t tag, int32_t state, float number,
                                     const std::string& mode) {
  std::vector<uint8_t> out;
  auto put = [&out](const void* p, size_t n) {
    const uint8_t* b = static_cast<const uint8_t*>(p);
    out.insert(out.end(), b, b + n);
  };
  uint32_t bits;
  // Copy the float's bit pattern; a cast to an integer would store its rounded value.
  std::memcpy(&bits, &number, 4);
  for (uint32_t v : {uint32_t(tag), uint32_t(state), bits}) {
    // The bytes are laid out lowest first by hand, so the expected block is the same on any host.
    const uint8_t le[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    put(le, 4);
  }
  const uint8_t length[2] = {uint8_t(mode.size()), uint8_t(mode.size() >> 8)};
  put(length, 2);
  put(mode.data(), mode.size());
  return out;
}

TEST(StillFrameItemUserValues, TheBlockIsTagStateNumberAndMode) {
  StillFrameScriptDataItem item("values");
  item.tag = -2;
  // Four different bytes show the byte order: this is stored as 04 03 02 01. The negative tag
  // checks that the sign survives.
  item.state = 0x01020304;
  item.number = 1.5f;
  item.mode = "idle";
  MemoryStream stream;
  // 4 + 4 + 4 bytes for tag, state and number, 2 for the length and 4 for "idle" make 18.
  ASSERT_EQ(item.writeUserValues(stream), 18);
  const std::vector<uint8_t> expected = userValuesBytes(-2, 0x01020304, 1.5f, "idle");
  ASSERT_EQ(stream.size(), int32_t(expected.size()));
  EXPECT_EQ(0, std::memcmp(stream.buffer(), expected.data(), expected.size()));

  // Writing left the stream at its end, so it is rewound before reading.
  stream.seekTo(0);
  StillFrameScriptDataItem back("back");
  ASSERT_EQ(back.readUserValues(stream), 18);
  EXPECT_EQ(back.tag, -2);
  EXPECT_EQ(back.state, 0x01020304);
  EXPECT_FLOAT_EQ(back.number, 1.5f);
  EXPECT_EQ(back.mode, "idle");
}

TEST(StillFrameItemUserValues, ALongStoredModeIsCutAndTruncationFails) {
  const std::string longMode(100, 'm');
  const std::vector<uint8_t> bytes = userValuesBytes(1, 2, 3.0f, longMode);
  {
    MemoryStream stream;
    stream.write(bytes.data(), int32_t(bytes.size()));
    stream.seekTo(0);
    StillFrameScriptDataItem item("long");
    // All 14 + 100 = 114 bytes are consumed although only 63 characters are kept, so whatever
    // follows the block would be read from the right place.
    EXPECT_EQ(item.readUserValues(stream), int32_t(bytes.size()));
    EXPECT_EQ(item.mode, std::string(63, 'm'));
    // Writing keeps at most the field's 63 characters.
    item.mode = longMode;
    MemoryStream out;
    EXPECT_EQ(item.writeUserValues(out), 14 + 63);
  }
  // Each shorter prefix has to fail, from the empty stream to one missing only its last byte. At a
  // cut of 100 there are 86 mode characters, more than the 63 that would be kept, and the read
  // still fails because the stored length is not met.
  for (size_t cut = 0; cut < bytes.size(); ++cut) {
    MemoryStream stream;
    stream.write(bytes.data(), int32_t(cut));
    stream.seekTo(0);
    StillFrameScriptDataItem item("cut");
    EXPECT_LT(item.readUserValues(stream), 0) << cut;
  }
}

TEST(StillFrameSettingsTest, TheBuiltInValuesWinOverTheCodeDefaults) {
  ConfigStore config;
  config.loadDefaults();
  ConfigStore* saved = g_config;
  // The settings are read from the global configuration, so it is replaced before the read. Only
  // EXPECT checks follow, which do not return, so the saved pointer is put back even when one
  // fails.
  g_config = &config;
  readStillFrameSettings();
  const StillFrameSettings& s = stillFrameSettings();
  EXPECT_FLOAT_EQ(s.mouseHoldStartTime, 0.25f);
  EXPECT_EQ(s.mouseHoldStartDistance, 16);
  EXPECT_FLOAT_EQ(s.delayedOverMaxTime, 5.0f);
  EXPECT_FLOAT_EQ(s.delayedOverMinSpeed, 40.0f);
  EXPECT_FLOAT_EQ(s.alphaRef, 5.0f);
  EXPECT_EQ(s.maxTesselateSquare, 200);
  // Keys the built-in configuration leaves out keep the code defaults.
  EXPECT_TRUE(s.supportDelayedOver);
  EXPECT_FLOAT_EQ(s.gravitation[1], -500.0f);
  // The value "7,5" has a decimal comma and is read as 7.5. The parsed text reaches the settings
  // only with the next read.
  config.parseText({"[stillframe]", "alpharef = 7,5", "support_delayed_over = off"}, true, true);
  readStillFrameSettings();
  EXPECT_FLOAT_EQ(s.alphaRef, 7.5f);
  EXPECT_FALSE(s.supportDelayedOver);
  g_config = saved;
  // Read again from the restored configuration, or the 7.5 and the switched-off delayed over would
  // stay in the shared settings for later tests.
  readStillFrameSettings();
}

}  // namespace
