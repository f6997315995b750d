// The sprite object: which elements start visible, the element lookups,
// the hidden lists, showing and hiding with the textures that follow, and
// the refusals of push and pop.
#include <gtest/gtest.h>

#include "objects/sprite_context.h"
#include "tests/objects/sprite_fixture.h"

namespace {

// Drives sprites through creation, element visibility, showing, hiding and destruction, using the
// fixture's fake textures, scene and world. Three states are kept apart throughout: the sprite's
// shown flag, its pushed state, and each element's visible and registered bits. setShown(true)
// sets the flag and pushes the sprite, and the push registers the textures of visible elements;
// hiding undoes the push but leaves the visible bits. Refusals are checked by the return value,
// the logged text and the state left behind.
TEST_F(SpriteTest, BackgroundElementsStartVisible) {
  SpriteResource& r = resource("room", {{"background", "t_bg"}, {"bg-sky", "t_sky"},
                                        {"Background", "t_big"}, {"door", "t_door"}});
  Sprite* s = sprite(r, "room_1");
  ASSERT_NE(nullptr, s);
  // The match is case-sensitive: "background" and "bg-sky" start visible, "Background" does not.
  EXPECT_EQ((std::vector<bool>{true, true, false, false}), visibleBits(*s));
  EXPECT_EQ((std::vector<bool>{false, false, false, false}), registeredBits(*s));
  EXPECT_TRUE(s->isHidden());
  EXPECT_FALSE(s->pushed());
  EXPECT_EQ(GameObjectType_SPRITE, s->objectType());
  EXPECT_STREQ("room", s->dataName());
}

TEST_F(SpriteTest, AnyElementVisibleByPrefix) {
  // The answer has three values: 1 when a matching element is visible, 0 when matches exist but
  // are all hidden, -1 when no name matches. A null prefix matches every element. The element name
  // must start with the prefix, so a visible "door" does not answer for "door_open".
  struct Case {
    const char* label;
    Elements elements;
    std::vector<int> shown;  // element indexes made visible
    const char* prefix;
    int32_t expected;
  } cases[] = {
      {"an open door is visible", {{"door", "a"}, {"door_open", "b"}}, {1}, "door", 1},
      {"both doors hidden", {{"door", "a"}, {"door_open", "b"}}, {}, "door", 0},
      {"no door at all", {{"background", "a"}, {"window", "b"}}, {}, "door", -1},
      {"null prefix, visible background", {{"background", "a"}, {"door", "b"}}, {}, nullptr, 1},
      {"null prefix, all hidden", {{"door", "a"}}, {}, nullptr, 0},
      {"prefix longer than names", {{"door", "a"}}, {0}, "door_open", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    SpriteResource& r = resource(c.label, c.elements);
    Sprite* s = sprite(r, "s");
    // The call returns true only on a change, so the shown lists may name only elements that start
    // hidden; a "background" index would fail here.
    for (int i : c.shown) ASSERT_TRUE(s->setElementVisibleAt(i, true));
    EXPECT_EQ(c.expected, s->anyElementVisible(c.prefix));
  }
}

TEST_F(SpriteTest, AnyElementVisibleWithoutDataOrStates) {
  SpriteResource& r = resource("plain", {{"door", "a"}});
  // Unnamed, as the loader makes it: no element states yet.
  Sprite* unnamed = r.createSprite(&scene, nullptr);
  owned.emplace_back(unnamed);
  // The data does have a "door", but without element states there is nothing to match.
  EXPECT_EQ(-1, unnamed->anyElementVisible("door"));

  auto missing = std::make_unique<SpriteResource>("missing");
  // A holder whose header failed to load stays busy: no data.
  missing->holder.flags |= ResourceHolderBase::kBusy;
  Sprite orphan(&scene, *missing, "orphan");
  // Without data the answer is 0, not the -1 of an unmatched prefix, while findElement() still
  // gives -1.
  EXPECT_EQ(0, orphan.anyElementVisible("door"));
  EXPECT_EQ(-1, orphan.findElement("door"));
}

TEST_F(SpriteTest, FindElementLowersOnlyTheAskedName) {
  SpriteResource& r = resource("case", {{"Door", "a"}, {"window", "b"}});
  Sprite* s = sprite(r, "s");
  // The asked name is lowered to "door" and compared with the stored "Door" as it stands, so an
  // element stored with a capital is not found by either spelling.
  EXPECT_EQ(-1, s->findElement("Door"));
  EXPECT_EQ(-1, s->findElement("door"));
  EXPECT_EQ(1, s->findElement("WINDOW"));
  EXPECT_EQ(1, s->findElement("window"));
  EXPECT_EQ(-1, s->findElement(""));
}

TEST_F(SpriteTest, HiddenListEdits) {
  // The result tells whether the list changed. Removal moves the last entry into the gap, so order
  // is not kept: taking 4 out of {4, 5, 6} leaves {6, 5}.
  struct Case {
    std::vector<uint32_t> before;
    uint32_t handle;
    bool visible;
    bool changed;
    std::vector<uint32_t> after;
  } cases[] = {
      {{5}, 5, false, false, {5}},          // already hidden
      {{}, 5, true, false, {}},             // already visible
      {{}, 5, false, true, {5}},            // hidden now
      {{4, 5, 6}, 4, true, true, {6, 5}},   // the last entry takes its place
      {{4, 5, 6}, 6, true, true, {4, 5}},
  };
  for (const Case& c : cases) {
    std::vector<ObjectHandle> list;
    for (uint32_t v : c.before) list.emplace_back(v);
    EXPECT_EQ(c.changed, Sprite::setListed(list, ObjectHandle(c.handle), c.visible));
    std::vector<uint32_t> after;
    for (ObjectHandle h : list) after.push_back(h.value());
    EXPECT_EQ(c.after, after);
  }
}

TEST_F(SpriteTest, ShowingRegistersTheVisibleElementsTextures) {
  SpriteResource& r = screen();
  Sprite* s = sprite(r, "screen_1");
  LogCapture log;
  EXPECT_TRUE(s->setShown(true));
  EXPECT_TRUE(log.has("Show sprite screen_1"));
  EXPECT_TRUE(s->pushed());
  EXPECT_FALSE(s->isHidden());
  EXPECT_EQ(1, r.instanceCount());
  EXPECT_EQ((std::vector<bool>{true, true, false}), registeredBits(*s));
  EXPECT_NE(nullptr, s->elements[0]->texture.mainHandler);

  // On a pushed sprite, making an element visible registers its texture at once, with no new push.
  EXPECT_TRUE(s->setElementVisibleAt(2, true));
  EXPECT_TRUE(log.has("Show sprite element [screen_1.door] (screen)"));
  EXPECT_TRUE(s->elements[2]->registered());
  // addTexture() returns the handler already known under this name, so this reads the count of the
  // one the sprite uses.
  EXPECT_EQ(1, addTexture("screen_door").plays);
  EXPECT_TRUE(s->elements[2]->flags & SpriteElementState::kVisibleMark);
  // The same visibility again changes nothing.
  EXPECT_FALSE(s->setElementVisibleAt(2, true));
  // Indexes run from 0 to 2 here; one past either end is refused with false.
  EXPECT_FALSE(s->setElementVisibleAt(3, true));
  EXPECT_FALSE(s->setElementVisibleAt(-1, false));

  EXPECT_TRUE(s->setShown(false));
  EXPECT_TRUE(log.has("Hide sprite screen_1"));
  EXPECT_FALSE(s->pushed());
  EXPECT_EQ(0, r.instanceCount());
  // The states keep their visible bits; the textures are gone.
  EXPECT_EQ((std::vector<bool>{true, true, true}), visibleBits(*s));
  EXPECT_EQ((std::vector<bool>{false, false, false}), registeredBits(*s));
  EXPECT_EQ(nullptr, s->elements[0]->texture.mainHandler);
}

TEST_F(SpriteTest, ElementsOfAHiddenSpriteChangeOnlyTheirBits) {
  SpriteResource& r = screen();
  Sprite* s = sprite(r, "screen_1");
  LogCapture log;
  // The calls still succeed and log on an unpushed sprite, but no texture is attached until it is
  // shown.
  EXPECT_TRUE(s->setElementVisibleAt(0, false));
  EXPECT_TRUE(s->setElementVisibleAt(2, true));
  EXPECT_TRUE(log.has("Hide sprite element [screen_1.background] (screen)"));
  EXPECT_EQ((std::vector<bool>{false, false, false}), registeredBits(*s));
  EXPECT_TRUE(textures.attached.empty());
  // The animation step of a hidden sprite clears the visible marks.
  s->animateStep(TimeFrame(), 0);
  EXPECT_FALSE(s->elements[2]->flags & SpriteElementState::kVisibleMark);
  // visible() does not depend on kVisibleMark: the step cleared the mark, yet the element will
  // still register at the next push.
  EXPECT_TRUE(s->elements[2]->visible());

  ASSERT_TRUE(s->setShown(true));
  EXPECT_EQ((std::vector<bool>{false, true, true}), registeredBits(*s));
}

TEST_F(SpriteTest, PushAndPopRefusals) {
  SpriteResource& r = screen();
  Sprite* s = sprite(r, "screen_1");
  LogCapture log;
  // A new sprite is hidden, and push() demands the shown flag first.
  EXPECT_FALSE(s->push());
  EXPECT_TRUE(log.has("Can't push invisible sprite: push only at visible phase"));
  EXPECT_FALSE(s->pop(true));
  EXPECT_TRUE(log.has("Can't pop sprite [screen_1]: push first"));
  ASSERT_TRUE(s->setShown(true));
  // setShown(true) has already pushed the sprite, so this second push is refused and the instance
  // count stays at 1.
  EXPECT_FALSE(s->push());
  EXPECT_TRUE(log.has("Can't push object [screen_1] twice"));
  EXPECT_EQ(1, r.instanceCount());
  ASSERT_TRUE(r.link.attached());
  EXPECT_EQ(ObjectContextKind_SPRITE, r.link.context()->contextKind());
}

TEST_F(SpriteTest, AFullInstanceListRefusesThePushAndMarksNothing) {
  SpriteResource& r = screen();
  // With a limit of 0 even the first instance finds no room.
  r.instanceLimit = 0;
  Sprite* s = sprite(r, "screen_1");
  LogCapture log;
  s->setShown(true);
  EXPECT_TRUE(log.has("Can't push sprite data instance to sprite resource repository"))
      << ::testing::PrintToString(log.texts());
  // The shown flag stays set after the refused push, which is why a plain push() is enough once
  // there is room.
  EXPECT_TRUE(s->isShown());
  EXPECT_FALSE(s->pushed());
  EXPECT_EQ(0, r.instanceCount());
  EXPECT_FALSE(r.link.attached());
  EXPECT_EQ((std::vector<bool>{false, false, false}), registeredBits(*s));
  // Room again: the next push goes through.
  r.instanceLimit = SpriteResource::kNoInstanceLimit;
  EXPECT_TRUE(s->push());
  EXPECT_EQ((std::vector<bool>{true, true, false}), registeredBits(*s));
}

TEST_F(SpriteTest, AMissingTextureFailsThatElementOnly) {
  SpriteResource& r = screen();
  // Must follow screen(), which adds the texture, and come before the sprite is shown, when
  // textures are looked up.
  textures.handlers.erase("screen_sky");
  Sprite* s = sprite(r, "screen_1");
  LogCapture log;
  s->setShown(true);
  EXPECT_TRUE(log.has("Fail push sprite [screen_1.bg-sky]"));
  EXPECT_TRUE(log.has(" Can't push  1 element from sprite [screen_1]"));
  EXPECT_TRUE(s->pushed());
  EXPECT_EQ((std::vector<bool>{true, false, false}), registeredBits(*s));
  // Popping the element that never registered is reported, the rest goes.
  EXPECT_FALSE(s->pop(true));
  EXPECT_TRUE(log.has("Can't pop sprite [screen_1] element [1]: register first"));
  EXPECT_TRUE(log.has(" Can't pop 1 element from sprite [screen_1]"));
  // The false result reports only the failed element; the sprite itself is unpushed all the same.
  EXPECT_FALSE(s->pushed());
}

TEST_F(SpriteTest, CreationWithoutDataAndWrongCounts) {
  auto missing = std::make_unique<SpriteResource>("nowhere");
  missing->holder.flags |= ResourceHolderBase::kBusy;
  EXPECT_EQ(nullptr, missing->createSprite(&scene, "x"));
  // Moves the holder from busy to loaded with a null resource, a second way of having no data.
  missing->holder.flags &= ~ResourceHolderBase::kBusy;
  missing->holder.flags |= ResourceHolderBase::kHeaderLoaded;  // no resource object
  LogCapture log;
  Sprite orphan(&scene, *missing, "orphan");
  // Initialising succeeds even so; the sprite just logs the problem and has no element states.
  EXPECT_TRUE(orphan.initialize(Matrix34(1.0f)));
  EXPECT_TRUE(log.has("Can't create sprite [nowhere]: resource not found"));
  EXPECT_EQ(0, orphan.elementStateCount());

  SpriteResource& r = screen();
  Sprite* s = sprite(r, "screen_1");
  // The count must equal the 3 elements of the data; a refused count leaves the existing states in
  // place.
  EXPECT_FALSE(s->buildElements(2));
  EXPECT_TRUE(log.has("Elements count in sprite [screen_1] is Invalid. Expected 3, but found 2"));
  EXPECT_EQ(3, s->elementStateCount());
  EXPECT_TRUE(s->buildElements(3));
}

TEST_F(SpriteTest, PlacementKeepsUnitAxesAndItsInverse) {
  SpriteResource& r = screen();
  Sprite* s = r.createSprite(&scene, "placed");
  owned.emplace_back(s);
  Matrix34 m(2.0f);
  m.t = Vector3(1.0f, 2.0f, 3.0f);
  s->initialize(m);
  // The matrix was made with 2 on its axes, so a 1 here shows that the scale is dropped while the
  // translation is kept.
  EXPECT_FLOAT_EQ(1.0f, s->worldTransform().axes.row[0].x);
  EXPECT_FLOAT_EQ(1.0f, s->worldTransform().axes.row[2].z);
  EXPECT_FLOAT_EQ(3.0f, s->worldTransform().t.z);
  // With unit axes the inverse only negates the translation, so z goes from 3 to -3.
  EXPECT_FLOAT_EQ(-3.0f, s->inverseWorldTransform().t.z);
}

TEST_F(SpriteTest, DestroyingAPushedSpritePopsIt) {
  SpriteResource& r = screen();
  Sprite* s = sprite(r, "screen_1");
  ASSERT_TRUE(s->setShown(true));
  LogCapture log;
  // Dropping the owning pointer runs the destructor while the sprite is still pushed; the
  // fixture's teardown would pop it first and never reach this path.
  owned.pop_back();
  EXPECT_TRUE(
      log.has("Sprite Destructor: Object [screen_1] is registered: Unregister before release"));
  EXPECT_EQ(0, r.instanceCount());
  EXPECT_FALSE(r.link.attached());
}

TEST_F(SpriteTest, OwnerHandleWithoutAScene) {
  SpriteResource& r = screen();
  Sprite* s = r.createSprite(nullptr, "lonely");
  owned.emplace_back(s);
  LogCapture log;
  EXPECT_TRUE(s->ownerHandle().isNull());
  EXPECT_TRUE(log.contains("Memory broken in GameObject index access"));
}

}  // namespace
