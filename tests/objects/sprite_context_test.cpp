// The sprite render context: made by the first push, gone with the last pop,
// and in the frame only while the camera is placed at the screen and one of
// its sprites is shown.
#include <gtest/gtest.h>

#include "objects/sprite_context.h"
#include "tests/objects/sprite_fixture.h"

namespace {

// Follows the context held by a sprite resource's link while its sprites are pushed and popped,
// and checks when that context takes part in a frame. Tests show sprites through setShown(), then
// read the context back with contextOf(), which gives null when the link has none or one of
// another kind. The camera is a fake that a test hands to the world, so placement kind and camera
// mode can be set apart from each other.
class SpriteContextTest : public SpriteTest {
 protected:
  SpriteContext* contextOf(SpriteResource& r) {
    ObjectContext* context = r.link.context();
    return context && context->contextKind() == ObjectContextKind_SPRITE
               ? static_cast<SpriteContext*>(context)
               : nullptr;
  }
  FakeSceneCamera camera;
};

TEST_F(SpriteContextTest, FirstPushMakesItLastPopEndsIt) {
  SpriteResource& r = screen();
  Sprite* a = sprite(r, "a");
  Sprite* b = sprite(r, "b");
  EXPECT_FALSE(r.link.attached());
  ASSERT_TRUE(a->setShown(true));
  ASSERT_TRUE(b->setShown(true));
  SpriteContext* context = contextOf(r);
  ASSERT_NE(nullptr, context);
  EXPECT_STREQ("screen", r.link.name());
  ASSERT_EQ(2, context->sprites.count());
  EXPECT_EQ(a, context->sprites[0]);
  EXPECT_EQ(b, context->sprites[1]);
  // Hiding one of two sprites keeps the same context object; only the list shrinks, so b moves
  // from index 1 to 0.
  ASSERT_TRUE(a->setShown(false));
  ASSERT_EQ(context, contextOf(r));
  ASSERT_EQ(1, context->sprites.count());
  EXPECT_EQ(b, context->sprites[0]);
  ASSERT_TRUE(b->setShown(false));
  EXPECT_FALSE(r.link.attached());
}

TEST_F(SpriteContextTest, TheFixedOperations) {
  SpriteResource& r = screen();
  // Built straight over the link without a push, so these results are those of a context with no
  // sprites.
  SpriteContext context(&r.link, r);
  RenderDrawBucket bucket;
  EXPECT_EQ(ObjectContextKind_SPRITE, context.contextKind());
  EXPECT_EQ(5, context.renderRange(bucket, 4, 1));
  EXPECT_FALSE(context.renderDepthPass());
  EXPECT_FALSE(context.renderShadowPass(1.0f, 2.0f, 3.0f));
  EXPECT_TRUE(context.checkReleased());
  EXPECT_EQ(8, context.advance(3, 7));
}

TEST_F(SpriteContextTest, PlacementKindOfEachCameraMode) {
  // Indexed by the mode value itself, so the entries must stay in the order of the camera mode
  // constants: mode 4 expects 6, mode 9 expects 7.
  const int32_t expected[] = {2, 4, 4, 4, 6, 0, 1, 1, 2, 7, 8, 5};
  for (int32_t mode = CAMERA_MODE_OBSERVER; mode <= CAMERA_MODE_PLAYER; ++mode) {
    EXPECT_EQ(expected[mode], SpriteContext::placementKindOfMode(mode)) << mode;
  }
  // -1 and 12 lie just outside the table's 0 to 11 and give 0, the same answer as mode 5.
  EXPECT_EQ(0, SpriteContext::placementKindOfMode(-1));
  EXPECT_EQ(0, SpriteContext::placementKindOfMode(12));
}

TEST_F(SpriteContextTest, TakesPartOnlyAtTheScreenPlacement) {
  // Kind 7 takes part whatever the mode, and kind 2 does not even in 2d mode. With kind 10 the
  // world's mode decides, so 2d takes part while player and game do not.
  struct Case {
    const char* label;
    bool camera;
    int32_t kind;
    int32_t mode;
    bool shown;
    bool expected;
  } cases[] = {
      {"no camera", false, 7, CAMERA_MODE_OBSERVER, true, false},
      {"screen placement", true, 7, CAMERA_MODE_OBSERVER, true, true},
      {"screen placement, nothing shown", true, 7, CAMERA_MODE_OBSERVER, false, false},
      {"observer placement", true, 2, CAMERA_MODE_2D, true, false},
      {"mode decides: 2d", true, 10, CAMERA_MODE_2D, true, true},
      {"mode decides: player", true, 10, CAMERA_MODE_PLAYER, true, false},
      {"mode decides: game", true, 10, CAMERA_MODE_GAME, true, false},
  };
  SpriteResource& r = screen();
  Sprite* s = sprite(r, "screen_1");
  ASSERT_TRUE(s->setShown(true));
  SpriteContext* context = contextOf(r);
  ASSERT_NE(nullptr, context);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    camera.kind = c.kind;
    world.camera = c.camera ? &camera : nullptr;
    world.mode = c.mode;
    // A pushed sprite is shown; the flag alone stands for one shown later.
    if (c.shown) s->flags |= Sprite::kShown;
    else s->flags &= ~Sprite::kShown;
    EXPECT_EQ(c.expected, context->updateInstances());
  }
  s->flags |= Sprite::kShown;
}

}  // namespace
